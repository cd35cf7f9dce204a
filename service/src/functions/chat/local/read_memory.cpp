// What to remember and what to delete: "나 오이 싫어하는 거 기억해", "어제 택시 지워줘".

#include "functions/chat/local/readers.hpp"

#include "functions/chat/records/lexicon.hpp"
#include "functions/chat/records/summaries.hpp"
#include "functions/korean.hpp"
#include "functions/market/instrument_catalog.hpp"

#include <algorithm>
#include <cmath>

namespace neugeut::service::functions::reading {

namespace {

// "…는" before 거 becomes the plain ending: 싫어하는 → 싫어한다, 먹는 → 먹는다, 있는 → 있다,
// 싫어한다는 → 싫어한다. Other endings stay as they are.
std::u32string plain_ending(std::u32string text) {
    std::u32string_view view(text);
    // Must come before the test for "는", which this ending also matches. Dropping the last
    // syllable is enough here.
    if (view.ends_with(U"다는")) {
        text.pop_back();
        return text;
    }
    if (!view.ends_with(U"는") || text.size() < 2)
        return text;
    text.pop_back();
    char32_t& last = text.back();
    // These two take a bare 다. They have a final consonant, so the last line would otherwise turn
    // 있 into 있는다.
    if (last == U'있' || last == U'없')
        return text + U"다";
    if (!is_hangul_syllable(last))
        return text + U"는다";
    // Hangul syllables are laid out in runs of 28 by final consonant, and remainder 0 means none.
    // For 싫어하는 the last syllable left is 하 (0xD558): 0xD558 - 0xAC00 = 10584 = 378 * 28, so adding
    // 4 gives 한, and the result is 싫어한다.
    if ((last - 0xAC00) % 28 == 0) {
        last += 4; // the final ㄴ
        return text + U"다";
    }
    return text + U"는다";
}

// Cleans what the user said into a sentence to keep: "나 오이 싫어하는 거" becomes "나 오이 싫어한다". The result
// can be empty, and callers must check for that before making an intent.
std::string memory_content(std::u32string text) {
    auto trim = [](std::u32string& t) {
        while (!t.empty() && (is_space(t.front()) || is_punctuation(t.front())))
            t.erase(t.begin());
        while (!t.empty() && (is_space(t.back()) || is_punctuation(t.back())))
            t.pop_back();
    };
    trim(text);
    // The spaced forms come first so that the space goes too. The size test keeps very short texts
    // from being cut to almost nothing, and at most one ending is removed.
    for (std::u32string_view thing : {U" 거", U" 것", U"거", U"것"})
        if (text.size() > thing.size() + 1 && std::u32string_view(text).ends_with(thing)) {
            text.resize(text.size() - thing.size());
            text = plain_ending(std::move(text));
            break;
        }
    // "이라고" also ends in "라고", so the longer ending is tried first. "다고" loses only its 고, which
    // leaves a finished sentence: 싫어한다고 gives 싫어한다.
    if (std::u32string_view(text).ends_with(U"이라고"))
        text.resize(text.size() - 3);
    else if (std::u32string_view(text).ends_with(U"라고"))
        text.resize(text.size() - 2);
    else if (std::u32string_view(text).ends_with(U"다고"))
        text.pop_back();
    trim(text);
    return shorten(encode_utf8(text), 200);
}

// The day a plan is for, with the words that said it: "내일", "모레", "다음주 월요일".
struct PlanDay {
    std::string day;
    // Offsets into the text that was searched; they no longer hold once that text is edited.
    std::size_t at = 0, length = 0;
};

std::optional<PlanDay> plan_day(const std::u32string& text, std::string_view today) {
    static const std::pair<std::u32string_view, int> AHEAD[] = {{U"내일", 1}, {U"모레", 2}, {U"글피", 3}};
    for (auto [word, days] : AHEAD)
        if (auto at = text.find(word); at != std::u32string::npos)
            return PlanDay{day_offset(today, days), at, word.size()};
    for (std::u32string_view next : {U"다음주 ", U"다음 주 "}) {
        auto at = text.find(next);
        if (at == std::u32string::npos)
            continue;
        std::size_t start = at + next.size(), end = start;
        while (end < text.size() && !is_space(text[end]))
            ++end;
        // If the word after "다음주" is no weekday, the search goes on and may end with no day at
        // all.
        if (auto key = weekday_word(std::u32string_view(text).substr(start, end - start))) {
            // Monday of next week, then forward to the weekday.
            std::string monday = day_offset(today, 7 - (weekday_index(today) + 6) % 7);
            return PlanDay{day_offset(monday, (weekday_number(*key) + 6) % 7), at, end - at};
        }
    }
    return std::nullopt;
}

// A plan keeps its day as a date, so it still reads right tomorrow: "내일 병원 가야 돼" said on the
// 15th is kept as "12월 16일(수) 병원 가야 돼". A leading "나" goes, as it is the user anyway.
std::u32string dated(std::u32string text, std::string_view today) {
    // A text without a day comes back untouched, with any leading "나" still in place.
    auto day = plan_day(text, today);
    if (!day)
        return text;
    std::size_t end = day->at + day->length;
    // Particles attached to the day word go with it, so "내일은" or "내일에는" leaves no stray syllable
    // after the date.
    while (end < text.size() && (text[end] == U'에' || text[end] == U'은' || text[end] == U'는'))
        ++end;
    const std::u32string date =
        decode_utf8(month_day(day->day) + "(" + weekday_label(weekday_key_of(day->day)) + ")");
    text = text.substr(0, day->at) + date + text.substr(end);
    for (std::u32string_view me : {U"나 ", U"난 ", U"내가 ", U"저 "})
        if (std::u32string_view(text).starts_with(me))
            text.erase(0, me.size());
    // The date goes first, as the plans are looked up by it.
    auto at = text.find(date);
    // The date is searched for again because the pronoun removal above may have shifted it. "병원 내일
    // 가야 돼" has it in the middle: it is cut out, the gap is tidied, and it goes in front.
    if (at != 0 && at != std::u32string::npos) {
        std::u32string rest = text.substr(0, at) + text.substr(at + date.size());
        text = date + U" " + decode_utf8(tidy(encode_utf8(rest)));
    }
    return text;
}

} // namespace

// "나 내일 병원 가야 돼": a plan of the user's, offered to remember with its date.
std::optional<Intent> read_plan(const Clause& clause, std::string_view today) {
    // The day is looked for in lower but replaced in text; the Korean day words have no case, so
    // both searches find the same place.
    if (clause.question || !plan_day(clause.lower, today))
        return std::nullopt;
    // A day alone is not a plan: "내일 비 온대" has no word for a duty or an appointment and is passed
    // over.
    if (!clause.has_any({U"가야", U"해야", U"예약", U"약속", U"있어", U"있음", U"이야", U"일정", U"잡혀"}))
        return std::nullopt;
    std::string content = memory_content(dated(clause.text, today));
    if (content.empty())
        return std::nullopt;
    return RememberIntent{content, Remembering::Offered};
}

// Content may stand on either side of the marker, and what stands before it wins. The result is
// marked Asked, unlike the Offered ones from read_plan and read_fact.
std::optional<Intent> read_remember(const Clause& clause, std::string_view today) {
    // Longer forms must precede "기억해", which is part of them. Otherwise the cut after the marker
    // would fall too early.
    static const std::u32string_view MARKERS[] = {U"기억해 줘", U"기억해줘",  U"기억해 둬", U"기억해둬",
                                                  U"기억해 놔", U"기억해놔",  U"기억해",    U"잊지 마",
                                                  U"잊지마",    U"메모해 줘", U"메모해줘",  U"메모해"};
    for (auto marker : MARKERS) {
        auto at = clause.lower.find(marker);
        if (at == std::u32string::npos)
            continue;
        // "뭐 기억해?" asks what is remembered, so it must not be stored.
        if (clause.question && clause.has_any({U"뭐", U"뭘", U"무엇", U"뭔"}))
            return std::nullopt;
        // The marker was found in lower but the cut is made in text, so the two must have equal
        // lengths.
        std::string before = memory_content(dated(clause.text.substr(0, at), today));
        if (!before.empty())
            return RememberIntent{before, Remembering::Asked};
        std::u32string after = clause.text.substr(at + marker.size());
        // Each ending is tried once in this order, which clears what is left of forms such as
        // "기억해라" or "기억해줘요".
        for (std::u32string_view lead : {U"줘", U"둬", U"놔", U"라", U"요"})
            if (std::u32string_view(after).starts_with(lead))
                after.erase(0, lead.size());
        std::string content = memory_content(dated(after, today));
        if (content.empty())
            return std::nullopt;
        return RememberIntent{content, Remembering::Asked};
    }
    return std::nullopt;
}

std::optional<Intent> read_fact(const Clause& clause) {
    if (clause.question)
        return std::nullopt;
    // Allergies and birthdays count by themselves. Tastes and diets also need a word for the
    // speaker, so "엄마 오이 싫어해" is not taken as a fact about the user.
    bool strong = clause.has_any({U"알레르기", U"알러지", U"생일은", U"생일이"});
    bool personal = clause.has_any({U"못 먹어", U"못먹어", U"안 먹어", U"안먹어", U"채식", U"비건", U"싫어해",
                                    U"좋아해", U"못 마셔", U"못마셔"}) &&
                    clause.has_word({U"나", U"내", U"난", U"저", U"제"});
    if (!strong && !personal)
        return std::nullopt;
    std::string content = memory_content(clause.text);
    if (content.empty())
        return std::nullopt;
    return RememberIntent{content, Remembering::Offered};
}

// Collects the words that describe the record, then picks what kind of record is meant. "어제 택시
// 지워줘" leaves only 택시 and no clear kind, so the target is Any.
std::optional<Intent> read_forget(const Clause& clause) {
    bool undo = clause.has_any({U"취소", U"되돌려", U"되돌리", U"무르", U"물러"});
    if (!undo && !clause.has_any({U"지워", U"삭제", U"잊어", U"빼줘", U"빼 줘", U"없애"}))
        return std::nullopt;
    ForgetIntent forget;
    // Command words, pointers such as "방금" and names of record kinds. Left in words, they would be
    // searched for as if they described the record.
    static const Words STOP = {
        U"지워", U"지워줘", U"삭제", U"삭제해", U"잊어",     U"잊어줘", U"빼줘",   U"빼",
        U"줘",   U"없애줘", U"없애", U"취소해", U"기억",     U"거",     U"것",     U"그거",
        U"이거", U"저거",   U"좀",   U"방금",   U"아까",     U"마지막", U"내",     U"나",
        U"다",   U"전부",   U"기록", U"목록",   U"목록에서", U"웹툰",   U"가계부", U"가계부에서",
        U"예산", U"매매",   U"거래", U"식단",   U"운동",     U"체중",   U"몸무게", U"적은",
        U"넣은", U"한",     U"해줘", U"해",     U"그",       U"것좀"};
    for (const auto& w : clause.words) {
        std::u32string stem = strip_particle(w.text);
        bool stop = false;
        for (auto s : STOP)
            if (stem == s || w.text == s || w.text.starts_with(U"지워") || w.text.starts_with(U"삭제") ||
                w.text.starts_with(U"잊어") || w.text.starts_with(U"없애") || w.text.starts_with(U"취소"))
                stop = true;
        // A word that begins inside a number mention is dropped, as money is carried by amount_krw
        // instead.
        bool number = std::any_of(clause.numbers.begin(), clause.numbers.end(), [&](const NumberMention& n) {
            return n.begin <= w.begin && w.begin < n.end;
        });
        // Dates and fillers ("어제 택시 지워줘") do not describe the record.
        stop = stop || is_filler(stem) || w.text.starts_with(U"되돌") || w.text.starts_with(U"무르") ||
               w.text.starts_with(U"물러");
        if (!stop && !number && !stem.empty())
            forget.words.push_back(encode_utf8(stem));
    }
    // With several amounts the last one stands.
    for (const auto& n : clause.numbers)
        if (is_ledger_money(n))
            forget.amount_krw = std::llround(n.value);
    if (auto instrument = instrument_in(clause))
        forget.instrument_id = instrument->id;
    using T = ForgetIntent::Target;
    // The first match wins, so the order matters. A memory request stays one even if it names an
    // instrument or an amount, and the looser hints, such as any amount meaning the ledger, come
    // late.
    if (clause.has(U"기억") || clause.has(U"잊어"))
        forget.target = T::Memory;
    else if (clause.has(U"예산")) {
        forget.target = T::Budget;
        if (!clause.has_any({U"전체", U"한 달", U"한달"}))
            forget.category = category_named(clause.lower);
        // A budget is identified by its category alone, so leftover words are dropped.
        forget.words.clear();
    } else if (clause.has(U"웹툰"))
        forget.target = T::Webtoon;
    else if (forget.instrument_id)
        forget.target = T::Trade;
    else if (clause.has_any({U"식단", U"먹은 거", U"끼니"}))
        forget.target = T::Meal;
    else if (clause.has(U"운동"))
        forget.target = T::Workout;
    else if (clause.has_any({U"체중", U"몸무게"}))
        forget.target = T::Weight;
    else if (forget.amount_krw || clause.has_any({U"가계부", U"지출", U"쓴 거", U"결제"}))
        forget.target = T::Ledger;
    else if (forget.words.empty())
        forget.target = undo ? T::LastAction : T::Latest;
    else
        forget.target = T::Any;
    return forget;
}

} // namespace neugeut::service::functions::reading

// Webtoons the user follows: "나혼렙 수,일 연재", "외모지상주의 다 봤어".

#include "functions/chat/local/readers.hpp"

#include "functions/chat/records/lexicon.hpp"
#include "functions/korean.hpp"

#include <algorithm>

namespace neugeut::service::functions::reading {

namespace {

// Each word may switch on flags in a seven-day array, so a day said twice appears once and the
// result follows the order of weekday_keys, not the order of speech. The indexes of the words used
// go to day_words, which read_webtoon needs to see where a title stops.
std::vector<std::string> days_in(const Clause& clause, std::vector<std::size_t>* day_words = nullptr) {
    std::vector<bool> on(7, false);
    const auto& keys = weekday_keys();
    auto set = [&](std::string_view key) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                on[i] = true;
    };
    for (std::size_t wi = 0; wi < clause.words.size(); ++wi) {
        const std::u32string& w = clause.words[wi].text;
        bool used = false;
        if (auto key = weekday_word(w)) {
            set(*key);
            used = true;
        } else if (word_is(w, U"매일") || w.starts_with(U"매일")) {
            for (const auto& k : keys)
                set(k);
            used = true;
        } else if (w.starts_with(U"평일")) {
            // Takes the first five keys as the working days, so weekday_keys has to begin with
            // Monday.
            for (int i = 0; i < 5; ++i)
                set(keys[i]);
            used = true;
        } else if (w.starts_with(U"주말")) {
            set("sat");
            set("sun");
            used = true;
        } else {
            // "월수금", "월,목", "수·일", "화/토", "토요일이랑" already handled above.
            std::u32string_view core(w);
            // The size test leaves at least one character, so a word that is nothing but a tail is
            // not emptied. "월수금마다" becomes "월수금".
            for (std::u32string_view tail : {U"요일", U"에", U"마다"})
                if (core.size() > tail.size() && core.ends_with(tail))
                    core.remove_suffix(tail.size());
            bool all_days = !core.empty();
            int count = 0;
            for (char32_t c : core) {
                if (is_weekday_syllable(c))
                    ++count;
                else if (c != ',' && c != U'·' && c != '/' && c != U'、')
                    all_days = false;
            }
            // A single weekday syllable is too weak here, since 일 is also an ordinary word, so it
            // needs 마다 after it: "월마다" passes. Two or more syllables pass by themselves. A word
            // made only of separators has a count of zero and fails.
            if (all_days && (count >= 2 || (count == 1 && w.size() > 1 && w.ends_with(U"마다")))) {
                for (char32_t c : core)
                    if (is_weekday_syllable(c)) {
                        static const std::u32string_view ORDER = U"월화수목금토일";
                        // The position in ORDER is used directly as the flag index, so this
                        // string, weekday_keys and is_weekday_syllable must agree on the same
                        // seven days in the same order.
                        on[ORDER.find(c)] = true;
                    }
                used = true;
            }
        }
        if (used && day_words)
            day_words->push_back(wi);
    }
    std::vector<std::string> days;
    for (std::size_t i = 0; i < on.size(); ++i)
        if (on[i])
            days.push_back(keys[i]);
    return days;
}

// The longer names come first because 카카오페이지 contains 카카오 and would otherwise be taken for the
// other platform. Only one platform is returned, even when several are named.
std::optional<std::string> platform_in(const Clause& clause) {
    if (clause.has_any({U"카카오페이지", U"카카페"}))
        return "kakaopage";
    if (clause.has_any({U"카카오웹툰", U"카카오 웹툰", U"카카오"}))
        return "kakao";
    if (clause.has_any({U"네이버", U"네웹"}))
        return "naver";
    return std::nullopt;
}

// The order of the pairs decides, not the position in the text: a double-quoted passage wins over
// an earlier one in angle brackets. For each pair only the first opening mark is tried, and a
// missing or immediate closing mark moves on to the next pair.
std::optional<std::string> quoted_text(const std::u32string& text) {
    static const std::pair<char32_t, char32_t> QUOTES[] = {{'"', '"'},   {'\'', '\''},   {U'“', U'”'},
                                                           {U'‘', U'’'}, {U'「', U'」'}, {U'『', U'』'},
                                                           {'<', '>'},   {U'《', U'》'}};
    for (auto [open, close] : QUOTES) {
        auto a = text.find(open);
        if (a == std::u32string::npos)
            continue;
        // Starts after the opening mark, because some pairs use the same character at both ends
        // and would otherwise find the opening one again.
        auto b = text.find(close, a + 1);
        if (b == std::u32string::npos || b == a + 1)
            continue;
        return tidy(encode_utf8(text.substr(a + 1, b - a - 1)));
    }
    return std::nullopt;
}

// Returning to a title is tested before finishing it, since one clause can say both: "완결인데 다시 볼래"
// gives reading, not done.
std::optional<std::string> status_in(const Clause& clause) {
    if (clause.has_any({U"다시 볼", U"다시 봐", U"다시 보", U"다시봐", U"다시볼"}))
        return "reading";
    if (clause.has_any(
            {U"하차", U"완결", U"다 봤", U"다봤", U"끊었", U"그만 볼", U"그만볼", U"안 볼래", U"안볼래"}))
        return "done";
    if (clause.has_any({U"쉴래", U"쉬어", U"보류", U"잠깐 안", U"잠시 안", U"묵혀"}))
        return "paused";
    return std::nullopt;
}

// Tells the words around a title from the title itself. Short words such as 다, 안 or 거 must match
// whole, as a prefix test would swallow titles that begin with them; the verb stems are prefixes
// so that their endings, as in 봤어, are covered too.
bool is_webtoon_filler(std::u32string_view w) {
    static const Words EXACT = {U"웹툰",   U"연재",   U"매주",         U"요즘", U"요새",     U"새로", U"목록",
                                U"목록에", U"이거",   U"저장",         U"등록", U"챙겨줘",   U"나는", U"난",
                                U"네이버", U"카카오", U"카카오페이지", U"네웹", U"카카페",   U"보는", U"보고",
                                U"봐",     U"있어",   U"거",           U"중",   U"웹툰으로", U"다",   U"이제",
                                U"잠깐",   U"잠시",   U"안",           U"그만", U"다시",     U"볼래", U"좀"};
    static const Words PREFIXES = {U"추가", U"넣어",   U"올라",   U"나와", U"나오", U"업데이트", U"챙겨",
                                   U"하차", U"완결",   U"봤",     U"끊었", U"쉴래", U"쉬어",     U"보류",
                                   U"기록", U"저장해", U"등록해", U"웹툰", U"연재"};
    for (auto e : EXACT)
        if (w == e)
            return true;
    for (auto p : PREFIXES)
        if (w.starts_with(p))
            return true;
    return false;
}

} // namespace

// A clause qualifies by a webtoon word or platform, by a weekday together with a release or
// following word, or by a status alone. The last way is loose enough to let "운동 끊었어" through, with
// 운동 as the title; Resolver drops that one when no such title is listed and said_webtoon is false.
std::optional<Intent> read_webtoon(const Clause& clause) {
    std::vector<std::size_t> day_words;
    std::vector<std::string> days = days_in(clause, &day_words);
    auto platform = platform_in(clause);
    auto status = status_in(clause);
    bool said_webtoon = clause.has(U"웹툰") || clause.has(U"연재") || platform.has_value();
    bool schedule_said =
        !days.empty() && clause.has_any({U"올라와", U"올라오", U"나와", U"나오는", U"업데이트", U"챙겨",
                                         U"보고 있", U"보는", U"연재", U"추가"});
    if (!said_webtoon && !schedule_said && !status)
        return std::nullopt;
    WebtoonIntent webtoon;
    webtoon.days = days;
    webtoon.platform = platform;
    // Named days win over a status, so an intent carries a schedule or a status change but not
    // both.
    webtoon.status = days.empty() ? status : std::nullopt;
    webtoon.said_webtoon = said_webtoon;
    // A quoted title is taken as it stands and skips the word-by-word search, so it may contain
    // weekdays and filler words.
    if (auto quoted = quoted_text(clause.text)) {
        webtoon.title = *quoted;
    } else {
        // The title is the run of words before the first weekday or keyword; after "웹툰" when it leads.
        std::vector<std::u32string> title;
        bool started = false;
        for (std::size_t wi = 0; wi < clause.words.size(); ++wi) {
            bool is_day = std::find(day_words.begin(), day_words.end(), wi) != day_words.end();
            const std::u32string& w = clause.words[wi].text;
            if (is_day || is_webtoon_filler(w)) {
                // Filler before the title is skipped and filler after it ends it. In "웹툰 나혼렙 월수금"
                // the first word is passed over, 나혼렙 starts the title and the day word stops it.
                if (started)
                    break;
                continue;
            }
            started = true;
            // Keep the typed letter case of the title.
            title.push_back(
                clause.text.substr(clause.words[wi].begin, clause.words[wi].end - clause.words[wi].begin));
        }
        // Only the last word can carry the particle that belongs to the whole title; particles
        // inside it are part of the name.
        if (!title.empty())
            title.back() = strip_particle(title.back());
        webtoon.title = join_words(title);
    }
    if (webtoon.title.empty() || text_length(webtoon.title) > 60)
        return std::nullopt;
    // Resolver reads the status without checking it when there are no days, so an intent must
    // leave here with at least one of the two.
    if (webtoon.days.empty() && !webtoon.status)
        return std::nullopt;
    return webtoon;
}

} // namespace neugeut::service::functions::reading

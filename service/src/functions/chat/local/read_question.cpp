// Questions about the user's own records and small talk: "이번 달 얼마 썼어?", "심심해".

#include "functions/chat/local/readers.hpp"

#include "functions/chat/records/lexicon.hpp"
#include "functions/korean.hpp"

#include <algorithm>

namespace neugeut::service::functions::reading {

namespace {

// The ways people name their payday, asked about ("월급날이 언제였지?") or told ("나 월급날 25일이야").
constexpr std::u32string_view PAYDAY_WORDS[] = {U"월급날", U"월급 날", U"월급일", U"급여일"};

} // namespace

// Tests run from specific to general and the first match decides the topic. A question that fits
// none returns nothing.
std::optional<Intent> read_question(const Clause& clause, std::string_view today) {
    if (!clause.question)
        return std::nullopt;
    if (clause.has_any({U"너 이름", U"네 이름", U"니 이름", U"이름이 뭐", U"넌 누구", U"너 누구",
                        U"너는 누구", U"누구야"}))
        return TalkIntent{TalkIntent::Topic::AboutMe};
    if (clause.has_any({U"뭐 할 수", U"뭘 할 수", U"뭐 할 줄", U"뭐할 줄", U"뭐 해 줄 수", U"할 줄 아는",
                        U"뭐 도와줄 수"}))
        return TalkIntent{TalkIntent::Topic::Abilities};
    using T = QuestionIntent::Topic;
    QuestionIntent question;
    question.day = std::string(today);
    // Comes before the price and income tests, so that other words in a payday question can't
    // claim it.
    if (clause.has_any(PAYDAY_WORDS)) {
        question.topic = T::Payday;
        return question;
    }
    // Verbs of trading, spending or earning turn "얼마" into a question about the user's own
    // records, so "얼마 썼어?" skips the price branch.
    bool asks_price = clause.has_any({U"얼마", U"시세", U"주가", U"가격", U"몇 달러", U"몇 원"}) &&
                      !clause.has_any({U"샀", U"팔았", U"매수", U"매도", U"썼", U"벌었"});
    if (asks_price) {
        if (auto instrument = instrument_in(clause)) {
            question.topic = T::Prices;
            question.instrument_id = instrument->id;
            return question;
        }
        bool coins = clause.has_any({U"코인", U"가상화폐", U"암호화폐"});
        bool shares = clause.has_any({U"주식", U"종목"});
        if ((coins || shares || clause.has(U"보유")) && !clause.has(U"예산")) {
            question.topic = T::Prices;
            // The kind is narrowed only when one is named: "코인 시세" gives crypto and "주식 시세"
            // us_stock. Both together, or just "보유", leave it blank.
            question.holdings_kind = coins && !shares ? "crypto" : shares && !coins ? "us_stock" : "";
            return question;
        }
    }
    // Sets the time span before the topic is known. Some topics below overwrite it, so this block
    // has to stay ahead of them.
    if (clause.has(U"오늘"))
        question.period = Period::Day;
    else if (clause.has(U"어제")) {
        question.period = Period::Day;
        question.day = day_offset(today, -1);
    } else if (clause.has(U"내일")) {
        question.period = Period::Day;
        question.day = day_offset(today, 1);
    } else if (clause.has(U"모레")) {
        question.period = Period::Day;
        question.day = day_offset(today, 2);
    } else if (clause.has_any({U"이번 주", U"이번주", U"일주일", U"요즘"})) {
        question.period = Period::Week;
    }
    // Tested before spending, so "예산 얼마나 썼어?" is about the budget.
    if (clause.has(U"예산")) {
        question.topic = T::Budget;
    } else if (clause.has_any(
                   {U"웹툰", U"뭐 봐", U"뭐봐", U"볼 거", U"볼거", U"뭐 보지", U"뭐보지", U"뭐 올라와"})) {
        question.topic = T::Webtoons;
        question.period = Period::Day;
        for (const auto& w : clause.words)
            if (auto key = weekday_word(w.text)) {
                // Days until the next such weekday, today included: on a Wednesday (3), Friday (5)
                // gives 2, Monday (1) gives 5 and Wednesday 0. A weekday replaces a day set by
                // words such as "내일".
                int ahead = (weekday_number(*key) - weekday_index(today) + 7) % 7;
                question.day = day_offset(today, ahead);
            }
    } else if (clause.has_any({U"벌었", U"수입", U"들어왔", U"번 돈"})) {
        question.topic = T::Income;
    } else if (clause.has_any({U"썼", U"쓴", U"나갔", U"지출", U"소비", U"쓰고 있"}) ||
               (clause.has(U"얼마") && category_named(clause.lower))) {
        question.topic = T::Spending;
        // "이번 달 식비 얼마나 썼어?": that category only.
        question.category = category_named(clause.lower);
    } else if (clause.has_any({U"뭐 있", U"뭐있", U"일정", U"약속", U"스케줄"})) {
        // Plans are kept as memories that start with their date, so "내일 뭐 있어?" looks in the
        // memories for that one day.
        question.topic = T::Memories;
        question.period = Period::Day;
    } else if (clause.has_any({U"뭐 먹었", U"뭐먹었", U"칼로리", U"kcal", U"식단", U"먹은 거"})) {
        question.topic = T::Meals;
        // Meals are answered for a single day. A question about the week falls back to
        // question.day, which is then today.
        if (question.period != Period::Day)
            question.period = Period::Day;
    } else if (clause.has(U"운동") &&
               clause.has_any({U"몇 번", U"몇번", U"얼마나", U"했어", U"했나", U"기록"}) &&
               !clause.has_any({U"뭐 하지", U"뭐하지", U"할까"})) {
        question.topic = T::Workouts;
        // A month counts for workouts only if it was said; otherwise the span is narrowed to a
        // week.
        if (question.period == Period::Month && !clause.has_any({U"이번 달", U"이번달"}))
            question.period = Period::Week;
    } else if (clause.has_any({U"매매", U"투자", U"수익", U"트레이딩"})) {
        question.topic = T::Trades;
        question.period = Period::Month;
    } else if (clause.has(U"기억")) {
        question.topic = T::Memories;
    } else {
        // Small talk such as "운동 뭐 하지?" ends here, because the workout branch turns down requests
        // for ideas.
        return std::nullopt;
    }
    return question;
}

std::optional<Intent> read_payday(const Clause& clause) {
    if (!clause.has_any(PAYDAY_WORDS))
        return std::nullopt;
    // Takes the first whole number from 1 to 31 followed by "일": "나 월급날 25일이야" gives 25. The range
    // is tested before the cast, so the cast can't overflow. A payday question without a number
    // gives nothing.
    for (const auto& n : clause.numbers)
        if (n.suffix_starts(U"일") && n.value >= 1 && n.value <= 31 && n.value == static_cast<int>(n.value))
            return PaydayIntent{static_cast<int>(n.value)};
    return std::nullopt;
}

// The first match wins when a clause fits several topics: "피곤해서 자러 갈게" is Tired, not GoodNight.
std::optional<TalkIntent::Topic> talk_topic(const Clause& clause) {
    using T = TalkIntent::Topic;
    if (clause.has(U"야식") && clause.has_any({U"돼", U"될까", U"먹어도", U"먹을까", U"괜찮"}))
        return T::LateSnack;
    // Has to precede the Idle test, which shares "뭐 해" and would otherwise take "운동 뭐 해".
    if (clause.has(U"운동") &&
        clause.has_any({U"뭐 하지", U"뭐하지", U"뭐 할까", U"뭐할까", U"추천", U"뭐 해"}))
        return T::WorkoutIdea;
    if (clause.has_any(
            {U"피곤", U"힘들", U"지쳐", U"지친", U"졸려", U"번아웃", U"우울", U"스트레스", U"기운 없"}))
        return T::Tired;
    if (clause.has_any({U"고마워", U"고맙", U"땡큐", U"ㄱㅅ", U"감사"}))
        return T::Thanks;
    if (clause.has_any({U"잘자", U"잘 자", U"잘게", U"자러", U"굿밤", U"굿나잇"}))
        return T::GoodNight;
    if (clause.has_any({U"뭐해", U"뭐 해", U"뭐하냐", U"뭐함", U"뭐하니"}))
        return T::Idle;
    if (clause.has(U"심심"))
        return T::Bored;
    if (clause.has_any({U"돈 없", U"돈없", U"거지", U"텅장", U"통장 텅"}))
        return T::Broke;
    // "hi" is matched as a word because as a substring it would turn up inside other English
    // words. "왔어" greets only in a clause of one or two words, so "나 왔어" counts and "택배 방금 왔어"
    // does not.
    if (clause.has_any({U"안녕", U"하이", U"ㅎㅇ", U"반가워", U"헬로", U"hello"}) ||
        clause.has_word({U"hi"}) || (clause.has_word({U"왔어", U"왔다"}) && clause.words.size() <= 2))
        return T::Greeting;
    return std::nullopt;
}

// True for an unfinished clause such as "어제 늦게 자서". Only the very end is looked at, so a trailing
// space or full stop makes it false.
bool ends_like_reason(const Clause& clause) {
    const std::u32string& t = clause.lower;
    return !t.empty() && !clause.question &&
           (t.ends_with(U"서") || t.ends_with(U"니까") || t.ends_with(U"라서") || t.ends_with(U"때문에") ||
            t.ends_with(U"거든") || t.ends_with(U"거든요"));
}

} // namespace neugeut::service::functions::reading

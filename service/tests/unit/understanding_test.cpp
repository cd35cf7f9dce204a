/*
 * Feeds Korean chat sentences to understand() together with a fixed date and checks the typed
 * intents that come back. Most tests go through two templates: all_of picks one alternative out of
 * the returned list, and only also expects that the message gave exactly one intent. Because the
 * date is an argument and not a clock reading, relative words such as 어제 can be checked against
 * literal dates. The table tests stream the message into their expectations, so a failure names
 * its row. The random test at the end checks no meanings, just that some intent comes back and
 * that ledger amounts are positive.
 */
#include "functions/chat/local/understanding.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace neugeut::service::functions;

namespace {

// A Tuesday.
constexpr const char* TODAY = "2026-12-15";

// Keeps the order of the intent list, which the tests that index the result depend on. The values
// are copied out, so a caller may pass the temporary returned by understand().
template <typename T> std::vector<T> all_of(const std::vector<Intent>& intents) {
    std::vector<T> out;
    for (const auto& intent : intents)
        if (auto* value = std::get_if<T>(&intent))
            out.push_back(*value);
    return out;
}

// The two counts catch different mistakes: the first a wrong or repeated type, the second an extra
// intent of another type. EXPECT does not leave the function, so an empty result returns a default
// T, which must therefore be default constructible, and front() is never called on an empty
// vector.
template <typename T> T only(std::string_view message) {
    auto intents = understand(message, TODAY);
    auto found = all_of<T>(intents);
    EXPECT_EQ(found.size(), 1u) << message;
    EXPECT_EQ(intents.size(), 1u) << message;
    return found.empty() ? T{} : found.front();
}

// Amounts mix digits and Korean units: 1.5만원 is 1.5 × 10,000 = 15,000, 3만 5천원 is 30,000 + 5,000,
// and a bare 만원 counts as one 만. Days count from Tuesday the 15th, so 3일 전 is the 12th and 지난주 금요일
// is the 11th, the Friday of the previous week.
TEST(Understanding, SpendingAndIncome) {
    const struct {
        const char* message;
        const char* kind;
        long long amount;
        const char* category;
        const char* memo;
        const char* day;
    } cases[] = {
        {"점심 9천원", "expense", 9000, "식비", "점심", "2026-12-15"},
        {"어제 택시 12,300원", "expense", 12300, "교통", "택시", "2026-12-14"},
        {"월급 320만원 들어왔어", "income", 3200000, "월급", "월급", "2026-12-15"},
        {"삼만원 용돈 받았어", "income", 30000, "용돈", "용돈", "2026-12-15"},
        {"3일 전에 병원 35000원", "expense", 35000, "의료", "병원", "2026-12-12"},
        {"12월 3일 약국 8천원", "expense", 8000, "의료", "약국", "2026-12-03"},
        {"지난주 금요일 회식 5만원", "expense", 50000, "식비", "회식", "2026-12-11"},
        {"오천원 주고 떡볶이 샀어", "expense", 5000, "식비", "떡볶이", "2026-12-15"},
        {"스벅에서 라떼 1.5만원", "expense", 15000, "카페·간식", "스벅 라떼", "2026-12-15"},
        {"약속 있어서 옷 샀어 3만 5천원", "expense", 35000, "쇼핑", "약속 옷", "2026-12-15"},
        {"축의금 10만원 냈어", "expense", 100000, "경조사", "축의금", "2026-12-15"},
        {"그저께 다이소 만원", "expense", 10000, "생활", "다이소", "2026-12-13"},
    };
    for (const auto& c : cases) {
        auto entry = only<LedgerIntent>(c.message);
        EXPECT_EQ(entry.kind, c.kind) << c.message;
        EXPECT_EQ(entry.amount_krw, c.amount) << c.message;
        EXPECT_EQ(entry.category, c.category) << c.message;
        // A missing memo compares as empty text, and since no row expects that, it fails here
        // without the optional being dereferenced.
        EXPECT_EQ(entry.memo.value_or(""), c.memo) << c.message;
        EXPECT_EQ(entry.occurred_on, c.day) << c.message;
    }
}

// Each amount closes one entry and takes the words before it as its memo. 어제 stands on the second
// line and dates the bus fare to the 14th.
TEST(Understanding, SeveralAmountsInOneMessageAreSeveralEntries) {
    auto entries =
        all_of<LedgerIntent>(understand("커피 4500원이랑 케이크 6천원 썼어\n어제 버스 1,500원", TODAY));
    // ASSERT stops the test here, because the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].memo, "커피");
    EXPECT_EQ(entries[0].amount_krw, 4500);
    EXPECT_EQ(entries[1].memo, "케이크");
    EXPECT_EQ(entries[1].amount_krw, 6000);
    EXPECT_EQ(entries[2].category, "교통");
    EXPECT_EQ(entries[2].occurred_on, "2026-12-14");
}

TEST(Understanding, Budgets) {
    // An empty category stands for the budget of the whole month. Spoken forms must land on the
    // stored category name, as 카페 does on 카페·간식 and 교통비 on 교통, and endings such as 은 or 으로 해줘 must
    // not disturb the amount.
    const struct {
        const char* message;
        std::optional<std::string> category;
        long long amount;
    } cases[] = {
        {"한 달 예산 150만원", std::nullopt, 1500000},
        {"식비 예산 40만원", "식비", 400000},
        {"카페 예산 5만원으로 해줘", "카페·간식", 50000},
        {"교통비 예산은 10만원", "교통", 100000},
    };
    for (const auto& c : cases) {
        auto budget = only<BudgetIntent>(c.message);
        EXPECT_EQ(budget.category, c.category) << c.message;
        EXPECT_EQ(budget.monthly_krw, c.amount) << c.message;
    }
}

// Weekdays become three-letter codes, and the vector comparisons also check their order.
TEST(Understanding, Webtoons) {
    auto added = only<WebtoonIntent>("화산귀환 수요일 일요일에 올라와");
    EXPECT_EQ(added.title, "화산귀환");
    EXPECT_EQ(added.days, (std::vector<std::string>{"wed", "sun"}));

    auto listed = only<WebtoonIntent>("네이버 웹툰 '외모지상주의' 월,수,금 추가해줘");
    EXPECT_EQ(listed.title, "외모지상주의");
    EXPECT_EQ(listed.days, (std::vector<std::string>{"mon", "wed", "fri"}));
    EXPECT_EQ(listed.platform, "naver");

    // Without quotes the title has to be found by its limits: it starts after the word 웹툰, keeps
    // its inner spaces and stops before the weekday.
    auto long_title = only<WebtoonIntent>("웹툰 나 혼자만 레벨업 목요일마다 챙겨줘");
    EXPECT_EQ(long_title.title, "나 혼자만 레벨업");
    EXPECT_EQ(long_title.days, (std::vector<std::string>{"thu"}));

    auto daily = only<WebtoonIntent>("전지적 독자 시점 매일 연재");
    EXPECT_EQ(daily.days.size(), 7u);

    // Dropping a series is the same intent type with status "done" and no days, so an empty day
    // list does not mean that the message was misread.
    auto dropped = only<WebtoonIntent>("화산귀환 하차할래");
    EXPECT_EQ(dropped.title, "화산귀환");
    EXPECT_TRUE(dropped.days.empty());
    EXPECT_EQ(dropped.status, "done");
}

TEST(Understanding, Trades) {
    // 9천만원 is 9,000 × 10,000 = 90,000,000. With a quantity beside it, the money is the price of
    // one unit, not what the 0.01 coin cost.
    auto bitcoin = only<TradeIntent>("비트코인 0.01개 9천만원에 샀어");
    EXPECT_EQ(bitcoin.instrument_id, 1);
    EXPECT_EQ(bitcoin.side, "buy");
    EXPECT_DOUBLE_EQ(*bitcoin.quantity, 0.01);
    EXPECT_DOUBLE_EQ(*bitcoin.money, 90000000);
    EXPECT_EQ(bitcoin.price_meaning, PriceMeaning::PerUnit);
    EXPECT_EQ(bitcoin.currency, "KRW");

    // The text after the comma becomes the reason, and the dollar sign switches the currency from
    // KRW to USD.
    auto tesla = only<TradeIntent>("어제 테슬라 3주 $250에 팔았어, 너무 올라서");
    EXPECT_EQ(tesla.instrument_id, 102);
    EXPECT_EQ(tesla.side, "sell");
    EXPECT_DOUBLE_EQ(*tesla.quantity, 3);
    EXPECT_EQ(tesla.currency, "USD");
    EXPECT_EQ(tesla.day, "2026-12-14");
    EXPECT_EQ(tesla.reason, "너무 올라서");

    // 어치 turns the money into a total and leaves the quantity unset. The name also begins with
    // 비트코인, so id 13 instead of 1 shows that the longer name wins.
    auto worth = only<TradeIntent>("비트코인캐시 10만원어치 샀어");
    EXPECT_EQ(worth.instrument_id, 13);
    EXPECT_FALSE(worth.quantity);
    EXPECT_EQ(worth.price_meaning, PriceMeaning::Total);

    // Shares already held are recorded with side "initial", neither a buy nor a sell.
    auto held = only<TradeIntent>("원래 애플 10주 들고 있어");
    EXPECT_EQ(held.side, "initial");
    EXPECT_DOUBLE_EQ(*held.quantity, 10);
}

TEST(Understanding, MealsWorkoutsAndWeight) {
    auto lunch = only<MealIntent>("점심에 김치찌개 먹었어");
    EXPECT_EQ(lunch.meal, "점심");
    EXPECT_EQ(lunch.name, "김치찌개");
    ASSERT_TRUE(lunch.nutrition);
    EXPECT_EQ(lunch.nutrition->kcal, 420);

    // The portion stays part of the name and counts in the nutrition, and the day word is kept out
    // of both.
    auto half = only<MealIntent>("어제 저녁 치킨 반마리 먹었어");
    EXPECT_EQ(half.name, "치킨 반마리");
    EXPECT_EQ(half.nutrition->kcal, 700);
    EXPECT_EQ(half.day, "2026-12-14");

    // With a price it is spending too.
    auto both = understand("점심 김치찌개 9천원 먹었어", TODAY);
    // The message gives two intents, so only would fail on the total count. Each type is picked
    // out by itself instead.
    EXPECT_EQ(all_of<LedgerIntent>(both).size(), 1u);
    EXPECT_EQ(all_of<MealIntent>(both).at(0).name, "김치찌개");

    // One message makes one session with a part for each exercise. 회 and 개 both count repetitions,
    // and 키로 is read like kg.
    auto session = only<WorkoutIntent>("스쿼트 60kg 5회 5세트, 벤치 40키로 10개 3세트 했어");
    ASSERT_EQ(session.parts.size(), 2u);
    EXPECT_EQ(session.parts[0].exercise_id, "squat");
    EXPECT_EQ(session.parts[0].weight_kg, 60);
    EXPECT_EQ(session.parts[0].reps, 5);
    EXPECT_EQ(session.parts[0].sets, 5);
    EXPECT_EQ(session.parts[1].exercise_id, "bench_press");
    EXPECT_EQ(session.parts[1].sets, 3);

    // The bare form puts sets first: 5x3 is five sets of three repetitions.
    auto sets_by_reps = only<WorkoutIntent>("데드리프트 100kg 5x3");
    EXPECT_EQ(sets_by_reps.parts.at(0).sets, 5);
    EXPECT_EQ(sets_by_reps.parts.at(0).reps, 3);

    auto run = only<WorkoutIntent>("5km 달렸어");
    EXPECT_EQ(run.parts.at(0).exercise_id, "running");
    EXPECT_EQ(run.parts.at(0).km, 5);

    EXPECT_EQ(only<WeightIntent>("몸무게 72.5kg").kg, 72.5);
}

TEST(Understanding, RememberingAndDeleting) {
    auto asked = only<RememberIntent>("기억해 나 고수 못 먹어");
    EXPECT_EQ(asked.how, Remembering::Asked);
    EXPECT_EQ(asked.content, "나 고수 못 먹어");
    // The request is cut off at whichever end it stands. A clause ending in 는 거 is turned back
    // into a plain statement, so 싫어하는 거 is kept as 싫어한다.
    const struct {
        const char* message;
        const char* content;
    } remembered[] = {
        {"내 생일 3월 5일이라고 기억해줘", "내 생일 3월 5일"},
        {"나 오이 싫어하는 거 기억해줘", "나 오이 싫어한다"},
        {"나 매운 거 못 먹는 거 기억해", "나 매운 거 못 먹는다"},
        {"나 고양이 키우는 거 기억해 둬", "나 고양이 키운다"},
        {"집에 강아지 있는 거 잊지 마", "집에 강아지 있다"},
        {"기억해: 회사는 판교", "회사는 판교"},
    };
    for (const auto& r : remembered)
        EXPECT_EQ(only<RememberIntent>(r.message).content, r.content) << r.message;
    // A fact said in passing is offered, not stored.
    EXPECT_EQ(only<RememberIntent>("나 고수 못 먹어").how, Remembering::Offered);

    using T = ForgetIntent::Target;
    EXPECT_EQ(only<ForgetIntent>("방금 거 지워줘").target, T::Latest);
    // The amount is kept beside the words, so the entry can be matched on both.
    auto ledger = only<ForgetIntent>("어제 택시 12,300원 지워줘");
    EXPECT_EQ(ledger.target, T::Ledger);
    EXPECT_EQ(ledger.amount_krw, 12300);
    // The day says when, not what: the entry is found by its words.
    EXPECT_EQ(ledger.words, (std::vector<std::string>{"택시"}));
    auto budget = only<ForgetIntent>("식비 예산 지워줘");
    EXPECT_EQ(budget.target, T::Budget);
    EXPECT_EQ(budget.category, "식비");
    // The noun decides the target: 얘기 leads to a memory and 웹툰 to a webtoon, though both requests
    // ask for a deletion.
    EXPECT_EQ(only<ForgetIntent>("고수 얘기 잊어줘").target, T::Memory);
    EXPECT_EQ(only<ForgetIntent>("화산귀환 웹툰 삭제해").target, T::Webtoon);
}

TEST(Understanding, Questions) {
    using T = QuestionIntent::Topic;
    // Questions without a time word, such as those on the budget or on memories, expect Month with
    // today as the day. A bare 금요일 looks ahead from Tuesday the 15th to the 18th, unlike 지난주 금요일
    // in the spending table.
    const struct {
        const char* message;
        T topic;
        Period period;
        const char* day;
    } cases[] = {
        {"이번 달 얼마 썼어?", T::Spending, Period::Month, TODAY},
        {"오늘 얼마 썼지?", T::Spending, Period::Day, TODAY},
        {"오늘 뭐 봐?", T::Webtoons, Period::Day, TODAY},
        {"금요일엔 웹툰 뭐 올라와?", T::Webtoons, Period::Day, "2026-12-18"},
        {"예산 얼마 남았어?", T::Budget, Period::Month, TODAY},
        {"이번 달 매매 어땠어?", T::Trades, Period::Month, TODAY},
        {"어제 뭐 먹었지?", T::Meals, Period::Day, "2026-12-14"},
        {"뭐 기억하고 있어?", T::Memories, Period::Month, TODAY},
    };
    for (const auto& c : cases) {
        auto question = only<QuestionIntent>(c.message);
        EXPECT_EQ(question.topic, c.topic) << c.message;
        EXPECT_EQ(question.period, c.period) << c.message;
        EXPECT_EQ(question.day, c.day) << c.message;
    }
}

TEST(Understanding, SentencesThatRecordNothing) {
    // Many rows are near misses: 백화점, 천천히 and 이만하면 contain number syllables, 만원의 행복 contains a
    // whole amount, and others are plans, negations or questions. Reading any of them as a record
    // would store something the user never reported.
    const char* messages[] = {
        "오늘 날씨 좋다",       "내일 점심 만원 쓸 거야",
        "만원의 행복",          "9천원짜리 점심 어때?",
        "택시 안 탔어",         "이만하면 됐지",
        "백화점 다녀왔어",      "비트코인 요즘 어때?",
        "천천히 하자",          "요즘 너무 피곤해",
        "야식 먹어도 돼?",      "뭐해",
        "오늘 운동 뭐 하지?",   "점심 먹었어",
        "1시간 뒤에 다시 올게",
    };
    for (const char* message : messages) {
        auto intents = understand(message, TODAY);
        for (const auto& intent : intents)
            EXPECT_FALSE(is_record(intent)) << message;
        // The loop above passes on an empty list, so this separate check is what demands a reply
        // to messages that record nothing.
        EXPECT_FALSE(intents.empty()) << message;
    }
}

// Several messages from the previous test return here to pin down which reply they get. Text with
// no known topic still gives one TalkIntent, marked Unknown.
TEST(Understanding, SmallTalkTopics) {
    using T = TalkIntent::Topic;
    const struct {
        const char* message;
        T topic;
    } cases[] = {
        {"뭐해", T::Idle},
        {"요즘 너무 피곤해", T::Tired},
        {"오늘 운동 뭐 하지?", T::WorkoutIdea},
        {"야식 먹어도 돼?", T::LateSnack},
        {"안녕!", T::Greeting},
        {"내일 점심 만원 쓸 거야", T::Plan},
        {"고마워", T::Thanks},
        {"오늘 날씨 좋다", T::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(only<TalkIntent>(c.message).topic, c.topic) << c.message;
}

// Random text made of the pieces the reader looks for never breaks it: every message gets an answer.
TEST(Understanding, AnyTextGetsAReading) {
    // The pieces are joined without separators, so numbers, units, unmatched quotes and line
    // breaks meet in orders no person would type.
    const char* pieces[] = {
        "9",      "0",    ",",      ".",      "원",     "천",     "만",       "억", "오", "이",   " ",
        "점심",   "택시", "예산",   "웹툰",   "수요일", "월,수",  "비트코인", "개", "주", "$",    "샀어",
        "팔았어", "kg",   "세트",   "회",     "x",      "지워줘", "기억해",   "?",  "\n", "어제", "3일 전",
        "12월",   "5일",  "먹었어", "스쿼트", "'",      "「",     "」",       "🍚"};
    // The fixed seed repeats the same messages on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261215);
    // Both bounds are inclusive, hence the minus one. A length of 0 is possible and puts the empty
    // message under test as well.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), length(0, 24);
    for (int i = 0; i < 3000; ++i) {
        std::string message;
        for (std::size_t n = length(random); n > 0; --n)
            message += pieces[pick(random)];
        auto intents = understand(message, TODAY);
        ASSERT_FALSE(intents.empty()) << message;
        for (const auto& entry : all_of<LedgerIntent>(intents))
            EXPECT_GT(entry.amount_krw, 0) << message;
    }
}

} // namespace

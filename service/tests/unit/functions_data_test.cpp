/*
 * Checks the functions behind the chat, ledger, game and market answers by calling them directly,
 * with fixed inputs and no service or database. Most tests walk a table of cases and print the
 * failing one. The ledger month and the held quantity are instead compared with JSON case files
 * read from the source tree, which must be present when the tests run. Dates and instants are
 * passed in as arguments, so results do not hang on the day of the run.
 */
#include "clock.hpp"
#include "functions/chat/local/wording.hpp"
#include "functions/chat/records/numbers.hpp"
#include "functions/chat/records/periods.hpp"
#include "functions/chat/records/queries.hpp"
#include "functions/chat/records/summaries.hpp"
#include "functions/game/game_catalog.hpp"
#include "functions/korean.hpp"
#include "functions/market/market.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

using namespace neugeut::service;
using namespace neugeut::service::functions;

namespace {

// Units multiply what stands before them and the parts add up: "3만 5천원" is 3 × 10,000 + 5 × 1,000
// = 35,000, and "1억 2천만원" is 100,000,000 + 2,000 × 10,000. A bare unit counts as one, so "만원" is
// 10,000. Words that merely begin with numeral syllables, such as "백화점", other units and a badly
// grouped "12,30원" give no amount.
TEST(KoreanText, MoneyAsPeopleWriteIt) {
    const struct {
        const char* text;
        std::optional<long long> won;
    } cases[] = {
        {"9천원", 9000},          {"12,300원", 12300},        {"150만원", 1500000},
        {"3만 5천원", 35000},     {"1.5만원", 15000},         {"오천원", 5000},
        {"만원", 10000},          {"삼천오백원", 3500},       {"1억 2천만원", 120000000},
        {"9천만원", 90000000},    {"9000 원", 9000},          {"9천", 9000},
        {"천천히", std::nullopt}, {"이만하면", std::nullopt}, {"백화점", std::nullopt},
        {"3일", std::nullopt},    {"12,30원", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_won(c.text), c.won) << c.text;
}

// The choice hangs on whether the last sound is a consonant. "서울" ends in ㄹ, which takes "로" as a
// vowel does, while "교통" takes "으로". Digits go by how they are read: 3 is "삼", hence "은", and 2 is
// "이", hence "는".
TEST(KoreanText, ParticlesFollowTheLastSound) {
    const struct {
        const char* word;
        Particle particle;
        const char* expected;
    } cases[] = {
        {"김치찌개", Particle::Object, "김치찌개를"},
        {"라면", Particle::Object, "라면을"},
        {"식비", Particle::Toward, "식비로"},
        {"교통", Particle::Toward, "교통으로"},
        {"서울", Particle::Toward, "서울로"},
        {"민수", Particle::Vocative, "민수야"},
        {"지훈", Particle::Vocative, "지훈아"},
        {"9,000원", Particle::Subject, "9,000원이"},
        {"3", Particle::Topic, "3은"},
        {"2", Particle::Topic, "2는"},
        {"Tesla", Particle::Subject, "Tesla가"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_particle(c.word, c.particle), c.expected) << c.word;
}

// The limit of 3 counts characters, not bytes: one Hangul syllable alone is three bytes in UTF-8
// and the emoji four.
TEST(KoreanText, PiecesKeepEveryCharacterWhole) {
    std::string text = "점심 9,000원, 식비로 적어 놨어 🍚!";
    auto pieces = split_pieces(text, 3);
    std::string joined;
    for (const auto& piece : pieces) {
        EXPECT_LE(text_length(piece), 3u);
        // The round trip through code points is there to catch a piece cut inside a UTF-8
        // sequence.
        EXPECT_EQ(encode_utf8(decode_utf8(piece)), piece);
        joined += piece;
    }
    EXPECT_EQ(joined, text);
    // The ellipsis counts towards the limit, so 4 leaves three of the six syllables.
    EXPECT_EQ(shorten("가나다라마바", 4), "가나다…");
}

TEST(Wording, DatesMoneyAndDays) {
    EXPECT_EQ(month_day("2026-03-05"), "3월 5일");
    // The second date is the day it is said on, so the day before it reads as yesterday.
    EXPECT_EQ(day_phrase("2026-12-14", "2026-12-15"), "어제");
    // Days come out in week order with Sunday after Wednesday, whatever order they went in.
    EXPECT_EQ(days_text({"sun", "wed"}), "수·일");
    // Dollars keep two decimals even when the last is zero; won have none.
    EXPECT_EQ(price_text(1234.5, "USD"), "$1,234.50");
    EXPECT_EQ(price_text(90000000, "KRW"), "90,000,000원");
    EXPECT_EQ(number_text(0.015), "0.015");
    EXPECT_EQ(look_for(strongest(Mood::Praise, Mood::Worried)).mode, "serious");
}

// Both ends are inclusive. With a start on the 25th, 10 March still belongs to the period begun on
// 25 February. A start day the month lacks runs over into the next: 31 February 2025 counts as 3
// March, so the period from 31 January ends on 2 March.
TEST(LedgerPeriod, StartDayShiftsTheMonth) {
    const struct {
        const char* day;
        int start;
        const char* from;
        const char* to;
    } cases[] = {
        {"2025-03-15", 1, "2025-03-01", "2025-03-31"},
        {"2025-03-10", 25, "2025-02-25", "2025-03-24"},
        {"2025-01-10", 25, "2024-12-25", "2025-01-24"},
        {"2025-02-28", 31, "2025-01-31", "2025-03-02"},
    };
    for (const auto& c : cases) {
        auto period = ledger_period(c.day, c.start);
        EXPECT_EQ(period.from, c.from) << c.day << " " << c.start;
        EXPECT_EQ(period.to, c.to) << c.day << " " << c.start;
    }
}

// The screens own the ledger month; the chat's copy answers "이번 달" and budgets with it, so it runs the
// screens' own table: every day of two years (leap day and month ends included) for every start day.
TEST(LedgerPeriod, AgreesWithTheScreensOnEveryDayAndStartDay) {
    std::ifstream file(NEUGEUT_SOURCE_DIR "/ui/money/cases/ledger-periods.json");
    ASSERT_TRUE(file) << "missing the shared cases ui/money/cases/ledger-periods.json";
    const auto cases = nlohmann::json::parse(file);
    const std::string first = cases.at("days").at("from"), last = cases.at("days").at("to");
    int checked = 0;
    for (const auto& [start, months] : cases.at("months").items()) {
        for (const auto& month : months) {
            const std::string from = month.at(0), to = month.at(1);
            // ISO dates sort as text in date order, so plain string comparison clips each month to
            // the tested days.
            for (std::string day = std::max(from, first); day <= to && day <= last; day = add_days(day, 1)) {
                const auto period = ledger_period(day, std::stoi(start));
                // Joined into one string so that a failure shows both ends; the assertion stops at
                // the first mismatch instead of repeating it for thousands of days.
                ASSERT_EQ(period.from + " ~ " + period.to, from + " ~ " + to)
                    << day << " starting on " << start;
                ++checked;
            }
        }
    }
    // 31 start days times 731 days (365 + 366) is 22,661. A table with months left out would
    // otherwise pass on fewer days.
    EXPECT_EQ(checked, 31 * 731);
}

// The chat refuses to record a sale of more than is held; what is held is folded as the investment page
// folds it, so the two run one table.
TEST(HeldQuantity, AgreesWithTheScreensFold) {
    std::ifstream file(NEUGEUT_SOURCE_DIR "/ui/money/cases/trade-fold.json");
    ASSERT_TRUE(file) << "missing the shared cases ui/money/cases/trade-fold.json";
    const auto table = nlohmann::json::parse(file);
    ASSERT_FALSE(table.at("cases").empty());
    for (const auto& c : table.at("cases")) {
        std::vector<Trade> trades;
        // Each trade gets its position as its id, from "0" on, and belongs to instrument 1 unless
        // the case names another. The sum below is asked for instrument 1 and compared exactly,
        // without a tolerance.
        for (const auto& t : c.at("trades"))
            trades.push_back(Trade{std::to_string(trades.size()), t.value("instrument_id", std::int64_t{1}),
                                   t.at("side").get<std::string>(), t.at("traded_at").get<std::string>(),
                                   t.at("quantity").get<double>(), 100.0, std::nullopt});
        EXPECT_EQ(held_quantity(trades, 1), c.at("held").get<double>()) << c.at("name");
    }
}

TEST(GameCatalog, EveryChampionOnceWithTheGamesKey) {
    std::set<std::string> keys, names;
    for (const auto& champion : champions()) {
        // Folded to lower case first, since keys differing only in case would clash in a lookup
        // such as find_champion("monkeyking").
        EXPECT_TRUE(keys.insert(lower_ascii(champion.key)).second) << champion.key;
        EXPECT_TRUE(names.insert(std::string(champion.name)).second) << champion.name;
        EXPECT_FALSE(champion.name_en.empty());
    }
    // A lower bound, so adding champions does not break the test.
    EXPECT_GE(champions().size(), 172u);
    EXPECT_EQ(find_champion("monkeyking")->name, "오공");
    EXPECT_EQ(find_champion("Zaahen")->name, "자헨");
    EXPECT_EQ(find_champion("Belveth")->name_en, "Bel'Veth");
    EXPECT_EQ(champions().front().name, "가렌");
}

TEST(GameCatalog, AugmentsRankedByPickRate) {
    for (const char* key : {"Ahri", "Garen", "Jinx", "Soraka"}) {
        auto ranked = augments_for(*find_champion(key));
        ASSERT_FALSE(ranked.empty());
        std::set<int> ids;
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            EXPECT_TRUE(ids.insert(ranked[i].augment->id).second);
            // Going down the list, popularity may not rise and the tier number may not fall; equal
            // neighbours are allowed.
            if (i > 0) {
                EXPECT_GE(ranked[i - 1].popular, ranked[i].popular) << key;
                EXPECT_LE(ranked[i - 1].tier, ranked[i].tier) << key;
            }
        }
    }
    // A mage's top picks are mage augments.
    auto mage = augments_for(*find_champion("Lux"));
    EXPECT_EQ(mage.front().augment->roles.front(), Role::Mage);
}

// Three breaks in a row shrink to one blank line, breaks at either end vanish, and list items
// become bullet lines. Entities are decoded, with a non-breaking space turned into a plain one,
// and runs of spaces collapse.
TEST(GameCatalog, PlainTextOfMarkup) {
    const struct {
        const char* markup;
        const char* plain;
    } cases[] = {
        {"<mainText>공격 속도가 <keywordMajor>20%</keywordMajor> 증가합니다.</mainText>",
         "공격 속도가 20% 증가합니다."},
        {"첫 줄<br><br><br>둘째 줄<br>", "첫 줄\n\n둘째 줄"},
        {"<li>하나</li><li>둘</li>", "• 하나\n• 둘"},
        {"<font color='red'>빨강</font>&nbsp;&amp;&nbsp;파랑", "빨강 & 파랑"},
        {"<br>  앞의   빈칸  ", "앞의 빈칸"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markup_plain(c.markup), c.plain) << c.markup;
}

TEST(GameCatalog, WrittenAndRoleDetails) {
    auto ashe = written_detail("ashe");
    ASSERT_TRUE(ashe);
    ASSERT_EQ(ashe->spells.size(), 4u);
    EXPECT_TRUE(ashe->spells[0].cooldown.empty());
    // A champion can be in the catalogue, as Zaahen is, and have no written detail; the result is
    // then empty.
    EXPECT_FALSE(written_detail("Zaahen"));
    // Written out without a build of its own, a champion plays its role's.
    auto aatrox = written_detail("Aatrox");
    ASSERT_TRUE(aatrox);
    EXPECT_EQ(aatrox->build.core_items, role_build(Role::Fighter).core_items);
    EXPECT_EQ(role_build(Role::Mage).boots.front(), "마법사의 신발");
    bool free_item = false;
    for (const auto& item : items())
        free_item = free_item || item.gold == 0;
    EXPECT_TRUE(free_item);
}

TEST(Market, NewsIsReproducibleAndNeverAhead) {
    const auto& bitcoin = *market::catalog_instrument(1);
    Millis now = *parse_instant("2026-12-15T09:30:00Z");
    auto first = synthetic_news(bitcoin, now);
    auto again = synthetic_news(bitcoin, now);
    ASSERT_EQ(first.size(), again.size());
    std::set<std::string> urls;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].url, again[i].url);
        EXPECT_LE(first[i].published_at, now);
        EXPECT_GE(first[i].published_at, now - 7 * 86400000LL);
        EXPECT_TRUE(urls.insert(first[i].url).second);
    }
    // A later sync sees the same stories and maybe some newer ones.
    auto later = synthetic_news(bitcoin, now + 86400000);
    for (const auto& item : first) {
        if (item.published_at < now + 86400000 - 6 * 86400000LL)
            continue;
        EXPECT_TRUE(
            std::any_of(later.begin(), later.end(), [&](const NewsItem& n) { return n.url == item.url; }));
    }
    // Anything from 1,250 to 1,550 won passes.
    EXPECT_NEAR(dollar_rate("2026-12-15"), 1400, 150);
}

} // namespace

// demo.json, the demo account's content: every entry carries what the seeding reads, relative days and
// times are well formed, what it refers to (instruments) exists, and its reports' places have phrases.

#include "functions/chat/records/intents.hpp"
#include "functions/chat/records/numbers.hpp"
#include "functions/game/game_catalog.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "seed/demo_content.hpp"
#include "seed/demo_story.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace neugeut::service;
using nlohmann::json;

namespace {

// Every field the seeding reads is there, with a value of the kind it reads.
enum class Kind { Text, Number, Whole, Flag, List, Object, TextOrNull };

// A text must not be empty, and a whole number must be a JSON integer of 0 or more: 3 passes,
// while 3.0 and -1 fail. Number also takes negatives and fractions. TextOrNull calls back with
// Text, so "" fails there too.
bool is(const json& value, Kind kind) {
    switch (kind) {
    case Kind::Text:
        return value.is_string() && !value.get<std::string>().empty();
    case Kind::Number:
        return value.is_number();
    case Kind::Whole:
        return value.is_number_integer() && value.get<std::int64_t>() >= 0;
    case Kind::Flag:
        return value.is_boolean();
    case Kind::List:
        return value.is_array();
    case Kind::Object:
        return value.is_object();
    case Kind::TextOrNull:
        return value.is_null() || is(value, Kind::Text);
    }
    // Reached just for a value outside the enum, since each case above returns.
    return false;
}

// Fields beyond the wanted ones are not reported, so callers check optional ones themselves. The
// expectations do not stop the test, so one run shows all of an entry's bad fields. contains() has
// to come first: reading an absent key of a const json is undefined.
void expect_fields(const json& entry, std::initializer_list<std::pair<const char*, Kind>> wanted) {
    for (const auto& [field, kind] : wanted)
        EXPECT_TRUE(entry.contains(field) && is(entry[field], kind)) << field << " in " << entry;
}

// The whole string has to match: "09:05" passes, "9:05", "24:00" and "09:05:00" fail. Null fails
// as well, so a caller that passes json() as the default for an absent field makes that field
// required.
bool is_clock(const json& value) {
    static const std::regex CLOCK("([01][0-9]|2[0-3]):[0-5][0-9]");
    return value.is_string() && std::regex_match(value.get<std::string>(), CLOCK);
}

// The tests reach into this with at(), which throws and so fails the test when a key is absent, or
// with value(), whose default turns an absence into an ordinary failed expectation or an empty
// loop.
const json& content() {
    return seed::demo_content();
}

TEST(DemoContent, DaysAndRows) {
    EXPECT_TRUE(is(content().at("account").at("name"), Kind::Text));
    EXPECT_TRUE(is(content().at("profile"), Kind::Object));
    for (const auto& briefing : content().at("briefings")) {
        expect_fields(briefing, {{"days_ago", Kind::Whole}, {"kind", Kind::Text}, {"text", Kind::Text}});
        // sent_at may be left out, but once present it has to be a clock time; null is refused.
        EXPECT_TRUE(!briefing.contains("sent_at") || is_clock(briefing["sent_at"])) << briefing;
    }
    const json& diet = content().at("diet");
    EXPECT_TRUE(is(diet.at("profile"), Kind::Object));
    // Without this an empty list would pass, as the loop below would have nothing to check.
    ASSERT_FALSE(diet.at("meals").empty());
    for (const auto& meal : diet.at("meals")) {
        expect_fields(meal, {{"name", Kind::Text}, {"kcal", Kind::Whole}});
        // Unlike a briefing's sent_at this is required: when absent it reads as null, which is no
        // clock time.
        EXPECT_TRUE(is_clock(meal.value("eaten_at", json()))) << meal;
    }
    for (const auto& weight : diet.at("weights"))
        expect_fields(weight, {{"days_ago", Kind::Whole}, {"weight_kg", Kind::Number}});
    for (const auto& session : content().at("workouts")) {
        expect_fields(session, {{"days_ago", Kind::Whole}, {"title", Kind::Text}, {"exercises", Kind::List}});
        EXPECT_TRUE(is_clock(session.value("started", json()))) << session;
        // A session may lack its end, though not its start.
        EXPECT_TRUE(!session.contains("finished") || is_clock(session["finished"])) << session;
        // The empty default keeps an absent list from throwing here; expect_fields has already
        // reported it.
        for (const auto& exercise : session.value("exercises", json::array()))
            expect_fields(exercise, {{"id", Kind::Text}, {"weight_kg", Kind::Number}, {"reps", Kind::Whole}});
    }
    // An amount is never negative, so its sign cannot tell income from spending. The memo has to
    // be written out even when it is null.
    for (const auto& entry : content().at("ledger").at("entries"))
        expect_fields(entry, {{"days_ago", Kind::Whole},
                              {"kind", Kind::Text},
                              {"amount_krw", Kind::Whole},
                              {"category", Kind::Text},
                              {"memo", Kind::TextOrNull},
                              {"source", Kind::Text}});
    EXPECT_TRUE(is(content().at("ledger").at("budgets"), Kind::List));
    EXPECT_TRUE(is(content().at("webtoons"), Kind::List));
    for (const auto& memory : content().at("memories"))
        expect_fields(memory, {{"content", Kind::Text}, {"category", Kind::Text}});
}

// Two steps of reference: the listed instruments must be in the catalogue, and trades and news
// must name listed ones. An instrument the catalogue knows but the list leaves out still fails in
// a trade.
TEST(DemoContent, MarketRefersToCatalogueInstruments) {
    const json& market = content().at("market");
    std::set<std::int64_t> held;
    for (const auto& id : market.at("instruments")) {
        EXPECT_TRUE(market::catalog_instrument(id.get<std::int64_t>())) << id;
        held.insert(id.get<std::int64_t>());
    }
    for (const auto& trade : market.at("trades")) {
        expect_fields(
            trade, {{"instrument_id", Kind::Whole}, {"quantity", Kind::Number}, {"days_ago", Kind::Whole}});
        // A reason is an object, a text that is not empty, or null; an absent one reads as null
        // and passes. What the object form holds is checked with the report phrases below.
        EXPECT_TRUE(trade.value("reason", json()).is_object() ||
                    is(trade.value("reason", json()), Kind::TextOrNull))
            << trade;
        EXPECT_TRUE(held.count(trade.value("instrument_id", std::int64_t{0}))) << trade;
        // An absent side reads as "", which is not in the set, so it fails.
        EXPECT_TRUE(std::set<std::string>({"initial", "buy", "sell"}).count(trade.value("side", "")))
            << trade;
    }
    for (const auto& item : market.at("news")) {
        expect_fields(item, {{"instrument_id", Kind::Whole},
                             {"title", Kind::Text},
                             {"summary", Kind::TextOrNull},
                             {"source", Kind::TextOrNull},
                             {"hours_ago", Kind::Whole},
                             {"importance", Kind::Text},
                             {"relevant", Kind::Flag},
                             {"duplicate", Kind::Flag},
                             {"dated", Kind::Flag}});
        EXPECT_TRUE(held.count(item.value("instrument_id", std::int64_t{0}))) << item;
    }
}

TEST(DemoContent, ModelCallsNameEveryProvider) {
    const json& calls = content().at("llm_calls");
    EXPECT_FALSE(calls.at("features").empty());
    EXPECT_TRUE(is(calls.at("eval_feature"), Kind::Text));
    // Exactly two names: one more or one fewer fails.
    EXPECT_EQ(calls.at("eval_names").size(), 2u);
    for (const char* provider : {"claude", "solar", "gemini"})
        EXPECT_TRUE(is(calls.at("models").value(provider, json()), Kind::Text)) << provider;
}

// Every named place in a report's text has its phrases, and a sale's two reasons (for a gain and for a
// loss) are both written, so the seeding always has the line the rows make true.
TEST(DemoContent, ReportPlacesAndSaleReasonsHaveTheirPhrases) {
    const json& phrases = content().at("briefing_phrases");
    // Only lower-case letters and underscores make a place, so "{Kcal}" is not looked up. The
    // group captures the name without its braces, which is how the phrases are keyed.
    static const std::regex PLACE("\\{([a-z_]+)\\}");
    for (const auto& briefing : content().at("briefings")) {
        // Kept in a variable because the regex iterator points into the string and would dangle on
        // a temporary.
        const std::string text = briefing.value("text", "");
        for (std::sregex_iterator it(text.begin(), text.end(), PLACE), end; it != end; ++it)
            EXPECT_TRUE(phrases.contains((*it)[1].str())) << (*it)[1].str();
    }
    // A phrase is one text or an object of texts, and none may be empty. The else belongs to the
    // is_object() check: EXPECT_TRUE expands to an if with its own else, so it cannot take this
    // one.
    for (const auto& [name, phrase] : phrases.items())
        if (phrase.is_object())
            for (const auto& [_, text] : phrase.items())
                EXPECT_TRUE(is(text, Kind::Text)) << name;
        else
            EXPECT_TRUE(is(phrase, Kind::Text)) << name;
    for (const auto& trade : content().at("market").at("trades"))
        if (trade.value("reason", json()).is_object())
            expect_fields(trade.at("reason"), {{"gain", Kind::Text}, {"loss", Kind::Text}});
}

TEST(DemoStory, FillsPlacesWithGroupedFiguresAndWeekdays) {
    // The figures and weekdays the reports are filled with, as the seeding writes them.
    const struct {
        std::int64_t number;
        const char* text;
    } numbers[] = {{0, "0"}, {999, "999"}, {1710, "1,710"}, {-2200, "-2,200"}, {1234567, "1,234,567"}};
    // Grouping starts at four digits, so 999 stays as it is and 1710 becomes "1,710"; the minus of
    // -2200 does not count as a digit. With 0 as the second argument no decimal point is written.
    for (const auto& c : numbers)
        EXPECT_EQ(functions::number_text(double(c.number), 0), c.text);
    // The epoch's first day was a Thursday. The other two dates lie four days apart, from
    // Wednesday to Sunday.
    EXPECT_EQ(functions::weekday_key_of("1970-01-01"), "thu");
    EXPECT_EQ(functions::weekday_key_of("2026-10-21"), "wed");
    EXPECT_EQ(functions::weekday_key_of("2026-10-25"), "sun");
    // A place with no value given stays in the text, braces included.
    EXPECT_EQ(seed::fill_places("어제는 {kcal}kcal, {unknown} 그대로", {{"kcal", "1,710"}}),
              "어제는 1,710kcal, {unknown} 그대로");
    // A repeated place is filled each time, and an opening brace that never closes is kept.
    EXPECT_EQ(seed::fill_places("{a}{a} {", {{"a", "x"}}), "xx {");
}

TEST(DemoContent, ConversationsAndWhatRepliesPropose) {
    for (const auto& conversation : content().at("conversations")) {
        expect_fields(conversation, {{"title", Kind::Text},
                                     {"created_minutes_ago", Kind::Whole},
                                     {"updated_minutes_ago", Kind::Whole},
                                     {"messages", Kind::List}});
        // Proposals, memories and instants are optional: the empty defaults below make an absent
        // one a loop with no steps.
        for (const auto& line : conversation.value("messages", json::array())) {
            expect_fields(line,
                          {{"role", Kind::Text}, {"content", Kind::Text}, {"minutes_ago", Kind::Whole}});
            // A reply's mode and expression go together, with the model that wrote it.
            EXPECT_EQ(line.contains("mode"), line.contains("expression")) << line;
            for (const auto& proposal : line.value("proposals", json::array())) {
                expect_fields(proposal, {{"kind", Kind::Text},
                                         {"summary", Kind::Text},
                                         {"payload", Kind::Object},
                                         {"apply_now", Kind::Flag}});
                // Named so that it outlives the loop: items() refers to the object it walks, and a
                // temporary from value() could be gone before the first step.
                const json instants = proposal.value("instants", json::object());
                for (const auto& [field, when] : instants.items()) {
                    // A proposal's time is given relative to the seeding, as days back plus a
                    // clock time, so both halves are needed.
                    EXPECT_TRUE(is(when.value("days_ago", json()), Kind::Whole)) << field;
                    EXPECT_TRUE(is_clock(when.value("at", json()))) << field;
                }
            }
            for (const auto& memory : line.value("memories", json::array()))
                expect_fields(
                    memory,
                    {{"content", Kind::Text}, {"category", Kind::Text}, {"minutes_ago", Kind::Whole}});
        }
    }
    for (const char* field : {"provider", "model"})
        EXPECT_TRUE(is(content().at("reply_model").value(field, json()), Kind::Text)) << field;
}

} // namespace

// demo.json, the demo account's content: every entry carries what the seeding reads, relative days and
// times are well formed, and what it refers to (instruments, the game's augments) exists.

#include "functions/game/game_catalog.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "seed/demo_content.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace neugeut::service;
using nlohmann::json;

namespace {

// Every field the seeding reads is there, with a value of the kind it reads.
enum class Kind { Text, Number, Whole, Flag, List, Object, TextOrNull };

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
    return false;
}

void expect_fields(const json& entry, std::initializer_list<std::pair<const char*, Kind>> wanted) {
    for (const auto& [field, kind] : wanted)
        EXPECT_TRUE(entry.contains(field) && is(entry[field], kind)) << field << " in " << entry;
}

bool is_clock(const json& value) {
    static const std::regex CLOCK("([01][0-9]|2[0-3]):[0-5][0-9]");
    return value.is_string() && std::regex_match(value.get<std::string>(), CLOCK);
}

const json& content() {
    return seed::demo_content();
}

TEST(DemoContent, DaysAndRows) {
    EXPECT_TRUE(is(content().at("account").at("name"), Kind::Text));
    EXPECT_TRUE(is(content().at("profile"), Kind::Object));
    for (const auto& briefing : content().at("briefings")) {
        expect_fields(briefing, {{"days_ago", Kind::Whole}, {"kind", Kind::Text}, {"text", Kind::Text}});
        EXPECT_TRUE(!briefing.contains("sent_at") || is_clock(briefing["sent_at"])) << briefing;
    }
    const json& diet = content().at("diet");
    EXPECT_TRUE(is(diet.at("profile"), Kind::Object));
    ASSERT_FALSE(diet.at("meals").empty());
    for (const auto& meal : diet.at("meals")) {
        expect_fields(meal, {{"name", Kind::Text}, {"kcal", Kind::Whole}});
        EXPECT_TRUE(is_clock(meal.value("eaten_at", json()))) << meal;
    }
    for (const auto& weight : diet.at("weights"))
        expect_fields(weight, {{"days_ago", Kind::Whole}, {"weight_kg", Kind::Number}});
    for (const auto& session : content().at("workouts")) {
        expect_fields(session, {{"days_ago", Kind::Whole}, {"title", Kind::Text}, {"exercises", Kind::List}});
        EXPECT_TRUE(is_clock(session.value("started", json()))) << session;
        EXPECT_TRUE(!session.contains("finished") || is_clock(session["finished"])) << session;
        for (const auto& exercise : session.value("exercises", json::array()))
            expect_fields(exercise, {{"id", Kind::Text}, {"weight_kg", Kind::Number}, {"reps", Kind::Whole}});
    }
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

TEST(DemoContent, MarketRefersToCatalogueInstruments) {
    const json& market = content().at("market");
    std::set<std::int64_t> held;
    for (const auto& id : market.at("instruments")) {
        EXPECT_TRUE(market::catalog_instrument(id.get<std::int64_t>())) << id;
        held.insert(id.get<std::int64_t>());
    }
    for (const auto& trade : market.at("trades")) {
        expect_fields(trade, {{"instrument_id", Kind::Whole},
                              {"quantity", Kind::Number},
                              {"days_ago", Kind::Whole},
                              {"reason", Kind::TextOrNull}});
        EXPECT_TRUE(held.count(trade.value("instrument_id", std::int64_t{0}))) << trade;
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
    EXPECT_EQ(calls.at("eval_names").size(), 2u);
    for (const char* provider : {"claude", "solar", "gemini"})
        EXPECT_TRUE(is(calls.at("models").value(provider, json()), Kind::Text)) << provider;
}

// The dictionary the demo account starts with is the game catalogue's, in its own words.
TEST(DemoContent, AugmentsAreTheCataloguesOwn) {
    for (const auto& augment : content().at("augments")) {
        expect_fields(augment, {{"id", Kind::Whole},
                                {"name", Kind::Text},
                                {"description", Kind::Text},
                                {"plain", Kind::Text},
                                {"tier", Kind::Whole}});
        const functions::Augment* known = nullptr;
        for (const auto& candidate : functions::augments())
            if (candidate.id == augment.value("id", 0))
                known = &candidate;
        ASSERT_TRUE(known) << augment;
        EXPECT_EQ(known->name, augment.value("name", ""));
        EXPECT_EQ(known->desc, augment.value("description", ""));
    }
}

TEST(DemoContent, ConversationsAndWhatRepliesPropose) {
    for (const auto& conversation : content().at("conversations")) {
        expect_fields(conversation, {{"title", Kind::Text},
                                     {"created_minutes_ago", Kind::Whole},
                                     {"updated_minutes_ago", Kind::Whole},
                                     {"messages", Kind::List}});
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
                const json instants = proposal.value("instants", json::object());
                for (const auto& [field, when] : instants.items()) {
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

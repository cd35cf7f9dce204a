// The local writer against the everyday-message table (tests/chat_table/cases.json).

#include "chat_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace neugeut::service;

namespace {

TEST(ChatTable, EveryEverydayMessageIsUnderstood) {
    auto cases = chat_table::load_cases(chat_table::default_table_path());
    ASSERT_GE(cases.size(), 300u);
    chat_table::Fixture fixture;
    for (const auto& c : cases) {
        auto verdict = fixture.run(c);
        EXPECT_TRUE(verdict.handled) << c.say << ": " << verdict.why << "\n  reply: " << verdict.reply;
    }
}

} // namespace

namespace {

// A record applies on its own only when every field of it was read surely (and it can be undone);
// otherwise it waits on its card, 느긋이 asks, or what the app cannot hold is explained and nothing is kept.
TEST(ChatTable, OnlyWhatWasReadSurelyAppliesOnItsOwn) {
    enum class Outcome { Applied, Waits, Asks, Explained };
    using functions::AutosavePreference;
    const struct {
        const char* message;
        AutosavePreference autosave;
        Outcome outcome;
        const char* says;
    } cases[] = {
        {"점심 9천원", AutosavePreference::On, Outcome::Applied, "적어 놨어"},
        {"스타벅스 아아 4500", AutosavePreference::On, Outcome::Applied, "카페·간식"},
        {"체중 68.2", AutosavePreference::On, Outcome::Applied, "68.2"},
        {"점심 김치찌개", AutosavePreference::On, Outcome::Applied, "김치찌개"},
        {"점심 9천원", AutosavePreference::Off, Outcome::Waits, "적어 둘까?"},
        // No word named what it was for, so the category is a guess.
        {"12000원 썼어", AutosavePreference::On, Outcome::Waits, "기타"},
        {"점싱 9천원", AutosavePreference::On, Outcome::Waits, "기타"},
        // A dish of unknown nutrition would count as 0 kcal.
        {"저녁 훠궈 먹었음", AutosavePreference::On, Outcome::Waits, "훠궈"},
        // Kinds that cannot be undone always wait.
        {"비트코인 0.01개 9천만원에 샀어", AutosavePreference::On, Outcome::Waits, "저장은 직접"},
        {"식비 예산 40만원", AutosavePreference::On, Outcome::Waits, "식비 예산"},
        {"나 월급날 25일이야", AutosavePreference::On, Outcome::Waits, "25일"},
        {"나 내일 병원 가야 돼", AutosavePreference::On, Outcome::Waits, "기억해 둘까?"},
        {"테슬라 3주 샀어 30만원", AutosavePreference::On, Outcome::Asks, "달러"},
        {"엔비디아 100주 팔았어 $150", AutosavePreference::On, Outcome::Asks, "10주밖에"},
        {"삼성전자 10주 7만원에 샀어", AutosavePreference::On, Outcome::Explained, "국내 주식"},
        {"카카오 10주 샀어 4만원", AutosavePreference::On, Outcome::Explained, "국내 주식"},
        {"에코프로 3주 팔았어", AutosavePreference::On, Outcome::Explained, "국내 주식"},
    };
    chat_table::Fixture fixture;
    for (const auto& c : cases) {
        auto reply = fixture.reply(c.message, c.autosave);
        const auto& records = reply.outcome.records;
        bool on = c.autosave == AutosavePreference::On;
        bool all_apply = !records.empty() && std::all_of(records.begin(), records.end(), [&](const auto& r) {
            return on && r.autosave == functions::Autosave::Allowed;
        });
        bool none_apply = std::none_of(records.begin(), records.end(), [&](const auto& r) {
            return on && r.autosave == functions::Autosave::Allowed;
        });
        switch (c.outcome) {
        case Outcome::Applied:
            EXPECT_TRUE(all_apply) << c.message;
            break;
        case Outcome::Waits:
            EXPECT_FALSE(records.empty()) << c.message;
            EXPECT_TRUE(none_apply) << c.message;
            break;
        case Outcome::Asks:
        case Outcome::Explained:
            EXPECT_TRUE(records.empty()) << c.message;
            EXPECT_TRUE(reply.outcome.memories.empty()) << c.message;
            break;
        }
        EXPECT_NE(reply.text.find(c.says), std::string::npos) << c.message << ": " << reply.text;
    }
    // Explained is never filed: no amount of the share turns up as spending either.
    EXPECT_EQ(fixture.reply("삼성전자 10주 7만원에 샀어", AutosavePreference::On).text.find("70,000원"),
              std::string::npos);
}

} // namespace

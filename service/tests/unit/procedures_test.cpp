/*
 * Runs the propose, apply, revert and cancel calls against a real data file in a temporary
 * directory and reads the tables back through the same executor. A proposal made with apply_now
 * writes its record at once and may then be undone, while one made without it waits for an apply.
 * Tests move the fixture's clock forward to cross the time limits. Outcomes such as expired, stale
 * or changed come back as status words, whereas a proposal of another user is an error.
 */
#include "app.hpp"
#include "auth/accounts.hpp"
#include "crypto.hpp"
#include "db/schema.hpp"
#include "rpc/procedures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace neugeut::service;
using nlohmann::json;

namespace {

// A fresh data file with one account, driving the procedures as the assistant and the screens would.
class Procedures : public ::testing::Test {
  protected:
    // crypto::initialise() runs first because the directory name already draws random characters.
    // The random suffix gives each test its own data file, so rows of one test cannot reach
    // another.
    void SetUp() override {
        crypto::initialise();
        m_dir = std::filesystem::temp_directory_path() / ("neugeut-procedures-" + crypto::random_alnum(8));
        auto opened = open_data_file(m_dir.string());
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        m_db = std::move(*opened);
        m_accounts =
            std::make_unique<auth::Accounts>(*m_db, m_clock, auth::TokenSigner(std::string(64, 'k'), "test"));
        m_executor = std::make_unique<rest::Executor>(*m_db, m_clock);
        auto user = m_accounts->create_user("a@example.com", "unused", "{}");
        ASSERT_TRUE(user.has_value());
        m_caller.user_id = user->id;
    }
    // The accounts and the executor were built on *m_db, so they go before it, and the database
    // closes before its directory is deleted.
    void TearDown() override {
        m_executor.reset();
        m_accounts.reset();
        m_db.reset();
        std::filesystem::remove_all(m_dir);
    }

    // Gives the new proposal's id, or an empty string after recording the failure, so the calling
    // test goes on and fails on its own checks as well.
    std::string propose(const std::string& kind, json payload, bool apply_now) {
        auto row = rpc::propose(*m_executor, m_caller,
                                {kind, kind + " 요약", std::move(payload), std::nullopt, apply_now});
        EXPECT_TRUE(row.has_value()) << (row ? "" : row.error().message + " " + row.error().details);
        return row ? (*row)["id"].get<std::string>() : std::string();
    }

    std::vector<json> rows(const std::string& table, const std::string& select = "*") {
        rest::Query query;
        query.select = *rest::parse_select(select);
        auto read = m_executor->read(*db::Schema::instance().table(table), query, m_caller);
        std::vector<json> out;
        for (const auto& text : *read)
            out.push_back(json::parse(text));
        return out;
    }

    // A failed call becomes the word "error", which matches no expected status, so the comparison
    // in the test reports it.
    std::string apply(const std::string& id) {
        return rpc::apply_action(*m_executor, m_caller, id).value_or("error");
    }
    std::string revert(const std::string& id) {
        return rpc::revert_action(*m_executor, m_caller, id).value_or("error");
    }

    std::filesystem::path m_dir;
    // The executor follows this clock, which is how a test lets minutes pass without waiting.
    Clock m_clock;
    std::unique_ptr<db::Database> m_db;
    std::unique_ptr<auth::Accounts> m_accounts;
    std::unique_ptr<rest::Executor> m_executor;
    rest::Caller m_caller;
};

const json LEDGER_ENTRY = {{"kind", "expense"}, {"amount_krw", 9000}, {"category", "식비"}, {"memo", "점심"}};

TEST_F(Procedures, AutosavedEntriesCanBeUndoneForTenMinutesOnly) {
    // One case lies on each side of the limit, 540,000 ms and 660,000 ms; the exact tenth minute
    // is not pinned down.
    struct Case {
        Millis after;
        const char* status;
        std::size_t entries_left;
    } cases[] = {
        {9 * 60 * 1000, "reverted", 0},
        {11 * 60 * 1000, "too_late", 1},
    };
    // The clock is never set back between cases. Each entry is proposed at the time then reached,
    // so the 11 minutes count from the second entry and not from the first.
    for (const auto& c : cases) {
        std::string id = propose("ledger_entry", LEDGER_ENTRY, true);
        auto entries = rows("ledger_entries", "memo,source");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]["source"], "chat");
        m_clock.advance(c.after);
        EXPECT_EQ(revert(id), c.status);
        EXPECT_EQ(rows("ledger_entries").size(), c.entries_left);
        // Clean the slate for the next case.
        m_db->run("DELETE FROM ledger_entries", {}).value();
    }
}

TEST_F(Procedures, UndoOfAnUpdatePutsThePreviousRowBack) {
    rest::Query query;
    rest::WriteOptions options;
    auto inserted =
        m_executor->insert(*db::Schema::instance().table("webtoons"),
                           json{{"title", "화산귀환"}, {"days", {"wed"}}}, query, options, m_caller);
    ASSERT_TRUE(inserted.has_value());
    std::string webtoon = rows("webtoons", "id")[0]["id"];
    // Only the status is sent, so the title has to survive both the save and its undo.
    std::string id = propose("webtoon_save", {{"id", webtoon}, {"status", "paused"}}, true);
    EXPECT_EQ(rows("webtoons", "status")[0]["status"], "paused");
    EXPECT_EQ(revert(id), "reverted");
    EXPECT_EQ(rows("webtoons", "title,status")[0], (json{{"title", "화산귀환"}, {"status", "reading"}}));
}

TEST_F(Procedures, AnEditedRecordIsNotUndone) {
    std::string id = propose("meal_log", {{"name", "김밥"}, {"kcal", 480}}, true);
    // This write goes round the procedures and stands for a later edit. The undo must then leave
    // the row alone, or the edit would be lost with it.
    m_db->run("UPDATE meal_logs SET kcal = 500", {}).value();
    EXPECT_EQ(revert(id), "changed");
    EXPECT_EQ(rows("meal_logs").size(), 1u);
}

TEST_F(Procedures, ActionsWhoseRecordsChangedGoStaleAndOldProposalsExpire) {
    // The id is random and matches no row, yet the proposal is accepted: whether the record exists
    // is settled when the action is applied.
    std::string ghost =
        propose("record_delete", {{"table", "ledger_entries"}, {"id", crypto::uuid_v4()}}, false);
    EXPECT_EQ(apply(ghost), "stale");

    std::string late = propose("ledger_entry", LEDGER_ENTRY, false);
    // One millisecond past the lifetime is enough to expire a proposal, and cancelling it
    // afterwards still answers expired.
    m_clock.advance(rpc::PROPOSAL_LIFETIME + 1);
    EXPECT_EQ(apply(late), "expired");
    EXPECT_TRUE(rows("ledger_entries").empty());
    EXPECT_EQ(rpc::cancel_action(*m_executor, m_caller, late).value_or(""), "expired");
}

TEST_F(Procedures, ApplyingWritesEachKindOnceAndOnlyForItsOwner) {
    // Both proposals set the budget with a null category. Applying the first one twice answers
    // applied both times, and the second then replaces its amount, leaving a single row with
    // 1,200,000. A null category must therefore count as the same budget and not as a new row.
    std::string budget = propose("ledger_budget", {{"category", nullptr}, {"monthly_krw", 1500000}}, false);
    std::string again = propose("ledger_budget", {{"category", nullptr}, {"monthly_krw", 1200000}}, false);
    EXPECT_EQ(apply(budget), "applied");
    EXPECT_EQ(apply(budget), "applied");
    EXPECT_EQ(apply(again), "applied");
    EXPECT_EQ(rows("ledger_budgets", "category,monthly_krw"),
              (std::vector<json>{{{"category", nullptr}, {"monthly_krw", 1200000}}}));

    std::string workout = propose("workout_log",
                                  {{"title", "하체"},
                                   {"finished_at", "2025-11-20T11:00:00Z"},
                                   {"sets",
                                    {{{"exercise_id", "squat"}, {"weight_kg", 60}, {"reps", 8}},
                                     {{"exercise_id", "squat"}, {"weight_kg", 60}, {"reps", 8}}}}},
                                  true);
    EXPECT_EQ(rows("workout_sets", "set_no").size(), 2u);
    // The undo has to take the two set rows along with the workout, or they would be left without
    // their parent.
    EXPECT_EQ(revert(workout), "reverted");
    EXPECT_TRUE(rows("workout_sets").empty());

    // A trade is refused an undo even right after it was saved, when the time limit cannot be the
    // reason.
    std::string trade =
        propose("trade", {{"instrument_id", 1}, {"side", "buy"}, {"quantity", 0.01}, {"price", 1e8}}, true);
    EXPECT_EQ(revert(trade), "not_revertible");

    // A caller with a made-up user id gets a not-found error and no status word. The attempt must
    // also leave the proposal pending, since its owner applies it straight afterwards.
    rest::Caller stranger{crypto::uuid_v4()};
    std::string pending = propose("memory", {{"content", "커피는 하루 한 잔"}}, false);
    auto foreign = rpc::apply_action(*m_executor, stranger, pending);
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().code, ErrorCode::RaisedNotFound);
    EXPECT_EQ(apply(pending), "applied");
}

} // namespace

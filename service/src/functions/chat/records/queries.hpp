#pragma once

// What the assistant reads of one user's own records (the record language's small database reader) to answer
// questions and find what to delete. Every statement is limited to the user's rows and binds every value.

#include "db/database.hpp"
#include "functions/chat/profile.hpp"
#include "functions/rows.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

struct CategoryTotal {
    std::string category;
    long long amount = 0;
};
struct Spending {
    long long expense = 0, income = 0;
    int entries = 0;
    std::vector<CategoryTotal> by_category; // expense only, largest first
};
ApiResult<Spending> spending_between(db::Database& db, const std::string& user, const std::string& from,
                                     const std::string& to);

struct Budget {
    std::string id;
    std::optional<std::string> category;
    long long monthly_krw = 0;
};
ApiResult<std::vector<Budget>> load_budgets(db::Database& db, const std::string& user);

struct Webtoon {
    std::string id, title, status;
    std::vector<std::string> days;
};
ApiResult<std::vector<Webtoon>> load_webtoons(db::Database& db, const std::string& user);
// The webtoon with this title, ignoring letter case and spaces.
const Webtoon* find_webtoon(const std::vector<Webtoon>& list, std::string_view title);

struct Meal {
    std::string name;
    double kcal = 0, protein_g = 0;
};
ApiResult<std::vector<Meal>> meals_on(db::Database& db, const std::string& user, const std::string& day);
ApiResult<std::optional<double>> calorie_target(db::Database& db, const std::string& user);

struct WorkoutDay {
    std::string started_at;
    std::vector<std::string> exercises;
    double volume_kg = 0;
};
// Sessions started at or after the instant, newest first.
ApiResult<std::vector<WorkoutDay>> workouts_since(db::Database& db, const std::string& user,
                                                  const std::string& since);

struct Trade {
    std::string id;
    std::int64_t instrument_id = 0;
    std::string side, traded_at;
    double quantity = 0, price = 0;
    std::optional<std::string> reason;
};
// All trades, oldest first.
ApiResult<std::vector<Trade>> load_trades(db::Database& db, const std::string& user);
// What the trades leave held of the instrument, folded as the investment page folds them.
double held_quantity(const std::vector<Trade>& trades, std::int64_t instrument_id);

struct Memory {
    std::string id, content;
};
ApiResult<std::vector<Memory>> load_memories(db::Database& db, const std::string& user);

ApiResult<std::optional<double>> latest_weight(db::Database& db, const std::string& user);

// A record the user may ask to delete, described for the confirmation card.
struct RecordRef {
    std::string table, id, description, created_at;
};

struct LedgerRow {
    std::string id, kind, category, occurred_on, created_at;
    long long amount = 0;
    std::optional<std::string> memo;
};
ApiResult<std::vector<LedgerRow>> recent_ledger(db::Database& db, const std::string& user, int limit);

// The newest row of one of the user's record tables.
ApiResult<std::optional<RecordRef>> newest_record(db::Database& db, const std::string& user,
                                                  std::string_view table);

// The newest action applied on its own (autosave) at or after `since` of a kind that can be undone, as
// the undo button under its card would take it back.
struct AppliedAction {
    std::string id, summary;
};
ApiResult<std::optional<AppliedAction>> last_undoable_action(db::Database& db, const std::string& user,
                                                             const std::string& since);

} // namespace neugeut::service::functions

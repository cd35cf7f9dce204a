/*
 * Answers questions about one user's records by running a SELECT through each_row and letting the
 * row callback fill a local result, which is then returned. Callbacks read columns by position, so
 * a change to a SELECT list must be matched in the indexes of its callback. The held quantity and
 * the webtoon lookup work on lists loaded beforehand and do not touch the database. The
 * newest-record lookup borrows the wording of the summaries, so a record is described for deletion
 * much as it was on its card.
 */
#include "functions/chat/records/queries.hpp"

#include "clock.hpp"
#include "functions/chat/records/numbers.hpp"
#include "functions/chat/records/summaries.hpp"
#include "functions/korean.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "rpc/procedures.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

namespace neugeut::service::functions {

// Sums the entries from `from` to `to`, both days included, in one pass. With an income of 3000000
// and expenses of 5000 cafe, 12000 food and 4000 cafe, it gives 4 entries, income 3000000, expense
// 21000, and food 12000 ahead of cafe 9000.
ApiResult<Spending> spending_between(db::Database& db, const std::string& user, const std::string& from,
                                     const std::string& to) {
    Spending spending;
    std::map<std::string, long long> by_category;
    // The map iterates in key order, so this list remembers the order in which categories turned
    // up, the one with the newest entry first.
    std::vector<std::string> first_seen;
    NEUGEUT_TRY(each_row(
        db,
        "SELECT kind, amount_krw, category FROM ledger_entries WHERE user_id = ? AND occurred_on >= ? "
        "AND occurred_on <= ? ORDER BY occurred_on DESC, created_at DESC",
        {user, from, to}, [&](db::Statement& row) {
            ++spending.entries;
            long long amount = row.integer(1);
            // Every kind other than income counts as spending. The early return keeps income out
            // of the category totals.
            if (row.text(0) == "income") {
                spending.income += amount;
                return;
            }
            spending.expense += amount;
            std::string category = text_of(row, 2);
            // This test has to come before the addition below, because indexing the map inserts
            // the category.
            if (!by_category.count(category))
                first_seen.push_back(category);
            by_category[category] += amount;
        }));
    for (const auto& category : first_seen)
        spending.by_category.push_back(CategoryTotal{category, by_category[category]});
    // The sort is stable so that categories with equal totals keep their order, the more recently
    // used one first.
    std::stable_sort(spending.by_category.begin(), spending.by_category.end(),
                     [](const CategoryTotal& a, const CategoryTotal& b) { return a.amount > b.amount; });
    return spending;
}

// A budget whose category is null keeps an empty optional, which the budget summary words as the
// one for all spending.
ApiResult<std::vector<Budget>> load_budgets(db::Database& db, const std::string& user) {
    std::vector<Budget> budgets;
    NEUGEUT_TRY(each_row(
        db, "SELECT id, category, monthly_krw FROM ledger_budgets WHERE user_id = ? ORDER BY category",
        {user}, [&](db::Statement& row) {
            budgets.push_back(Budget{text_of(row, 0), optional_text(row, 1), row.integer(2)});
        }));
    return budgets;
}

ApiResult<std::vector<Webtoon>> load_webtoons(db::Database& db, const std::string& user) {
    std::vector<Webtoon> list;
    NEUGEUT_TRY(each_row(db, "SELECT id, title, status, days FROM webtoons WHERE user_id = ? ORDER BY title",
                         {user}, [&](db::Statement& row) {
                             Webtoon webtoon{text_of(row, 0), text_of(row, 1), text_of(row, 2), {}};
                             // The last argument turns exceptions off: text that is not valid JSON
                             // gives a discarded value, which is no array, so the webtoon is still
                             // listed, just without days. Elements that are not strings are
                             // skipped, so ["a", 3, "b"] yields a and b.
                             auto days = nlohmann::json::parse(row.text(3), nullptr, false);
                             if (days.is_array())
                                 for (const auto& d : days)
                                     if (d.is_string())
                                         webtoon.days.push_back(d.get<std::string>());
                             list.push_back(std::move(webtoon));
                         }));
    return list;
}

// The result points into the caller's list, so it holds only while that list is alive and
// unchanged. When several titles match, the first in the list wins; null means no match.
const Webtoon* find_webtoon(const std::vector<Webtoon>& list, std::string_view title) {
    std::string wanted = squeezed(title);
    // A title with nothing left after squeezing names no webtoon, so it must not be compared with
    // the stored ones.
    if (wanted.empty())
        return nullptr;
    for (const auto& webtoon : list)
        if (squeezed(webtoon.title) == wanted)
            return &webtoon;
    return nullptr;
}

ApiResult<std::vector<Meal>> meals_on(db::Database& db, const std::string& user, const std::string& day) {
    std::vector<Meal> meals;
    NEUGEUT_TRY(each_row(db,
                         "SELECT name, kcal, protein_g FROM meal_logs WHERE user_id = ? AND eaten_on = ? "
                         "ORDER BY eaten_at, created_at",
                         {user, day}, [&](db::Statement& row) {
                             meals.push_back(Meal{text_of(row, 0), row.real(1), row.real(2)});
                         }));
    return meals;
}

// The query itself drops targets that are not above zero, so a caller gets no value instead of a
// goal of 0 kcal.
ApiResult<std::optional<double>> calorie_target(db::Database& db, const std::string& user) {
    std::optional<double> target;
    NEUGEUT_TRY(each_row(db, "SELECT target_kcal FROM diet_profile WHERE user_id = ? AND target_kcal > 0",
                         {user}, [&](db::Statement& row) { target = row.real(0); }));
    return target;
}

// The join yields one row per set, and a single row with null set columns for a session that has
// none. The user is bound twice, once for the sets and once for the sessions. The condition on the
// sets' owner belongs to the join: in the WHERE clause it would drop sessions without sets.
ApiResult<std::vector<WorkoutDay>> workouts_since(db::Database& db, const std::string& user,
                                                  const std::string& since) {
    std::vector<WorkoutDay> days;
    std::map<std::string, std::size_t> by_session;
    NEUGEUT_TRY(each_row(
        db,
        "SELECT s.id, s.started_at, w.exercise_id, w.weight_kg, w.reps, w.is_warmup, w.done "
        "FROM workout_sessions s LEFT JOIN workout_sets w ON w.session_id = s.id AND w.user_id = ? "
        "WHERE s.user_id = ? AND s.started_at >= ? ORDER BY s.started_at DESC, w.set_no",
        {user, user, since}, [&](db::Statement& row) {
            std::string id = text_of(row, 0);
            // A new session is stored with the index its day is about to take, and a known one
            // returns the index it already has. Indexes stay valid when the vector grows, where
            // pointers would not, and rows of sessions with the same start may arrive mixed.
            auto [found, fresh] = by_session.try_emplace(id, days.size());
            if (fresh)
                days.push_back(WorkoutDay{text_of(row, 1), {}, 0});
            WorkoutDay& day = days[found->second];
            // A null exercise marks a session without sets; its day stays in the list with no
            // exercises and no volume.
            if (row.is_null(2))
                return;
            std::string exercise = text_of(row, 2);
            // Each exercise is named once, in the order of its first set, and warm-ups or sets not
            // done are enough to name it.
            if (std::find(day.exercises.begin(), day.exercises.end(), exercise) == day.exercises.end())
                day.exercises.push_back(exercise);
            // Only finished working sets add volume. A warm-up of 40 kg by 10, a done set of 80 kg
            // by 5 and an undone one of 80 kg by 5 give 400 kg.
            if (row.integer(5) == 0 && row.integer(6) != 0)
                day.volume_kg += row.real(3) * static_cast<double>(row.integer(4));
        }));
    return days;
}

ApiResult<std::vector<Trade>> load_trades(db::Database& db, const std::string& user) {
    std::vector<Trade> trades;
    NEUGEUT_TRY(each_row(db,
                         "SELECT id, instrument_id, side, quantity, price, traded_at, reason FROM trades "
                         "WHERE user_id = ? ORDER BY traded_at, created_at",
                         {user}, [&](db::Statement& row) {
                             // The values follow the field order of Trade, where the time comes
                             // before quantity and price, so column 5 is read ahead of 3 and 4.
                             trades.push_back(Trade{text_of(row, 0), row.integer(1), text_of(row, 2),
                                                    text_of(row, 5), row.real(3), row.real(4),
                                                    optional_text(row, 6)});
                         }));
    return trades;
}

// Replays the instrument's trades in time order. An initial 10, a sell of 4, a buy of 2 and a sell
// of 20 leave 8, since the last sell exceeds what is held. No trades give 0.
double held_quantity(const std::vector<Trade>& trades, std::int64_t instrument_id) {
    // Pointers into the caller's list avoid copying the trades; they are not kept after the call.
    std::vector<const Trade*> mine;
    for (const auto& t : trades)
        if (t.instrument_id == instrument_id)
            mine.push_back(&t);
    // At equal times a sell comes after the other sides; a sell of more than is held is ignored.
    std::stable_sort(mine.begin(), mine.end(), [](const Trade* a, const Trade* b) {
        // The times are compared as text, which is time order as long as they are all written in
        // one format.
        if (a->traded_at != b->traded_at)
            return a->traded_at < b->traded_at;
        return a->side != "sell" && b->side == "sell";
    });
    double held = 0;
    for (const Trade* t : mine) {
        if (t->side == "sell") {
            // The small tolerance absorbs binary rounding: eight buys of 0.1 add up to
            // 0.7999999999999999, and a sell of 0.8 must still count.
            if (t->quantity > held + 1e-9)
                continue;
            held -= t->quantity;
        } else {
            held += t->quantity;
        }
    }
    // Rounding to eight decimals clears the residue such sums leave, so a position sold in full
    // comes out as zero.
    return std::round(held * 1e8) / 1e8;
}

ApiResult<std::vector<Memory>> load_memories(db::Database& db, const std::string& user) {
    std::vector<Memory> memories;
    NEUGEUT_TRY(each_row(db, "SELECT id, content FROM memories WHERE user_id = ? ORDER BY created_at DESC",
                         {user}, [&](db::Statement& row) {
                             memories.push_back(Memory{text_of(row, 0), text_of(row, 1)});
                         }));
    return memories;
}

// The newest is decided by the day measured, so a weight entered later for an earlier day does not
// replace it. Of two on the same day, the one entered last wins.
ApiResult<std::optional<double>> latest_weight(db::Database& db, const std::string& user) {
    std::optional<double> weight;
    NEUGEUT_TRY(
        each_row(db,
                 "SELECT weight_kg FROM weight_logs WHERE user_id = ? ORDER BY measured_on DESC, created_at "
                 "DESC LIMIT 1",
                 {user}, [&](db::Statement& row) { weight = row.real(0); }));
    return weight;
}

// Newest means last entered, not latest spent: an expense of last week written down now comes
// first.
ApiResult<std::vector<LedgerRow>> recent_ledger(db::Database& db, const std::string& user, int limit) {
    std::vector<LedgerRow> rows;
    NEUGEUT_TRY(each_row(
        db,
        "SELECT id, kind, category, occurred_on, created_at, amount_krw, memo FROM ledger_entries "
        "WHERE user_id = ? ORDER BY created_at DESC LIMIT ?",
        {user, std::int64_t{limit}}, [&](db::Statement& row) {
            rows.push_back(LedgerRow{text_of(row, 0), text_of(row, 1), text_of(row, 2), text_of(row, 3),
                                     text_of(row, 4), row.integer(5), optional_text(row, 6)});
        }));
    return rows;
}

// The table name only selects a branch and never becomes part of a statement. A name without a
// branch here gives no record, the same as an empty table. Newest goes by when the row was
// created, whatever day it describes.
ApiResult<std::optional<RecordRef>> newest_record(db::Database& db, const std::string& user,
                                                  std::string_view table) {
    std::optional<RecordRef> found;
    if (table == "ledger_entries") {
        NEUGEUT_TRY(each_row(
            db,
            "SELECT id, created_at, kind, amount_krw, category, memo, occurred_on FROM ledger_entries "
            "WHERE user_id = ? ORDER BY created_at DESC LIMIT 1",
            {user}, [&](db::Statement& row) {
                // The memo tells the user more than the category, so the category stands in only
                // when there is no memo.
                std::string what = row.is_null(5) ? text_of(row, 4) : text_of(row, 5);
                found = RecordRef{"ledger_entries", text_of(row, 0),
                                  "가계부 " + what + " " + won_text(row.integer(3)) + " (" +
                                      month_day(row.text(6)) + ")",
                                  text_of(row, 1)};
            }));
    } else if (table == "meal_logs") {
        NEUGEUT_TRY(each_row(db,
                             "SELECT id, created_at, name, eaten_on FROM meal_logs WHERE user_id = ? ORDER "
                             "BY created_at DESC LIMIT 1",
                             {user}, [&](db::Statement& row) {
                                 found = RecordRef{"meal_logs", text_of(row, 0),
                                                   "식단 " + text_of(row, 2) + " (" + month_day(row.text(3)) +
                                                       ")",
                                                   text_of(row, 1)};
                             }));
    } else if (table == "workout_sessions") {
        NEUGEUT_TRY(each_row(
            db,
            "SELECT id, created_at, coalesce(title, '운동'), started_at FROM workout_sessions "
            "WHERE user_id = ? ORDER BY created_at DESC LIMIT 1",
            {user}, [&](db::Statement& row) {
                // The start is an instant, so it is moved to Korean time, 9 * 60 minutes ahead of
                // UTC, before its day is taken. A session started at 16:00 UTC on 4 March is shown
                // as 5 March.
                found =
                    RecordRef{"workout_sessions", text_of(row, 0),
                              "운동 " + text_of(row, 2) + " (" +
                                  month_day(day_key_of(parse_instant(row.text(3)).value_or(0), 9 * 60)) + ")",
                              text_of(row, 1)};
            }));
    } else if (table == "weight_logs") {
        NEUGEUT_TRY(each_row(
            db,
            "SELECT id, created_at, weight_kg, measured_on FROM weight_logs WHERE user_id = ? "
            "ORDER BY created_at DESC LIMIT 1",
            {user}, [&](db::Statement& row) {
                found = RecordRef{"weight_logs", text_of(row, 0),
                                  "체중 " + kg_text(row.real(2)) + " (" + month_day(row.text(3)) + ")",
                                  text_of(row, 1)};
            }));
    } else if (table == "webtoons") {
        NEUGEUT_TRY(each_row(
            db,
            "SELECT id, created_at, title FROM webtoons WHERE user_id = ? ORDER BY created_at DESC LIMIT 1",
            {user}, [&](db::Statement& row) {
                found = RecordRef{"webtoons", text_of(row, 0), "웹툰 " + text_of(row, 2), text_of(row, 1)};
            }));
    } else if (table == "trades") {
        NEUGEUT_TRY(each_row(
            db,
            "SELECT id, created_at, instrument_id, side, quantity, traded_at FROM trades "
            "WHERE user_id = ? ORDER BY created_at DESC LIMIT 1",
            {user}, [&](db::Statement& row) {
                // The catalog may not know the id; the description then uses a general word for
                // the name, and the empty kind gets the default unit.
                const auto* instrument = market::catalog_instrument(row.integer(2));
                std::string name = instrument ? instrument->name_ko : "종목";
                found = RecordRef{
                    "trades", text_of(row, 0),
                    "매매 " + name + " " + number_text(row.real(4)) +
                        unit_word(instrument ? instrument->kind : "") + " " + side_label(row.text(3)) + " (" +
                        month_day(day_key_of(parse_instant(row.text(5)).value_or(0), 9 * 60)) + ")",
                    text_of(row, 1)};
            }));
    } else if (table == "memories") {
        NEUGEUT_TRY(each_row(
            db,
            "SELECT id, created_at, content FROM memories WHERE user_id = ? ORDER BY created_at DESC LIMIT 1",
            {user}, [&](db::Statement& row) {
                found = RecordRef{"memories", text_of(row, 0), "기억 " + text_of(row, 2), text_of(row, 1)};
            }));
    }
    return found;
}

// Whether a kind can be undone is decided in code, not in SQL, so the query has no LIMIT 1: if the
// newest action cannot be undone, the next one that can is returned. The id settles the order of
// actions decided at the same moment.
ApiResult<std::optional<AppliedAction>> last_undoable_action(db::Database& db, const std::string& user,
                                                             const std::string& since) {
    std::optional<AppliedAction> found;
    // The few applied in the undo window, newest first; the first whose kind the undo takes back.
    NEUGEUT_TRY(each_row(db,
                         "SELECT id, summary, kind FROM pending_actions WHERE user_id = ? AND status = "
                         "'applied' AND auto AND decided_at >= ? ORDER BY decided_at DESC, id DESC",
                         {user, since}, [&](db::Statement& row) {
                             if (!found && rpc::is_undoable(text_of(row, 2)))
                                 found = AppliedAction{text_of(row, 0), text_of(row, 1)};
                         }));
    return found;
}

} // namespace neugeut::service::functions

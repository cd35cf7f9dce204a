/*
 * Turns a stored proposal into real rows and back again: a pending action is inserted, then
 * applied, cancelled or reverted, and each step returns its resulting status as text. Applying
 * goes through perform, which picks the table from the action's kind and hands back the row as
 * text before and after the write. That pair is kept in action_results, and a revert relies on it.
 * On PostgreSQL the three decisions and the instrument search are handed to database functions
 * instead. The registry at the end exposes these operations by name and unpacks their JSON
 * arguments.
 */
#include "rpc/procedures.hpp"

#include "crypto.hpp"
#include "db/schema.hpp"

#include <algorithm>
#include <set>

namespace neugeut::service::rpc {

namespace {

using nlohmann::json;
using rest::Caller;
using rest::Executor;

// Days are cut at Seoul midnight: at 15:30 UTC the offset of 540 minutes already gives 00:30 of
// the next day.
constexpr int SEOUL_OFFSET_MINUTES = 9 * 60;

// These are action kinds, whereas DELETABLE below holds table names. A kind belongs here only if
// its Written tells revert_action enough to undo it: an empty previous_row leads to the record
// being removed.
const std::set<std::string> UNDOABLE = {"meal_log", "ledger_entry", "workout_log", "weight_log",
                                        "webtoon_save"};
const std::set<std::string> DELETABLE = {"ledger_entries",   "webtoons",      "memories",
                                         "trades",           "meal_logs",     "weight_logs",
                                         "workout_sessions", "ledger_budgets"};

// The lookup result is dereferenced directly, so the name must be a table of the schema. A name
// that comes from a payload has to pass an allow-list first, as record_delete does.
const db::Table& table_named(const std::string& name) {
    return *db::Schema::instance().table(name);
}

// Selects every column of the rows whose column matches the value. The value goes in bare, without
// an operator prefix.
rest::Query by_id(const std::string& column, const std::string& id) {
    rest::Query query;
    query.select.push_back(rest::SelectItem{rest::SelectItem::Kind::Star, {}, {}, {}});
    rest::Filter filter;
    filter.column = column;
    filter.value = id;
    query.filters.push_back(filter);
    return query;
}

// The row as a client would read it, or none.
ApiResult<std::optional<std::string>> read_row(Executor& executor, const Caller& caller,
                                               const std::string& table, const std::string& id) {
    auto rows = NEUGEUT_TRY(executor.read(table_named(table), by_id("id", id), caller));
    if (rows.empty())
        return std::optional<std::string>();
    // The row stays as the JSON text the executor produced, because revert_action later compares
    // such texts for equality.
    return std::optional<std::string>(std::string(rows.front()));
}

// Keeps the payload's keys that are writable columns of the table.
json row_for(const std::string& table, const json& payload) {
    json row = json::object();
    const db::Table& t = table_named(table);
    if (!payload.is_object())
        return row;
    // Unknown keys are dropped silently rather than rejected. The id, the owner column and the
    // creation time are dropped too, so a payload cannot choose them or hand a record to another
    // user.
    for (const auto& item : payload.items())
        if (t.column(item.key()) && item.key() != "id" && item.key() != t.owner && item.key() != "created_at")
            row[item.key()] = item.value();
    return row;
}

// What a write did, in the shape action_results stores it. After a deletion applied_row is empty
// and previous_row holds the deleted row.
struct Written {
    std::string table;
    std::string record_id;
    std::string applied_row;
    std::string previous_row; // empty: the record was created
};

// Inserts one row and reads it back through the same executor, so the returned text includes
// whatever columns were filled in on the way. With on_conflict columns and a resolution in the
// options, an existing row can be the one written.
ApiResult<Written> insert_row(Executor& executor, const Caller& caller, const std::string& table,
                              const json& row, const rest::WriteOptions& options = {},
                              std::vector<std::string> on_conflict = {}) {
    rest::Query query = by_id("id", "");
    // Only the select-everything part of by_id is wanted here; the rows to render are named by the
    // ids that insert returns.
    query.filters.clear();
    query.on_conflict = std::move(on_conflict);
    auto ids = NEUGEUT_TRY(executor.insert(table_named(table), row, query, options, caller));
    auto rows = NEUGEUT_TRY(executor.render(table_named(table), query, ids, caller));
    if (rows.empty())
        return fail_with(ErrorCode::Internal, "the written row could not be read back");
    json written = json::parse(rows.front());
    // Ids may be text or numbers depending on the table. A text id is taken without its JSON
    // quotes, and a numeric one such as 42 becomes "42".
    return Written{table,
                   written["id"].is_string() ? written["id"].get<std::string>() : written["id"].dump(),
                   std::string(rows.front()),
                   {}};
}

// Changes one row and returns its new text in the form read_row gives, so it can be compared
// later. The result is empty if the row cannot be read after the update.
ApiResult<std::string> update_row(Executor& executor, const Caller& caller, const std::string& table,
                                  const std::string& id, const json& changes) {
    rest::Query query = by_id("id", "eq." + id);
    // The filter has to carry the bare id, as it does in read_row, so the prefixed text is
    // replaced before the query is used.
    query.filters.front().value = id;
    NEUGEUT_TRY(executor.update(table_named(table), changes, query, caller));
    auto row = NEUGEUT_TRY(read_row(executor, caller, table, id));
    return row.value_or("");
}

// Uses the executor's clock rather than the system time, so default days follow the same clock as
// expiry and undo checks.
std::string today(const Executor& executor) {
    return day_key_of(executor.clock().now(), SEOUL_OFFSET_MINUTES);
}

// A pending_actions row in memory. Null message_id and decided_at columns become empty strings,
// and expires_at is 0 when the stored text cannot be parsed.
struct Action {
    std::string id, kind, status, message_id, decided_at;
    json payload;
    Millis expires_at = 0;
};

// Finds an action by id and owner together, so another user's action looks the same as one that
// does not exist. A caller who is not signed in, or an id that is not a UUID, gets that same
// answer without a query.
ApiResult<std::optional<Action>> load_action(Executor& executor, const Caller& caller,
                                             const std::string& id) {
    if (!caller.signed_in() || !crypto::is_uuid(id))
        return std::optional<Action>();
    auto statement = NEUGEUT_TRY(
        executor.database().prepare("SELECT id, kind, status, payload, expires_at, message_id, decided_at "
                                    "FROM pending_actions WHERE id = ? AND user_id = ?"));
    statement->bind(1, id);
    statement->bind(2, caller.user_id);
    if (!NEUGEUT_TRY(statement->step()))
        return std::optional<Action>();
    Action action;
    action.id = std::string(statement->text(0));
    action.kind = std::string(statement->text(1));
    action.status = std::string(statement->text(2));
    // Parsing runs with exceptions off. Unreadable text yields a discarded value, which is swapped
    // for an empty object so that perform can still look up keys in it.
    action.payload = json::parse(statement->text(3), nullptr, false);
    if (action.payload.is_discarded())
        action.payload = json::object();
    // An unreadable expiry counts as 0, which makes a pending action expire as soon as open_action
    // sees it.
    action.expires_at = parse_instant(statement->text(4)).value_or(0);
    action.message_id = statement->is_null(5) ? std::string() : std::string(statement->text(5));
    action.decided_at = statement->is_null(6) ? std::string() : std::string(statement->text(6));
    return std::optional<Action>(std::move(action));
}

Unexpected<ApiError> action_not_found() {
    return fail_with(ErrorCode::RaisedNotFound, "요청을 찾지 못했어요");
}

// Moves an action to a new status. With decided set, the current time is stamped as well, and
// revert_action measures the undo window from that stamp; without it, an earlier stamp stays as it
// was.
ApiResult<void> set_status(Executor& executor, const std::string& id, const std::string& status,
                           bool decided) {
    if (decided)
        NEUGEUT_TRY(
            executor.database().run("UPDATE pending_actions SET status = ?, decided_at = ? WHERE id = ?",
                                    {status, format_instant(executor.clock().now()), id}));
    else
        NEUGEUT_TRY(
            executor.database().run("UPDATE pending_actions SET status = ? WHERE id = ?", {status, id}));
    return {};
}

// Writes what the action describes. None means the records it refers to have changed since it was
// proposed, so it is stale.
ApiResult<std::optional<Written>> perform(Executor& executor, const Caller& caller, const Action& action) {
    const json& p = action.payload;
    // Fills a key that is missing or explicitly null, and leaves any other value alone. It works
    // on a copy and returns it, so calls can be nested around row_for.
    auto with_default = [](json row, const char* key, json value) {
        if (!row.contains(key) || row[key].is_null())
            row[key] = std::move(value);
        return row;
    };
    const std::string& kind = action.kind;
    // A meal without a day is logged under today's Seoul date. The same default applies to weights
    // and ledger entries below.
    if (kind == "meal_log")
        return std::optional<Written>(
            NEUGEUT_TRY(insert_row(executor, caller, "meal_logs",
                                   with_default(row_for("meal_logs", p), "eaten_on", today(executor)))));
    if (kind == "weight_log")
        return std::optional<Written>(
            NEUGEUT_TRY(insert_row(executor, caller, "weight_logs",
                                   with_default(row_for("weight_logs", p), "measured_on", today(executor)))));
    if (kind == "ledger_entry") {
        json row = with_default(row_for("ledger_entries", p), "occurred_on", today(executor));
        // Set after row_for, so it overrides any source the payload carried.
        row["source"] = "chat";
        return std::optional<Written>(NEUGEUT_TRY(insert_row(executor, caller, "ledger_entries", row)));
    }
    if (kind == "memory") {
        json row = row_for("memories", p);
        row["source"] = "chat";
        // The link to the message is left out when the action has none, rather than written as an
        // empty string.
        if (!action.message_id.empty())
            row["message_id"] = action.message_id;
        return std::optional<Written>(NEUGEUT_TRY(insert_row(executor, caller, "memories", row)));
    }
    if (kind == "trade")
        return std::optional<Written>(
            NEUGEUT_TRY(insert_row(executor, caller, "trades", row_for("trades", p))));
    if (kind == "ledger_budget") {
        json row = row_for("ledger_budgets", p);
        // A budget without a category gets an explicit null, so the row carries the conflict
        // column either way.
        row = with_default(row, "category", nullptr);
        rest::WriteOptions options;
        // A budget is set rather than added: a second one that conflicts on user and category is
        // merged into the existing row instead of being refused.
        options.resolution = rest::Resolution::MergeDuplicates;
        return std::optional<Written>(NEUGEUT_TRY(
            insert_row(executor, caller, "ledger_budgets", row, options, {"user_id", "category"})));
    }
    if (kind == "workout_log") {
        // The session has to be written first, because each set below needs its id.
        auto session =
            NEUGEUT_TRY(insert_row(executor, caller, "workout_sessions", row_for("workout_sessions", p)));
        if (p.contains("sets") && p["sets"].is_array()) {
            int number = 0;
            for (const auto& set : p["sets"]) {
                // The counter advances for every set, including those that bring their own number:
                // three sets with no number, 5 and no number are stored as 1, 5 and 3.
                json row = with_default(row_for("workout_sets", set), "set_no", ++number);
                row["session_id"] = session.record_id;
                NEUGEUT_TRY(insert_row(executor, caller, "workout_sets", row));
            }
        }
        // The result describes the session row alone, as it read right after its insert. That is
        // the row revert_action compares and removes.
        return std::optional<Written>(session);
    }
    if (kind == "webtoon_save") {
        // A payload with a text id edits an existing webtoon; without one, a new webtoon is
        // created further down.
        if (p.contains("id") && p["id"].is_string()) {
            std::string id = p["id"].get<std::string>();
            // Read before the update, since this text becomes previous_row and is what an undo
            // puts back.
            auto before = NEUGEUT_TRY(read_row(executor, caller, "webtoons", id));
            if (!before)
                return std::optional<Written>();
            json changes = row_for("webtoons", p);
            changes["updated_at"] = format_instant(executor.clock().now());
            std::string after = NEUGEUT_TRY(update_row(executor, caller, "webtoons", id, changes));
            return std::optional<Written>(Written{"webtoons", id, after, *before});
        }
        return std::optional<Written>(
            NEUGEUT_TRY(insert_row(executor, caller, "webtoons", row_for("webtoons", p))));
    }
    if (kind == "routine_change") {
        // The ledger's start day too: 느긋이 sets it when the user tells their payday.
        static const std::set<std::string> allowed = {"workout_days_per_week", "workout_place",
                                                      "workout_experience", "ledger_month_start"};
        // Only the listed profile columns can be changed this way, and other keys are skipped
        // without an error. The update still runs when none remain, touching just updated_at.
        json changes = json::object();
        if (p.contains("changes") && p["changes"].is_object())
            for (const auto& item : p["changes"].items())
                if (allowed.count(item.key()))
                    changes[item.key()] = item.value();
        changes["updated_at"] = format_instant(executor.clock().now());
        // The profile row is addressed by the user's own id, so the payload has no say in whose
        // profile changes.
        std::string after = NEUGEUT_TRY(update_row(executor, caller, "profiles", caller.user_id, changes));
        // No previous row is recorded although the profile existed before. This kind is not in
        // UNDOABLE, so revert_action stops before it could take the empty value for a created
        // record.
        return std::optional<Written>(Written{"profiles", caller.user_id, after, {}});
    }
    if (kind == "record_delete") {
        std::string table = p.value("table", "");
        std::string id = p.value("id", "");
        // Must come before any table lookup, since table_named expects a known name. A payload
        // without a table gives an empty name and is refused here as well.
        if (!DELETABLE.count(table))
            return fail_with(ErrorCode::Raised, "지울 수 없는 기록이에요");
        // The row is kept as previous_row, and a record that is already gone makes the action
        // stale rather than failing it.
        auto before = NEUGEUT_TRY(read_row(executor, caller, table, id));
        if (!before)
            return std::optional<Written>();
        auto rows = NEUGEUT_TRY(executor.find(table_named(table), by_id("id", id), caller));
        NEUGEUT_TRY(executor.remove(table_named(table), rows));
        return std::optional<Written>(Written{table, id, "", *before});
    }
    // An error here makes apply_action return before it sets a status, unlike the empty result,
    // which is recorded as stale.
    return fail_with(ErrorCode::Raised, "모르는 종류의 요청이에요: " + kind);
}

} // namespace

// Holds at most one result per action, removed together with its action. Both row columns are NOT
// NULL, so the absence of a row is stored as an empty string, which revert_action tests for.
const char* procedures_ddl() {
    return R"(
CREATE TABLE IF NOT EXISTS action_results (
  action_id TEXT PRIMARY KEY REFERENCES pending_actions(id) ON DELETE CASCADE, table_name TEXT NOT NULL,
  record_id TEXT NOT NULL, applied_row TEXT NOT NULL, previous_row TEXT NOT NULL);
)";
}

// The caller's action; one still pending past its expiry is closed as expired first. Only an action whose
// status is still pending afterwards can be decided.
ApiResult<Action> open_action(Executor& executor, const Caller& caller, const std::string& id) {
    auto action = NEUGEUT_TRY(load_action(executor, caller, id));
    if (!action)
        return action_not_found();
    // The expiry instant itself is already too late: an action expiring at 1000 is open at 999 and
    // expired at 1000.
    if (action->status == "pending" && action->expires_at <= executor.clock().now()) {
        // Expiring is not a decision, so decided_at is not stamped. The copy in memory is updated
        // too, because the callers go on to test its status.
        NEUGEUT_TRY(set_status(executor, id, "expired", false));
        action->status = "expired";
    }
    return std::move(*action);
}

// On PostgreSQL the decisions are the database's own procedures (the migrations' PL/pgSQL, which a hosted
// project's clients call directly), so both ways to a decision are the same code; they get the service's
// clock and act for the caller named in the transaction's claims.
ApiResult<std::string> decide_in_database(Executor& executor, const Caller& caller, const char* procedure,
                                          const std::string& id) {
    // Runs one decision procedure in its own transaction and returns the status field of its JSON
    // result. An error on the way returns before the commit.
    db::Database& db = executor.database();
    db::Transaction transaction(db);
    NEUGEUT_TRY(transaction.begin(db::Actor{db::Actor::Role::Service, caller.user_id, {}}));
    // The procedure name becomes part of the SQL text, so it must be a fixed name from the code,
    // as in the three calls below. The id and the time are bound as parameters.
    auto statement = NEUGEUT_TRY(db.prepare("SELECT " + std::string(procedure) + "(?, ?) ->> 'status'"));
    statement->bind(1, id);
    statement->bind(2, format_instant(executor.clock().now()));
    NEUGEUT_TRY(statement->step());
    std::string status(statement->text(0));
    NEUGEUT_TRY(transaction.commit());
    return status;
}

bool decided_in_database(Executor& executor) {
    return executor.database().engine() == db::Engine::Postgres;
}

// Carries out a pending action and records what is needed to undo it. The result is the action's
// status afterwards, so a stale or expired action is a normal answer and not an error.
ApiResult<std::string> apply_action(Executor& executor, const Caller& caller, const std::string& id) {
    if (decided_in_database(executor))
        return decide_in_database(executor, caller, "neugeut.apply_pending_action_at", id);
    auto action = NEUGEUT_TRY(open_action(executor, caller, id));
    // Makes repeated calls harmless: applying an action that is already applied answers "applied"
    // and writes nothing more.
    if (action.status != "pending")
        return action.status;
    auto written = NEUGEUT_TRY(perform(executor, caller, action));
    // Nothing was written, but the action is closed with a decision time so that it cannot be
    // tried again.
    if (!written) {
        NEUGEUT_TRY(set_status(executor, id, "stale", true));
        return std::string("stale");
    }
    NEUGEUT_TRY(set_status(executor, id, "applied", true));
    // Saves both row texts for a later revert. If a result for this action is already there, it is
    // replaced rather than causing a key conflict.
    NEUGEUT_TRY(executor.database().run(
        "INSERT INTO action_results (action_id, table_name, record_id, applied_row, previous_row) "
        "VALUES (?, ?, ?, ?, ?) ON CONFLICT (action_id) DO UPDATE SET table_name = excluded.table_name, "
        "record_id = excluded.record_id, applied_row = excluded.applied_row, previous_row = "
        "excluded.previous_row",
        {id, written->table, written->record_id, written->applied_row, written->previous_row}));
    return std::string("applied");
}

// Closes a pending action without writing its records. One already decided keeps its status, so
// cancelling an applied action answers "applied" and undoes nothing.
ApiResult<std::string> cancel_action(Executor& executor, const Caller& caller, const std::string& id) {
    if (decided_in_database(executor))
        return decide_in_database(executor, caller, "neugeut.cancel_pending_action_at", id);
    auto action = NEUGEUT_TRY(open_action(executor, caller, id));
    if (action.status != "pending")
        return action.status;
    NEUGEUT_TRY(set_status(executor, id, "cancelled", true));
    return std::string("cancelled");
}

// Takes back an applied action if nothing has touched its record since. Each refusal comes back as
// a status text, with the action left unchanged. It uses load_action because a proposal's expiry
// no longer matters once it is applied.
ApiResult<std::string> revert_action(Executor& executor, const Caller& caller, const std::string& id) {
    if (decided_in_database(executor))
        return decide_in_database(executor, caller, "neugeut.revert_pending_action_at", id);
    auto action = NEUGEUT_TRY(load_action(executor, caller, id));
    if (!action)
        return action_not_found();
    // 1. Only an applied action of an undoable kind, 2. within the undo window.
    if (action->status != "applied")
        return action->status;
    if (!is_undoable(action->kind))
        return std::string("not_revertible");
    auto decided = parse_instant(action->decided_at);
    // The window excludes its end, so exactly UNDO_WINDOW after the decision is too late. A
    // decision time that cannot be parsed is treated the same way.
    if (!decided || executor.clock().now() - *decided >= UNDO_WINDOW)
        return std::string("too_late");
    // 3. The record must still be exactly as the action left it.
    std::string table, record_id, applied_row, previous_row;
    {
        // The columns are copied into strings declared outside this block, so they outlive the
        // statement, which goes out of scope before the record is read and changed.
        auto statement =
            NEUGEUT_TRY(executor.database().prepare("SELECT table_name, record_id, applied_row, previous_row "
                                                    "FROM action_results WHERE action_id = ?"));
        statement->bind(1, id);
        if (!NEUGEUT_TRY(statement->step()))
            return std::string("not_revertible");
        table = std::string(statement->text(0));
        record_id = std::string(statement->text(1));
        applied_row = std::string(statement->text(2));
        previous_row = std::string(statement->text(3));
    }
    // The whole row is compared as text, so an edit to any column blocks the undo. A record that
    // has since been deleted also counts as changed.
    auto current = NEUGEUT_TRY(read_row(executor, caller, table, record_id));
    if (!current || *current != applied_row)
        return std::string("changed");
    // 4. Undo: remove what was created, or put back what was there before.
    if (previous_row.empty()) {
        auto rows = NEUGEUT_TRY(executor.find(table_named(table), by_id("id", record_id), caller));
        NEUGEUT_TRY(executor.remove(table_named(table), rows));
    } else {
        // The saved row holds every column, so identity, owner and creation time are taken out
        // before it is used as a set of changes. The rest, including any updated_at, returns to
        // its old value.
        json previous = json::parse(previous_row);
        previous.erase("id");
        previous.erase("user_id");
        previous.erase("created_at");
        NEUGEUT_TRY(update_row(executor, caller, table, record_id, previous));
    }
    // The decision time stays that of the apply. Once the status is "reverted", a second call
    // returns it at the status check and does not undo twice.
    NEUGEUT_TRY(set_status(executor, id, "reverted", false));
    return std::string("reverted");
}

// Stores a proposal as a pending action and returns it as the client sees it. With apply_now it is
// applied at once, through the same path as a later confirmation, so the undo data is recorded
// too.
ApiResult<json> propose(Executor& executor, const Caller& caller, const Proposal& proposal) {
    std::string id = crypto::uuid_v4();
    // The clock is read once, so the expiry lies exactly PROPOSAL_LIFETIME after the creation
    // time.
    Millis now = executor.clock().now();
    NEUGEUT_TRY(executor.database().run(
        "INSERT INTO pending_actions (id, user_id, message_id, kind, summary, payload, status, expires_at, "
        "auto, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?)",
        {id, caller.user_id,
         proposal.message_id ? db::SqlValue(*proposal.message_id) : db::SqlValue(std::monostate{}),
         proposal.kind, proposal.summary, proposal.payload.dump(), format_instant(now + PROPOSAL_LIFETIME),
         std::int64_t{proposal.apply_now ? 1 : 0}, format_instant(now)}));
    // The returned status is not needed here, because the row is read again below and shows the
    // outcome, such as applied or stale. An error still ends the call.
    if (proposal.apply_now)
        NEUGEUT_TRY(apply_action(executor, caller, id));
    rest::Query query = by_id("id", id);
    // Replaces the star from by_id with the columns a client needs, which leaves out the payload.
    query.select =
        NEUGEUT_TRY(rest::parse_select("id,message_id,kind,summary,status,expires_at,auto,decided_at"));
    auto rows = NEUGEUT_TRY(executor.read(table_named("pending_actions"), query, caller));
    if (rows.empty())
        return action_not_found();
    return json::parse(rows.front());
}

// Finds instruments whose symbol, names or aliases match the text, ignoring ASCII case, best
// matches first. Blank text or a caller who is not signed in gives an empty list, not an error.
ApiResult<json> search_instruments(Executor& executor, const Caller& caller, std::string text,
                                   std::int64_t limit) {
    json results = json::array();
    auto lower = [](std::string value) {
        // Works byte by byte. The cast to unsigned char is required because tolower is undefined
        // for negative values, which the bytes of Korean names can be where char is signed.
        for (auto& c : value)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return value;
    };
    // Blank text works without a special case: the first erase then removes everything, and in the
    // second the not-found position plus one wraps to 0.
    text.erase(0, text.find_first_not_of(" \t\n"));
    text.erase(text.find_last_not_of(" \t\n") + 1);
    if (text.empty() || !caller.signed_in())
        return results;
    std::string needle = lower(text);
    // A limit of 0 or less becomes 1, and 500 becomes 50.
    limit = std::clamp<std::int64_t>(limit, 1, 50);
    if (decided_in_database(executor)) {
        db::Database& db = executor.database();
        // json_agg over no rows gives NULL, so coalesce turns that into an empty array that can be
        // parsed.
        auto statement = NEUGEUT_TRY(
            db.prepare("SELECT coalesce(json_agg(s), '[]')::text FROM public.search_instruments(?, ?) s"));
        statement->bind(1, text);
        statement->bind(2, limit);
        NEUGEUT_TRY(statement->step());
        return json::parse(statement->text(0));
    }
    rest::Query all;
    all.select.push_back(rest::SelectItem{rest::SelectItem::Kind::Star, {}, {}, {}});
    auto rows = NEUGEUT_TRY(executor.read(table_named("instruments"), all, caller));
    // Exact names first, then names that begin with the text, then names that contain it.
    std::vector<std::pair<int, json>> scored;
    for (const auto& text_row : rows) {
        json row = json::parse(text_row);
        std::vector<std::string> names = {row.value("symbol", ""), row.value("name", "")};
        if (row["name_ko"].is_string())
            names.push_back(row["name_ko"].get<std::string>());
        for (const auto& alias : row["aliases"])
            names.push_back(alias.get<std::string>());
        // 9 stands for no match, and the lowest score over all names wins. For "ab", the name "AB"
        // scores 0, "Abc" 1 and "Cab" 2, so an instrument with the first two scores 0.
        int best = 9;
        for (const auto& name : names) {
            std::string candidate = lower(name);
            if (candidate == needle)
                best = std::min(best, 0);
            else if (candidate.starts_with(needle))
                best = std::min(best, 1);
            else if (candidate.find(needle) != std::string::npos)
                best = std::min(best, 2);
        }
        if (best < 9)
            scored.emplace_back(best, std::move(row));
    }
    // The sort is stable, so instruments with equal scores keep the order in which they were read.
    // The limit is applied afterwards, so it cuts off the weakest matches.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [score, row] : scored) {
        if (static_cast<std::int64_t>(results.size()) >= limit)
            break;
        results.push_back(std::move(row));
    }
    return results;
}

bool is_undoable(const std::string& kind) {
    return UNDOABLE.count(kind) > 0;
}

// Maps procedure names to their argument names and handlers. The map is built on the first call
// and shared from then on.
const std::map<std::string, Procedure>& procedures() {
    static const std::map<std::string, Procedure> registry = [] {
        std::map<std::string, Procedure> all;
        // Wraps the three decisions, which share one signature, into handlers that answer with the
        // id and the resulting status. A missing or non-text p_id is passed on as an empty id.
        auto action_procedure = [](auto operation) {
            return Procedure{{"p_id"}, [operation](Call& call) -> ApiResult<json> {
                                 std::string id = call.args.contains("p_id") && call.args["p_id"].is_string()
                                                      ? call.args["p_id"].get<std::string>()
                                                      : std::string();
                                 std::string status = NEUGEUT_TRY(operation(call.executor, call.caller, id));
                                 return json{{"id", id}, {"status", status}};
                             }};
        };
        all["apply_pending_action"] = action_procedure(apply_action);
        all["cancel_pending_action"] = action_procedure(cancel_action);
        all["revert_pending_action"] = action_procedure(revert_action);
        all["search_instruments"] =
            Procedure{{"q", "lim"},
                      [](Call& call) -> ApiResult<json> {
                          std::string text = call.args.contains("q") && call.args["q"].is_string()
                                                 ? call.args["q"].get<std::string>()
                                                 : std::string();
                          std::int64_t limit = 20;
                          // The limit may arrive as a number or as text. Text without a leading
                          // number reads as 0, which the search raises to 1, while other types
                          // such as 2.5 leave the default of 20.
                          if (call.args.contains("lim")) {
                              const json& lim = call.args["lim"];
                              if (lim.is_number_integer())
                                  limit = lim.get<std::int64_t>();
                              else if (lim.is_string())
                                  limit = std::atoll(lim.get<std::string>().c_str());
                          }
                          return search_instruments(call.executor, call.caller, text, limit);
                      },
                      true};
        return all;
    }();
    return registry;
}

} // namespace neugeut::service::rpc

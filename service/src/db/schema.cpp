/*
 * Holds the database's tables as data and writes them out as SQLite statements. Small helpers
 * build columns and tables, build_tables assembles them into one list, and Schema::instance keeps
 * that list, built once and read-only, for the whole program. Lookups by name answer pointers into
 * it, and relation derives joins from the declared foreign keys, so no separate list of joins is
 * kept. ddl walks the same list to create tables, then their indexes, and views last; a change to
 * a table's description therefore reaches lookups, joins and the SQLite text together.
 */
#include "db/schema.hpp"

#include <sstream>

namespace neugeut::service::db {

namespace {

using T = ColumnType;

// Column is filled by position here and in the helpers below, so a new field in the middle of it
// has to be added to each of them. With nullable false the column gets NOT NULL and no DEFAULT
// clause, so the value is expected from the insert.
Column col(std::string name, ColumnType type, bool nullable = true) {
    return Column{std::move(name), type, nullable, Default::Null, {}, {}, std::nullopt};
}
// ddl writes no DEFAULT for this kind, so on SQLite the id has to arrive with the insert.
Column id_uuid() {
    return Column{"id", T::Uuid, false, Default::Uuid, {}, {}, std::nullopt};
}
// Only for a table whose whole key is `id`: ddl puts the primary key on this column itself and
// then leaves out the table's key clause. SQLite does not reuse the number of a deleted row under
// AUTOINCREMENT.
Column id_identity() {
    return Column{"id", T::Integer, false, Default::Identity, {}, {}, std::nullopt};
}
// The default name matches the one owned() records as the table's owner; a column under another
// name needs the table's owner set to match. As with generated ids, ddl writes no DEFAULT, so
// SQLite cannot fill it in.
Column owner(std::string name = "user_id") {
    return Column{std::move(name), T::Uuid, false, Default::Owner, {}, {}, std::nullopt};
}
Column now(std::string name, bool nullable = false) {
    return Column{std::move(name), T::Timestamp, nullable, Default::Now, {}, {}, std::nullopt};
}
// The value is SQL text that ddl writes after DEFAULT as it stands, so a text brings its own
// quotes ("'none'") and a number does not ("0"). Unlike col, this makes the column NOT NULL unless
// told otherwise.
Column literal(std::string name, ColumnType type, std::string value, bool nullable = false) {
    return Column{std::move(name), type, nullable, Default::Literal, std::move(value), {}, std::nullopt};
}
// Takes the column by value and answers the changed copy, so it can wrap the other helpers. A
// nullable column still accepts null, because SQL counts a CHECK that comes out as null as passed.
Column one_of(Column column, std::vector<std::string> allowed) {
    column.allowed = std::move(allowed);
    return column;
}
// With no action named, a row that is still referenced cannot be deleted, wherever foreign keys
// are enforced.
Column refs(Column column, std::string table, std::string target = "id",
            OnDelete on_delete = OnDelete::Restrict) {
    column.references = ForeignKey{std::move(table), std::move(target), on_delete};
    return column;
}

// Access and permissions stay at Table's own defaults; a table that allows less has its
// permissions narrowed after this call. The owner is set by name only, so the column list must
// still contain owner().
Table owned(std::string name, std::vector<Column> columns, std::vector<std::string> key = {"id"}) {
    Table table;
    table.name = std::move(name);
    table.owner = "user_id";
    table.columns = std::move(columns);
    table.primary_key = std::move(key);
    return table;
}

// No owner is set, so the rows belong to nobody and ddl makes no owner index. Of the permissions
// only the first, reading, is on.
Table shared(std::string name, std::vector<Column> columns, std::vector<std::string> key = {"id"}) {
    Table table;
    table.name = std::move(name);
    table.access = Access::SharedRead;
    table.columns = std::move(columns);
    table.primary_key = std::move(key);
    table.permissions = Permissions{true, false, false, false};
    return table;
}

const std::vector<std::string> EXPENSE_AND_INCOME_KINDS = {"expense", "income"};

// The order counts: each table comes after those it references, so text written in list order
// never names a table that is still to be created. A new table with a foreign key belongs below
// its target.
std::vector<Table> build_tables() {
    std::vector<Table> tables;

    // The profile row is the account's own: made at sign-up, never inserted or deleted through REST.
    Table profiles;
    profiles.name = "profiles";
    // The account's id is itself the key, so there is one profile per account, and ddl needs no
    // separate owner index.
    profiles.owner = "id";
    profiles.primary_key = {"id"};
    profiles.permissions = Permissions{true, false, true, false};
    // Text arrays and JSON are TEXT columns on SQLite, so their defaults are JSON texts such as
    // '[]', and a boolean default is 0 or 1.
    profiles.columns = {
        Column{"id", T::Uuid, false, Default::Owner, {}, {}, std::nullopt},
        col("nickname", T::Text),
        one_of(literal("honorific", T::Text, "'none'", true), {"hyung", "oppa", "none"}),
        literal("interests", T::TextArray, "'[]'"),
        literal("briefing_time", T::Text, "'07:30'", true),
        col("onboarded_at", T::Timestamp),
        literal("autosave", T::Bool, "0"),
        col("birth_year", T::Integer),
        col("spice_level", T::Integer),
        col("notifications", T::Json),
        col("sex", T::Text),
        literal("timezone", T::Text, "'Asia/Seoul'", true),
        col("diet_goal", T::Text),
        literal("diet_restrictions", T::TextArray, "'[]'", true),
        col("workout_experience", T::Text),
        col("workout_days_per_week", T::Integer),
        col("workout_place", T::Text),
        col("onboarding_state", T::Json),
        literal("ledger_month_start", T::Integer, "1", true),
        now("created_at"),
        now("updated_at"),
    };
    tables.push_back(profiles);

    tables.push_back(owned(
        "conversations", {id_uuid(), owner(), col("title", T::Text), now("created_at"), now("updated_at")}));

    // Deleting a conversation deletes its messages, and that in turn empties message_id in the
    // actions and memories that came from them; those rows themselves stay.
    tables.push_back(owned("messages", {
                                           id_uuid(),
                                           owner(),
                                           refs(col("conversation_id", T::Uuid, false), "conversations", "id",
                                                OnDelete::Cascade),
                                           one_of(col("role", T::Text, false), {"user", "assistant"}),
                                           literal("content", T::Text, "''"),
                                           col("mode", T::Text),
                                           col("expression", T::Text),
                                           col("provider", T::Text),
                                           col("model", T::Text),
                                           now("created_at"),
                                       }));

    // Actions are proposed by the assistant and decided through the procedures, never written directly.
    Table actions = owned("pending_actions",
                          {
                              id_uuid(),
                              owner(),
                              refs(col("message_id", T::Uuid), "messages", "id", OnDelete::SetNull),
                              one_of(col("kind", T::Text, false),
                                     {"meal_log", "routine_change", "memory", "ledger_entry", "ledger_budget",
                                      "workout_log", "weight_log", "webtoon_save", "trade", "record_delete"}),
                              literal("summary", T::Text, "''"),
                              literal("payload", T::Json, "'{}'"),
                              literal("status", T::Text, "'pending'"),
                              col("expires_at", T::Timestamp, false),
                              literal("auto", T::Bool, "0"),
                              col("decided_at", T::Timestamp),
                              now("created_at"),
                          });
    actions.permissions = Permissions{true, false, false, false};
    tables.push_back(actions);

    tables.push_back(owned(
        "memories", {
                        id_uuid(),
                        owner(),
                        col("content", T::Text, false),
                        col("category", T::Text),
                        one_of(literal("source", T::Text, "'manual'"), {"onboarding", "chat", "manual"}),
                        refs(col("message_id", T::Uuid), "messages", "id", OnDelete::SetNull),
                        now("created_at"),
                    }));

    Table briefings = owned("briefings", {
                                             id_uuid(),
                                             owner(),
                                             literal("kind", T::Text, "'daily'"),
                                             col("date", T::Date, false),
                                             literal("text", T::Text, "''"),
                                             literal("status", T::Text, "'sent'"),
                                             col("send_result", T::Text),
                                             literal("facts", T::Json, "'{}'"),
                                             now("created_at"),
                                         });
    briefings.permissions = Permissions{true, false, false, false};
    tables.push_back(briefings);

    // Keyed by the account instead of an id of its own, so an account has at most one row here and
    // a second insert fails on the key.
    Table diet_profile = owned("diet_profile",
                               {
                                   owner(),
                                   col("height_cm", T::Real),
                                   col("weight_kg", T::Real),
                                   col("activity", T::Text),
                                   col("target_kcal", T::Real),
                                   col("target_carbs_g", T::Real),
                                   col("target_protein_g", T::Real),
                                   col("target_fat_g", T::Real),
                                   col("targets_source", T::Text),
                                   now("updated_at"),
                               },
                               {"user_id"});
    tables.push_back(diet_profile);

    tables.push_back(owned("meal_logs", {
                                            id_uuid(),
                                            owner(),
                                            col("eaten_on", T::Date, false),
                                            now("eaten_at"),
                                            col("name", T::Text, false),
                                            literal("kcal", T::Real, "0"),
                                            literal("protein_g", T::Real, "0"),
                                            literal("carbs_g", T::Real, "0"),
                                            literal("fat_g", T::Real, "0"),
                                            now("created_at"),
                                        }));

    // Daily totals are always the sum of the day's meals, so they can never disagree with them.
    Table totals = owned("diet_daily_totals",
                         {
                             owner(),
                             col("day", T::Date, false),
                             col("kcal", T::Real),
                             col("protein_g", T::Real),
                             col("carbs_g", T::Real),
                             col("fat_g", T::Real),
                             col("meals", T::Integer),
                         },
                         {"user_id", "day"});
    totals.permissions = Permissions{true, false, false, false};
    // The aliases must match the column names declared above, since lookups go by those and the
    // view's real columns come from this SELECT. Two meals of 400 and 650 kcal on one day give one
    // row with kcal 1050 and meals 2; a day without meals has no row at all, not a row of zeros.
    totals.view_sql = "SELECT user_id, eaten_on AS day, sum(kcal) AS kcal, sum(protein_g) AS protein_g, "
                      "sum(carbs_g) AS carbs_g, sum(fat_g) AS fat_g, count(*) AS meals FROM meal_logs "
                      "GROUP BY user_id, eaten_on";
    tables.push_back(totals);

    tables.push_back(owned("weight_logs", {id_uuid(), owner(), col("measured_on", T::Date, false),
                                           col("weight_kg", T::Real, false), now("created_at")}));

    tables.push_back(
        owned("workout_sessions", {id_uuid(), owner(), now("started_at"), col("finished_at", T::Timestamp),
                                   col("title", T::Text), now("created_at")}));

    // Sets go with their session when it is deleted. exercise_id carries no reference, so the
    // database does not compare it with any table.
    tables.push_back(owned("workout_sets", {
                                               id_uuid(),
                                               owner(),
                                               refs(col("session_id", T::Uuid, false), "workout_sessions",
                                                    "id", OnDelete::Cascade),
                                               col("exercise_id", T::Text, false),
                                               literal("weight_kg", T::Real, "0"),
                                               literal("reps", T::Integer, "0"),
                                               literal("is_warmup", T::Bool, "0"),
                                               literal("done", T::Bool, "1"),
                                               literal("set_no", T::Integer, "1"),
                                               now("created_at"),
                                           }));

    Table llm_calls = owned("llm_calls", {
                                             id_identity(),
                                             owner(),
                                             now("created_at"),
                                             col("provider", T::Text),
                                             col("model", T::Text),
                                             col("feature", T::Text),
                                             col("client", T::Text),
                                             col("eval_name", T::Text),
                                             col("cost_usd", T::Real),
                                             literal("status", T::Text, "'ok'"),
                                             col("input_tokens", T::Integer),
                                             col("output_tokens", T::Integer),
                                             col("latency_ms", T::Integer),
                                         });
    // Rows can be read under these permissions but not written, as with the shared tables.
    llm_calls.permissions = Permissions{true, false, false, false};
    tables.push_back(llm_calls);

    // The id is a plain integer and not an identity, so ddl makes it the key without
    // AUTOINCREMENT.
    tables.push_back(shared("game_augments", {col("id", T::Integer, false), col("name", T::Text, false),
                                              literal("description", T::Text, "''"),
                                              literal("plain", T::Text, "''"), col("tier", T::Integer)}));

    tables.push_back(
        owned("ledger_entries", {
                                    id_uuid(),
                                    owner(),
                                    one_of(col("kind", T::Text, false), EXPENSE_AND_INCOME_KINDS),
                                    col("amount_krw", T::Integer, false),
                                    col("category", T::Text, false),
                                    col("memo", T::Text),
                                    col("occurred_on", T::Date, false),
                                    one_of(literal("source", T::Text, "'manual'"), {"manual", "chat"}),
                                    now("created_at"),
                                    now("updated_at"),
                                }));

    Table budgets = owned("ledger_budgets",
                          {id_uuid(), owner(), col("category", T::Text),
                           col("monthly_krw", T::Integer, false), now("updated_at"), now("created_at")});
    // The flag makes nulls count as equal. Category may be null, and SQL would otherwise let one
    // account hold many such rows; this way an account has at most one budget without a category
    // and one for each named category.
    budgets.unique = {UniqueKey{{"user_id", "category"}, true}};
    tables.push_back(budgets);

    tables.push_back(shared("instruments", {
                                               col("id", T::Integer, false),
                                               one_of(col("kind", T::Text, false), {"crypto", "us_stock"}),
                                               col("symbol", T::Text, false),
                                               col("name", T::Text, false),
                                               col("name_ko", T::Text),
                                               literal("news_keywords", T::TextArray, "'[]'"),
                                               one_of(col("currency", T::Text, false), {"KRW", "USD"}),
                                               col("market", T::Text),
                                               literal("aliases", T::TextArray, "'[]'"),
                                           }));

    // The instrument reference keeps the restricting default: an instrument that has trades cannot
    // be deleted, while its candles and news, which cascade, would go with it.
    tables.push_back(owned("trades", {
                                         id_uuid(),
                                         owner(),
                                         refs(col("instrument_id", T::Integer, false), "instruments"),
                                         one_of(col("side", T::Text, false), {"initial", "buy", "sell"}),
                                         col("quantity", T::Real, false),
                                         col("price", T::Real, false),
                                         literal("fee", T::Real, "0"),
                                         now("traded_at"),
                                         col("reason", T::Text),
                                         now("created_at"),
                                         now("updated_at"),
                                     }));

    // The key allows one candle per instrument and day. Because it starts with instrument_id, it
    // also serves lookups by instrument, and ddl adds no index of its own for that reference.
    Table candles =
        shared("candles_daily",
               {
                   refs(col("instrument_id", T::Integer, false), "instruments", "id", OnDelete::Cascade),
                   col("date", T::Date, false),
                   col("open", T::Real, false),
                   col("high", T::Real, false),
                   col("low", T::Real, false),
                   col("close", T::Real, false),
                   literal("volume", T::Real, "0"),
               },
               {"instrument_id", "date"});
    tables.push_back(candles);

    // Nulls stay distinct in this table's unique key, so items without a url never collide with
    // each other, while a repeated url under the same instrument does.
    Table news =
        shared("news_items",
               {
                   id_identity(),
                   refs(col("instrument_id", T::Integer, false), "instruments", "id", OnDelete::Cascade),
                   col("title", T::Text, false),
                   col("summary", T::Text),
                   col("source", T::Text),
                   col("url", T::Text),
                   col("image", T::Text),
                   col("published_at", T::Timestamp),
                   col("importance", T::Text),
                   col("event", T::Text),
                   literal("relevant", T::Bool, "1"),
                   literal("duplicate", T::Bool, "0"),
                   now("first_seen_at"),
               });
    // One story per address and instrument, however many syncs (of however many instances) fetch it.
    news.unique = {UniqueKey{{"instrument_id", "url"}, false}};
    tables.push_back(news);

    // A new webtoon is being read unless it says otherwise: the week on the webtoon page shows only
    // those, and the page never sends a status when it adds one.
    Table webtoons =
        owned("webtoons",
              {
                  id_uuid(),
                  owner(),
                  col("title", T::Text, false),
                  literal("days", T::TextArray, "'[]'"),
                  one_of(literal("platform", T::Text, "'naver'"), {"naver", "kakao", "kakaopage", "other"}),
                  col("url", T::Text),
                  one_of(literal("status", T::Text, "'reading'"), {"reading", "paused", "done"}),
                  now("created_at"),
                  now("updated_at"),
              });
    // Each entry ties a column to a constraint name and the function that tests its value. ddl
    // writes none of them, so on SQLite a rule holds only where that function is called. A rule
    // added here also needs a PostgreSQL form, or writing the schema for that engine fails.
    webtoons.checks = {{"title", "webtoons_title_check", &webtoon_title_ok},
                       {"days", "webtoons_days_check", &webtoon_days_ok},
                       {"url", "webtoons_url_check", &webtoon_url_ok}};
    tables.push_back(webtoons);

    return tables;
}

// Storage types for SQLite only. Uuids, dates, instants, JSON and text arrays all fall to TEXT,
// and so would a new ColumnType until it gets its own case.
const char* sql_type(ColumnType type) {
    switch (type) {
    case T::Integer:
    case T::Bool:
        return "INTEGER";
    case T::Real:
        return "REAL";
    default:
        return "TEXT";
    }
}

} // namespace

// The text starts with a space so that it can follow the closing bracket of a REFERENCES clause
// directly. Restrict answers an empty text, which leaves the database's default of refusing the
// delete.
const char* on_delete_sql(OnDelete action) {
    switch (action) {
    case OnDelete::Cascade:
        return " ON DELETE CASCADE";
    case OnDelete::SetNull:
        return " ON DELETE SET NULL";
    default:
        return "";
    }
}

namespace {

// The text between two marks, each mark inside it doubled.
std::string quoted(std::string_view text, char mark) {
    std::string out(1, mark);
    for (char c : text) {
        if (c == mark)
            out += mark;
        out += c;
    }
    out += mark;
    return out;
}

} // namespace

// Quoting lets a name that is also a keyword stand as a column or table name.
std::string quote_identifier(std::string_view name) {
    return quoted(name, '"');
}

// Doubling the mark keeps the text from ending early: it's becomes 'it''s'.
std::string quote_literal(std::string_view text) {
    return quoted(text, '\'');
}

// The match is exact, case included. The pointer leads into this table's own list, so it holds
// only as long as the table does and its columns are not changed; null means there is no such
// column.
const Column* Table::column(std::string_view wanted) const {
    for (const auto& c : columns)
        if (c.name == wanted)
            return &c;
    return nullptr;
}

Schema::Schema() : m_tables(build_tables()) {}

// Built at the first call, which C++ guarantees to happen once even when threads arrive together.
// Nothing can change it afterwards, so the pointers it answers stay valid while the program runs.
const Schema& Schema::instance() {
    static const Schema schema;
    return schema;
}

// Views are found as well as tables; an unknown name answers null, which callers must test for.
const Table* Schema::table(std::string_view name) const {
    for (const auto& t : m_tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

// Looks for a reference from this table to the named one, then for one the other way. From
// messages, "conversations" gives conversation_id, id and true: one row at most. From
// conversations, "messages" gives id, conversation_id and false: possibly many rows. The first
// match wins, so a second foreign key between the same two tables would never be chosen, and a
// table that references itself is joined in the first direction.
std::optional<Relation> Schema::relation(const Table& from, std::string_view name) const {
    const Table* target = table(name);
    if (!target)
        return std::nullopt;
    for (const auto& c : from.columns)
        if (c.references && c.references->table == target->name)
            return Relation{target, c.name, c.references->column, true};
    for (const auto& c : target->columns)
        if (c.references && c.references->table == from.name)
            return Relation{target, c.references->column, c.name, false};
    return std::nullopt;
}

// Every statement says IF NOT EXISTS, so running the text on an existing file adds what is absent
// and leaves the rest alone. A column changed in build_tables therefore does not reach a table
// that already exists.
std::string Schema::ddl() const {
    std::ostringstream out;
    for (const auto& t : m_tables) {
        if (t.is_view())
            continue;
        out << "CREATE TABLE IF NOT EXISTS " << quote_identifier(t.name) << " (";
        bool single_identity = false;
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const Column& c = t.columns[i];
            out << (i ? ", " : "") << quote_identifier(c.name) << ' ' << sql_type(c.type);
            // SQLite accepts AUTOINCREMENT only in the column's own PRIMARY KEY clause, and a
            // table may have just one such clause, so the flag suppresses the one after the
            // columns.
            if (c.default_kind == Default::Identity) {
                out << " PRIMARY KEY AUTOINCREMENT";
                single_identity = true;
            }
            // Needed on key columns too: SQLite lets nulls into a primary key that is not an
            // INTEGER one.
            if (!c.nullable)
                out << " NOT NULL";
            // Generated uuids and owners get no clause here. The strftime call needs its outer
            // brackets because it is an expression; %f writes seconds with three decimals, so the
            // result has the same shape as the service's instants, such as
            // 2026-03-01T09:30:00.500Z.
            if (c.default_kind == Default::Literal)
                out << " DEFAULT " << c.literal;
            else if (c.default_kind == Default::Now)
                out << " DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";
            // SQLite has no boolean type and would store any integer in the column; this keeps it
            // to 0 and 1.
            if (c.type == T::Bool)
                out << " CHECK (" << quote_identifier(c.name) << " IN (0, 1))";
            // For honorific this gives CHECK ("honorific" IN ('hyung', 'oppa', 'none')). The
            // values are written between quotes as they are, so they have to be plain words
            // without a quote mark.
            if (!c.allowed.empty()) {
                out << " CHECK (" << quote_identifier(c.name) << " IN (";
                for (std::size_t k = 0; k < c.allowed.size(); ++k)
                    out << (k ? ", " : "") << '\'' << c.allowed[k] << '\'';
                out << "))";
            }
            if (c.references)
                out << " REFERENCES " << quote_identifier(c.references->table) << '('
                    << quote_identifier(c.references->column) << ')'
                    << on_delete_sql(c.references->on_delete);
        }
        // Written after the columns because a key may span several of them, as in PRIMARY KEY
        // ("instrument_id", "date") for candles_daily.
        if (!single_identity) {
            out << ", PRIMARY KEY (";
            for (std::size_t k = 0; k < t.primary_key.size(); ++k)
                out << (k ? ", " : "") << quote_identifier(t.primary_key[k]);
            out << ')';
        }
        out << ");\n";
        // Index names come from the key's position, such as ledger_budgets_unique_0. A key
        // inserted before an existing one shifts the numbers, and on an existing file the old
        // index would keep its name and block the new one, so new keys belong at the end.
        int index = 0;
        for (const auto& key : t.unique) {
            out << "CREATE UNIQUE INDEX IF NOT EXISTS "
                << quote_identifier(t.name + "_unique_" + std::to_string(index++)) << " ON "
                << quote_identifier(t.name) << " (";
            // For ledger_budgets both columns are wrapped, so two rows of one account with a null
            // category index the same pair and the second is refused. The index is then on
            // expressions, and an upsert on SQLite has to name the same expressions as its
            // conflict target.
            for (std::size_t k = 0; k < key.columns.size(); ++k) {
                // With nulls counted as one value, null maps to a text no real value can take.
                if (key.nulls_equal)
                    out << (k ? ", " : "") << "ifnull(" << quote_identifier(key.columns[k]) << ", char(0))";
                else
                    out << (k ? ", " : "") << quote_identifier(key.columns[k]);
            }
            out << ");\n";
        }
        // Serves reads filtered by owner. Where the owner is the whole key, as in profiles and
        // diet_profile, the key's index already does this.
        if (!t.owner.empty() && t.primary_key != std::vector<std::string>{t.owner})
            out << "CREATE INDEX IF NOT EXISTS " << quote_identifier(t.name + "_owner") << " ON "
                << quote_identifier(t.name) << " (" << quote_identifier(t.owner) << ");\n";
        // Deleting a referenced row makes SQLite look for the rows that point to it, which without
        // an index means scanning the table. A composite key that begins with the column already
        // covers the search, so candles_daily is passed over while news_items and trades each get
        // an index.
        for (const auto& c : t.columns)
            if (c.references && !(t.primary_key.size() > 1 && t.primary_key[0] == c.name))
                out << "CREATE INDEX IF NOT EXISTS " << quote_identifier(t.name + "_" + c.name) << " ON "
                    << quote_identifier(t.name) << " (" << quote_identifier(c.name) << ");\n";
    }
    // A view is written from its SELECT alone: the columns, key and permissions declared for it do
    // not appear in this text.
    for (const auto& t : m_tables)
        if (t.is_view())
            out << "CREATE VIEW IF NOT EXISTS " << quote_identifier(t.name) << " AS " << t.view_sql << ";\n";
    return out.str();
}

} // namespace neugeut::service::db

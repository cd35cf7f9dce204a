/*
 * Holds the part of a connection that both engines share: a cache of prepared statements, nested
 * transactions, and the SQL fragments that differ between SQLite and PostgreSQL. A statement goes
 * from prepare through binding and stepping, and is released when its StatementUse ends; until
 * then m_busy keeps eviction and a second user away from it. Transaction chooses between BEGIN and
 * a savepoint by asking the connection. The cache has no lock, so one thread at a time may use a
 * connection.
 */
#include "db/database.hpp"

#include "db/postgres_text.hpp"
#include "db/schema.hpp"

#include <charconv>
#include <random>
#include <thread>

namespace neugeut::service::db {

// A cached statement is borrowed, a private one is owned. m_statement is declared before m_owned,
// so owned.get() is read before the move empties it.
StatementUse::StatementUse(Statement* cached, std::unique_ptr<Statement> owned)
    : m_statement(cached ? cached : owned.get()), m_owned(std::move(owned)) {
    m_statement->m_busy = true;
}

// A moved-from object holds null and does nothing. The body runs before m_owned is destroyed, so a
// private statement still exists when it is reset.
StatementUse::~StatementUse() {
    if (m_statement) {
        m_statement->reset();
        m_statement->m_busy = false;
    }
}

ApiResult<StatementUse> Database::prepare(const std::string& sql) {
    auto found = m_cache.find(sql);
    if (found != m_cache.end()) {
        auto entry = found->second;
        Statement* cached = entry->statement.get();
        if (!cached->m_busy) {
            // splice moves the entry without copying it, so the map's iterator and its key, a view
            // of the entry's text, stay valid.
            m_lru.splice(m_lru.begin(), m_lru, entry);
            about_to_run(*cached);
            return StatementUse(cached, nullptr);
        }
    }
    auto statement = NEUGEUT_TRY(compile(sql));
    about_to_run(*statement);
    // The same text already in use further up (a statement run inside another's loop): a private copy.
    if (found != m_cache.end())
        return StatementUse(nullptr, std::move(statement));
    Statement* raw = statement.get();
    m_lru.push_front(Cached{sql, std::move(statement)});
    // The key must view the entry's own text, not the sql parameter, which may end before the
    // entry does.
    m_cache.emplace(m_lru.front().sql, m_lru.begin());
    evict();
    return StatementUse(raw, nullptr);
}

// The cache can stay above its limit while the older entries are busy.
void Database::evict() {
    // A statement in use stays; the least recently used of the others goes.
    // The newest one, at the front, is the one about to be used.
    for (auto entry = m_lru.end();
         m_cache.size() > STATEMENT_CACHE_SIZE && entry != std::next(m_lru.begin());) {
        --entry;
        if (entry->statement->m_busy)
            continue;
        // The map goes first, since its key views text that the list's erase frees.
        m_cache.erase(entry->sql);
        entry = m_lru.erase(entry);
    }
}

// No StatementUse of a cached statement may be alive here: its destructor would touch a deleted
// statement.
void Database::forget_statements() {
    m_cache.clear();
    m_lru.clear();
}

ApiResult<int> Database::run(const std::string& sql, std::initializer_list<SqlValue> params) {
    auto use = NEUGEUT_TRY(prepare(sql));
    int index = 1;
    for (const auto& param : params)
        use->bind(index++, param);
    // Any rows are stepped over and dropped, so the count is read after the statement has
    // finished.
    while (NEUGEUT_TRY(use->step())) {
    }
    return use->changes();
}

Transaction::Transaction(Database& db) : m_db(db) {}

Transaction::~Transaction() {
    if (!m_open)
        return;
    // ROLLBACK TO undoes the work but keeps the savepoint, so RELEASE is needed to remove it.
    // Errors are ignored, as a destructor cannot return them.
    if (m_savepoint.empty())
        (void)m_db.exec("ROLLBACK");
    else
        (void)m_db.exec("ROLLBACK TO " + m_savepoint + "; RELEASE " + m_savepoint);
}

ApiResult<void> Transaction::begin() {
    if (!m_db.in_transaction()) {
        NEUGEUT_TRY(m_db.begin_transaction(nullptr));
    } else {
        m_savepoint = m_db.next_savepoint();
        // m_open is set only after this succeeds, so a refused begin leaves nothing for the
        // destructor to undo.
        NEUGEUT_TRY(m_db.exec("SAVEPOINT " + m_savepoint));
    }
    m_open = true;
    return {};
}

ApiResult<void> Transaction::begin(const Actor& actor) {
    if (m_db.in_transaction()) {
        NEUGEUT_TRY(begin());
        // If the actor is refused here the savepoint is already open, and the destructor rolls
        // back to it.
        return m_db.acting_for(actor);
    }
    NEUGEUT_TRY(m_db.begin_transaction(&actor));
    m_open = true;
    return {};
}

ApiResult<void> Transaction::commit() {
    auto done = m_db.exec(m_savepoint.empty() ? "COMMIT" : "RELEASE " + m_savepoint);
    // A refused COMMIT may leave the transaction open (SQLite, busy) or over (PostgreSQL, which rolls it
    // back); only one still open is rolled back here.
    if (done || (m_savepoint.empty() && !m_db.in_transaction()))
        m_open = false;
    return done;
}

void pause_before_attempt(int attempt) {
    // A few milliseconds, growing and spread at random, so that transactions that met once do not meet
    // again at once.
    thread_local std::minstd_rand random(std::random_device{}());
    // Attempt 1 draws a pause of 0.5 to 2 ms; the upper bound doubles each time until it stops at
    // 32 ms from attempt 5 on.
    int most = std::min(2 << attempt, 64);
    std::this_thread::sleep_for(std::chrono::microseconds(500 * (1 + static_cast<int>(random() % most))));
}

namespace {

std::string text_of(const SqlValue& value, bool& null) {
    null = false;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        char buffer[32];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, *d).ptr);
    }
    if (const auto* s = std::get_if<std::string>(&value))
        return *s;
    null = true;
    return {};
}

} // namespace

// One placeholder holds the whole list, so lists of different lengths share one statement text and
// one cache entry. The parameter must come from list_value of the same engine.
std::string Dialect::in_list(const std::string& expression) const {
    if (m_engine == Engine::Postgres)
        return expression + " = ANY (?)";
    return expression + " IN (SELECT value FROM json_each(?))";
}

SqlValue Dialect::list_value(const std::vector<SqlValue>& values) const {
    if (m_engine == Engine::Postgres) {
        // An array literal whose items are all quoted; the server reads them as the column's type.
        std::string literal = "{";
        for (const auto& value : values) {
            if (literal.size() > 1)
                literal += ',';
            bool null = false;
            std::string text = text_of(value, null);
            // Left unquoted, since a quoted NULL would be read as text.
            if (null)
                literal += "NULL";
            else
                postgres::append_array_item(literal, text);
        }
        literal += '}';
        return literal;
    }
    JsonText out;
    out.append('[');
    for (const auto& value : values) {
        if (out.size() > 1)
            out.append(',');
        if (auto* i = std::get_if<std::int64_t>(&value))
            append_json_integer(out, *i);
        else if (auto* d = std::get_if<double>(&value))
            append_json_number(out, *d);
        else if (auto* s = std::get_if<std::string>(&value))
            append_json_string(out, *s);
        else
            out.append("null");
    }
    out.append(']');
    return std::move(out).take();
}

// IS never answers null, so a column holding null matches neither form.
std::string Dialect::is_boolean(const std::string& column, bool value) const {
    if (m_engine == Engine::Postgres)
        return column + (value ? " IS TRUE" : " IS FALSE");
    return column + (value ? " IS 1" : " IS 0");
}

std::string Dialect::as_text(const std::string& column_sql, const Column& column) const {
    if (m_engine != Engine::Postgres || column.type == ColumnType::Text)
        return column_sql;
    // Converting to UTC first keeps the text independent of the session's time zone; the quoted T
    // and Z are literals to to_char.
    if (column.type == ColumnType::Timestamp)
        return "to_char(" + column_sql + " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
    return column_sql + "::text";
}

// Null, or text that array_literal refuses, is passed on unchanged.
SqlValue Dialect::stored(const Column& column, SqlValue value) const {
    if (m_engine != Engine::Postgres || column.type != ColumnType::TextArray)
        return value;
    const auto* json = std::get_if<std::string>(&value);
    std::string literal;
    if (json && postgres::array_literal(*json, literal))
        return literal;
    return value;
}

std::string Dialect::conflict_target(const UniqueKey& key) const {
    std::string target = "(";
    for (std::size_t k = 0; k < key.columns.size(); ++k) {
        std::string name = quote_identifier(key.columns[k]);
        // SQLite's index counts null as one value through an expression, which the target must repeat;
        // PostgreSQL's index says NULLS NOT DISTINCT and names the columns.
        if (key.nulls_equal && m_engine == Engine::Sqlite)
            name = "ifnull(" + name + ", char(0))";
        target += (k ? ", " : "") + name;
    }
    return target + ")";
}

// A plain = answers null when either side is null, so it would not match two nulls.
std::string Dialect::same_as(const std::string& column) const {
    return column + (m_engine == Engine::Postgres ? " IS NOT DISTINCT FROM ?" : " IS ?");
}

// On PostgreSQL a name without the auth_ prefix is kept whole behind the schema.
std::string Dialect::own_table(std::string_view sqlite_name) const {
    if (m_engine != Engine::Postgres)
        return std::string(sqlite_name);
    if (sqlite_name.starts_with("auth_"))
        return "auth." + std::string(sqlite_name.substr(5));
    return "auth." + std::string(sqlite_name);
}

std::string Dialect::state_table(std::string_view name) const {
    return (m_engine == Engine::Postgres ? "neugeut." : "") + std::string(name);
}

} // namespace neugeut::service::db

#pragma once

// The storage seam: one connection to the service's database (`Database`), its statements (`Statement`)
// and transactions, the same on both engines — an embedded SQLite file (db/sqlite.*), the default, and a
// PostgreSQL server (db/postgres.*) for several instances or a hosted project's database. Code above
// writes its SQL once, with `?` for every value, in the common part of the two dialects; the few pieces
// that differ come from `Dialect` (below). Statements are prepared once per connection and kept in a
// bounded cache; values are always bound.

#include "db/json_text.hpp"
#include "errors.hpp"

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace neugeut::service::db {

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using LockDeadline = std::chrono::steady_clock::time_point;

struct Column;
struct Table;
struct UniqueKey;

enum class Engine { Sqlite, Postgres };

// Who a transaction's work speaks for, where the engine checks it itself (PostgreSQL: the role and the
// request's claims that row-level security reads). The service's own owner filters hold either way.
struct Actor {
    enum class Role {
        // The service itself (its own role), optionally on behalf of the user named.
        Service,
        Anonymous,
        User,
    };
    Role role = Role::Service;
    std::string user_id;
    // When given, the transaction is refused unless this session is still open (signed out elsewhere).
    std::string session_id;
};

class Statement {
  public:
    Statement() = default;
    virtual ~Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Changes nothing (answers only).
    virtual bool read_only() const { return false; }
    // Parameters count from 1.
    virtual void bind(int index, const SqlValue& value) = 0;
    // True while a row is available.
    virtual ApiResult<bool> step() = 0;
    virtual void reset() = 0;
    // Rows the statement inserted, changed or deleted.
    virtual int changes() const = 0;

    virtual int column_count() const = 0;
    virtual bool is_null(int i) const = 0;
    virtual std::int64_t integer(int i) const = 0;
    virtual double real(int i) const = 0;
    // In the service's forms on either engine: instants as "YYYY-MM-DDTHH:MM:SS.mmmZ", text arrays as JSON,
    // booleans as "1" or "0". Valid until the next step or reset.
    virtual std::string_view text(int i) const = 0;
    virtual SqlValue value(int i) const = 0;
    // Appends the JSON text of column i, as the column's type reads.
    virtual void append_json(JsonText& out, const Column& column, int i) const = 0;

    bool m_busy = false;
};

// A borrowed statement: reset and handed back to the cache when it goes out of scope.
class StatementUse {
  public:
    StatementUse(Statement* cached, std::unique_ptr<Statement> owned);
    ~StatementUse();
    StatementUse(StatementUse&& other) noexcept
        : m_statement(std::exchange(other.m_statement, nullptr)), m_owned(std::move(other.m_owned)) {}
    StatementUse(const StatementUse&) = delete;
    Statement& operator*() { return *m_statement; }
    Statement* operator->() { return m_statement; }

  private:
    Statement* m_statement;
    std::unique_ptr<Statement> m_owned;
};

// The pieces of SQL that differ between the engines.
class Dialect {
  public:
    explicit Dialect(Engine engine) : m_engine(engine) {}
    Engine engine() const { return m_engine; }

    // A condition that `expression` is one of a list bound as one parameter (see list_value).
    std::string in_list(const std::string& expression) const;
    SqlValue list_value(const std::vector<SqlValue>& values) const;
    // A condition that a boolean column is true or false.
    std::string is_boolean(const std::string& column, bool value) const;
    // The column's value as text, for LIKE: instants in the service's form.
    std::string as_text(const std::string& column_sql, const Column& column) const;
    // A value as the column stores it, for binding (text arrays: JSON on SQLite, an array on PostgreSQL).
    SqlValue stored(const Column& column, SqlValue value) const;
    // The ON CONFLICT target that names a unique key (SQLite names its index's expressions).
    std::string conflict_target(const UniqueKey& key) const;
    // A condition that a column equals a bound value, nulls included.
    std::string same_as(const std::string& column) const;
    // The name of one of the service's own tables (accounts, sessions, OAuth): `auth_users` on SQLite,
    // `auth.users` on PostgreSQL, where they live in the auth schema beside the hosted service's roles.
    std::string own_table(std::string_view sqlite_name) const;
    // The name of a table of the server functions' own state (source answers, where market data came
    // from): in the `neugeut` schema on PostgreSQL, which a hosted project's REST interface does not serve.
    std::string state_table(std::string_view name) const;

  private:
    Engine m_engine;
};

class Database {
  public:
    // Statements kept prepared per connection; the least recently used one goes first. Statement texts
    // are few (values are always bound), but a client can still ask for many shapes of select.
    static constexpr std::size_t STATEMENT_CACHE_SIZE = 128;

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    virtual ~Database() = default;

    virtual Engine engine() const = 0;
    const Dialect& dialect() const { return m_dialect; }

    // Statements without parameters, several at once allowed (transaction control, DDL, settings).
    virtual ApiResult<void> exec(std::string_view sql) = 0;
    // Prepares (or takes from the cache) a statement.
    ApiResult<StatementUse> prepare(const std::string& sql);
    // Runs a statement with its parameters to the end, answering the number of changed rows.
    ApiResult<int> run(const std::string& sql, std::initializer_list<SqlValue> params);

    virtual bool in_transaction() const = 0;
    // Begins the outermost transaction (see Transaction), acting for the actor when one is given.
    virtual ApiResult<void> begin_transaction(const Actor* actor) = 0;
    // Inside a transaction: from here on it acts for the actor (PostgreSQL; nothing on SQLite).
    virtual ApiResult<void> acting_for(const Actor&) { return {}; }
    // Whether a request's work needs a transaction of its own to act for its caller (and may be refused
    // for a conflict with a concurrent one, and then run again).
    virtual bool checks_callers() const { return false; }

    // Before each piece of work: statements wait for another connection's lock until this instant.
    virtual void wait_for_locks_until(LockDeadline) {}
    // Before each piece of work: a connection lost since the last one is made again.
    virtual ApiResult<void> before_work() { return {}; }

    std::size_t cached_statements() const { return m_cache.size(); }
    // A name for a savepoint, unique on this connection.
    std::string next_savepoint() { return "nested_" + std::to_string(++m_savepoints); }

  protected:
    explicit Database(Engine engine) : m_dialect(engine) {}
    virtual ApiResult<std::unique_ptr<Statement>> compile(const std::string& sql) = 0;
    // Just before a statement runs (SQLite lets go of its kept read lock before anything that writes).
    virtual void about_to_run(const Statement&) {}
    // Drops every cached statement (a connection made again has none of them).
    void forget_statements();

  private:
    struct Cached {
        std::string sql;
        std::unique_ptr<Statement> statement;
    };
    void evict();

    Dialect m_dialect;
    std::list<Cached> m_lru;                                                   // most recently used first
    std::unordered_map<std::string_view, std::list<Cached>::iterator> m_cache; // keys view the entries' text
    int m_savepoints = 0;
};

// BEGIN … COMMIT, or a savepoint inside an open transaction; rolls back unless committed. On SQLite the
// outermost one takes the write lock at once; on PostgreSQL it is serializable on a writing connection.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    ApiResult<void> begin();
    // Outermost only: acting for the actor from its first statement on.
    ApiResult<void> begin(const Actor& actor);
    ApiResult<void> commit();

  private:
    Database& m_db;
    bool m_open = false;
    std::string m_savepoint; // empty: the outermost transaction
};

// How many times a request's work runs at most when the engine refuses it for a conflict with a
// concurrent transaction (PostgreSQL's serializable transactions; SQLite's single writer has none).
inline constexpr int CONFLICT_ATTEMPTS = 8;
void pause_before_attempt(int attempt);

// Runs work (a function answering ApiResult<T> that opens and ends its own transaction) again from the
// start while the engine refuses it for a conflict with a concurrent transaction, at most
// CONFLICT_ATTEMPTS times in all.
template <typename Work> auto again_on_conflict(Work&& work) -> decltype(work()) {
    for (int attempt = 1;; ++attempt) {
        auto result = work();
        if (result || result.error().code != ErrorCode::TransactionConflict || attempt == CONFLICT_ATTEMPTS)
            return result;
        pause_before_attempt(attempt);
    }
}

// Runs one request's work (a function answering ApiResult<T>) acting for its caller. On an engine that
// checks callers itself, in a transaction of its own that begins acting for them, committed when the work
// succeeds, and run again from the start when it conflicted with a concurrent transaction; on SQLite the
// work runs as it is, managing its own transactions.
template <typename Work> auto for_caller(Database& db, const Actor& actor, Work&& work) -> decltype(work()) {
    if (!db.checks_callers())
        return work();
    for (int attempt = 1;; ++attempt) {
        Transaction transaction(db);
        auto begun = transaction.begin(actor);
        if (!begun)
            return Unexpected<ApiError>{begun.error()};
        auto result = work();
        if (result) {
            auto committed = transaction.commit();
            if (committed)
                return result;
            result = Unexpected<ApiError>{committed.error()};
        }
        if (result.error().code != ErrorCode::TransactionConflict || attempt == CONFLICT_ATTEMPTS)
            return result;
        pause_before_attempt(attempt);
    }
}

} // namespace neugeut::service::db

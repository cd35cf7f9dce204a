#pragma once

// SQLite access: one RAII type per handle, statements prepared once and kept in a bounded cache, values
// always bound.

#include "errors.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

namespace neugeut::service::db {

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using LockDeadline = std::chrono::steady_clock::time_point;

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return m_statement != nullptr; }
    bool read_only() const { return m_read_only; }
    const std::string& prepare_error() const { return m_prepare_error; }

    void bind(int index, const SqlValue& value);
    // True while a row is available.
    ApiResult<bool> step();
    void reset();

    int column_count() const { return sqlite3_column_count(m_statement); }
    bool is_null(int i) const { return sqlite3_column_type(m_statement, i) == SQLITE_NULL; }
    int type(int i) const { return sqlite3_column_type(m_statement, i); }
    std::int64_t integer(int i) const { return sqlite3_column_int64(m_statement, i); }
    double real(int i) const { return sqlite3_column_double(m_statement, i); }
    std::string_view text(int i) const;
    SqlValue value(int i) const;
    // The column's value as one handle, for reading its type and content with one lookup instead of one
    // per question. Valid until the next step or reset; safe here because a connection is only ever used
    // by one thread at a time (it is opened without a mutex).
    sqlite3_value* cell(int i) const { return sqlite3_column_value(m_statement, i); }

    bool m_busy = false;

  private:
    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_db;
    std::string m_prepare_error;
    bool m_read_only = false;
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

// A second connection that keeps the log's read lock on the newest data between reads, shared by every
// connection of the process to the same file (see database.cpp for why). Any thread may call it.
class ReadLockKeeper {
  public:
    // None when the second connection cannot be opened; reads then simply take their own lock.
    static std::shared_ptr<ReadLockKeeper> open(const std::string& path);
    ~ReadLockKeeper();
    ReadLockKeeper(const ReadLockKeeper&) = delete;
    ReadLockKeeper& operator=(const ReadLockKeeper&) = delete;

    // Before a read outside a transaction.
    void hold();
    // Before anything that may write.
    void release();

  private:
    ReadLockKeeper(sqlite3* holder, sqlite3_stmt* read) : m_holder(holder), m_read(read) {}
    std::mutex m_mutex;
    sqlite3* m_holder;
    sqlite3_stmt* m_read;
    bool m_held = false;
};

enum class OpenMode { ReadWrite, ReadOnly };

class Database {
  public:
    // Statements kept prepared per connection; the least recently used one goes first. Statement texts
    // are few (values are always bound), but a client can still ask for many shapes of select.
    static constexpr std::size_t STATEMENT_CACHE_SIZE = 128;
    // How long a statement waits for another connection's lock when no deadline is set.
    static constexpr std::chrono::milliseconds DEFAULT_LOCK_WAIT{5000};

    static Result<std::unique_ptr<Database>> open(const std::string& path,
                                                  OpenMode mode = OpenMode::ReadWrite);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Shares a second connection's read lock on the newest data between reads, so that reads outside a
    // transaction take and drop their lock within the process instead of with two system calls each.
    // Writes and transactions let go of it first. Only an optimisation: reads see the newest data either way.
    void keep_read_lock();
    void share_read_lock(std::shared_ptr<ReadLockKeeper> keeper) { m_keeper = std::move(keeper); }
    const std::shared_ptr<ReadLockKeeper>& read_lock_keeper() const { return m_keeper; }

    // Statements wait for another connection's lock until this instant and then fail as busy. Set before
    // each piece of work, so that work queued behind a locked data file is not made to wait once per item.
    void wait_for_locks_until(LockDeadline deadline) { m_lock_deadline = deadline; }

    ApiResult<void> exec(std::string_view sql);
    // Prepares (or takes from the cache) a statement; a failure to prepare is an internal error.
    ApiResult<StatementUse> prepare(const std::string& sql);
    // Runs a statement with its parameters to the end, answering the number of changed rows.
    ApiResult<int> run(const std::string& sql, std::initializer_list<SqlValue> params);

    sqlite3* handle() { return m_db; }
    std::size_t cached_statements() const { return m_cache.size(); }
    // A name for a savepoint, unique on this connection.
    std::string next_savepoint() { return "nested_" + std::to_string(++m_savepoints); }

  private:
    struct Cached {
        std::string sql;
        std::unique_ptr<Statement> statement;
    };

    explicit Database(sqlite3* db) : m_db(db) {}
    static int on_busy(void* self, int attempts) noexcept;
    void evict();
    void about_to_run(const Statement& statement) {
        if (!m_keeper)
            return;
        if (!statement.read_only())
            m_keeper->release();
        else if (sqlite3_get_autocommit(m_db))
            m_keeper->hold();
    }

    sqlite3* m_db;
    std::shared_ptr<ReadLockKeeper> m_keeper;
    std::list<Cached> m_lru;                                                   // most recently used first
    std::unordered_map<std::string_view, std::list<Cached>::iterator> m_cache; // keys view the entries' text
    LockDeadline m_lock_deadline{};
    LockDeadline m_busy_since{};
    int m_savepoints = 0;
};

// BEGIN IMMEDIATE … COMMIT, or a savepoint inside an open transaction; rolls back unless committed.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    ApiResult<void> begin();
    ApiResult<void> commit();

  private:
    Database& m_db;
    bool m_open = false;
    std::string m_savepoint; // empty: the outermost transaction
};

} // namespace neugeut::service::db

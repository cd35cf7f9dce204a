#pragma once

// SQLite access: one RAII type per handle, statements prepared once and cached, values always bound.

#include "errors.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

namespace neugeut::service::db {

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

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
    // by one thread (it is opened without a mutex).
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

class Database {
  public:
    static Result<std::unique_ptr<Database>> open(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Keeps a second connection's read lock on the newest data between reads, so that reads outside a
    // transaction take and drop their lock within the process instead of with two system calls each.
    // Writes and transactions let go of it first. Only an optimisation: reads see the newest data either way.
    void keep_read_lock();

    ApiResult<void> exec(std::string_view sql);
    // Prepares (or takes from the cache) a statement; a failure to prepare is an internal error.
    ApiResult<StatementUse> prepare(const std::string& sql);
    // Runs a statement with its parameters to the end, answering the number of changed rows.
    ApiResult<int> run(const std::string& sql, std::initializer_list<SqlValue> params);

    sqlite3* handle() { return m_db; }

  private:
    explicit Database(sqlite3* db) : m_db(db) {}
    void hold_read_lock();
    void release_read_lock();
    void about_to_run(const Statement& statement) {
        if (statement.read_only())
            hold_read_lock();
        else
            release_read_lock();
    }

    sqlite3* m_db;
    sqlite3* m_lock_holder = nullptr; // the second connection, with keep_read_lock
    sqlite3_stmt* m_lock_read = nullptr;
    bool m_lock_held = false;
    std::unordered_map<std::string, std::unique_ptr<Statement>> m_cache;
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

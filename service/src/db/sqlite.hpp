#pragma once

// The service's database in an embedded SQLite file (the default): one RAII type per handle, WAL with
// full sync, and a kept read lock that spares reads their file locks.

#include "db/database.hpp"

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>

namespace neugeut::service::db {

class SqliteStatement final : public Statement {
  public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement() override;

    bool valid() const { return m_statement != nullptr; }
    const std::string& prepare_error() const { return m_prepare_error; }

    bool read_only() const override { return m_read_only; }
    void bind(int index, const SqlValue& value) override;
    ApiResult<bool> step() override;
    void reset() override;
    int changes() const override { return m_changes; }

    int column_count() const override { return sqlite3_column_count(m_statement); }
    bool is_null(int i) const override { return sqlite3_column_type(m_statement, i) == SQLITE_NULL; }
    std::int64_t integer(int i) const override { return sqlite3_column_int64(m_statement, i); }
    double real(int i) const override { return sqlite3_column_double(m_statement, i); }
    std::string_view text(int i) const override;
    SqlValue value(int i) const override;
    void append_json(JsonText& out, const Column& column, int i) const override;

  private:
    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_db;
    std::string m_prepare_error;
    bool m_read_only = false;
    int m_changes = 0;
};

// A second connection that keeps the log's read lock on the newest data between reads, shared by every
// connection of the process to the same file (see sqlite.cpp for why). Any thread may call it.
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

class SqliteDatabase final : public Database {
  public:
    // How long a statement waits for another connection's lock when no deadline is set.
    static constexpr std::chrono::milliseconds DEFAULT_LOCK_WAIT{5000};

    static Result<std::unique_ptr<SqliteDatabase>> open(const std::string& path,
                                                        OpenMode mode = OpenMode::ReadWrite);
    ~SqliteDatabase() override;

    Engine engine() const override { return Engine::Sqlite; }
    ApiResult<void> exec(std::string_view sql) override;
    bool in_transaction() const override { return !sqlite3_get_autocommit(m_db); }
    ApiResult<void> begin_transaction(const Actor*) override { return exec("BEGIN IMMEDIATE"); }

    // Shares a second connection's read lock on the newest data between reads, so that reads outside a
    // transaction take and drop their lock within the process instead of with two system calls each.
    // Writes and transactions let go of it first. Only an optimisation: reads see the newest data either way.
    void keep_read_lock();
    void share_read_lock(std::shared_ptr<ReadLockKeeper> keeper) { m_keeper = std::move(keeper); }
    const std::shared_ptr<ReadLockKeeper>& read_lock_keeper() const { return m_keeper; }

    // Statements wait for another connection's lock until this instant and then fail as busy. Set before
    // each piece of work, so that work queued behind a locked data file is not made to wait once per item.
    void wait_for_locks_until(LockDeadline deadline) override { m_lock_deadline = deadline; }

    sqlite3* handle() { return m_db; }

  protected:
    ApiResult<std::unique_ptr<Statement>> compile(const std::string& sql) override;
    void about_to_run(const Statement& statement) override {
        if (!m_keeper)
            return;
        if (!statement.read_only())
            m_keeper->release();
        else if (sqlite3_get_autocommit(m_db))
            m_keeper->hold();
    }

  private:
    explicit SqliteDatabase(sqlite3* db) : Database(Engine::Sqlite), m_db(db) {}
    static int on_busy(void* self, int attempts) noexcept;

    sqlite3* m_db;
    std::shared_ptr<ReadLockKeeper> m_keeper;
    LockDeadline m_lock_deadline{};
    LockDeadline m_busy_since{};
};

} // namespace neugeut::service::db

#pragma once

// The service's database on a PostgreSQL server, through libpq: the same statements as on SQLite (written
// with `?`, prepared once per connection and kept in the bounded cache), answering values in the same
// text forms. What only a server has is set per transaction: the role and claims of the request, so that
// row-level security holds as a second layer under the service's own owner filters.

#include "db/database.hpp"

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace neugeut::service::db {

class PostgresDatabase;

class PostgresStatement final : public Statement {
  public:
    PostgresStatement(PostgresDatabase& db, std::string name, std::string sql);
    ~PostgresStatement() override;

    void bind(int index, const SqlValue& value) override;
    ApiResult<bool> step() override;
    void reset() override;
    int changes() const override { return m_changes; }

    int column_count() const override { return m_result ? PQnfields(m_result) : 0; }
    bool is_null(int i) const override { return PQgetisnull(m_result, m_row, i) != 0; }
    std::int64_t integer(int i) const override;
    double real(int i) const override;
    std::string_view text(int i) const override;
    SqlValue value(int i) const override;
    void append_json(JsonText& out, const Column& column, int i) const override;

    const std::string& name() const { return m_name; }

  private:
    std::string_view raw(int i) const {
        return std::string_view(PQgetvalue(m_result, m_row, i),
                                static_cast<std::size_t>(PQgetlength(m_result, m_row, i)));
    }

    PostgresDatabase& m_db;
    std::string m_name;
    std::string m_sql;
    std::vector<std::string> m_values;
    std::vector<bool> m_null;
    PGresult* m_result = nullptr;
    int m_row = -1;
    int m_changes = 0;
    // Values whose text the server writes in another form than the service's, converted when read.
    mutable std::vector<std::string> m_converted;
};

class PostgresDatabase final : public Database {
  public:
    enum class Access { ReadWrite, ReadOnly };

    // Connects with a libpq connection string or URI. A writing connection's transactions are
    // serializable; a reading one's are read-only snapshots.
    static Result<std::unique_ptr<PostgresDatabase>> connect(const std::string& url, Access access);
    ~PostgresDatabase() override;

    Engine engine() const override { return Engine::Postgres; }
    ApiResult<void> exec(std::string_view sql) override;
    bool in_transaction() const override;
    ApiResult<void> begin_transaction(const Actor* actor) override;
    ApiResult<void> acting_for(const Actor& actor) override;
    bool checks_callers() const override { return true; }
    ApiResult<void> before_work() override;

    PGconn* connection() { return m_connection; }
    // The failure of the last command as the service's error, with the server's own text kept as cause.
    ApiError error_of(const PGresult* result) const;
    // Called when a command failed: a lost connection is opened again before the next piece of work.
    void note_failure();

  protected:
    ApiResult<std::unique_ptr<Statement>> compile(const std::string& sql) override;

  private:
    PostgresDatabase(std::string url, Access access)
        : Database(Engine::Postgres), m_url(std::move(url)), m_access(access) {}
    Result<void> open();

    std::string m_url;
    Access m_access;
    PGconn* m_connection = nullptr;
    std::uint64_t m_statements = 0;
    bool m_broken = false;
};

} // namespace neugeut::service::db

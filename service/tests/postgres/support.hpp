#pragma once

// A database of its own for each test, cloned from the migrated template of the test PostgreSQL (started
// by the test command, or by CTest's fixture when the tests run alone), and a small libpq client for it.

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::pgtest {

// The directory of the test server's socket; empty when there is none.
std::string postgres_dir();

// One connection, failing the test on any error unless asked to expect one.
class Sql {
  public:
    Sql(const std::string& database, const std::string& user);
    ~Sql();
    Sql(const Sql&) = delete;

    bool ok() const { return PQstatus(m_connection) == CONNECTION_OK; }
    // Runs the statements; every row of the last one's result, each value as text ("" for null).
    std::vector<std::vector<std::string>> rows(const std::string& sql,
                                               const std::vector<std::string>& params = {});
    std::string value(const std::string& sql, const std::vector<std::string>& params = {});
    void run(const std::string& sql, const std::vector<std::string>& params = {});
    // Runs a statement that is expected to fail; answers its SQLSTATE, or none when it did not fail.
    std::optional<std::string> refused(const std::string& sql, const std::vector<std::string>& params = {});
    // Rows a statement changed, or -1 when it failed (the failure's SQLSTATE in last_state()).
    int changed(const std::string& sql, const std::vector<std::string>& params = {});
    const std::string& last_state() const { return m_state; }

  private:
    PGresult* execute(const std::string& sql, const std::vector<std::string>& params);
    PGconn* m_connection;
    std::string m_state;
};

// A fresh database cloned from the migrated template, dropped again when the test ends.
class ClonedDatabase {
  public:
    ClonedDatabase();
    ~ClonedDatabase();
    const std::string& name() const { return m_name; }
    // Whether a test server is there at all.
    bool available() const { return !m_name.empty(); }

  private:
    std::string m_name;
};

} // namespace neugeut::service::pgtest

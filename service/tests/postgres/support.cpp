/*
 * Finds a test server by its socket file, gives a test its own copy of the template database and
 * runs SQL on it through libpq. Statements pass through execute(), which stores their SQLSTATE;
 * its callers clear the result and differ in how a failure shows: rows(), and value() and run() on
 * top of it, fail the test, refused() returns the state and changed() returns -1. With no server,
 * the clone's name stays empty.
 */
#include "support.hpp"

#include "crypto.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace neugeut::service::pgtest {

std::string postgres_dir() {
    // A variable that is set but whose directory lacks the socket file is passed over, so the
    // second can still answer.
    for (const char* name : {"NEUGEUT_TEST_POSTGRES", "NEUGEUT_TEST_POSTGRES_FALLBACK"}) {
        const char* dir = std::getenv(name);
        if (dir && *dir && std::filesystem::exists(std::string(dir) + "/.s.PGSQL.5432"))
            return dir;
    }
    return {};
}

Sql::Sql(const std::string& database, const std::string& user) {
    std::string url = "host=" + postgres_dir() + " dbname=" + database + " user=" + user;
    m_connection = PQconnectdb(url.c_str());
    EXPECT_EQ(PQstatus(m_connection), CONNECTION_OK) << PQerrorMessage(m_connection);
}

Sql::~Sql() {
    PQfinish(m_connection);
}

PGresult* Sql::execute(const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& param : params)
        values.push_back(param.c_str());
    // PQexec takes several statements in one string, PQexecParams just one, so SQL with params
    // must be a single statement. The final 0 asks for text results.
    PGresult* result = params.empty()
                           ? PQexec(m_connection, sql.c_str())
                           : PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                          values.data(), nullptr, nullptr, 0);
    // Null on success, so m_state goes back to empty and does not keep an earlier statement's
    // failure.
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    m_state = state ? state : "";
    return result;
}

std::vector<std::vector<std::string>> Sql::rows(const std::string& sql,
                                                const std::vector<std::string>& params) {
    PGresult* result = execute(sql, params);
    std::vector<std::vector<std::string>> out;
    ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
        << sql << ": " << PQresultErrorMessage(result);
    for (int r = 0; r < PQntuples(result); ++r) {
        out.emplace_back();
        for (int c = 0; c < PQnfields(result); ++c)
            out.back().emplace_back(PQgetvalue(result, r, c));
    }
    PQclear(result);
    return out;
}

std::string Sql::value(const std::string& sql, const std::vector<std::string>& params) {
    auto found = rows(sql, params);
    return found.empty() || found[0].empty() ? std::string() : found[0][0];
}

void Sql::run(const std::string& sql, const std::vector<std::string>& params) {
    rows(sql, params);
}

std::optional<std::string> Sql::refused(const std::string& sql, const std::vector<std::string>& params) {
    PGresult* result = execute(sql, params);
    ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
        return std::nullopt;
    return m_state;
}

int Sql::changed(const std::string& sql, const std::vector<std::string>& params) {
    PGresult* result = execute(sql, params);
    ExecStatusType status = PQresultStatus(result);
    // PQcmdTuples gives an empty string for commands without a row count, such as CREATE TABLE,
    // and atoi turns that into 0.
    int count = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? std::atoi(PQcmdTuples(result)) : -1;
    PQclear(result);
    return count;
}

ClonedDatabase::ClonedDatabase() {
    if (postgres_dir().empty())
        return;
    crypto::initialise();
    std::string name = "test_" + crypto::random_alnum(12);
    // PostgreSQL folds the unquoted name in CREATE DATABASE to lower case but matches a
    // connection's dbname exactly, so both need the lower-case form.
    for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Sql admin("postgres", "postgres");
    admin.run("CREATE DATABASE " + name + " TEMPLATE neugeut_template");
    m_name = name;
}

ClonedDatabase::~ClonedDatabase() {
    if (m_name.empty())
        return;
    Sql admin("postgres", "postgres");
    // FORCE ends sessions still open on the clone, which would otherwise make the drop fail.
    admin.run("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
}

} // namespace neugeut::service::pgtest

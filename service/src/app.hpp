#pragma once

// The service as one object: the data file, the accounts, the REST executor, the routes and the HTTP
// server, wired together. Route modules receive the Context (context.hpp), never the Service; only
// main.cpp and the tests include this header.

#include "auth/accounts.hpp"
#include "clock.hpp"
#include "context.hpp"
#include "db/database.hpp"
#include "db/pool.hpp"
#include "db/postgres.hpp"
#include "db/sqlite.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "options.hpp"
#include "rest/executor.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <memory>

namespace neugeut::service {

class Service {
  public:
    // Opens (or creates) the data directory: the data file, the schema and the token secret.
    static Result<std::unique_ptr<Service>> open(const Options& options);
    ~Service();

    Result<unsigned short> listen();
    void run();
    void stop();

    Context& context() { return *m_context; }
    db::Database& database() { return *m_db; }
    auth::Accounts& accounts() { return *m_accounts; }
    rest::Executor& executor() { return *m_executor; }
    Clock& clock() { return m_clock; }

  private:
    explicit Service(const Options& options) : m_options(options) {}
    void dispatch(const std::shared_ptr<http::Exchange>& exchange);

    Options m_options;
    boost::asio::io_context m_io{1};
    boost::asio::thread_pool m_workers{2};
    boost::asio::thread_pool m_signup_hashing{1};
    Clock m_clock;
    std::unique_ptr<db::Database> m_db;
    std::unique_ptr<db::Pool> m_pool;
    std::unique_ptr<auth::Accounts> m_accounts;
    std::unique_ptr<rest::Executor> m_executor;
    http::Router m_router;
    http::FunctionRegistry m_functions;
    std::unique_ptr<Context> m_context;
    std::unique_ptr<http::Server> m_server;
};

// Opens the data file of a data directory with the schema in place, for one-shot commands and tests.
Result<std::unique_ptr<db::SqliteDatabase>> open_data_file(const std::string& data_dir);
// Connects to the PostgreSQL database of --database-url as the service runs on it: refused unless it is
// migrated and the role owns no table and bypasses no row security; the catalogue is made current.
Result<std::unique_ptr<db::PostgresDatabase>> open_postgres(const std::string& url);

} // namespace neugeut::service

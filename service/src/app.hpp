#pragma once

// The service as one object: the data file, the accounts, the REST executor, the routes and the HTTP
// server, wired together. Route modules receive the Context.

#include "auth/accounts.hpp"
#include "clock.hpp"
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

struct Context {
    boost::asio::io_context& io;
    // Password checks of sign-in (slow on purpose), off the io thread.
    boost::asio::thread_pool& workers;
    // Password hashing of sign-up, apart from sign-in's: a flood of sign-ups never delays a sign-in.
    boost::asio::thread_pool& signup_hashing;
    // Every piece of database work goes through here, off the io thread.
    db::Pool& database;
    // The writer's connection and the REST executor over it. Only for work running on the database
    // writer: work handed to `database.write`, and the handlers of server functions, which run there.
    db::Database& db;
    Clock& clock;
    auth::Accounts& accounts;
    rest::Executor& executor;
    const Options& options;
    http::Router& router;
    http::FunctionRegistry& functions;

    // The caller a REST or function request speaks for: a signed-in user, or anonymous. Any thread.
    ApiResult<rest::Caller> caller_of(const http::Request& request) const;
    // The caller's session still open, asked on a database connection: on a shared database another
    // instance may have ended it since the token was checked (SessionNotFound then).
    ApiResult<void> check_session(db::Database& db, const rest::Caller& caller) const;
};

// Route registration of each module.
void add_auth_routes(Context& context);
void add_oauth_routes(Context& context);
void add_rest_routes(Context& context);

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

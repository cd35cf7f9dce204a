#pragma once

// The service as one object: the data file, the accounts, the REST executor, the routes and the HTTP
// server, wired together. Route modules receive the Context.

#include "auth/accounts.hpp"
#include "clock.hpp"
#include "db/database.hpp"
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
    boost::asio::thread_pool& workers;
    db::Database& db;
    Clock& clock;
    auth::Accounts& accounts;
    rest::Executor& executor;
    const Options& options;
    http::Router& router;
    http::FunctionRegistry& functions;

    // Runs slow work (password hashing) off the io thread, then continues on it with the result.
    template <typename Work, typename Then> void offload(Work work, Then then) {
        boost::asio::post(workers, [this, work = std::move(work), then = std::move(then)]() mutable {
            auto result = work();
            boost::asio::post(io, [then = std::move(then), result = std::move(result)]() mutable {
                then(std::move(result));
            });
        });
    }

    // The caller a REST or function request speaks for: a signed-in user, or anonymous.
    ApiResult<rest::Caller> caller_of(const http::Request& request) const;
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
    Clock m_clock;
    std::unique_ptr<db::Database> m_db;
    std::unique_ptr<auth::Accounts> m_accounts;
    std::unique_ptr<rest::Executor> m_executor;
    http::Router m_router;
    http::FunctionRegistry m_functions;
    std::unique_ptr<Context> m_context;
    std::unique_ptr<http::Server> m_server;
};

// Opens the data file of a data directory with the schema in place, for one-shot commands and tests.
Result<std::unique_ptr<db::Database>> open_data_file(const std::string& data_dir);

} // namespace neugeut::service

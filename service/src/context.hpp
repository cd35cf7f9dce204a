#pragma once

// What a route handler receives: the threads, the database, the clock, the options and the routers,
// never the Service that wires them. It sits below the route modules (rest/, rpc/, auth/, functions/),
// so the accounts and the REST executor, which belong to those layers, are only named here; a handler
// that uses them includes their headers itself.

#include "clock.hpp"
#include "db/database.hpp"
#include "db/pool.hpp"
#include "errors.hpp"
#include "http/router.hpp"
#include "options.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace neugeut::service {

namespace auth {
class Accounts;
}
namespace rest {
struct Caller;
class Executor;
} // namespace rest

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
    // Both answer from the accounts, so auth/ defines them (auth/callers.cpp).
    ApiResult<rest::Caller> caller_of(const http::Request& request) const;
    // The caller's session still open, asked on a database connection: on a shared database another
    // instance may have ended it since the token was checked (SessionNotFound then).
    ApiResult<void> check_session(db::Database& db, const rest::Caller& caller) const;
};

} // namespace neugeut::service

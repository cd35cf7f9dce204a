/*
 * Builds a running service from its options and answers its requests. Opening chooses SQLite or
 * PostgreSQL by whether a database URL is given, then puts accounts, executor, pool, context and
 * routes on top of that one database, in the order they depend on each other. After that, listen
 * binds the server and run turns the I/O loop, where a request passes the preflight and key checks
 * of dispatch before it reaches the router. stop posts to the same loop, and destruction drains
 * the hashing threads before the database pool.
 */
#include "app.hpp"

#include "auth/oauth.hpp"
#include "crypto.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "functions/routes.hpp"
#include "routes.hpp"
#include "rpc/procedures.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace neugeut::service {

namespace {

// Answers a preflight that names no headers of its own; one that does gets its own list echoed
// back.
constexpr const char* ALLOWED_HEADERS =
    "authorization, apikey, x-client-info, content-type, accept, prefer, accept-profile, content-profile, "
    "x-supabase-api-version, x-retry-count, x-region, range, traceparent, tracestate, baggage";

// The token-signing secret belongs to the data directory: made once, readable only by its owner, never
// printed.
Result<std::string> load_or_create_secret(const std::string& data_dir) {
    // On PostgreSQL the data directory holds nothing else, so nothing else has made it yet.
    std::error_code made;
    // A directory that already exists is no error, and this overload reports failure in the error
    // code instead of throwing.
    std::filesystem::create_directories(data_dir, made);
    if (made)
        return fail("데이터 폴더를 만들지 못했어요: " + data_dir + ": " + made.message());
    std::string path = data_dir + "/jwt-secret";
    // O_EXCL makes creation atomic: of two processes starting together, one gets the descriptor
    // and the other gets EEXIST and goes on to read the file. The mode is given at creation, so
    // the file is at no moment readable by others.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno != EEXIST)
        return fail("토큰 비밀 키를 저장하지 못했어요: " + path + ": " + std::strerror(errno));
    if (fd >= 0) {
        std::string hex;
        // Each byte becomes two hex digits, high half first, so 0xa7 gives "a7" and 32 bytes give
        // the 64 characters the length check below expects.
        for (unsigned char byte : crypto::random_bytes(32)) {
            static constexpr char digits[] = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 0xf];
        }
        // A short write counts as a failure. The fsync puts the secret on disk before a token is
        // signed with it; if a crash lost it, the next start would make another and the tokens
        // already handed out would no longer verify.
        bool written =
            ::write(fd, hex.data(), hex.size()) == static_cast<ssize_t>(hex.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written)
            return fail("토큰 비밀 키를 저장하지 못했어요: " + path);
    }
    // A secret just made is read back too, so both paths return what the file holds and pass the
    // same check.
    std::ifstream in(path);
    std::string secret;
    std::getline(in, secret);
    // An empty or cut-off file is refused here instead of signing tokens with a short key.
    if (secret.size() < 64)
        return fail("토큰 비밀 키 파일이 이상해요: " + path);
    return secret;
}

} // namespace

// The directory comes first, then the file, its tables, and last the catalogue that is installed
// in the same database. A failure on the way returns a message and the connection is closed with
// its owner.
Result<std::unique_ptr<db::SqliteDatabase>> open_data_file(const std::string& data_dir) {
    std::error_code error;
    std::filesystem::create_directories(data_dir, error);
    if (error)
        return fail("데이터 폴더를 만들지 못했어요: " + data_dir + ": " + error.message());
    ::chmod(data_dir.c_str(), 0700);
    auto db = NEUGEUT_TRY(db::SqliteDatabase::open(data_dir + "/neugeut.db"));
    // The account tables are created only if absent, so opening an existing file again keeps their
    // rows.
    std::string ddl = db::Schema::instance().ddl() + auth::Accounts::ddl() + auth::oauth_ddl() +
                      rpc::procedures_ddl() + functions::functions_ddl();
    auto created = db->exec(ddl);
    if (!created)
        return fail("데이터 파일의 표를 만들지 못했어요: " + created.error().describe());
    auto catalogued = market::install_instrument_catalog(*db);
    if (!catalogued)
        return fail("종목 목록을 넣지 못했어요: " + catalogued.error().describe());
    return db;
}

// Creates no tables, unlike the data file. The migration and role checks come before the catalogue
// is installed, so a refused database does not get one.
Result<std::unique_ptr<db::PostgresDatabase>> open_postgres(const std::string& url) {
    auto db = NEUGEUT_TRY(db::PostgresDatabase::connect(url, db::PostgresDatabase::Access::ReadWrite));
    // The cause is added in brackets only when there is one: message "m" with cause "c" reads
    // "what: m (c)".
    auto as_error = [](const std::string& what, const ApiError& error) {
        return fail(what + ": " + error.message + (error.cause.empty() ? "" : " (" + error.cause + ")"));
    };
    auto pending = db::pending_migrations(*db);
    if (!pending)
        return as_error("데이터베이스를 확인하지 못했어요", pending.error());
    // Names the first pending migration and counts the others, so three pending ones read as the
    // first and 2 more. The emptiness check keeps front() valid and the subtraction from wrapping.
    if (!pending->empty())
        return fail("데이터베이스에 아직 적용하지 않은 마이그레이션이 있어요 (" + pending->front() + " 외 " +
                    std::to_string(pending->size() - 1) +
                    "개): 테이블을 가질 역할로 neugeut-service --migrate를 먼저 실행해 주세요");
    if (auto safe = db::check_service_role(*db); !safe)
        return fail("이 데이터베이스 역할로는 시작하지 않아요: " + safe.error().message);
    // The catalogue is the service's own data: made current once, whichever instance starts first.
    {
        // The inner block ends the lock's life as soon as the catalogue is in, before the
        // connection goes to the caller.
        auto lock = db::JobLock::take(*db, db::Job::Catalogue);
        if (!lock)
            return as_error("종목 목록을 넣지 못했어요", lock.error());
        if (auto catalogued = market::install_instrument_catalog(*db); !catalogued)
            return as_error("종목 목록을 넣지 못했어요", catalogued.error());
    }
    return db;
}

// An early return at any step destroys the half-built service, so the destructor has to cope with
// members that were not made yet.
Result<std::unique_ptr<Service>> Service::open(const Options& options) {
    // Comes before the random bytes of a new secret and before the token signer is built.
    crypto::initialise();
    std::unique_ptr<Service> service(new Service(options));
    // The pool receives a way to open read-only connections, not the connections themselves.
    db::Pool::OpenReader open_reader;
    if (options.database_url.empty()) {
        auto file = NEUGEUT_TRY(open_data_file(options.data_dir));
        // Has to happen while the concrete SQLite type is still at hand; once moved into m_db the
        // database is known only by its base class.
        file->keep_read_lock();
        std::string path = options.data_dir + "/neugeut.db";
        // Path and keeper are captured by value because the locals of this branch are gone by the
        // time the pool starts.
        open_reader = [path, keeper = file->read_lock_keeper()]() -> Result<std::unique_ptr<db::Database>> {
            auto reader = NEUGEUT_TRY(db::SqliteDatabase::open(path, db::OpenMode::ReadOnly));
            reader->share_read_lock(keeper);
            return std::unique_ptr<db::Database>(std::move(reader));
        };
        service->m_db = std::move(file);
    } else {
        service->m_db = NEUGEUT_TRY(open_postgres(options.database_url));
        open_reader = [url = options.database_url]() -> Result<std::unique_ptr<db::Database>> {
            auto reader =
                NEUGEUT_TRY(db::PostgresDatabase::connect(url, db::PostgresDatabase::Access::ReadOnly));
            return std::unique_ptr<db::Database>(std::move(reader));
        };
    }
    // A secret from the options wins, and then no secret file is read or made.
    std::string secret = options.jwt_secret;
    if (secret.empty())
        secret = NEUGEUT_TRY(load_or_create_secret(options.data_dir));
    // Without a public URL the issuer is put together from the configured address and port, and
    // the signer gets it with /auth/v1 added.
    std::string issuer = options.public_url.empty()
                             ? "http://" + options.address + ":" + std::to_string(options.port)
                             : options.public_url;
    service->m_accounts = std::make_unique<auth::Accounts>(*service->m_db, service->m_clock,
                                                           auth::TokenSigner(secret, issuer + "/auth/v1"));
    // On SQLite this must precede the first token check: verify reports a session absent from the
    // loaded set as expired.
    auto loaded = service->m_accounts->load_sessions();
    if (!loaded)
        return fail("세션을 읽지 못했어요: " + loaded.error().describe());
    service->m_executor = std::make_unique<rest::Executor>(*service->m_db, service->m_clock);
    // Started only after load_sessions, which uses the database directly on this thread.
    service->m_pool = NEUGEUT_TRY(db::Pool::start(*service->m_db, open_reader, {}));
    // The I/O context and thread pools cannot be copied, so the context refers to members of this
    // service, which therefore has to stay at one address.
    service->m_context.reset(new Context{service->m_io, service->m_workers, service->m_signup_hashing,
                                         *service->m_pool, *service->m_db, service->m_clock,
                                         *service->m_accounts, *service->m_executor, service->m_options,
                                         service->m_router, service->m_functions});
    // A server function that answers once does its work, database included, on the writer; on a shared
    // database its caller's session is checked there first, since another instance may have ended it.
    service->m_functions.run_handlers_with(
        [context = service->m_context.get()](const std::shared_ptr<http::Exchange>& exchange,
                                             std::function<void()> handler) {
            // Exchange and handler are captured by value, which keeps both alive until the writer
            // gets to this job.
            context->database.write([context, exchange, handler = std::move(handler)](db::Database& db) {
                if (context->accounts.shared()) {
                    // Only a signed-in caller has a session to look up; other requests go straight
                    // to the handler. The lookup uses the connection that was given to this job.
                    auto caller = context->caller_of(exchange->request());
                    if (caller && caller->signed_in() && !context->check_session(db, *caller))
                        return exchange->respond(http::Response::error(ApiError::make(
                            ErrorCode::FunctionUnauthorized, "로그인이 만료됐어요. 다시 로그인해 주세요")));
                }
                handler();
            });
        });
    add_routes(*service->m_context);
    return service;
}

// After this body the members go in reverse order of declaration: the server first, then the
// context, and the database only after the executor, accounts and pool built on it.
Service::~Service() {
    // Hashing hands its results on to the database, so it ends first; the database work then finishes
    // what it was given, while the connections it uses still exist.
    m_workers.join();
    m_signup_hashing.join();
    // Null when opening failed before the pool was started.
    if (m_pool)
        m_pool->stop();
}

void Service::dispatch(const std::shared_ptr<http::Exchange>& exchange) {
    const http::Request& request = exchange->request();
    // Answered before the key check, because a browser sends its preflight without the apikey
    // header it is asking about.
    if (request.method() == "OPTIONS") {
        std::string_view asked = request.header("access-control-request-headers");
        // Echoing the requested headers admits ones outside the fixed list. The browser may keep
        // the answer for 86400 seconds, one day.
        exchange->respond(
            http::Response::empty(204)
                .header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD")
                .header("Access-Control-Allow-Headers", asked.empty() ? ALLOWED_HEADERS : std::string(asked))
                .header("Access-Control-Max-Age", "86400"));
        return;
    }
    // A browser follows the OAuth entry by navigation, which cannot carry the key; the health address
    // tells only who answers, to a program that does not know the key.
    bool needs_key = request.path != "/auth/v1/oauth/authorize" && request.path != "/auth/v1/health";
    if (needs_key) {
        // Server functions refuse in their own shape, whose error field their clients read.
        bool function = request.path.starts_with(http::FunctionRegistry::PREFIX);
        std::string_view key = request.header("apikey");
        if (key.empty()) {
            exchange->respond(http::Response::error(
                function ? ApiError::make(ErrorCode::FunctionUnauthorized, "apikey가 없어요")
                         : ApiError::make(ErrorCode::MissingApiKey, "No API key found in request", {},
                                          "No `apikey` request header or url param was found.")));
            return;
        }
        // The comparison takes the same time wherever the keys differ, so timing does not tell how
        // much of a guess was right.
        if (!crypto::equal_constant_time(key, m_options.publishable_key)) {
            exchange->respond(http::Response::error(
                function ? ApiError::make(ErrorCode::FunctionUnauthorized, "apikey가 맞지 않아요")
                         : ApiError::make(ErrorCode::InvalidApiKey, "Invalid API key", {},
                                          "Double check your publishable key.")));
            return;
        }
    }
    m_router.route(exchange);
}

Result<unsigned short> Service::listen() {
    http::ServerSettings settings;
    settings.address = m_options.address;
    settings.port = m_options.port;
    // Browser scripts can read only a few response headers across origins unless the others are
    // exposed by name.
    settings.common_headers = {
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Expose-Headers",
         "Content-Range, X-Supabase-Api-Version, Content-Type, Location, x-sb-error-code, Proxy-Status"},
    };
    // The callback holds this, so the server must not outlive the service; m_server is declared
    // last and destroyed first.
    m_server = NEUGEUT_TRY(http::Server::listen(
        m_io, settings, [this](const std::shared_ptr<http::Exchange>& exchange) { dispatch(exchange); }));
    return m_server->port();
}

void Service::run() {
    // A handler that throws must not take the whole service down: report it and keep serving.
    for (;;) {
        // Asio allows run to be called again after a handler's exception without a restart, and
        // work still queued is then carried on. A normal return means the loop was stopped or ran
        // out of work.
        try {
            m_io.run();
            return;
        } catch (const std::exception& failure) {
            std::cerr << "neugeut-service: a request failed: " << failure.what() << '\n';
        }
    }
}

// Posting makes this callable from another thread, while the server itself is touched on the
// loop's thread.
void Service::stop() {
    boost::asio::post(m_io, [this] {
        if (m_server)
            m_server->stop();
        m_io.stop();
    });
}

} // namespace neugeut::service

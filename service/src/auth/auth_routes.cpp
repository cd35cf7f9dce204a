// /auth/v1: sign-up, the password and refresh-token grants, sign-out and the current user.

#include "auth/auth_routes.hpp"

#include "auth/accounts.hpp"
#include "auth/user_token.hpp"
#include "crypto.hpp"
#include "db/nul_text.hpp"

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace neugeut::service {

namespace {

using http::Exchange;
using http::Response;

// The user data a sign-up may carry. It travels inside every access token, and a token must stay well
// under the size of a request head, or the account could never call the service again.
constexpr std::size_t MAX_USER_DATA = 4096;
// Counted in bytes on the trimmed, lower-cased address, so surrounding spaces in the request do
// not use up the limit.
constexpr std::size_t MAX_EMAIL = 255;

// Returns nothing so that a handler can write `return answer_error(...)`, which answers and leaves
// the current step in one statement.
void answer_error(const std::shared_ptr<Exchange>& exchange, const ApiError& error) {
    exchange->respond(Response::error(error));
}

// Turns a throttle's or gate's wait into the error the client sees.
ApiError rate_limited(Millis retry_after) {
    auto error = ApiError::make(ErrorCode::OverRequestRateLimit, "Request rate limit reached");
    // Milliseconds become whole seconds, rounded up so that a client waiting that long is not
    // early: 1001 ms gives 2000 / 1000 = 2. A wait of 0 is still reported as 1 second.
    error.retry_after = static_cast<int>(std::max<Millis>(1, (retry_after + 999) / 1000));
    return error;
}

std::string trim_lower(std::string text) {
    // The parameter is an unsigned char because std::isspace is undefined for negative values,
    // which the bytes of non-ASCII text can be where char is signed.
    auto not_space = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    // Searching backwards, base() is the position just after the last character that is not a
    // space. For text of spaces alone the erase above has already emptied the string, and this one
    // removes nothing.
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ASCII only and independent of the locale, unlike std::isalnum, so each byte of a non-ASCII
// letter is refused.
bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The address form the hosted service accepts: a local part of letters, digits and the punctuation
// "!#$%&'*+/=?^_`{|}~.-", then "@" and one or more labels of letters, digits and inner hyphens, 1 to 63
// characters each, separated by single dots.
bool valid_email(std::string_view email) {
    // Splits at the first "@". A second one lands in the domain, where the label check refuses it.
    auto at = email.find('@');
    if (at == 0 || at == std::string_view::npos)
        return false;
    constexpr std::string_view LOCAL_PUNCTUATION = ".!#$%&'*+/=?^_`{|}~-";
    for (char c : email.substr(0, at))
        if (!is_alnum(c) && LOCAL_PUNCTUATION.find(c) == std::string_view::npos)
            return false;
    // There is at least the "@" itself at this position, so the offset never passes the end.
    // "ann@" gives an empty domain, which the loop refuses as an empty label.
    std::string_view domain = email.substr(at + 1);
    // Takes one label per turn: "mail.example.com" is checked as "mail", "example", "com". One
    // label is enough, so "ann@localhost" passes.
    for (;;) {
        auto dot = domain.find('.');
        std::string_view label = domain.substr(0, dot);
        // The emptiness test must come first, since front() and back() are undefined on an empty
        // view. It is also what refuses a leading, doubled or trailing dot.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!is_alnum(c) && c != '-')
                return false;
        // No dot was left, so the label just checked was the last one.
        if (dot == std::string_view::npos)
            return true;
        domain.remove_prefix(dot + 1);
    }
}

// Counts characters of UTF-8 text by skipping continuation bytes, whose top two bits are 10. A
// Hangul syllable takes three bytes, one of them a leading byte, and counts once.
std::size_t code_points(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xc0) != 0x80;
    return count;
}

// On success the value is an object, which lets callers look up fields by name without checking
// its type.
ApiResult<nlohmann::json> json_body(const http::Request& request) {
    // The depth is measured on the raw text, before a tree is built from it. Later steps such as
    // dump() recurse once per level, so the bound also limits their stack.
    if (http::json_nesting(request.body()) > http::MAX_JSON_NESTING)
        return fail_with(ErrorCode::BadJson, "Could not parse request body as JSON");
    // With the last argument false the parser reports bad input as a discarded value and does not
    // throw.
    auto body = nlohmann::json::parse(request.body(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return fail_with(ErrorCode::BadJson, "Could not parse request body as JSON");
    return body;
}

// A missing field and one of another type both come back empty, so {"email": 5} is handled like a
// request with no email and callers need only one check.
std::string text_field(const nlohmann::json& body, const char* name) {
    auto found = body.find(name);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Unknown addresses are checked against this hash too, so the answer time does not tell which addresses
// have accounts.
const std::string& decoy_hash() {
    // Several worker threads may need the decoy at once. call_once lets one compute it while the
    // others wait, and the string is not written again afterwards, so reading it needs no lock.
    static std::once_flag once;
    static std::string hash;
    std::call_once(once, [] { hash = crypto::hash_password(crypto::random_alnum(24)); });
    return hash;
}

// The password checked against the account's hash, or against the decoy when there is no account.
bool password_matches(const std::optional<auth::User>& user, const std::string& password) {
    if (user)
        return crypto::verify_password(user->password_hash, password);
    // Run for the time it takes. The result is dropped, because a request that names no account
    // must fail whatever the comparison says.
    crypto::verify_password(decoy_hash(), password);
    return false;
}

// One answer for both an unknown address and a wrong password, so the response does not tell them
// apart either.
ApiError invalid_credentials() {
    return ApiError::make(ErrorCode::InvalidCredentials, "Invalid login credentials");
}

// One instance is made in add_auth_routes and shared by the sign-up and token handlers. The
// throttle here goes unused when the accounts are on a shared database.
struct AuthState {
    auth::AttemptThrottle sign_ins;
    auth::SignUpGate sign_ups;
};

// A sign-up's place at the gate, given back however the sign-up ends (answered, failed, or dropped at
// shutdown): whoever holds the last copy lets go.
class SignUpPlace {
  public:
    // Build one only after enter() has allowed the sign-up, since the destructor gives a place
    // back unconditionally.
    explicit SignUpPlace(std::shared_ptr<AuthState> state) : m_state(std::move(state)) {}
    ~SignUpPlace() { m_state->sign_ups.leave(); }
    // A copy would give the same place back twice, so the steps of a sign-up share one object
    // through a shared_ptr.
    SignUpPlace(const SignUpPlace&) = delete;

  private:
    // Shared ownership keeps the gate alive until the last sign-up has left it.
    std::shared_ptr<AuthState> m_state;
};

// A sign-in's turn at the throttle, likewise: unless settled as right or wrong, it ends as abandoned.
class SignInTurn {
  public:
    // The email must be the key that begin() was called with, and begin() must have allowed the
    // attempt, because this object ends that turn.
    SignInTurn(std::shared_ptr<AuthState> state, std::string email)
        : m_state(std::move(state)), m_email(std::move(email)) {}
    // Covers the paths that never reach a verdict, such as a failed account lookup, so that the
    // address does not keep an attempt under way.
    ~SignInTurn() {
        if (!m_settled)
            m_state->sign_ins.abandoned(m_email);
    }
    SignInTurn(const SignInTurn&) = delete;
    void succeeded() {
        // Set so that the destructor does not end the same turn a second time.
        m_settled = true;
        m_state->sign_ins.succeeded(m_email);
    }
    void failed(Millis now) {
        m_settled = true;
        m_state->sign_ins.failed(m_email, now);
    }

  private:
    std::shared_ptr<AuthState> m_state;
    std::string m_email;
    bool m_settled = false;
};

// The same for attempts counted in the database: an attempt left unsettled is taken back there.
class SharedSignInTurn {
  public:
    // The attempt number is the row that begin() returned, which is set only when the attempt was
    // allowed.
    SharedSignInTurn(Context& context, std::string email, std::int64_t attempt)
        : m_context(context), m_email(std::move(email)), m_attempt(attempt) {}
    // The last copy may be released off the writer's thread, so the row is not touched here but in
    // a queued write. The lambda copies the number because this object is gone by the time it
    // runs.
    ~SharedSignInTurn() {
        if (!m_settled)
            m_context.database.write([attempt = m_attempt](db::Database& db) {
                (void)auth::SharedAttemptThrottle::abandoned(db, attempt);
            });
    }
    SharedSignInTurn(const SharedSignInTurn&) = delete;
    // On the database writer.
    void succeeded(db::Database& db) {
        // Success is recorded for the address, whereas failed and abandoned name the single
        // attempt's row.
        m_settled = true;
        (void)auth::SharedAttemptThrottle::succeeded(db, m_email);
    }
    void failed(db::Database& db, Millis now) {
        // Set whether or not the write below works, so a wrong password is never taken back as an
        // abandoned attempt.
        m_settled = true;
        (void)auth::SharedAttemptThrottle::failed(db, m_attempt, now);
    }

  private:
    // Held by reference and used in the destructor, so the context must outlive every turn.
    Context& m_context;
    std::string m_email;
    std::int64_t m_attempt;
    bool m_settled = false;
};

// Starts a session for a user already established and answers with it. Call it from a write job,
// as its callers do, because starting a session writes to the database.
void answer_session(Context& context, const std::shared_ptr<Exchange>& exchange, const auth::User& user) {
    auto session =
        db::for_caller(context.db, db::Actor{}, [&] { return context.accounts.start_session(user); });
    if (!session)
        return answer_error(exchange, session.error());
    exchange->respond(Response::json(200, auth::Accounts::session_json(*session)));
}

// 1. The request's own checks, on the io thread; 2. the address not taken, on a reader; 3. the hash, on
// sign-up's own thread; 4. the account and its session, on the writer.
void sign_up(Context& context, const std::shared_ptr<AuthState>& state,
             const std::shared_ptr<Exchange>& exchange) {
    // All checks that need only the request come before the gate, so a malformed sign-up never
    // takes a place from a valid one.
    auto body = json_body(exchange->request());
    if (!body)
        return answer_error(exchange, body.error());
    std::string email = trim_lower(text_field(*body, "email"));
    std::string password = text_field(*body, "password");
    if (email.size() > MAX_EMAIL)
        return answer_error(exchange,
                            ApiError::make(ErrorCode::ValidationFailed, "An email address is too long"));
    if (!valid_email(email))
        return answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed,
                                                     "Unable to validate email address: invalid format"));
    if (password.empty())
        return answer_error(exchange,
                            ApiError::make(ErrorCode::ValidationFailed, "Signup requires a valid password"));
    // The upper bound is in bytes and the lower one in characters. 24 Hangul syllables are 72
    // bytes and pass, 25 are 75 and are refused, while five emoji of four bytes each fail the
    // minimum despite their 20 bytes.
    if (password.size() > 72)
        return answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed,
                                                     "Password cannot be longer than 72 characters"));
    if (code_points(password) < 6)
        return answer_error(
            exchange, ApiError::make(ErrorCode::WeakPassword, "Password should be at least 6 characters."));
    // Stays an empty object when "data" is absent or is not an object; neither is an error.
    std::string metadata = "{}";
    if (auto data = body->find("data"); data != body->end() && data->is_object()) {
        // Refused as the hosted service refuses it, whose user data is jsonb and cannot hold U+0000.
        if (db::json_has_nul(*data))
            return answer_error(exchange,
                                ApiError::make(ErrorCode::ValidationFailed, "User data cannot hold U+0000"));
        // Compact output with UTF-8 left unescaped. The replace handler substitutes invalid UTF-8,
        // where the default one would throw.
        metadata = data->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // Measured on the compact form that is stored, so whitespace in the client's JSON does not
    // count.
    if (metadata.size() > MAX_USER_DATA)
        return answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed,
                                                     "User data is too large: at most " +
                                                         std::to_string(MAX_USER_DATA) + " bytes of JSON"));
    auto entered = state->sign_ups.enter(context.clock.now());
    if (!entered.allowed)
        return answer_error(exchange, rate_limited(entered.retry_after));
    // Each later step's lambda holds a copy, so the place stays taken through the lookup, the
    // hashing and the write, and an early return in any of them releases it.
    auto place = std::make_shared<SignUpPlace>(state);

    // The strings are captured by value because this function has returned by the time the job
    // runs. The context is captured by reference and must outlive the queued work.
    context.database.read([&context, exchange, place, email, password, metadata](db::Database& db) {
        // Looking first spares the slow hash for an address already taken. It reserves nothing;
        // the write below has the final say.
        auto existing = auth::Accounts::find_by_email(db, email);
        if (!existing)
            return answer_error(exchange, existing.error());
        if (*existing)
            return answer_error(exchange,
                                ApiError::make(ErrorCode::UserAlreadyExists, "User already registered"));
        // Hashing is moved off the reader so that the connection is free for other requests
        // meanwhile.
        boost::asio::post(context.signup_hashing, [&context, exchange, place, email, password, metadata] {
            std::string hash = crypto::hash_password(password);
            // From here on only the hash travels; the password is not handed to the writer.
            context.database.write([&context, exchange, place, email, hash, metadata](db::Database& db) {
                auto user = db::for_caller(
                    db, db::Actor{}, [&] { return context.accounts.create_user(email, hash, metadata); });
                if (!user) {
                    // Two sign-ups for one address can both pass the earlier lookup. The second
                    // insert then breaks the unique constraint and gets the same answer as if the
                    // lookup had found the account.
                    if (user.error().code == ErrorCode::UniqueViolation)
                        return answer_error(exchange, ApiError::make(ErrorCode::UserAlreadyExists,
                                                                     "User already registered"));
                    return answer_error(exchange, user.error());
                }
                answer_session(context, exchange, *user);
            });
        });
    });
}

void shared_password_grant(Context& context, const std::shared_ptr<Exchange>& exchange,
                           const std::string& email, const std::string& password);

// The attempt is counted before anything else is done for it; 1. the account, on a reader; 2. the
// password check, on sign-in's threads; 3. the session, on the writer.
void password_grant(Context& context, const std::shared_ptr<AuthState>& state,
                    const std::shared_ptr<Exchange>& exchange) {
    auto body = json_body(exchange->request());
    if (!body)
        return answer_error(exchange, body.error());
    std::string email = trim_lower(text_field(*body, "email"));
    std::string password = text_field(*body, "password");
    // The address form is not checked here: a malformed address simply matches no account and gets
    // the usual refusal.
    if (email.empty() || password.empty())
        return answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed, "missing email or phone"));
    // Must come before begin() below, or this process's throttle would take a turn that the shared
    // path never ends.
    if (context.accounts.shared())
        return shared_password_grant(context, exchange, email, password);
    // Keyed by the address before knowing whether it has an account, so unknown addresses are
    // slowed in the same way.
    auto turn = state->sign_ins.begin(email, context.clock.now());
    if (!turn.allowed)
        return answer_error(exchange, rate_limited(turn.retry_after));
    // Made straight after the turn is granted, so every exit from here on ends it.
    auto attempt = std::make_shared<SignInTurn>(state, email);

    context.database.read([&context, exchange, attempt, email, password](db::Database& db) {
        // The outer result is the lookup's failure and the inner optional is the account. A
        // failure releases the attempt unsettled, so it counts against nobody.
        auto user = auth::Accounts::find_by_email(db, email);
        if (!user)
            return answer_error(exchange, user.error());
        // An empty user is passed on rather than refused here, so that an unknown address still
        // costs a password check.
        boost::asio::post(context.workers, [&context, exchange, attempt, password, user = *user] {
            if (!password_matches(user, password)) {
                // Counted before the answer goes out, so a client that retries at once already
                // meets the new count.
                attempt->failed(context.clock.now());
                return answer_error(exchange, invalid_credentials());
            }
            // Settled as soon as the password proves right; an error in starting the session does
            // not count as a wrong guess.
            attempt->succeeded();
            // The user can be dereferenced because password_matches is false whenever there is no
            // account.
            context.database.write(
                [&context, exchange, user](db::Database&) { answer_session(context, exchange, *user); });
        });
    });
}

// With several instances on one database, the attempts are counted there: 1. the turn and the account,
// on the writer; 2. the password check, on sign-in's threads; 3. the outcome and the session, on the writer.
void shared_password_grant(Context& context, const std::shared_ptr<Exchange>& exchange,
                           const std::string& email, const std::string& password) {
    context.database.write([&context, exchange, email, password](db::Database& db) {
        auto turn = auth::SharedAttemptThrottle::begin(db, email, context.clock.now());
        // A database error and a refusal are separate outcomes: the first is an error result, the
        // second a successful result whose decision says no.
        if (!turn)
            return answer_error(exchange, turn.error());
        if (!turn->decision.allowed)
            return answer_error(exchange, rate_limited(turn->decision.retry_after));
        // Made before the account lookup, so that a failing lookup also takes the attempt's row
        // back.
        auto attempt = std::make_shared<SharedSignInTurn>(context, email, turn->attempt);
        auto user = auth::Accounts::find_by_email(db, email);
        if (!user)
            return answer_error(exchange, user.error());
        boost::asio::post(context.workers, [&context, exchange, attempt, password, user = *user] {
            // The verdict is carried to the writer as a bool, because settling the attempt needs
            // the writer's connection, which this thread does not have.
            bool matches = password_matches(user, password);
            // The attempt is captured here too. Without it the last copy would go with the
            // worker's job, and the destructor would abandon the attempt before its outcome was
            // recorded.
            context.database.write([&context, exchange, attempt, matches, user](db::Database& db) {
                if (!matches) {
                    attempt->failed(db, context.clock.now());
                    return answer_error(exchange, invalid_credentials());
                }
                attempt->succeeded(db);
                answer_session(context, exchange, *user);
            });
        });
    });
}

void refresh_grant(Context& context, const std::shared_ptr<Exchange>& exchange) {
    auto body = json_body(exchange->request());
    if (!body)
        return answer_error(exchange, body.error());
    std::string token = text_field(*body, "refresh_token");
    // A missing token gets the not-found answer at once, without queueing work for the writer.
    if (token.empty())
        return answer_error(exchange, ApiError::make(ErrorCode::RefreshTokenNotFound,
                                                     "Invalid Refresh Token: Refresh Token Not Found"));
    context.database.write([&context, exchange, token](db::Database&) {
        auto session = context.accounts.refresh(token);
        if (!session)
            return answer_error(exchange, session.error());
        exchange->respond(Response::json(200, auth::Accounts::session_json(*session)));
    });
}

// The first match wins, so "scope=local&scope=global" gives "local". An absent name and an empty
// value both give an empty string.
std::string query_value(const http::Request& request, std::string_view name) {
    for (const auto& [key, value] : request.query)
        if (key == name)
            return value;
    return {};
}

} // namespace

// Checks the header's form, then the token's signature and expiry, then its session. It uses no
// database connection, so handlers follow it with check_session on theirs.
ApiResult<auth::Claims> user_claims(const Context& context, const http::Request& request) {
    std::string_view authorization = request.header("authorization");
    // "Bearer " is 7 characters, so 8 is the shortest header that carries a token, and the view
    // taken below is never empty. Only these two spellings of the scheme are accepted.
    if (authorization.size() < 8 ||
        !(authorization.starts_with("Bearer ") || authorization.starts_with("bearer ")))
        return fail_with(ErrorCode::NoAuthorization, "This endpoint requires a valid Bearer token");
    std::string_view token = authorization.substr(7);
    // Compared before verification because this key names no user; it gets an answer of its own
    // rather than the signature error.
    if (token == context.options.publishable_key)
        return fail_with(ErrorCode::BadJwt, "invalid claim: missing sub claim");
    // Asks the signer directly, which keeps a bad token and an ended session apart, as they are
    // answered with different error codes.
    auto claims = context.accounts.signer().verify(token, context.clock.now());
    if (!claims)
        return fail_with(ErrorCode::BadJwt,
                         claims.error() == auth::TokenProblem::Expired
                             ? "invalid JWT: unable to parse or verify signature, token has "
                               "invalid claims: token is expired"
                             : "invalid JWT: unable to parse or verify signature");
    // On a shared database this passes for every session, and the check on the connection decides.
    if (!context.accounts.session_alive(claims->session_id))
        return fail_with(ErrorCode::SessionNotFound, "Session from session_id claim in JWT does not exist");
    return *claims;
}

void add_auth_routes(Context& context) {
    // The handlers below capture copies of this pointer, so the limits live as long as the routes
    // and are common to all requests.
    auto state = std::make_shared<AuthState>();
    // Who answers here: the desktop application asks before it starts a service of its own, and must not
    // take another program on the port (a hosted service's development stack) for this one.
    context.router.add("GET", "/auth/v1/health", [](const std::shared_ptr<Exchange>& exchange) {
        exchange->respond(
            Response::json(200, R"({"name":"neugeut-service","description":"느긋살이 로컬 서비스"})"));
    });
    context.router.add(
        "POST", "/auth/v1/signup",
        [&context, state](const std::shared_ptr<Exchange>& exchange) { sign_up(context, state, exchange); });
    context.router.add(
        "POST", "/auth/v1/token", [&context, state](const std::shared_ptr<Exchange>& exchange) {
            // The grant type is read from the query string, not from the JSON body.
            std::string grant = query_value(exchange->request(), "grant_type");
            if (grant == "password")
                return password_grant(context, state, exchange);
            if (grant == "refresh_token")
                return refresh_grant(context, exchange);
            answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed, "unsupported_grant_type"));
        });
    context.router.add("POST", "/auth/v1/logout", [&context](const std::shared_ptr<Exchange>& exchange) {
        auto claims = user_claims(context, exchange->request());
        if (!claims)
            return answer_error(exchange, claims.error());
        std::string scope = query_value(exchange->request(), "scope");
        // The default, kept when the scope is absent, empty or "global". Any other unknown scope
        // is refused rather than widened to this.
        auth::SignOutScope kind = auth::SignOutScope::Global;
        if (scope == "local")
            kind = auth::SignOutScope::Local;
        else if (scope == "others")
            kind = auth::SignOutScope::Others;
        else if (!scope.empty() && scope != "global")
            return answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed,
                                                         "Unsupported logout scope \"" + scope + "\""));
        // The claims are copied into the job, since the local result ends with the handler.
        context.database.write([&context, exchange, claims = *claims, kind](db::Database& db) {
            auto done = db::for_caller(db, db::Actor{}, [&]() -> ApiResult<void> {
                // The session may have ended while this job waited for the writer. Asking again
                // here stops the sign-out with an error before anything is changed.
                NEUGEUT_TRY(context.accounts.check_session(db, claims));
                return context.accounts.sign_out(claims, kind);
            });
            if (!done)
                return answer_error(exchange, done.error());
            exchange->respond(Response::empty(204));
        });
    });
    context.router.add("GET", "/auth/v1/user", [&context](const std::shared_ptr<Exchange>& exchange) {
        auto claims = user_claims(context, exchange->request());
        if (!claims)
            return answer_error(exchange, claims.error());
        context.database.read([&context, exchange, claims = *claims](db::Database& db) {
            // Done on the same reader connection as the lookup below, so on a shared database a
            // session ended by another instance is noticed.
            if (auto open = context.accounts.check_session(db, claims); !open)
                return answer_error(exchange, open.error());
            auto user = auth::Accounts::find_by_id(db, claims.user_id);
            if (!user)
                return answer_error(exchange, user.error());
            // The lookup worked but found no row: a token can still verify when its account is no
            // longer there.
            if (!*user)
                return answer_error(exchange, ApiError::make(ErrorCode::UserNotFound,
                                                             "User from sub claim in JWT does not exist"));
            exchange->respond(Response::json(200, auth::Accounts::user_json(**user)));
        });
    });
}

} // namespace neugeut::service

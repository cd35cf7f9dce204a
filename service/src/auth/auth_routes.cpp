// /auth/v1: sign-up, the password and refresh-token grants, sign-out and the current user.

#include "app.hpp"
#include "auth/user_token.hpp"
#include "crypto.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace neugeut::service {

namespace {

using http::Exchange;
using http::Response;

constexpr std::size_t MAX_FAILURES_PER_ADDRESS = 5;
constexpr std::size_t MAX_FAILURES_PER_CLIENT = 30;
constexpr Millis FAILURE_WINDOW = 5 * 60 * 1000;

void answer_error(const std::shared_ptr<Exchange>& exchange, const ApiError& error) {
    exchange->respond(Response::error(error));
}

std::string trim_lower(std::string text) {
    auto not_space = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool valid_email(const std::string& email) {
    auto at = email.find('@');
    if (email.size() > 254 || at == std::string::npos || at == 0 ||
        email.find('@', at + 1) != std::string::npos)
        return false;
    std::string domain = email.substr(at + 1);
    auto dot = domain.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 2 > domain.size() ||
        domain.find("..") != std::string::npos)
        return false;
    for (unsigned char c : email)
        if (c <= ' ' || c == '(' || c == ')' || c == ',' || c == ';' || c == ':' || c == '<' || c == '>' ||
            c == '"' || c == '[' || c == ']' || c == '\\' || c >= 0x7f)
            return false;
    return true;
}

std::size_t code_points(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xc0) != 0x80;
    return count;
}

ApiResult<nlohmann::json> json_body(const http::Request& request) {
    if (http::json_nesting(request.body()) > http::MAX_JSON_NESTING)
        return fail_with(ErrorCode::BadJson, "Could not parse request body as JSON");
    auto body = nlohmann::json::parse(request.body(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return fail_with(ErrorCode::BadJson, "Could not parse request body as JSON");
    return body;
}

std::string text_field(const nlohmann::json& body, const char* name) {
    auto found = body.find(name);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Unknown addresses are checked against this hash too, so the answer time does not tell which addresses
// have accounts.
const std::string& decoy_hash() {
    static std::once_flag once;
    static std::string hash;
    std::call_once(once, [] { hash = crypto::hash_password(crypto::random_alnum(24)); });
    return hash;
}

struct AuthState {
    auth::FailureLimiter per_address{MAX_FAILURES_PER_ADDRESS, FAILURE_WINDOW};
    auth::FailureLimiter per_client{MAX_FAILURES_PER_CLIENT, FAILURE_WINDOW};
};

void sign_up(Context& context, const std::shared_ptr<Exchange>& exchange) {
    auto body = json_body(exchange->request());
    if (!body)
        return answer_error(exchange, body.error());
    std::string email = trim_lower(text_field(*body, "email"));
    std::string password = text_field(*body, "password");
    // 1. The address, 2. the password's presence and length, 3. an existing account.
    if (!valid_email(email))
        return answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed,
                                                     "Unable to validate email address: invalid format"));
    if (password.empty())
        return answer_error(exchange,
                            ApiError::make(ErrorCode::ValidationFailed, "Signup requires a valid password"));
    if (password.size() > 72)
        return answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed,
                                                     "Password cannot be longer than 72 characters"));
    if (code_points(password) < 6)
        return answer_error(
            exchange, ApiError::make(ErrorCode::WeakPassword, "Password should be at least 6 characters."));
    auto existing = context.accounts.find_by_email(email);
    if (!existing)
        return answer_error(exchange, existing.error());
    if (*existing)
        return answer_error(exchange,
                            ApiError::make(ErrorCode::UserAlreadyExists, "User already registered"));
    std::string metadata = "{}";
    if (auto data = body->find("data"); data != body->end() && data->is_object())
        metadata = data->dump();

    context.offload([password] { return crypto::hash_password(password); },
                    [&context, exchange, email, metadata](std::string hash) {
                        auto user = context.accounts.create_user(email, hash, metadata);
                        if (!user) {
                            if (user.error().code == ErrorCode::UniqueViolation)
                                return answer_error(exchange, ApiError::make(ErrorCode::UserAlreadyExists,
                                                                             "User already registered"));
                            return answer_error(exchange, user.error());
                        }
                        auto session = context.accounts.start_session(*user);
                        if (!session)
                            return answer_error(exchange, session.error());
                        exchange->respond(Response::json(200, auth::Accounts::session_json(*session)));
                    });
}

void password_grant(Context& context, AuthState& state, const std::shared_ptr<Exchange>& exchange) {
    auto body = json_body(exchange->request());
    if (!body)
        return answer_error(exchange, body.error());
    std::string email = trim_lower(text_field(*body, "email"));
    std::string password = text_field(*body, "password");
    if (email.empty() || password.empty())
        return answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed, "missing email or phone"));
    Millis now = context.clock.now();
    std::string client = exchange->request().remote_address;
    if (state.per_address.blocked(email, now) || state.per_client.blocked(client, now))
        return answer_error(exchange,
                            ApiError::make(ErrorCode::OverRequestRateLimit, "Request rate limit reached"));
    auto user = context.accounts.find_by_email(email);
    if (!user)
        return answer_error(exchange, user.error());
    std::string hash = *user ? (*user)->password_hash : std::string();
    context.offload(
        [hash, password] {
            return hash.empty() ? (crypto::verify_password(decoy_hash(), password), false)
                                : crypto::verify_password(hash, password);
        },
        [&context, &state, exchange, email, client, user = *user](bool matches) {
            Millis at = context.clock.now();
            if (!matches || !user) {
                state.per_address.record(email, at);
                state.per_client.record(client, at);
                return answer_error(
                    exchange, ApiError::make(ErrorCode::InvalidCredentials, "Invalid login credentials"));
            }
            state.per_address.clear(email);
            auto session = context.accounts.start_session(*user);
            if (!session)
                return answer_error(exchange, session.error());
            exchange->respond(Response::json(200, auth::Accounts::session_json(*session)));
        });
}

void refresh_grant(Context& context, const std::shared_ptr<Exchange>& exchange) {
    auto body = json_body(exchange->request());
    if (!body)
        return answer_error(exchange, body.error());
    std::string token = text_field(*body, "refresh_token");
    if (token.empty())
        return answer_error(exchange, ApiError::make(ErrorCode::RefreshTokenNotFound,
                                                     "Invalid Refresh Token: Refresh Token Not Found"));
    auto session = context.accounts.refresh(token);
    if (!session)
        return answer_error(exchange, session.error());
    exchange->respond(Response::json(200, auth::Accounts::session_json(*session)));
}

std::string query_value(const http::Request& request, std::string_view name) {
    for (const auto& [key, value] : request.query)
        if (key == name)
            return value;
    return {};
}

} // namespace

ApiResult<auth::Claims> user_claims(const Context& context, const http::Request& request) {
    std::string_view authorization = request.header("authorization");
    if (authorization.size() < 8 ||
        !(authorization.starts_with("Bearer ") || authorization.starts_with("bearer ")))
        return fail_with(ErrorCode::NoAuthorization, "This endpoint requires a valid Bearer token");
    std::string_view token = authorization.substr(7);
    if (token == context.options.publishable_key)
        return fail_with(ErrorCode::BadJwt, "invalid claim: missing sub claim");
    auto claims = context.accounts.signer().verify(token, context.clock.now());
    if (!claims)
        return fail_with(ErrorCode::BadJwt,
                         claims.error() == auth::TokenProblem::Expired
                             ? "invalid JWT: unable to parse or verify signature, token has "
                               "invalid claims: token is expired"
                             : "invalid JWT: unable to parse or verify signature");
    if (!context.accounts.session_alive(claims->session_id))
        return fail_with(ErrorCode::SessionNotFound, "Session from session_id claim in JWT does not exist");
    return *claims;
}

void add_auth_routes(Context& context) {
    auto state = std::make_shared<AuthState>();
    context.router.add("POST", "/auth/v1/signup",
                       [&context](const std::shared_ptr<Exchange>& exchange) { sign_up(context, exchange); });
    context.router.add(
        "POST", "/auth/v1/token", [&context, state](const std::shared_ptr<Exchange>& exchange) {
            std::string grant = query_value(exchange->request(), "grant_type");
            if (grant == "password")
                return password_grant(context, *state, exchange);
            if (grant == "refresh_token")
                return refresh_grant(context, exchange);
            answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed, "unsupported_grant_type"));
        });
    context.router.add("POST", "/auth/v1/logout", [&context](const std::shared_ptr<Exchange>& exchange) {
        auto claims = user_claims(context, exchange->request());
        if (!claims)
            return answer_error(exchange, claims.error());
        std::string scope = query_value(exchange->request(), "scope");
        auth::SignOutScope kind = auth::SignOutScope::Global;
        if (scope == "local")
            kind = auth::SignOutScope::Local;
        else if (scope == "others")
            kind = auth::SignOutScope::Others;
        else if (!scope.empty() && scope != "global")
            return answer_error(exchange, ApiError::make(ErrorCode::ValidationFailed,
                                                         "Unsupported logout scope \"" + scope + "\""));
        auto done = context.accounts.sign_out(*claims, kind);
        if (!done)
            return answer_error(exchange, done.error());
        exchange->respond(Response::empty(204));
    });
    context.router.add("GET", "/auth/v1/user", [&context](const std::shared_ptr<Exchange>& exchange) {
        auto claims = user_claims(context, exchange->request());
        if (!claims)
            return answer_error(exchange, claims.error());
        auto user = context.accounts.find_by_id(claims->user_id);
        if (!user)
            return answer_error(exchange, user.error());
        if (!*user)
            return answer_error(exchange, ApiError::make(ErrorCode::UserNotFound,
                                                         "User from sub claim in JWT does not exist"));
        exchange->respond(Response::json(200, auth::Accounts::user_json(**user)));
    });
}

} // namespace neugeut::service

/*
 * Registers client applications and carries an authorization request from the browser's first
 * visit to the user's decision. authorize checks the client and stores a pending row, then details
 * and consent load that row by id for a signed-in user, and both settle it through decide, which
 * builds the redirect back to the application. The row is the only state the steps share: its
 * status must be pending to be decided, and its user_id, once set, shuts out other users. An
 * approval also leaves a consent row, which lets details skip the question next time.
 */
#include "auth/oauth.hpp"

#include "auth/accounts.hpp"
#include "auth/auth_routes.hpp"
#include "auth/user_token.hpp"
#include "crypto.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

namespace neugeut::service {

namespace auth {

// Each statement can run again on an existing database. oauth_clients comes first because
// oauth_authorizations refers to it, and deleting a client deletes its authorizations too. A new
// authorization has a null user_id and code and the status 'pending' until a later step fills them
// in.
const char* oauth_ddl() {
    return R"(
CREATE TABLE IF NOT EXISTS oauth_clients (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, uri TEXT NOT NULL DEFAULT '', logo_uri TEXT NOT NULL DEFAULT '',
  redirect_uris TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS oauth_authorizations (
  id TEXT PRIMARY KEY, client_id TEXT NOT NULL REFERENCES oauth_clients(id) ON DELETE CASCADE, user_id TEXT,
  redirect_uri TEXT NOT NULL, scope TEXT NOT NULL, state TEXT NOT NULL DEFAULT '', code_challenge TEXT NOT NULL,
  code_challenge_method TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', code TEXT,
  created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS oauth_consents (
  user_id TEXT NOT NULL, client_id TEXT NOT NULL, scope TEXT NOT NULL, granted_at TEXT NOT NULL,
  PRIMARY KEY (user_id, client_id));
)";
}

// Answers the new id only once the row is stored; a failed insert returns its error instead.
ApiResult<std::string> register_client(db::Database& db, const Clock& clock,
                                       const OAuthClientRequest& request) {
    std::string id = crypto::uuid_v4();
    // The single address is stored as a JSON array of one string, the form authorize expects when
    // it looks for a match. A bare string in this column would match nothing.
    nlohmann::json uris = nlohmann::json::array({request.redirect_uri});
    NEUGEUT_TRY(db.run("INSERT INTO " + db.dialect().own_table("oauth_clients") +
                           " (id, name, uri, redirect_uris, created_at) VALUES (?, ?, ?, ?, ?)",
                       {id, request.name, request.client_uri, uris.dump(), format_instant(clock.now())}));
    return id;
}

} // namespace auth

namespace {

using http::Exchange;
using http::Response;

// 600,000 milliseconds, counted from the moment authorize stores the request. Loading it later
// does not extend it.
constexpr Millis AUTHORIZATION_LIFETIME = 10 * 60 * 1000;
const std::set<std::string> SUPPORTED_SCOPES = {"openid", "profile", "email", "phone", "offline_access"};

// Encodes a query value byte by byte, with a space as '+'. For example "a b&c" becomes "a+b%26c":
// '&' is 0x26, so its high half picks '2' and its low half '6'. Text in UTF-8 gets one %XX group
// for each byte of a non-ASCII character.
std::string url_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up positive, which both std::isalnum and the index c
    // >> 4 need.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    return out;
}

// Appends parameters to an address that may already have a query: "app?x=1" with code "7" gives
// "app?x=1&code=7", while "app" gives "app?code=7". Only the values are encoded, so keys must be
// plain names. An empty state is left out, so an application that sent none gets none back.
std::string with_query(const std::string& base,
                       const std::vector<std::pair<std::string, std::string>>& params) {
    std::string out = base;
    char separator = base.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [key, value] : params) {
        if (key == "state" && value.empty())
            continue;
        out += separator;
        out += key + "=" + url_encode(value);
        separator = '&';
    }
    return out;
}

// The first parameter of that name wins. A missing one and an empty one both read as empty text,
// so callers treat the two alike.
std::string param(const http::Request& request, std::string_view name) {
    for (const auto& [key, value] : request.query)
        if (key == name)
            return value;
    return {};
}

// The name of one of the OAuth tables on the engine in use.
std::string table(Context& context, std::string_view name) {
    return context.db.dialect().own_table(name);
}

// load_authorization fills this by position, so the order of the fields must follow the columns of
// its SELECT. An empty user_id means that no user has been tied to the request yet.
struct Authorization {
    std::string id, client_id, user_id, redirect_uri, scope, state, status;
    Millis expires_at = 0;
};

// Needs no signed-in user: the row is stored without one. Each path responds exactly once and then
// returns. The order of the checks decides where an error goes: until the redirect address has
// matched, errors are answered directly, and after that refuse sends them to the address.
void authorize(Context& context, const std::shared_ptr<Exchange>& exchange) {
    const http::Request& request = exchange->request();
    std::string client_id = param(request, "client_id");
    std::string redirect_uri = param(request, "redirect_uri");
    std::string state = param(request, "state");

    // 1. The client and its exact redirect address; without them there is nowhere safe to send errors.
    std::string registered;
    {
        auto statement = context.db.prepare("SELECT redirect_uris FROM " + table(context, "oauth_clients") +
                                            " WHERE id = ?");
        if (!statement)
            return exchange->respond(Response::error(statement.error()));
        (*statement)->bind(1, client_id);
        auto row = (*statement)->step();
        // A failed read and an unknown id get the same answer.
        if (!row || !*row)
            return exchange->respond(
                Response::error(ApiError::make(ErrorCode::OAuthClientNotFound, "OAuth client not found")));
        // The text is copied out because the statement ends with this block, before the insert
        // further down.
        registered = std::string((*statement)->text(0));
    }
    // Parsing without exceptions turns bad JSON into a discarded value. That is not an array, so
    // the address counts as unregistered.
    auto uris = nlohmann::json::parse(registered, nullptr, false);
    bool known_redirect = false;
    // The match is on the whole string: an address that differs by a trailing slash or an added
    // query is refused.
    if (uris.is_array())
        for (const auto& uri : uris)
            known_redirect = known_redirect || (uri.is_string() && uri.get<std::string>() == redirect_uri);
    if (!known_redirect)
        return exchange->respond(Response::error(
            ApiError::make(ErrorCode::ValidationFailed, "redirect_uri is not registered for this client")));

    // 2. The rest of the request; its errors go back to the client application.
    auto refuse = [&](const std::string& description) {
        // The state goes back with the error so that the application can tie it to its own
        // request.
        exchange->respond(Response::empty(302).header(
            "Location", with_query(redirect_uri, {{"error", "invalid_request"},
                                                  {"error_description", description},
                                                  {"state", state}})));
    };
    std::string response_type = param(request, "response_type");
    // A missing response_type is taken as "code".
    if (!response_type.empty() && response_type != "code")
        return refuse("response_type must be code");
    std::string challenge = param(request, "code_challenge");
    std::string method = param(request, "code_challenge_method");
    // The lower bound is the length of an S256 challenge: 32 bytes of SHA-256 are 256 bits, and at
    // 6 bits a character unpadded base64url needs 43.
    if (challenge.size() < 43 || challenge.size() > 128)
        return refuse("code_challenge is required (PKCE, 43 to 128 characters)");
    if (method != "S256" && method != "plain" && method != "s256")
        return refuse("code_challenge_method must be S256 or plain");
    std::string scope = param(request, "scope");
    // The default is set before the row is written, so the consent page and the consent record see
    // "email" and not an empty scope.
    if (scope.empty())
        scope = "email";
    // Words may be separated by any run of whitespace. One unsupported word refuses the whole
    // request; it is not dropped from the list.
    std::istringstream words(scope);
    for (std::string word; words >> word;)
        if (!SUPPORTED_SCOPES.count(word))
            return refuse("unsupported scope: " + word);

    // 3. Hold the request and send the browser to the consent page.
    std::string id = crypto::random_alnum(32);
    // One reading of the clock serves both columns, so they differ by exactly the lifetime.
    Millis now = context.clock.now();
    auto stored = context.db.run(
        "INSERT INTO " + table(context, "oauth_authorizations") +
            " (id, client_id, redirect_uri, scope, state, code_challenge, "
            "code_challenge_method, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, client_id, redirect_uri, scope, state, challenge, method, now, now + AUTHORIZATION_LIFETIME});
    if (!stored)
        return exchange->respond(Response::error(stored.error()));
    // The id is alphanumeric and needs no encoding here. It is all the consent page receives; the
    // rest of the request stays in the row.
    exchange->respond(Response::empty(302).header("Location", context.options.site_url +
                                                                  "/oauth/consent?authorization_id=" + id));
}

// The request, if it exists, has not expired and belongs to nobody else yet.
ApiResult<Authorization> load_authorization(Context& context, const std::string& id,
                                            const std::string& user_id) {
    // A null user_id is read as empty text, which the ownership test below takes as unclaimed.
    auto statement = NEUGEUT_TRY(context.db.prepare(
        "SELECT id, client_id, coalesce(user_id, ''), redirect_uri, scope, state, status, expires_at "
        "FROM " +
        table(context, "oauth_authorizations") + " WHERE id = ?"));
    statement->bind(1, id);
    // One answer covers an unknown id, an expired request and one held by another user, so the
    // caller cannot tell which it was.
    auto missing = [] {
        return fail_with(ErrorCode::OAuthAuthorizationNotFound, "OAuth authorization not found");
    };
    if (!NEUGEUT_TRY(statement->step()))
        return missing();
    Authorization found{std::string(statement->text(0)), std::string(statement->text(1)),
                        std::string(statement->text(2)), std::string(statement->text(3)),
                        std::string(statement->text(4)), std::string(statement->text(5)),
                        std::string(statement->text(6)), statement->integer(7)};
    // A request is already expired at the very millisecond of expires_at. The status is not looked
    // at here, so callers must check it themselves.
    if (found.expires_at <= context.clock.now() || (!found.user_id.empty() && found.user_id != user_id))
        return missing();
    return found;
}

// Settles a request and answers the address to send the browser to. Its updates select by id
// alone, so the caller must first have loaded the request for this user and found it pending. A
// denial changes just the authorization row and leaves any earlier consent as it was.
ApiResult<std::string> decide(Context& context, const Authorization& authorization,
                              const std::string& user_id, bool approve) {
    if (!approve) {
        NEUGEUT_TRY(context.db.run("UPDATE " + table(context, "oauth_authorizations") +
                                       " SET status = 'denied', user_id = ? WHERE id = ?",
                                   {user_id, authorization.id}));
        return with_query(authorization.redirect_uri, {{"error", "access_denied"},
                                                       {"error_description", "User denied the request"},
                                                       {"state", authorization.state}});
    }
    // The plain code exists only in the redirect. The table gets its SHA-256, so a lookup by code
    // has to hash the presented value first.
    std::string code = crypto::uuid_v4();
    // The approval and the consent record belong together: if either write fails, the function
    // returns before the commit.
    db::Transaction transaction(context.db);
    NEUGEUT_TRY(transaction.begin());
    NEUGEUT_TRY(context.db.run("UPDATE " + table(context, "oauth_authorizations") +
                                   " SET status = 'approved', user_id = ?, code = ? WHERE id = ?",
                               {user_id, crypto::sha256_hex(code), authorization.id}));
    // There is one row for each user and client, and a new approval replaces its scope instead of
    // adding to it. If "email profile" was stored and "openid" is approved now, only "openid"
    // remains, and a later request for "email" is put to the user again.
    NEUGEUT_TRY(context.db.run(
        "INSERT INTO " + table(context, "oauth_consents") +
            " (user_id, client_id, scope, granted_at) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (user_id, client_id) DO UPDATE SET scope = excluded.scope, "
            "granted_at = excluded.granted_at",
        {user_id, authorization.client_id, authorization.scope, format_instant(context.clock.now())}));
    NEUGEUT_TRY(transaction.commit());
    // Built only after the commit, so a code is never handed out for an approval that was not
    // stored.
    return with_query(authorization.redirect_uri, {{"code", code}, {"state", authorization.state}});
}

// Compares scopes as sets of words, so order and repeats don't matter: "email profile" covers
// "profile", but not "profile phone".
bool covers(const std::string& granted, const std::string& wanted) {
    std::set<std::string> have;
    std::istringstream granted_words(granted);
    for (std::string word; granted_words >> word;)
        have.insert(word);
    std::istringstream wanted_words(wanted);
    for (std::string word; wanted_words >> word;)
        if (!have.count(word))
            return false;
    return true;
}

// Answers one of two JSON shapes: a redirect_url when an earlier consent settles the matter, or
// else the data the consent page shows. Although it serves a GET it writes, either approving the
// request or tying it to this user.
ApiResult<std::string> details(Context& context, const std::string& id, const auth::Claims& claims) {
    auto authorization = NEUGEUT_TRY(load_authorization(context, id, claims.user_id));
    if (authorization.status != "pending")
        return fail_with(ErrorCode::ValidationFailed, "authorization request cannot be processed");
    // A user who already allowed these scopes to this client is not asked again.
    {
        auto consent =
            NEUGEUT_TRY(context.db.prepare("SELECT scope FROM " + table(context, "oauth_consents") +
                                           " WHERE user_id = ? AND client_id = ?"));
        consent->bind(1, claims.user_id);
        consent->bind(2, authorization.client_id);
        // The order of the two tests matters: column 0 can be read only when step found a row.
        if (NEUGEUT_TRY(consent->step()) && covers(std::string(consent->text(0)), authorization.scope)) {
            std::string redirect = NEUGEUT_TRY(decide(context, authorization, claims.user_id, true));
            return nlohmann::json{{"redirect_url", redirect}}.dump();
        }
    }
    // From here on load_authorization answers "not found" to any other user. The status stays
    // pending, so the same user can reload the page.
    NEUGEUT_TRY(
        context.db.run("UPDATE " + table(context, "oauth_authorizations") + " SET user_id = ? WHERE id = ?",
                       {claims.user_id, authorization.id}));
    auto client = NEUGEUT_TRY(context.db.prepare("SELECT id, name, uri, logo_uri FROM " +
                                                 table(context, "oauth_clients") + " WHERE id = ?"));
    client->bind(1, authorization.client_id);
    if (!NEUGEUT_TRY(client->step()))
        return fail_with(ErrorCode::OAuthAuthorizationNotFound, "OAuth authorization not found");
    nlohmann::json client_json = {{"id", std::string(client->text(0))},
                                  {"name", std::string(client->text(1))}};
    // Empty columns are left out of the answer. register_client never sets logo_uri, so for its
    // clients that key is absent unless the column is filled some other way.
    if (!client->text(2).empty())
        client_json["uri"] = std::string(client->text(2));
    if (!client->text(3).empty())
        client_json["logo_uri"] = std::string(client->text(3));
    return nlohmann::json{{"authorization_id", authorization.id},
                          {"redirect_uri", authorization.redirect_uri},
                          {"client", client_json},
                          {"user", {{"id", claims.user_id}, {"email", claims.email}}},
                          {"scope", authorization.scope}}
        .dump();
}

// Takes the user's choice for a pending request. It loads and checks the row itself and does not
// rely on an earlier details call.
ApiResult<std::string> consent(Context& context, const std::string& id, const auth::Claims& claims,
                               const std::string& body_text) {
    // The depth is measured on the raw text, before the parser builds anything from it.
    if (http::json_nesting(body_text) > http::MAX_JSON_NESTING)
        return fail_with(ErrorCode::BadJson, "Could not parse request body as JSON");
    auto body = nlohmann::json::parse(body_text, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return fail_with(ErrorCode::BadJson, "Could not parse request body as JSON");
    // A missing action and one that is not a string both become empty text, which the next check
    // refuses before the database is touched.
    std::string action =
        body.contains("action") && body["action"].is_string() ? body["action"].get<std::string>() : "";
    if (action != "approve" && action != "deny")
        return fail_with(ErrorCode::ValidationFailed, "action must be approve or deny");
    auto authorization = NEUGEUT_TRY(load_authorization(context, id, claims.user_id));
    // decide moves the status away from pending, so a second answer to the same request ends here.
    if (authorization.status != "pending")
        return fail_with(ErrorCode::ValidationFailed, "authorization request cannot be processed");
    std::string redirect = NEUGEUT_TRY(decide(context, authorization, claims.user_id, action == "approve"));
    return nlohmann::json{{"redirect_url", redirect}}.dump();
}

} // namespace

// Every step of the consent flow reads and writes the data file in small steps: all of it runs on the
// database writer, off the io thread.
void add_oauth_routes(Context& context) {
    context.router.add(
        "GET", "/auth/v1/oauth/authorize", [&context](const std::shared_ptr<Exchange>& exchange) {
            // Capturing the exchange by value keeps the request alive until the writer gets to it.
            // The context is held by reference and must outlive the routes.
            context.database.write([&context, exchange](db::Database&) { authorize(context, exchange); });
        });
    context.router.add_prefix(
        "*", "/auth/v1/oauth/authorizations/", [&context](const std::shared_ptr<Exchange>& exchange) {
            const http::Request& request = exchange->request();
            // The token is checked before anything is queued, so a request without valid claims
            // never takes up the writer.
            auto claims = user_claims(context, request);
            if (!claims)
                return exchange->respond(Response::error(claims.error()));
            std::string rest = request.path.substr(std::string_view("/auth/v1/oauth/authorizations/").size());
            bool is_consent = rest.ends_with("/consent");
            // "/consent" is 8 characters: "abc/consent" has 11, so the first 3, "abc", are the id.
            std::string id = is_consent ? rest.substr(0, rest.size() - 8) : rest;
            context.database.write([&context, exchange, claims = *claims, is_consent, id](db::Database& db) {
                // The session is checked inside the writer's job, just before the work, so one
                // that ended while the job waited can still be caught.
                if (auto open = context.accounts.check_session(db, claims); !open)
                    return exchange->respond(Response::error(open.error()));
                const http::Request& request = exchange->request();
                // This answer stands unless a branch below replaces it, so a wrong method on
                // either address is reported as not found.
                ApiResult<std::string> answer = fail_with(ErrorCode::NotFound, "없는 주소예요", request.path);
                if (is_consent && request.method() == "POST")
                    answer = consent(context, id, claims, request.body());
                else if (!is_consent && request.method() == "GET")
                    answer = details(context, id, claims);
                if (!answer)
                    return exchange->respond(Response::error(answer.error()));
                exchange->respond(Response::json(200, *answer));
            });
        });
}

} // namespace neugeut::service

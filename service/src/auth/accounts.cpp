#include "auth/accounts.hpp"

#include "crypto.hpp"
#include "db/values.hpp"

#include <nlohmann/json.hpp>

namespace neugeut::service::auth {

namespace {

// A refresh token used again within this time after its rotation (two tabs refreshing at once) still
// works; after it, reuse ends the session.
constexpr Millis REUSE_INTERVAL = 10'000;

User user_from(db::Statement& row) {
    User user;
    user.id = std::string(row.text(0));
    user.email = std::string(row.text(1));
    user.password_hash = std::string(row.text(2));
    user.user_metadata = std::string(row.text(3));
    user.created_at = std::string(row.text(4));
    user.updated_at = std::string(row.text(5));
    user.last_sign_in_at = std::string(row.text(6));
    return user;
}

constexpr const char* USER_COLUMNS = "SELECT id, email, password_hash, user_metadata, created_at, "
                                     "updated_at, ifnull(last_sign_in_at, '') FROM "
                                     "auth_users ";

} // namespace

Accounts::Accounts(db::Database& db, const Clock& clock, TokenSigner signer)
    : m_db(db), m_clock(clock), m_signer(std::move(signer)) {}

const char* Accounts::ddl() {
    return R"(
CREATE TABLE IF NOT EXISTS auth_users (
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  user_metadata TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  last_sign_in_at TEXT);
CREATE TABLE IF NOT EXISTS auth_sessions (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS auth_refresh_tokens (
  digest TEXT PRIMARY KEY, session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL, revoked INTEGER NOT NULL DEFAULT 0, rotated_at INTEGER, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS auth_refresh_tokens_session ON auth_refresh_tokens(session_id);
)";
}

ApiResult<void> Accounts::load_sessions() {
    auto statement = NEUGEUT_TRY(m_db.prepare("SELECT id FROM auth_sessions"));
    while (NEUGEUT_TRY(statement->step()))
        m_live_sessions.insert(std::string(statement->text(0)));
    return {};
}

ApiResult<std::optional<User>> Accounts::find_user(const char* where, const std::string& value) {
    auto statement = NEUGEUT_TRY(m_db.prepare(std::string(USER_COLUMNS) + where));
    statement->bind(1, value);
    if (!NEUGEUT_TRY(statement->step()))
        return std::optional<User>();
    return std::optional<User>(user_from(*statement));
}

ApiResult<std::optional<User>> Accounts::find_by_email(const std::string& email) {
    return find_user("WHERE email = ?", email);
}

ApiResult<std::optional<User>> Accounts::find_by_id(const std::string& id) {
    return find_user("WHERE id = ?", id);
}

ApiResult<User> Accounts::create_user(const std::string& email, const std::string& password_hash,
                                      const std::string& user_metadata) {
    User user;
    user.id = crypto::uuid_v4();
    user.email = email;
    user.password_hash = password_hash;
    user.user_metadata = user_metadata;
    user.created_at = user.updated_at = format_instant(m_clock.now());
    db::Transaction transaction(m_db);
    NEUGEUT_TRY(transaction.begin());
    NEUGEUT_TRY(m_db.run(
        "INSERT INTO auth_users (id, email, password_hash, user_metadata, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {user.id, user.email, user.password_hash, user.user_metadata, user.created_at, user.updated_at}));
    NEUGEUT_TRY(m_db.run("INSERT INTO profiles (id, created_at, updated_at) VALUES (?, ?, ?)",
                         {user.id, user.created_at, user.updated_at}));
    NEUGEUT_TRY(transaction.commit());
    return user;
}

ApiResult<void> Accounts::set_password_hash(const std::string& user_id, const std::string& password_hash) {
    NEUGEUT_TRY(m_db.run("UPDATE auth_users SET password_hash = ?, updated_at = ? WHERE id = ?",
                         {password_hash, format_instant(m_clock.now()), user_id}));
    return {};
}

ApiResult<IssuedSession> Accounts::issue(const User& user, const std::string& session_id) {
    Millis now = m_clock.now();
    IssuedSession session;
    session.user = user;
    session.refresh_token = crypto::random_alnum(40);
    session.expires_at = now + TokenSigner::LIFETIME_SECONDS * 1000LL;
    Claims claims{user.id, user.email, session_id, now, session.expires_at};
    session.access_token = m_signer.sign(claims, user.user_metadata);
    NEUGEUT_TRY(m_db.run(
        "INSERT INTO auth_refresh_tokens (digest, session_id, user_id, created_at) VALUES (?, ?, ?, ?)",
        {crypto::sha256_hex(session.refresh_token), session_id, user.id, format_instant(now)}));
    return session;
}

ApiResult<IssuedSession> Accounts::start_session(const User& user) {
    std::string session_id = crypto::uuid_v4();
    std::string now = format_instant(m_clock.now());
    db::Transaction transaction(m_db);
    NEUGEUT_TRY(transaction.begin());
    NEUGEUT_TRY(m_db.run("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)",
                         {session_id, user.id, now}));
    NEUGEUT_TRY(m_db.run("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?", {now, user.id}));
    User signed_in = user;
    signed_in.last_sign_in_at = now;
    auto session = NEUGEUT_TRY(issue(signed_in, session_id));
    NEUGEUT_TRY(transaction.commit());
    m_live_sessions.insert(session_id);
    return session;
}

ApiResult<IssuedSession> Accounts::refresh(const std::string& refresh_token) {
    auto not_found = [] {
        return fail_with(ErrorCode::RefreshTokenNotFound, "Invalid Refresh Token: Refresh Token Not Found");
    };
    std::string session_id, user_id;
    bool revoked = false;
    Millis rotated_at = 0;
    {
        auto statement = NEUGEUT_TRY(m_db.prepare(
            "SELECT session_id, user_id, revoked, ifnull(rotated_at, 0) FROM auth_refresh_tokens "
            "WHERE digest = ?"));
        statement->bind(1, crypto::sha256_hex(refresh_token));
        if (!NEUGEUT_TRY(statement->step()))
            return not_found();
        session_id = std::string(statement->text(0));
        user_id = std::string(statement->text(1));
        revoked = statement->integer(2) != 0;
        rotated_at = statement->integer(3);
    }
    if (!session_alive(session_id))
        return not_found();
    Millis now = m_clock.now();
    if (revoked && now - rotated_at > REUSE_INTERVAL) {
        // A stolen token replayed after its rotation: end the whole session.
        NEUGEUT_TRY(end_session(session_id));
        return fail_with(ErrorCode::RefreshTokenAlreadyUsed, "Invalid Refresh Token: Already Used");
    }
    auto user = NEUGEUT_TRY(find_by_id(user_id));
    if (!user)
        return not_found();
    db::Transaction transaction(m_db);
    NEUGEUT_TRY(transaction.begin());
    if (!revoked)
        NEUGEUT_TRY(m_db.run("UPDATE auth_refresh_tokens SET revoked = 1, rotated_at = ? WHERE digest = ?",
                             {now, crypto::sha256_hex(refresh_token)}));
    auto session = NEUGEUT_TRY(issue(*user, session_id));
    NEUGEUT_TRY(transaction.commit());
    return session;
}

ApiResult<void> Accounts::end_session(const std::string& session_id) {
    NEUGEUT_TRY(m_db.run("DELETE FROM auth_sessions WHERE id = ?", {session_id}));
    m_live_sessions.erase(session_id);
    return {};
}

ApiResult<void> Accounts::sign_out(const Claims& claims, SignOutScope scope) {
    if (scope == SignOutScope::Local)
        return end_session(claims.session_id);
    std::vector<std::string> sessions;
    {
        auto statement = NEUGEUT_TRY(m_db.prepare("SELECT id FROM auth_sessions WHERE user_id = ?"));
        statement->bind(1, claims.user_id);
        while (NEUGEUT_TRY(statement->step()))
            sessions.emplace_back(statement->text(0));
    }
    for (const auto& id : sessions)
        if (scope == SignOutScope::Global || id != claims.session_id)
            NEUGEUT_TRY(end_session(id));
    return {};
}

Result<Claims, TokenProblem> Accounts::verify(std::string_view access_token) const {
    Millis now = m_clock.now();
    std::string key(access_token);
    auto cached = m_verified.find(key);
    if (cached == m_verified.end()) {
        auto claims = m_signer.verify(access_token, now);
        if (!claims)
            return claims;
        if (m_verified.size() >= 4096)
            m_verified.clear();
        cached = m_verified.emplace(std::move(key), *claims).first;
    }
    if (cached->second.expires_at <= now || !session_alive(cached->second.session_id))
        return Unexpected<TokenProblem>{TokenProblem::Expired};
    return cached->second;
}

std::string Accounts::user_json(const User& user) {
    nlohmann::json metadata = nlohmann::json::parse(user.user_metadata, nullptr, false);
    nlohmann::json body = {
        {"id", user.id},
        {"aud", "authenticated"},
        {"role", "authenticated"},
        {"email", user.email},
        {"email_confirmed_at", user.created_at},
        {"confirmed_at", user.created_at},
        {"phone", ""},
        {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
        {"user_metadata", metadata.is_discarded() ? nlohmann::json::object() : metadata},
        {"identities", nlohmann::json::array()},
        {"created_at", user.created_at},
        {"updated_at", user.updated_at},
        {"is_anonymous", false},
    };
    if (!user.last_sign_in_at.empty())
        body["last_sign_in_at"] = user.last_sign_in_at;
    return body.dump();
}

std::string Accounts::session_json(const IssuedSession& session) {
    nlohmann::json body = {
        {"access_token", session.access_token},
        {"token_type", "bearer"},
        {"expires_in", TokenSigner::LIFETIME_SECONDS},
        {"expires_at", session.expires_at / 1000},
        {"refresh_token", session.refresh_token},
        {"user", nlohmann::json::parse(user_json(session.user))},
    };
    return body.dump();
}

void FailureLimiter::trim(std::deque<Millis>& times, Millis now) const {
    while (!times.empty() && now - times.front() > m_window)
        times.pop_front();
}

bool FailureLimiter::blocked(const std::string& key, Millis now) {
    auto found = m_failures.find(key);
    if (found == m_failures.end())
        return false;
    trim(found->second, now);
    return found->second.size() >= m_max;
}

void FailureLimiter::record(const std::string& key, Millis now) {
    auto& times = m_failures[key];
    trim(times, now);
    times.push_back(now);
    if (m_failures.size() > 10000)
        m_failures.clear(); // a flood of distinct keys must not grow memory without bound
}

} // namespace neugeut::service::auth

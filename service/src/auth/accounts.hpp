#pragma once

// Accounts, sessions and refresh tokens. Passwords are kept only as Argon2id hashes and refresh tokens
// only as SHA-256 digests; the in-memory set of live sessions lets every request check its token's
// session without touching the file.

#include "auth/tokens.hpp"
#include "clock.hpp"
#include "db/database.hpp"
#include "errors.hpp"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace neugeut::service::auth {

struct User {
    std::string id;
    std::string email;
    std::string password_hash;
    std::string user_metadata = "{}";
    std::string created_at;
    std::string updated_at;
    std::string last_sign_in_at;
};

struct IssuedSession {
    std::string access_token;
    std::string refresh_token;
    Millis expires_at = 0;
    User user;
};

enum class SignOutScope { Global, Local, Others };

class Accounts {
  public:
    Accounts(db::Database& db, const Clock& clock, TokenSigner signer);

    static const char* ddl();
    ApiResult<void> load_sessions();

    ApiResult<std::optional<User>> find_by_email(const std::string& email);
    ApiResult<std::optional<User>> find_by_id(const std::string& id);
    // Creates the account and its profile row, not yet onboarded.
    ApiResult<User> create_user(const std::string& email, const std::string& password_hash,
                                const std::string& user_metadata);
    ApiResult<void> set_password_hash(const std::string& user_id, const std::string& password_hash);

    ApiResult<IssuedSession> start_session(const User& user);
    ApiResult<IssuedSession> refresh(const std::string& refresh_token);
    ApiResult<void> sign_out(const Claims& claims, SignOutScope scope);

    // A token that verifies and whose session is still open.
    Result<Claims, TokenProblem> verify(std::string_view access_token) const;
    const TokenSigner& signer() const { return m_signer; }
    bool session_alive(const std::string& session_id) const { return m_live_sessions.count(session_id) > 0; }

    static std::string user_json(const User& user);
    static std::string session_json(const IssuedSession& session);

  private:
    ApiResult<std::optional<User>> find_user(const char* where, const std::string& value);
    ApiResult<IssuedSession> issue(const User& user, const std::string& session_id);
    ApiResult<void> end_session(const std::string& session_id);

    db::Database& m_db;
    const Clock& m_clock;
    TokenSigner m_signer;
    std::unordered_set<std::string> m_live_sessions;
    // Tokens already verified, so a client's every request does not pay for decoding and the MAC again.
    mutable std::unordered_map<std::string, Claims> m_verified;
};

// Counts recent failures per key (an address, a client) and blocks a key that failed too often.
class FailureLimiter {
  public:
    FailureLimiter(std::size_t max_failures, Millis window) : m_max(max_failures), m_window(window) {}
    bool blocked(const std::string& key, Millis now);
    void record(const std::string& key, Millis now);
    void clear(const std::string& key) { m_failures.erase(key); }

  private:
    void trim(std::deque<Millis>& times, Millis now) const;
    std::size_t m_max;
    Millis m_window;
    std::unordered_map<std::string, std::deque<Millis>> m_failures;
};

} // namespace neugeut::service::auth

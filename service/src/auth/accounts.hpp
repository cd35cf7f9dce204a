#pragma once

// Accounts, sessions and refresh tokens. Passwords are kept only as Argon2id hashes and refresh tokens
// only as SHA-256 digests; the in-memory set of live sessions lets every request check its token's
// session without touching the file.

#include "auth/tokens.hpp"
#include "clock.hpp"
#include "db/database.hpp"
#include "errors.hpp"

#include <map>
#include <mutex>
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

    ApiResult<std::optional<User>> find_by_email(const std::string& email) {
        return find_by_email(m_db, email);
    }
    ApiResult<std::optional<User>> find_by_id(const std::string& id) { return find_by_id(m_db, id); }
    // The same on another connection (a reader's), for work off the writer.
    static ApiResult<std::optional<User>> find_by_email(db::Database& db, const std::string& email);
    static ApiResult<std::optional<User>> find_by_id(db::Database& db, const std::string& id);
    // Creates the account and its profile row, not yet onboarded.
    ApiResult<User> create_user(const std::string& email, const std::string& password_hash,
                                const std::string& user_metadata);
    ApiResult<void> set_password_hash(const std::string& user_id, const std::string& password_hash);

    ApiResult<IssuedSession> start_session(const User& user);
    ApiResult<IssuedSession> refresh(const std::string& refresh_token);
    ApiResult<void> sign_out(const Claims& claims, SignOutScope scope);

    // A token that verifies and whose session is still open. Any thread.
    Result<Claims, TokenProblem> verify(std::string_view access_token) const;
    const TokenSigner& signer() const { return m_signer; }
    // Whether the session is open as far as this instance alone can tell. Any thread. On a shared
    // database every session counts as open here; check_session asks the database.
    bool session_alive(const std::string& session_id) const;
    // The claims' session still open, on a database connection (on a shared database another instance
    // may have ended it): SessionNotFound otherwise.
    ApiResult<void> check_session(db::Database& db, const Claims& claims) const;
    // Whether sessions live in a database other instances share (PostgreSQL), not in this process.
    bool shared() const { return m_shared; }

    static std::string user_json(const User& user);
    static std::string session_json(const IssuedSession& session);

  private:
    static ApiResult<std::optional<User>> find_user(db::Database& db, const char* where,
                                                    const std::string& value);
    ApiResult<IssuedSession> issue(const User& user, const std::string& session_id);
    ApiResult<IssuedSession> refresh_once(const std::string& refresh_token);
    ApiResult<void> end_session(const std::string& session_id);

    // The data file is the writer's connection: every method that reads or writes it runs on the database
    // writer. The sessions and the verified tokens are read by every thread that checks a token.
    db::Database& m_db;
    const Clock& m_clock;
    TokenSigner m_signer;
    bool m_shared;
    std::string m_users, m_sessions, m_refresh_tokens; // the tables' names on this engine
    mutable std::mutex m_mutex;
    std::unordered_set<std::string> m_live_sessions;
    // Tokens already verified, so a client's every request does not pay for decoding and the MAC again.
    mutable std::unordered_map<std::string, Claims> m_verified;
};

// Password attempts per account (the address it names). The first few failures cost nothing; after them
// each further attempt waits longer, up to a bound, so guessing is slow while the owner is at most kept
// waiting for a moment, never locked out. Attempts are counted when they start, before the password is
// checked, so a burst of parallel ones cannot slip past the count. Any thread.
class AttemptThrottle {
  public:
    static constexpr int FREE_FAILURES = 5;
    static constexpr Millis FIRST_DELAY = 1000; // doubles with each further failure
    static constexpr Millis LONGEST_DELAY = 30'000;
    // Failures older than this are forgotten.
    static constexpr Millis MEMORY = 15 * 60 * 1000;
    static constexpr std::size_t MOST_KEYS = 10'000;

    struct Decision {
        bool allowed;
        Millis retry_after; // when refused
    };
    // Takes a turn for the key, or says how long until there is one.
    Decision begin(const std::string& key, Millis now);
    // The rule itself: whether an attempt may start now, given the key's failures not yet forgotten, the
    // attempts under way and when the last failure was.
    static Decision decide(int failures, int in_flight, Millis last_failure, Millis now);
    // Ends the turn taken by begin: the password was right, wrong, or never checked (a failure of the
    // service's own, which counts against nobody).
    void succeeded(const std::string& key);
    void failed(const std::string& key, Millis now);
    void abandoned(const std::string& key);

  private:
    struct State {
        int failures = 0;
        int in_flight = 0;
        Millis last_failure = 0;
    };
    static Millis delay_after(int failures);
    void forget_old(Millis now);

    std::mutex m_mutex;
    std::unordered_map<std::string, State> m_keys;
};

// The same limits kept in the database, where every instance counts the same attempts (PostgreSQL): each
// attempt is a row, and an attempt begins under a lock on its address held until the transaction ends, so
// parallel attempts through any instances are counted one after another. An attempt left unsettled (its
// instance stopped) stops counting after a minute. Runs on a writing connection.
class SharedAttemptThrottle {
  public:
    static constexpr Millis UNSETTLED_FOR = 60'000;

    struct Turn {
        AttemptThrottle::Decision decision;
        std::int64_t attempt = 0; // the attempt's row, when allowed
    };
    static ApiResult<Turn> begin(db::Database& db, const std::string& key, Millis now);
    static ApiResult<void> succeeded(db::Database& db, const std::string& key);
    static ApiResult<void> failed(db::Database& db, std::int64_t attempt, Millis now);
    static ApiResult<void> abandoned(db::Database& db, std::int64_t attempt);

  private:
    static ApiResult<Turn> begin_locked(db::Database& db, const std::string& key, Millis now);
};

// Sign-ups: a few at a time (the hashing behind them is slow on purpose) and a bounded number over time.
// Any thread.
class SignUpGate {
  public:
    static constexpr int MOST_AT_ONCE = 4;
    static constexpr double BURST = 100;
    static constexpr Millis REFILL_EVERY = 1000; // one more sign-up allowed per this long

    // Takes a place, or says how long until one may be free.
    AttemptThrottle::Decision enter(Millis now);
    void leave();

  private:
    std::mutex m_mutex;
    int m_in_flight = 0;
    double m_tokens = BURST;
    Millis m_refilled_at = 0;
};

} // namespace neugeut::service::auth

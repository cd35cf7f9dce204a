/*
 * Keeps users, sessions and refresh tokens in the database, and slows down repeated sign-ins and
 * sign-ups. A sign-in stores a session, then signs an access token and stores the digest of a
 * refresh token, which refresh later trades for a new pair in the same session. On SQLite the live
 * session ids are mirrored in memory under a mutex; on PostgreSQL check_session asks the table.
 * The throttles work in turns: begin admits an attempt and its caller settles it as succeeded,
 * failed or abandoned, with counts held in memory or in a shared table. The sign-up gate likewise
 * pairs enter with leave.
 */
#include "auth/accounts.hpp"

#include "crypto.hpp"
#include "db/values.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace neugeut::service::auth {

namespace {

// A refresh token used again within this time after its rotation (two tabs refreshing at once) still
// works; after it, reuse ends the session.
constexpr Millis REUSE_INTERVAL = 10'000;

// Reads by position, so the order here must match the column list of user_columns. The user owns
// copies of the text and can outlive the statement.
User user_from(db::Statement& row) {
    User user;
    user.id = std::string(row.text(0));
    user.email = std::string(row.text(1));
    user.password_hash = std::string(row.text(2));
    user.user_metadata = std::string(row.text(3));
    user.created_at = std::string(row.text(4));
    user.updated_at = std::string(row.text(5));
    // Null until the first sign-in; it becomes an empty string, on which user_json leaves the
    // field out.
    user.last_sign_in_at = row.is_null(6) ? std::string() : std::string(row.text(6));
    return user;
}

// Ends in a space so that find_user can append its WHERE clause directly.
std::string user_columns(const db::Database& db) {
    return "SELECT id, email, password_hash, user_metadata, created_at, updated_at, last_sign_in_at FROM " +
           db.dialect().own_table("auth_users") + " ";
}

} // namespace

// The engine decides once, here, whether sessions are judged from memory or from the table, and
// the table names are worked out for its dialect.
Accounts::Accounts(db::Database& db, const Clock& clock, TokenSigner signer)
    : m_db(db), m_clock(clock), m_signer(std::move(signer)), m_shared(db.engine() == db::Engine::Postgres),
      m_users(db.dialect().own_table("auth_users")), m_sessions(db.dialect().own_table("auth_sessions")),
      m_refresh_tokens(db.dialect().own_table("auth_refresh_tokens")) {}

// Deleting a user takes its sessions along, and deleting a session its refresh tokens, which
// end_session relies on; SQLite does this only on connections with foreign keys switched on.
// rotated_at stays null until the token is first traded in.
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
    // Shared sessions are looked up where a request's work starts instead: another instance may end any.
    if (m_shared)
        return {};
    // The plain table name is enough, since only the unshared database gets this far.
    auto statement = NEUGEUT_TRY(m_db.prepare("SELECT id FROM auth_sessions"));
    // Held for the whole read, so no check sees a half-filled set.
    std::lock_guard lock(m_mutex);
    while (NEUGEUT_TRY(statement->step()))
        m_live_sessions.insert(std::string(statement->text(0)));
    return {};
}

// On a shared database true means only that this process cannot tell; check_session must follow
// before the session is relied on.
bool Accounts::session_alive(const std::string& session_id) const {
    if (m_shared)
        return true;
    std::lock_guard lock(m_mutex);
    return m_live_sessions.count(session_id) > 0;
}

// Takes the connection of the request's own work, so the lookup runs where that work does. Without
// sharing, the set in memory decides and no query is made.
ApiResult<void> Accounts::check_session(db::Database& db, const Claims& claims) const {
    bool open = session_alive(claims.session_id);
    if (open && m_shared) {
        auto statement = NEUGEUT_TRY(db.prepare("SELECT 1 FROM " + m_sessions + " WHERE id = ?"));
        statement->bind(1, claims.session_id);
        // One row found means the session is still open.
        open = NEUGEUT_TRY(statement->step());
    }
    if (!open)
        return fail_with(ErrorCode::SessionNotFound, "Session from session_id claim in JWT does not exist");
    return {};
}

// The clause is pasted into the SQL, so it must be fixed text with one placeholder; the value is
// bound. No match gives an empty optional, which callers can tell from a failed query.
ApiResult<std::optional<User>> Accounts::find_user(db::Database& db, const char* where,
                                                   const std::string& value) {
    auto statement = NEUGEUT_TRY(db.prepare(user_columns(db) + where));
    statement->bind(1, value);
    if (!NEUGEUT_TRY(statement->step()))
        return std::optional<User>();
    return std::optional<User>(user_from(*statement));
}

ApiResult<std::optional<User>> Accounts::find_by_email(db::Database& db, const std::string& email) {
    return find_user(db, "WHERE email = ?", email);
}

ApiResult<std::optional<User>> Accounts::find_by_id(db::Database& db, const std::string& id) {
    return find_user(db, "WHERE id = ?", id);
}

// User and profile are written in one transaction, so an account is not committed without its
// profile. An email already taken fails at the first insert through the UNIQUE constraint, and
// that error goes to the caller.
ApiResult<User> Accounts::create_user(const std::string& email, const std::string& password_hash,
                                      const std::string& user_metadata) {
    User user;
    user.id = crypto::uuid_v4();
    user.email = email;
    user.password_hash = password_hash;
    user.user_metadata = user_metadata;
    // One clock reading serves both fields and the profile too, so all their times agree.
    user.created_at = user.updated_at = format_instant(m_clock.now());
    db::Transaction transaction(m_db);
    NEUGEUT_TRY(transaction.begin());
    NEUGEUT_TRY(m_db.run(
        "INSERT INTO " + m_users +
            " (id, email, password_hash, user_metadata, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?)",
        {user.id, user.email, user.password_hash, user.user_metadata, user.created_at, user.updated_at}));
    // A hosted-style database makes the profile itself when the account is made; this one takes its times.
    NEUGEUT_TRY(
        m_db.run("INSERT INTO profiles (id, created_at, updated_at) VALUES (?, ?, ?) ON CONFLICT (id) "
                 "DO UPDATE SET created_at = excluded.created_at, updated_at = excluded.updated_at",
                 {user.id, user.created_at, user.updated_at}));
    NEUGEUT_TRY(transaction.commit());
    return user;
}

// An unknown id changes no row and still succeeds. Sessions already open stay open; ending them is
// left to sign_out.
ApiResult<void> Accounts::set_password_hash(const std::string& user_id, const std::string& password_hash) {
    NEUGEUT_TRY(m_db.run("UPDATE " + m_users + " SET password_hash = ?, updated_at = ? WHERE id = ?",
                         {password_hash, format_instant(m_clock.now()), user_id}));
    return {};
}

// Called between begin and commit by both start_session and refresh_once, so the new token is
// stored together with the change that led to it.
ApiResult<IssuedSession> Accounts::issue(const User& user, const std::string& session_id) {
    Millis now = m_clock.now();
    IssuedSession session;
    session.user = user;
    session.refresh_token = crypto::random_alnum(40);
    // The lifetime is in seconds and the clock in milliseconds; the long long factor keeps the
    // product in 64 bits.
    session.expires_at = now + TokenSigner::LIFETIME_SECONDS * 1000LL;
    Claims claims{user.id, user.email, session_id, now, session.expires_at};
    session.access_token = m_signer.sign(claims, user.user_metadata);
    // Only the digest is stored, so the token itself leaves in the returned session and cannot be
    // read back later. The column defaults leave it unrevoked and unrotated.
    NEUGEUT_TRY(m_db.run(
        "INSERT INTO " + m_refresh_tokens + " (digest, session_id, user_id, created_at) VALUES (?, ?, ?, ?)",
        {crypto::sha256_hex(session.refresh_token), session_id, user.id, format_instant(now)}));
    return session;
}

ApiResult<IssuedSession> Accounts::start_session(const User& user) {
    std::string session_id = crypto::uuid_v4();
    std::string now = format_instant(m_clock.now());
    db::Transaction transaction(m_db);
    NEUGEUT_TRY(transaction.begin());
    // The session row goes in before issue, whose refresh token refers to it.
    NEUGEUT_TRY(m_db.run("INSERT INTO " + m_sessions + " (id, user_id, created_at) VALUES (?, ?, ?)",
                         {session_id, user.id, now}));
    NEUGEUT_TRY(m_db.run("UPDATE " + m_users + " SET last_sign_in_at = ? WHERE id = ?", {now, user.id}));
    // The copy carries the new sign-in time into the answer without reading the row again.
    User signed_in = user;
    signed_in.last_sign_in_at = now;
    auto session = NEUGEUT_TRY(issue(signed_in, session_id));
    NEUGEUT_TRY(transaction.commit());
    // Comes after the commit, so a sign-in that failed to commit leaves no live session behind in
    // memory.
    std::lock_guard lock(m_mutex);
    m_live_sessions.insert(session_id);
    return session;
}

ApiResult<IssuedSession> Accounts::refresh(const std::string& refresh_token) {
    // Two refreshes of one token at once (two tabs, two instances) are one after the other: the second
    // sees the first's rotation, within the reuse interval.
    return db::again_on_conflict([&] { return refresh_once(refresh_token); });
}

// May run several times for one call, so each run begins its own transaction and reads the token
// again. An unknown token, an ended session and a missing user all give the same not-found answer.
ApiResult<IssuedSession> Accounts::refresh_once(const std::string& refresh_token) {
    auto not_found = [] {
        return fail_with(ErrorCode::RefreshTokenNotFound, "Invalid Refresh Token: Refresh Token Not Found");
    };
    db::Transaction transaction(m_db);
    NEUGEUT_TRY(transaction.begin());
    std::string session_id, user_id;
    bool revoked = false;
    Millis rotated_at = 0;
    {
        // The inner block finishes the reading statement before the writes below use the same
        // connection. A token not yet rotated reads as rotated at 0, which does no harm because
        // the time counts only when revoked is set.
        auto statement =
            NEUGEUT_TRY(m_db.prepare("SELECT session_id, user_id, revoked, coalesce(rotated_at, 0) FROM " +
                                     m_refresh_tokens + " WHERE digest = ?"));
        statement->bind(1, crypto::sha256_hex(refresh_token));
        if (!NEUGEUT_TRY(statement->step()))
            return not_found();
        session_id = std::string(statement->text(0));
        user_id = std::string(statement->text(1));
        revoked = statement->integer(2) != 0;
        rotated_at = statement->integer(3);
    }
    // Decides only where sessions are held in memory; a shared database passes every session here.
    if (!session_alive(session_id))
        return not_found();
    Millis now = m_clock.now();
    // For a token rotated at 100,000, use at 110,000 is exactly the interval and still works; at
    // 110,001 it ends the session.
    if (revoked && now - rotated_at > REUSE_INTERVAL) {
        // A stolen token replayed after its rotation: end the whole session.
        NEUGEUT_TRY(end_session(session_id));
        // Committed although the call fails: without this the session's end would not be kept.
        NEUGEUT_TRY(transaction.commit());
        return fail_with(ErrorCode::RefreshTokenAlreadyUsed, "Invalid Refresh Token: Already Used");
    }
    // Read afresh, so the new access token carries the current email and metadata.
    auto user = NEUGEUT_TRY(find_by_id(user_id));
    if (!user)
        return not_found();
    // A token reused within the interval keeps its first rotation time; writing a new one would
    // let repeated use stretch the interval without end.
    if (!revoked)
        NEUGEUT_TRY(
            m_db.run("UPDATE " + m_refresh_tokens + " SET revoked = ?, rotated_at = ? WHERE digest = ?",
                     {std::int64_t{1}, now, crypto::sha256_hex(refresh_token)}));
    auto session = NEUGEUT_TRY(issue(*user, session_id));
    NEUGEUT_TRY(transaction.commit());
    return session;
}

// The session's refresh tokens go with its row by the cascade. Ending a session that is already
// gone matches nothing and succeeds.
ApiResult<void> Accounts::end_session(const std::string& session_id) {
    NEUGEUT_TRY(m_db.run("DELETE FROM " + m_sessions + " WHERE id = ?", {session_id}));
    std::lock_guard lock(m_mutex);
    m_live_sessions.erase(session_id);
    return {};
}

ApiResult<void> Accounts::sign_out(const Claims& claims, SignOutScope scope) {
    if (scope == SignOutScope::Local)
        return end_session(claims.session_id);
    // The ids are collected first, so the query is finished before the deletes start on the same
    // connection.
    std::vector<std::string> sessions;
    {
        auto statement = NEUGEUT_TRY(m_db.prepare("SELECT id FROM " + m_sessions + " WHERE user_id = ?"));
        statement->bind(1, claims.user_id);
        while (NEUGEUT_TRY(statement->step()))
            sessions.emplace_back(statement->text(0));
    }
    // With sessions A, B and C and the claims naming B, the global scope ends all three and the
    // remaining scope ends A and C.
    for (const auto& id : sessions)
        if (scope == SignOutScope::Global || id != claims.session_id)
            NEUGEUT_TRY(end_session(id));
    return {};
}

// Remembers which tokens passed the signature check, so a token seen before skips it. Expiry and
// the session are still checked on each call, since both can change after the token was
// remembered.
Result<Claims, TokenProblem> Accounts::verify(std::string_view access_token) const {
    Millis now = m_clock.now();
    std::string key(access_token);
    std::optional<Claims> known;
    {
        // The lock covers only the copy out of the map. It must be released before session_alive,
        // which locks the same mutex.
        std::lock_guard lock(m_mutex);
        if (auto cached = m_verified.find(key); cached != m_verified.end())
            known = cached->second;
    }
    if (!known) {
        // The MAC outside the lock: other threads' checks need not wait for it.
        auto claims = m_signer.verify(access_token, now);
        // Failures are not remembered, so invalid tokens take no room in the map.
        if (!claims)
            return claims;
        known = *claims;
        std::lock_guard lock(m_mutex);
        // Emptying the whole map bounds its size at the cost of checking signatures again. If two
        // threads verified the same token at once, emplace keeps the first entry and drops the
        // second.
        if (m_verified.size() >= 4096)
            m_verified.clear();
        m_verified.emplace(std::move(key), *claims);
    }
    // A token is already expired at the very millisecond of expires_at. An ended session is
    // reported as expired too.
    if (known->expires_at <= now || !session_alive(known->session_id))
        return Unexpected<TokenProblem>{TokenProblem::Expired};
    return *known;
}

std::string Accounts::user_json(const User& user) {
    // Parsing without exceptions: text that is not JSON gives a discarded value, which becomes an
    // empty object below instead of failing the answer.
    nlohmann::json metadata = nlohmann::json::parse(user.user_metadata, nullptr, false);
    // The JSON library reads a list of pairs that start with a string as an object, and a lone
    // {"email"} as an array of one. The braces decide the shape, so adding or removing a pair of
    // them changes the output.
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

// The user is parsed back from its text so that it nests as an object and not as a quoted string.
// Milliseconds are cut to whole seconds: 5999 becomes 5.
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

// The first failure that uses up the free ones waits FIRST_DELAY, the next twice that, the next
// four times. The loop stops once LONGEST_DELAY is reached, so a huge count cannot overflow, and
// min trims the last doubling.
Millis AttemptThrottle::delay_after(int failures) {
    if (failures < FREE_FAILURES)
        return 0;
    Millis delay = FIRST_DELAY;
    for (int i = FREE_FAILURES; i < failures && delay < LONGEST_DELAY; ++i)
        delay *= 2;
    return std::min(delay, LONGEST_DELAY);
}

// Depends on its arguments alone and changes no state, so the in-memory and the shared throttle
// follow the same rules. If FREE_FAILURES were 5, 3 failures with 1 attempt under way would admit
// another, while 3 with 2 would not.
AttemptThrottle::Decision AttemptThrottle::decide(int failures, int in_flight, Millis last_failure,
                                                  Millis now) {
    // Clears only the local copy; whoever keeps the counts must forget them as well.
    if (failures > 0 && now - last_failure > MEMORY)
        failures = 0;
    // Within the free failures, as many attempts at once as failures are left; beyond them, one at a time
    // and only once the delay since the last failure has passed.
    if (failures + in_flight < FREE_FAILURES)
        return {true, 0};
    if (failures < FREE_FAILURES || in_flight > 0)
        return {false, FIRST_DELAY}; // the outcome of attempts under way decides; ask again shortly
    // Here the free failures are used up and nothing is under way, so only the delay is left to
    // check. A refusal carries the time still to wait.
    Millis open_at = last_failure + delay_after(failures);
    if (now < open_at)
        return {false, open_at - now};
    return {true, 0};
}

// An allowed attempt is counted as under way at once, under the same lock as the decision, so
// simultaneous calls cannot share one place. The caller must settle it, or it goes on holding that
// place.
AttemptThrottle::Decision AttemptThrottle::begin(const std::string& key, Millis now) {
    std::lock_guard lock(m_mutex);
    // MOST_KEYS starts a clean-up and is not a hard limit: keys under way or waiting out a delay
    // survive it, and the new key is added regardless.
    if (m_keys.size() >= MOST_KEYS)
        forget_old(now);
    State& state = m_keys[key];
    // Reset in the stored state too, because failed would otherwise add to a count that decide has
    // already disregarded.
    if (state.failures > 0 && now - state.last_failure > MEMORY)
        state.failures = 0;
    Decision decision = decide(state.failures, state.in_flight, state.last_failure, now);
    if (decision.allowed)
        ++state.in_flight;
    return decision;
}

// Drops the whole entry, including the count of other attempts still under way for the key; failed
// and abandoned allow for that.
void AttemptThrottle::succeeded(const std::string& key) {
    std::lock_guard lock(m_mutex);
    m_keys.erase(key);
}

void AttemptThrottle::failed(const std::string& key, Millis now) {
    std::lock_guard lock(m_mutex);
    State& state = m_keys[key];
    // If a success erased the key meanwhile, the entry starts anew here with nothing under way,
    // and the floor keeps it at 0 instead of -1.
    state.in_flight = std::max(0, state.in_flight - 1);
    ++state.failures;
    state.last_failure = now;
}

// For an attempt that ended without a verdict: it gives back its place and counts no failure. An
// entry with nothing left to remember is removed.
void AttemptThrottle::abandoned(const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto found = m_keys.find(key);
    if (found == m_keys.end())
        return;
    found->second.in_flight = std::max(0, found->second.in_flight - 1);
    if (found->second.in_flight == 0 && found->second.failures == 0)
        m_keys.erase(found);
}

// Many keys (addresses made up by the thousand) must not grow memory without bound: first go the keys
// whose failures are forgotten anyway, then those that are not waiting out a delay. A key with attempts
// under way always stays.
void AttemptThrottle::forget_old(Millis now) {
    std::erase_if(m_keys, [&](const auto& entry) {
        return entry.second.in_flight == 0 && now - entry.second.last_failure > MEMORY;
    });
    if (m_keys.size() < MOST_KEYS)
        return;
    // Runs only if the first pass left the map full. A key whose last failure was at 1000 with a
    // delay of 500 can go from 1500 on.
    std::erase_if(m_keys, [&](const auto& entry) {
        const State& state = entry.second;
        return state.in_flight == 0 && now >= state.last_failure + delay_after(state.failures);
    });
}

ApiResult<SharedAttemptThrottle::Turn> SharedAttemptThrottle::begin(db::Database& db, const std::string& key,
                                                                    Millis now) {
    // The key's lock is taken before the transaction, so that its snapshot already holds every attempt
    // counted before; it is held until the new attempt is in.
    NEUGEUT_TRY(db.run("SELECT pg_advisory_lock(hashtextextended(?, 0))", {key}));
    // Gives the lock back on every way out, errors included. It is a session lock, which the end
    // of a transaction does not release, so it must be unlocked on the same connection. The result
    // is dropped because a destructor has nobody to report it to.
    struct Unlock {
        db::Database& db;
        const std::string& key;
        ~Unlock() { (void)db.run("SELECT pg_advisory_unlock(hashtextextended(?, 0))", {key}); }
    } unlock{db, key};
    // A retry repeats only the transaction; the key's lock stays held throughout.
    return db::again_on_conflict([&] { return begin_locked(db, key, now); });
}

ApiResult<SharedAttemptThrottle::Turn>
SharedAttemptThrottle::begin_locked(db::Database& db, const std::string& key, Millis now) {
    db::Transaction transaction(db);
    NEUGEUT_TRY(transaction.begin());
    // What is forgotten anyway goes: this key's old rows at each attempt, everyone's now and then.
    Millis forgotten = now - AttemptThrottle::MEMORY;
    // A row's age runs from its failure, or from its start while it is unsettled.
    NEUGEUT_TRY(
        db.run("DELETE FROM auth.sign_in_attempts WHERE key = ? AND coalesce(failed_at, started_at) < ?",
               {key, forgotten}));
    // Takes the clock's milliseconds as a cheap lottery: about one attempt in 64 clears the old
    // rows of all keys, with no counter to share between instances.
    if (now % 64 == 0)
        NEUGEUT_TRY(db.run("DELETE FROM auth.sign_in_attempts WHERE coalesce(failed_at, started_at) < ?",
                           {forgotten}));
    // count(failed_at) skips nulls, so it gives the failures alone. Unsettled attempts count as
    // under way only while younger than UNSETTLED_FOR, so one that was never settled, say because
    // its instance died, does not block the key for good.
    auto counts = NEUGEUT_TRY(
        db.prepare("SELECT count(failed_at), count(*) FILTER (WHERE failed_at IS NULL AND started_at >= ?), "
                   "coalesce(max(failed_at), 0) FROM auth.sign_in_attempts WHERE key = ?"));
    counts->bind(1, now - UNSETTLED_FOR);
    counts->bind(2, key);
    // Aggregates without grouping return one row even for an unknown key, with zeros here, so the
    // step's answer needs no check.
    NEUGEUT_TRY(counts->step());
    Turn turn;
    turn.decision = AttemptThrottle::decide(static_cast<int>(counts->integer(0)),
                                            static_cast<int>(counts->integer(1)), counts->integer(2), now);
    // The row is the attempt's mark as under way, and its id is what failed and abandoned need
    // later. A refused attempt adds no row.
    if (turn.decision.allowed) {
        auto added = NEUGEUT_TRY(
            db.prepare("INSERT INTO auth.sign_in_attempts (key, started_at) VALUES (?, ?) RETURNING id"));
        added->bind(1, key);
        added->bind(2, now);
        NEUGEUT_TRY(added->step());
        turn.attempt = added->integer(0);
    }
    // A refusal is committed too, which keeps the clean-up above.
    NEUGEUT_TRY(transaction.commit());
    return turn;
}

// Clears the key's failures together with its attempts still under way. Settling one of those
// afterwards matches no row and still succeeds.
ApiResult<void> SharedAttemptThrottle::succeeded(db::Database& db, const std::string& key) {
    NEUGEUT_TRY(db.run("DELETE FROM auth.sign_in_attempts WHERE key = ?", {key}));
    return {};
}

// Setting the time is what turns an attempt under way into a failure in the counts of
// begin_locked.
ApiResult<void> SharedAttemptThrottle::failed(db::Database& db, std::int64_t attempt, Millis now) {
    NEUGEUT_TRY(db.run("UPDATE auth.sign_in_attempts SET failed_at = ? WHERE id = ?", {now, attempt}));
    return {};
}

// Removing the row takes the attempt out of both counts, as if it had not been made.
ApiResult<void> SharedAttemptThrottle::abandoned(db::Database& db, std::int64_t attempt) {
    NEUGEUT_TRY(db.run("DELETE FROM auth.sign_in_attempts WHERE id = ?", {attempt}));
    return {};
}

// A token bucket with a limit on simultaneous sign-ups. Each allowed call must be followed by one
// leave, or its place stays taken.
AttemptThrottle::Decision SignUpGate::enter(Millis now) {
    std::lock_guard lock(m_mutex);
    // Zero marks the first call, which gets no credit for the time before it.
    if (m_refilled_at == 0)
        m_refilled_at = now;
    // Fractions are kept, so frequent calls lose no credit: half of REFILL_EVERY adds 0.5. BURST
    // caps what a quiet spell can save up.
    m_tokens = std::min(BURST, m_tokens + static_cast<double>(now - m_refilled_at) / REFILL_EVERY);
    m_refilled_at = now;
    // Tested before a token is taken, so a call refused for lack of a place costs none.
    if (m_in_flight >= MOST_AT_ONCE)
        return {false, 1000};
    // With 0.25 of a token left, the wait is 0.75 of REFILL_EVERY; the extra millisecond makes up
    // for the fraction cut off by the cast.
    if (m_tokens < 1)
        return {false, static_cast<Millis>((1 - m_tokens) * REFILL_EVERY) + 1};
    m_tokens -= 1;
    ++m_in_flight;
    return {true, 0};
}

// Frees the place but gives back no token: the rate counts sign-ups begun, whatever came of them.
void SignUpGate::leave() {
    std::lock_guard lock(m_mutex);
    m_in_flight = std::max(0, m_in_flight - 1);
}

} // namespace neugeut::service::auth

/*
 * Runs the service's SQL on PostgreSQL through libpq, with values going out and coming back as
 * text. open() readies a session, compile() prepares a statement under a name of its own, and the
 * statement's step() runs it and walks the rows, which stay in its result until reset() or
 * destruction. A failed statement goes through error_of(), which turns the SQLSTATE into the
 * service's error, and note_failure(), which marks a lost connection for before_work() to replace.
 * begin_transaction() and acting_for() give a transaction the claims and role of the actor it
 * works for.
 */
#include "db/postgres.hpp"

#include "db/nul_text.hpp"
#include "db/postgres_text.hpp"
#include "db/schema.hpp"
#include "db/values.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdlib>
#include <optional>

namespace neugeut::service::db {

namespace {

// Type numbers of pg_type, fixed for the built-in types.
constexpr Oid BOOL_OID = 16, INT8_OID = 20, INT2_OID = 21, INT4_OID = 23, FLOAT4_OID = 700, FLOAT8_OID = 701,
              NUMERIC_OID = 1700, TIMESTAMPTZ_OID = 1184, TEXT_ARRAY_OID = 1009;

// Every connection reads and writes values in the forms the service expects, whatever the server's own
// settings: instants in UTC, numbers in their shortest exact form, and waits for another transaction's
// lock bounded like the data file's on SQLite.
constexpr const char* SESSION_SETTINGS =
    "SET TimeZone = 'UTC'; SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 1; "
    "SET client_encoding = 'UTF8'; SET standard_conforming_strings = on; SET lock_timeout = '2s'; "
    "SET search_path = public, pg_temp";
// Serializable transactions that cannot be put in an order fail with 40001, which error_of() turns
// into a TransactionConflict the client may retry.
constexpr const char* WRITER_SETTINGS = "SET default_transaction_isolation = 'serializable'";
// Repeatable read lets all statements of one transaction see the same snapshot, and read-only
// makes the server itself refuse a write sent to a reader.
constexpr const char* READER_SETTINGS =
    "SET default_transaction_isolation = 'repeatable read'; SET default_transaction_read_only = on";

// An empty answer means no SQLSTATE came with the failure; error_of() takes that as a database out
// of reach.
std::string sqlstate_of(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

std::string field(const PGresult* result, int code) {
    const char* value = result ? PQresultErrorField(result, code) : nullptr;
    return value ? value : "";
}

// A value rule of the schema by its constraint name, so the error reads as on SQLite.
bool is_value_rule(const std::string& table, const std::string& constraint) {
    const Table* found = Schema::instance().table(table);
    if (!found)
        return false;
    for (const auto& check : found->checks)
        if (check.name == constraint)
            return true;
    // An unnamed check on a column gets its name from PostgreSQL as table_column_check: for a
    // table notes with a column kind, notes_kind_check.
    for (const auto& column : found->columns)
        if (!column.allowed.empty() && constraint == table + "_" + column.name + "_check")
            return true;
    return false;
}

// NaN and Infinity fail the test of the first character, but -Infinity starts like -3.5 and has to
// be named. Real numbers are copied as the server wrote them, so a long numeric loses no digits to
// a double.
void append_text_number(JsonText& out, std::string_view text) {
    // The server writes NaN and infinities as words, which JSON has no numbers for.
    if (text.empty() || (text.front() != '-' && (text.front() < '0' || text.front() > '9')) ||
        text == "-Infinity")
        out.append("null");
    else
        out.append(text);
}

std::string claims_of(const Actor& actor) {
    nlohmann::json claims = nlohmann::json::object();
    switch (actor.role) {
    case Actor::Role::User:
        claims["role"] = "authenticated";
        break;
    case Actor::Role::Anonymous:
        claims["role"] = "anon";
        break;
    case Actor::Role::Service:
        claims["role"] = "service_role";
        break;
    }
    // An empty id is left out altogether, so a policy reading the claim finds it absent and not an
    // empty string.
    if (!actor.user_id.empty())
        claims["sub"] = actor.user_id;
    if (!actor.session_id.empty())
        claims["session_id"] = actor.session_id;
    return claims.dump();
}

// SET LOCAL ends with the transaction, so the connection goes back to its own role for the next
// piece of work. A null answer means no switch: the service works under the role it has.
const char* role_statement(const Actor& actor) {
    switch (actor.role) {
    case Actor::Role::User:
        return "SET LOCAL ROLE authenticated";
    case Actor::Role::Anonymous:
        return "SET LOCAL ROLE anon";
    default:
        return nullptr;
    }
}

} // namespace

PostgresStatement::PostgresStatement(PostgresDatabase& db, std::string name, std::string sql)
    : m_db(db), m_name(std::move(name)), m_sql(std::move(sql)) {}

// A failed transaction refuses DEALLOCATE, as it does other commands until it is rolled back, and
// a lost connection has nothing left to let go. PQclear accepts the null result of a statement
// that was never run.
PostgresStatement::~PostgresStatement() {
    PQclear(m_result);
    // The server keeps a prepared statement until it is let go or the connection ends.
    if (PQstatus(m_db.connection()) == CONNECTION_OK &&
        PQtransactionStatus(m_db.connection()) != PQTRANS_INERROR)
        PQclear(PQexec(m_db.connection(), ("DEALLOCATE " + m_name).c_str()));
}

// Indexes start at 1, and slots skipped over start as null: binding 3 first makes three slots with
// 1 and 2 null. Binding does not touch a result already there, so a statement that has run needs
// reset() before new values take effect.
void PostgresStatement::bind(int index, const SqlValue& value) {
    auto at = static_cast<std::size_t>(index - 1);
    if (m_values.size() <= at) {
        m_values.resize(at + 1);
        m_null.resize(at + 1, true);
    }
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                m_null[at] = true;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                m_values[at] = std::to_string(v);
                m_null[at] = false;
            } else if constexpr (std::is_same_v<T, double>) {
                // to_chars writes the shortest text that reads back as the same double, at most 24
                // characters, so the buffer cannot run out.
                char buffer[32];
                m_values[at].assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
                m_null[at] = false;
            } else {
                m_values[at] = v;
                m_null[at] = false;
            }
        },
        value);
}

// The first call runs the statement and receives the whole result; later calls only move m_row.
// With two rows the answers are true, true, false. An INSERT that returns no rows answers false at
// once, with m_changes already set. After a failure m_result is null again, so another call would
// run the statement anew.
ApiResult<bool> PostgresStatement::step() {
    if (!m_result) {
        std::vector<const char*> values(m_values.size());
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            // The server reads a parameter up to its first zero byte: refused rather than stored cut short.
            if (!m_null[i] && has_nul(m_values[i]))
                return nul_refused();
            // A null pointer is how libpq is told of an SQL null. The others point into m_values,
            // which must not change until the call below returns.
            values[i] = m_null[i] ? nullptr : m_values[i].c_str();
        }
        m_result = PQexecPrepared(m_db.connection(), m_name.c_str(), static_cast<int>(values.size()),
                                  values.data(), nullptr, nullptr, 0);
        ExecStatusType status = PQresultStatus(m_result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            // The error is read before PQclear, since its text belongs to the result.
            ApiError error = m_db.error_of(m_result);
            m_db.note_failure();
            PQclear(m_result);
            m_result = nullptr;
            return Unexpected<ApiError>{std::move(error)};
        }
        const char* affected = PQcmdTuples(m_result);
        // PQcmdTuples gives an empty string for a command that counts no rows, such as SET.
        m_changes = affected && *affected ? std::atoi(affected) : 0;
        m_converted.assign(static_cast<std::size_t>(PQnfields(m_result)), std::string());
        m_row = -1;
    }
    return ++m_row < PQntuples(m_result);
}

// The old values stay in m_values but are marked null, so a parameter not bound again is sent as
// null and not as the last run's value. Views that text() gave into the result end here.
void PostgresStatement::reset() {
    PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
    m_changes = 0;
    std::fill(m_null.begin(), m_null.end(), true);
}

std::int64_t PostgresStatement::integer(int i) const {
    std::string_view text = raw(i);
    // A boolean comes as t or f, which would not parse as a number; callers compare the 1 or 0
    // with zero.
    if (PQftype(m_result, i) == BOOL_OID)
        return text == "t" ? 1 : 0;
    std::int64_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
        // A number with a fraction, read as a whole one the way SQLite would.
        double real_value = 0;
        std::from_chars(text.data(), text.data() + text.size(), real_value);
        value = static_cast<std::int64_t>(real_value);
    }
    return value;
}

double PostgresStatement::real(int i) const {
    std::string_view text = raw(i);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The view points into the result or, for instants and arrays, into the column's slot of
// m_converted. Such a slot is overwritten by the next text() on the same column, so a caller that
// keeps the text past that or past reset() must copy it.
std::string_view PostgresStatement::text(int i) const {
    if (is_null(i))
        return {};
    switch (PQftype(m_result, i)) {
    case TIMESTAMPTZ_OID:
        return m_converted[static_cast<std::size_t>(i)] = postgres::instant_text(raw(i));
    case TEXT_ARRAY_OID:
        return m_converted[static_cast<std::size_t>(i)] = postgres::array_json(raw(i));
    case BOOL_OID:
        return raw(i) == "t" ? "1" : "0";
    default:
        return raw(i);
    }
}

// Picks the form by the server's type number. A numeric becomes a double here, so digits beyond a
// double's precision are lost, while append_json() keeps them.
SqlValue PostgresStatement::value(int i) const {
    if (is_null(i))
        return std::monostate{};
    switch (PQftype(m_result, i)) {
    case BOOL_OID:
    case INT8_OID:
    case INT4_OID:
    case INT2_OID:
        return integer(i);
    case FLOAT8_OID:
    case FLOAT4_OID:
    case NUMERIC_OID:
        return real(i);
    default:
        return std::string(text(i));
    }
}

// Goes by the schema's column type, not the server's type number as text() and value() do.
void PostgresStatement::append_json(JsonText& out, const Column& column, int i) const {
    if (is_null(i)) {
        out.append("null");
        return;
    }
    std::string_view text = raw(i);
    switch (column.type) {
    case ColumnType::Bool:
        out.append(text == "t" ? "true" : "false");
        return;
    case ColumnType::Integer:
    case ColumnType::Real:
        append_text_number(out, text);
        return;
    // Already JSON, so it goes in unquoted; as a JSON string the client would get text in place of
    // the object.
    case ColumnType::Json:
        out.append(text);
        return;
    case ColumnType::TextArray:
        out.append(postgres::array_json(text));
        return;
    case ColumnType::Timestamp:
        append_json_string(out, postgres::instant_text(text));
        return;
    default:
        append_json_string(out, text);
    }
}

Result<std::unique_ptr<PostgresDatabase>> PostgresDatabase::connect(const std::string& url, Access access) {
    std::unique_ptr<PostgresDatabase> db(new PostgresDatabase(url, access));
    NEUGEUT_TRY(db->open());
    return db;
}

// Serves the first connection and each later one. A failed PQconnectdb still gives an object that
// holds the error message, and it stays in m_connection to be freed by the next open() or the
// destructor.
Result<void> PostgresDatabase::open() {
    if (m_connection)
        PQfinish(m_connection);
    m_connection = PQconnectdb(m_url.c_str());
    if (PQstatus(m_connection) != CONNECTION_OK)
        return fail(std::string("데이터베이스에 연결하지 못했어요: ") + PQerrorMessage(m_connection));
    std::string settings = std::string(SESSION_SETTINGS) + "; " +
                           (m_access == Access::ReadOnly ? READER_SETTINGS : WRITER_SETTINGS);
    // Sent as one string, the settings run in one implicit transaction: the first that fails
    // undoes those before it, and its error is the result returned.
    PGresult* result = PQexec(m_connection, settings.c_str());
    bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    std::string message = ok ? "" : PQresultErrorMessage(result);
    PQclear(result);
    if (!ok)
        return fail("데이터베이스 연결을 준비하지 못했어요: " + message);
    m_broken = false;
    return {};
}

PostgresDatabase::~PostgresDatabase() {
    // Statements first: letting them go speaks to the server.
    forget_statements();
    PQfinish(m_connection);
}

// The server's own text goes to the log only, as on SQLite; a client learns the kind of failure, the
// names of the schema's own tables and rules, and its own input, never other rows' data.
ApiError PostgresDatabase::error_of(const PGresult* result) const {
    std::string state = sqlstate_of(result);
    std::string primary = field(result, PG_DIAG_MESSAGE_PRIMARY);
    ApiError error;
    auto make = [&](ErrorCode code, std::string message) {
        error = ApiError::make(code, std::move(message));
    };
    if (state == "23505") {
        make(ErrorCode::UniqueViolation, "duplicate key value violates unique constraint");
    } else if (state == "23503") {
        make(ErrorCode::ForeignKeyViolation, "insert or update violates foreign key constraint");
    } else if (state == "23502") {
        make(ErrorCode::NotNull, "null value violates not-null constraint");
    } else if (state == "23514") {
        // The table and rule are named only if the schema knows the rule; otherwise the message
        // stays general.
        std::string table = field(result, PG_DIAG_TABLE_NAME);
        std::string constraint = field(result, PG_DIAG_CONSTRAINT_NAME);
        make(ErrorCode::CheckViolation,
             is_value_rule(table, constraint)
                 ? "new row for relation \"" + table + "\" violates check constraint \"" + constraint + "\""
                 : "new row violates check constraint");
    } else if (state == "42501") {
        make(ErrorCode::RowSecurity, primary);
    } else if (state == "40001" || state == "40P01") {
        make(ErrorCode::TransactionConflict, "The change met another one made at the same time; try again");
        error.retry_after = 1;
    } else if (state == "55P03" || state == "57014") {
        make(ErrorCode::DatabaseBusy, "The data is busy with another change; try again shortly");
        error.retry_after = 1;
    } else if (state.starts_with("08") || state.starts_with("57P") || state.empty()) {
        // A failure libpq reports by itself, such as a connection cut while waiting, carries no
        // SQLSTATE. begin_transaction() passes a null result for the same case.
        make(ErrorCode::DatabaseUnavailable, "The database cannot be reached; try again shortly");
        error.retry_after = 1;
    } else if (state == "P0001") {
        make(ErrorCode::Raised, primary);
    } else if (state == "P0002") {
        make(ErrorCode::RaisedNotFound, primary);
    } else if (state == "22P02" || state == "22007" || state == "22008" || state == "22003") {
        make(ErrorCode::InvalidValue, primary);
    } else {
        // The client gets only this general text; what the server said goes into cause below.
        make(ErrorCode::Internal, "database error");
    }
    error.cause = result ? PQresultErrorMessage(result) : PQerrorMessage(m_connection);
    if (error.cause.empty())
        error.cause = PQerrorMessage(m_connection);
    return error;
}

// Only marks the loss; before_work() opens the new connection. A refused statement, such as a
// duplicate key, leaves the connection good and sets nothing.
void PostgresDatabase::note_failure() {
    if (PQstatus(m_connection) != CONNECTION_OK)
        m_broken = true;
}

ApiResult<void> PostgresDatabase::before_work() {
    if (!m_broken && PQstatus(m_connection) == CONNECTION_OK)
        return {};
    // The server went away (a restart, a dropped connection): nothing of the old session is left, its
    // prepared statements included.
    forget_statements();
    if (auto opened = open(); !opened) {
        // Needed beside the status check: if the connection opened but its settings failed,
        // PQstatus still says OK, and only this flag makes the next piece of work try again.
        m_broken = true;
        auto error = ApiError::make(ErrorCode::DatabaseUnavailable,
                                    "The database cannot be reached; try again shortly");
        error.retry_after = 1;
        error.cause = opened.error().message;
        return Unexpected<ApiError>{std::move(error)};
    }
    return {};
}

// PQexec takes several statements in one string, as migrations need, and gives back the last one's
// result or the first error. It takes no parameters, so values go through a prepared statement.
ApiResult<void> PostgresDatabase::exec(std::string_view sql) {
    PGresult* result = PQexec(m_connection, std::string(sql).c_str());
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        ApiError error = error_of(result);
        PQclear(result);
        note_failure();
        return Unexpected<ApiError>{std::move(error)};
    }
    PQclear(result);
    return {};
}

// Everything but idle counts, a failed transaction awaiting its ROLLBACK included.
bool PostgresDatabase::in_transaction() const {
    return PQtransactionStatus(m_connection) != PQTRANS_IDLE;
}

ApiResult<std::unique_ptr<Statement>> PostgresDatabase::compile(const std::string& sql) {
    // The counter only goes up, also across reconnects, so a name is never given twice: s1, s2,
    // s3.
    std::string name = "s" + std::to_string(++m_statements);
    std::string numbered = postgres::number_placeholders(sql);
    // No parameter types are given, so the server infers each from its place in the SQL; the text
    // sent in step() is read as that type.
    PGresult* result = PQprepare(m_connection, name.c_str(), numbered.c_str(), 0, nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        ApiError error = error_of(result);
        PQclear(result);
        note_failure();
        return Unexpected<ApiError>{std::move(error)};
    }
    PQclear(result);
    return std::unique_ptr<Statement>(new PostgresStatement(*this, std::move(name), std::move(numbered)));
}

// BEGIN, the claims (with the session still open) and the role, sent together and answered together:
// one round trip for everything a request's transaction needs before its first statement.
ApiResult<void> PostgresDatabase::begin_transaction(const Actor* actor) {
    // Without an actor there are no claims and no role switch; the transaction runs under the
    // connection's own role.
    if (!actor)
        return exec("BEGIN");
    std::string claims = claims_of(*actor);
    // A null session makes the first half of the check below true, so an actor without one passes;
    // with an id, its row must still be in auth.sessions.
    const char* session = actor->session_id.empty() ? nullptr : actor->session_id.c_str();
    const char* params[] = {claims.c_str(), session};
    const char* role = role_statement(*actor);
    if (PQenterPipelineMode(m_connection) != 1)
        return Unexpected<ApiError>{error_of(nullptr)};
    // Counts the queries queued, so the loop below reads as many results: 3 for a user, 2 for the
    // service, which has no role statement. The role goes last so that auth.sessions is read under
    // the connection's own role, before the narrower one takes over.
    int sent = 0;
    bool queued =
        PQsendQueryParams(m_connection, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 && ++sent &&
        PQsendQueryParams(m_connection,
                          "SELECT set_config('request.jwt.claims', $1, true), $2::text IS NULL OR "
                          "EXISTS (SELECT 1 FROM auth.sessions WHERE id = $2::uuid)",
                          2, nullptr, params, nullptr, nullptr, 0) == 1 &&
        ++sent &&
        (!role ||
         (PQsendQueryParams(m_connection, role, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 && ++sent)) &&
        PQpipelineSync(m_connection) == 1;
    std::optional<ApiError> failure;
    bool session_open = true;
    if (!queued)
        failure = error_of(nullptr);
    else {
        // After one query fails the server skips the rest up to the sync, and each still yields a
        // result; keeping the first failure keeps the real cause. Index 1 is the query with the
        // claims and the session check.
        for (int i = 0; i < sent; ++i) {
            PGresult* result = PQgetResult(m_connection);
            ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failure)
                failure = error_of(result);
            if (i == 1 && status == PGRES_TUPLES_OK)
                session_open = std::string_view(PQgetvalue(result, 0, 1)) == "t";
            PQclear(result);
            PQclear(PQgetResult(m_connection)); // the end of this query's results
        }
        PQclear(PQgetResult(m_connection)); // the sync
    }
    // Pipeline mode has to end before the ROLLBACK below, since PQexec is not allowed in it.
    PQexitPipelineMode(m_connection);
    if (!failure && !session_open)
        failure = ApiError::make(ErrorCode::JwtExpired, "JWT expired");
    if (failure) {
        note_failure();
        // A closed session is found only after BEGIN has succeeded, so the transaction is open and
        // must be ended before the error goes back.
        if (in_transaction())
            (void)exec("ROLLBACK");
        return Unexpected<ApiError>{std::move(*failure)};
    }
    return {};
}

// For a transaction already open: the claims and the role both last only until it ends. A service
// actor changes the claims alone.
ApiResult<void> PostgresDatabase::acting_for(const Actor& actor) {
    auto statement = NEUGEUT_TRY(prepare("SELECT set_config('request.jwt.claims', ?, true)"));
    statement->bind(1, claims_of(actor));
    NEUGEUT_TRY(statement->step());
    if (const char* role = role_statement(actor))
        NEUGEUT_TRY(exec(role));
    return {};
}

} // namespace neugeut::service::db

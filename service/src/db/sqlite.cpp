#include "db/sqlite.hpp"

#include "db/schema.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <thread>
#include <vector>

namespace neugeut::service::db {

namespace {

// The database's own text goes to the log only: a client learns the kind of failure, never the data
// file's table, column or index names, nor whether it was another user's row that got in the way.
ApiError sqlite_error(sqlite3* db) {
    int extended = sqlite3_extended_errcode(db);
    ApiError error;
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        error = ApiError::make(ErrorCode::UniqueViolation, "duplicate key value violates unique constraint");
        break;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        error = ApiError::make(ErrorCode::ForeignKeyViolation,
                               "insert or update violates foreign key constraint");
        break;
    case SQLITE_CONSTRAINT_NOTNULL:
        error = ApiError::make(ErrorCode::NotNull, "null value violates not-null constraint");
        break;
    case SQLITE_CONSTRAINT_CHECK:
        error = ApiError::make(ErrorCode::CheckViolation, "new row violates check constraint");
        break;
    default:
        if ((extended & 0xff) == SQLITE_BUSY || (extended & 0xff) == SQLITE_LOCKED) {
            // Another program (or a one-shot command) holds the data file longer than a request may wait.
            error = ApiError::make(ErrorCode::DatabaseBusy,
                                   "The data is busy with another change; try again shortly");
            error.retry_after = 1;
        } else {
            error = ApiError::make(ErrorCode::Internal, "database error");
        }
        break;
    }
    error.cause = sqlite3_errmsg(db);
    return error;
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : m_db(db) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &m_statement, nullptr) != SQLITE_OK) {
        m_prepare_error = sqlite3_errmsg(db);
        m_statement = nullptr;
    }
    m_read_only = m_statement && sqlite3_stmt_readonly(m_statement);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bind(int index, const SqlValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                sqlite3_bind_null(m_statement, index);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                sqlite3_bind_int64(m_statement, index, v);
            else if constexpr (std::is_same_v<T, double>)
                sqlite3_bind_double(m_statement, index, v);
            else
                sqlite3_bind_text(m_statement, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        },
        value);
}

ApiResult<bool> SqliteStatement::step() {
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        m_changes = sqlite3_changes(m_db);
        return false;
    }
    return Unexpected<ApiError>{sqlite_error(m_db)};
}

void SqliteStatement::reset() {
    m_changes = 0;
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

std::string_view SqliteStatement::text(int i) const {
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, i));
    return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, i)))
                : std::string_view();
}

SqlValue SqliteStatement::value(int i) const {
    switch (sqlite3_column_type(m_statement, i)) {
    case SQLITE_NULL:
        return std::monostate{};
    case SQLITE_INTEGER:
        return integer(i);
    case SQLITE_FLOAT:
        return real(i);
    default:
        return std::string(text(i));
    }
}

Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const std::string& path, OpenMode mode) {
    sqlite3* handle = nullptr;
    int flags =
        (mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
        std::string message = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        return fail("데이터 파일을 열지 못했어요: " + path + ": " + message);
    }
    std::unique_ptr<SqliteDatabase> db(new SqliteDatabase(handle));
    sqlite3_busy_handler(handle, &SqliteDatabase::on_busy, db.get());
    // WAL with full sync: a write acknowledged to a client survives a crash of the process or the machine.
    // The log mode belongs to the file; a reading connection only sets what is its own.
    static constexpr const char* WRITER[] = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                                             "PRAGMA foreign_keys=ON"};
    static constexpr const char* EVERY[] = {"PRAGMA temp_store=MEMORY", "PRAGMA case_sensitive_like=ON",
                                            "PRAGMA mmap_size=268435456", "PRAGMA cache_size=-16000"};
    std::vector<const char*> pragmas(std::begin(EVERY), std::end(EVERY));
    if (mode == OpenMode::ReadWrite)
        pragmas.insert(pragmas.begin(), std::begin(WRITER), std::end(WRITER));
    for (const char* pragma : pragmas) {
        auto done = db->exec(pragma);
        if (!done)
            return fail("데이터 파일을 준비하지 못했어요: " + done.error().describe());
    }
    return db;
}

SqliteDatabase::~SqliteDatabase() {
    forget_statements();
    // The keeper's connection closes first when this is its last user, so that the last one to close is
    // the writer, which folds the log back into the data file.
    m_keeper.reset();
    sqlite3_close(m_db);
}

// Waits a little longer each time, up to the deadline of the work at hand (or the default wait from the
// first refusal), then lets the statement fail as busy.
int SqliteDatabase::on_busy(void* self, int attempts) noexcept {
    auto* db = static_cast<SqliteDatabase*>(self);
    auto now = std::chrono::steady_clock::now();
    if (attempts == 0)
        db->m_busy_since = now;
    LockDeadline deadline =
        db->m_lock_deadline != LockDeadline{} ? db->m_lock_deadline : db->m_busy_since + DEFAULT_LOCK_WAIT;
    if (now >= deadline)
        return 0;
    static constexpr int PAUSES_MS[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int LAST = static_cast<int>(std::size(PAUSES_MS)) - 1;
    std::chrono::steady_clock::duration pause =
        std::chrono::milliseconds(PAUSES_MS[std::min(attempts, LAST)]);
    std::this_thread::sleep_for(std::min(pause, deadline - now));
    return 1;
}

// In WAL mode every read transaction takes a shared lock on one of the log's read marks, which is a file
// lock (a system call to take it and one to drop it) unless another connection of the same process
// already holds that same lock. So a second connection keeps a read transaction open on the newest data,
// and the reads of every other connection pick the same mark (the newest one) and skip both calls.
//
// Holding that transaction during a write would keep the log from being checkpointed to its end and
// started over, so it is let go before anything that may write (a write statement, a transaction, DDL)
// and taken again at the next read outside a transaction. After another process writes, reads take their
// own lock again until our next write; they are as fresh as ever, only slower.
std::shared_ptr<ReadLockKeeper> ReadLockKeeper::open(const std::string& path) {
    sqlite3* holder = nullptr;
    sqlite3_stmt* read = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &holder, flags, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(holder, "SELECT 1 FROM sqlite_schema", -1, SQLITE_PREPARE_PERSISTENT, &read,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(read);
        sqlite3_close(holder);
        return nullptr;
    }
    return std::shared_ptr<ReadLockKeeper>(new ReadLockKeeper(holder, read));
}

ReadLockKeeper::~ReadLockKeeper() {
    release();
    sqlite3_finalize(m_read);
    sqlite3_close(m_holder);
}

void ReadLockKeeper::hold() {
    std::lock_guard lock(m_mutex);
    if (m_held)
        return;
    // A statement stopped at its first row keeps its read transaction open.
    if (sqlite3_step(m_read) == SQLITE_ROW)
        m_held = true;
    else
        sqlite3_reset(m_read);
}

void ReadLockKeeper::release() {
    std::lock_guard lock(m_mutex);
    if (!m_held)
        return;
    sqlite3_reset(m_read);
    m_held = false;
}

void SqliteDatabase::keep_read_lock() {
    m_keeper = ReadLockKeeper::open(sqlite3_db_filename(m_db, "main"));
}

ApiResult<void> SqliteDatabase::exec(std::string_view sql) {
    // Transaction control, DDL and PRAGMAs: any of them may write.
    if (m_keeper)
        m_keeper->release();
    std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return Unexpected<ApiError>{sqlite_error(m_db)};
    return {};
}

ApiResult<std::unique_ptr<Statement>> SqliteDatabase::compile(const std::string& sql) {
    auto statement = std::make_unique<SqliteStatement>(m_db, sql);
    if (!statement->valid()) {
        auto error = ApiError::make(ErrorCode::Internal, "database error");
        error.cause = statement->prepare_error();
        return Unexpected<ApiError>{std::move(error)};
    }
    return std::unique_ptr<Statement>(std::move(statement));
}

void SqliteStatement::append_json(JsonText& out, const Column& column, int i) const {
    // Every value of every answered row passes here, so each is looked up once and numbers are written
    // straight into the text. The handle stays valid until the next step or reset; a connection is only
    // ever used by one thread at a time (it is opened without a mutex).
    sqlite3_value* cell = sqlite3_column_value(m_statement, i);
    int type = sqlite3_value_type(cell);
    if (type == SQLITE_NULL) {
        out.append("null");
        return;
    }
    auto text = [cell] {
        // The text first, then its length: the length is of the text in the form just asked for.
        auto* data = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_value_bytes(cell)))
                    : std::string_view();
    };
    auto integer = [&out](std::int64_t value) { append_json_integer(out, value); };
    switch (column.type) {
    case ColumnType::Bool:
        out.append(sqlite3_value_int64(cell) ? "true" : "false");
        return;
    case ColumnType::Integer:
        integer(sqlite3_value_int64(cell));
        return;
    case ColumnType::Real:
        if (type == SQLITE_INTEGER)
            integer(sqlite3_value_int64(cell));
        else
            append_json_number(out, sqlite3_value_double(cell));
        return;
    case ColumnType::Json:
    case ColumnType::TextArray:
        // Stored only after being parsed and dumped, so it is well-formed JSON.
        out.append(text());
        return;
    default:
        append_json_string(out, text());
    }
}

} // namespace neugeut::service::db

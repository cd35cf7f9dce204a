#include "db/database.hpp"

namespace neugeut::service::db {

namespace {

ApiError sqlite_error(sqlite3* db, int rc) {
    int extended = sqlite3_extended_errcode(db);
    std::string message = sqlite3_errmsg(db);
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return ApiError::make(ErrorCode::UniqueViolation, "duplicate key value violates unique constraint",
                              message);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return ApiError::make(ErrorCode::ForeignKeyViolation,
                              "insert or update violates foreign key constraint", message);
    case SQLITE_CONSTRAINT_NOTNULL:
        return ApiError::make(ErrorCode::NotNull, "null value violates not-null constraint", message);
    case SQLITE_CONSTRAINT_CHECK:
        return ApiError::make(ErrorCode::CheckViolation, "new row violates check constraint", message);
    default:
        break;
    }
    (void)rc;
    return ApiError::make(ErrorCode::Internal, "database error", message);
}

} // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &m_statement, nullptr) != SQLITE_OK) {
        m_prepare_error = sqlite3_errmsg(db);
        m_statement = nullptr;
    }
    m_read_only = m_statement && sqlite3_stmt_readonly(m_statement);
}

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

void Statement::bind(int index, const SqlValue& value) {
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

ApiResult<bool> Statement::step() {
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return Unexpected<ApiError>{sqlite_error(m_db, rc)};
}

void Statement::reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

std::string_view Statement::text(int i) const {
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, i));
    return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, i)))
                : std::string_view();
}

SqlValue Statement::value(int i) const {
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

StatementUse::StatementUse(Statement* cached, std::unique_ptr<Statement> owned)
    : m_statement(cached ? cached : owned.get()), m_owned(std::move(owned)) {
    m_statement->m_busy = true;
}

StatementUse::~StatementUse() {
    if (m_statement) {
        m_statement->reset();
        m_statement->m_busy = false;
    }
}

Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
    sqlite3* handle = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
        std::string message = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        return fail("데이터 파일을 열지 못했어요: " + path + ": " + message);
    }
    std::unique_ptr<Database> db(new Database(handle));
    // WAL with full sync: a write acknowledged to a client survives a crash of the process or the machine.
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA busy_timeout=5000",
          "PRAGMA foreign_keys=ON", "PRAGMA temp_store=MEMORY", "PRAGMA case_sensitive_like=ON",
          "PRAGMA mmap_size=268435456", "PRAGMA cache_size=-16000"}) {
        auto done = db->exec(pragma);
        if (!done)
            return fail("데이터 파일을 준비하지 못했어요: " + done.error().details);
    }
    return db;
}

Database::~Database() {
    m_cache.clear();
    // The second connection closes first, so that the last one to close is the writer, which folds the
    // log back into the data file.
    release_read_lock();
    sqlite3_finalize(m_lock_read);
    sqlite3_close(m_lock_holder);
    sqlite3_close(m_db);
}

// In WAL mode every read transaction takes a shared lock on one of the log's read marks, which is a file
// lock (a system call to take it and one to drop it) unless another connection of the same process
// already holds that same lock. So a second connection keeps a read transaction open on the newest data,
// and the reads of the main connection pick the same mark (the newest one) and skip both calls.
//
// Holding that transaction during a write would keep the log from being checkpointed to its end and
// started over, so it is let go before anything that may write (a write statement, a transaction, DDL)
// and taken again at the next read outside a transaction. After another process writes, reads take their
// own lock again until our next write; they are as fresh as ever, only slower.
void Database::keep_read_lock() {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(sqlite3_db_filename(m_db, "main"), &m_lock_holder, flags, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(m_lock_holder, "SELECT 1 FROM sqlite_schema", -1, SQLITE_PREPARE_PERSISTENT,
                           &m_lock_read, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_lock_read);
        sqlite3_close(m_lock_holder);
        m_lock_read = nullptr;
        m_lock_holder = nullptr;
    }
}

void Database::hold_read_lock() {
    if (m_lock_held || !m_lock_read || !sqlite3_get_autocommit(m_db))
        return;
    // A statement stopped at its first row keeps its read transaction open.
    if (sqlite3_step(m_lock_read) == SQLITE_ROW)
        m_lock_held = true;
    else
        sqlite3_reset(m_lock_read);
}

void Database::release_read_lock() {
    if (!m_lock_held)
        return;
    sqlite3_reset(m_lock_read);
    m_lock_held = false;
}

ApiResult<void> Database::exec(std::string_view sql) {
    // Transaction control, DDL and PRAGMAs: any of them may write.
    release_read_lock();
    char* message = nullptr;
    std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string detail = message ? message : "";
        sqlite3_free(message);
        return fail_with(ErrorCode::Internal, "database error", detail);
    }
    return {};
}

ApiResult<StatementUse> Database::prepare(const std::string& sql) {
    auto found = m_cache.find(sql);
    if (found != m_cache.end() && !found->second->m_busy) {
        about_to_run(*found->second);
        return StatementUse(found->second.get(), nullptr);
    }
    auto statement = std::make_unique<Statement>(m_db, sql);
    if (!statement->valid())
        return fail_with(ErrorCode::Internal, "database error", statement->prepare_error());
    about_to_run(*statement);
    if (found != m_cache.end())
        return StatementUse(nullptr, std::move(statement));
    Statement* raw = statement.get();
    m_cache.emplace(sql, std::move(statement));
    return StatementUse(raw, nullptr);
}

ApiResult<int> Database::run(const std::string& sql, std::initializer_list<SqlValue> params) {
    auto use = NEUGEUT_TRY(prepare(sql));
    int index = 1;
    for (const auto& param : params)
        use->bind(index++, param);
    while (NEUGEUT_TRY(use->step())) {
    }
    return sqlite3_changes(m_db);
}

Transaction::Transaction(Database& db) : m_db(db) {}

Transaction::~Transaction() {
    if (!m_open)
        return;
    if (m_savepoint.empty())
        (void)m_db.exec("ROLLBACK");
    else
        (void)m_db.exec("ROLLBACK TO " + m_savepoint + "; RELEASE " + m_savepoint);
}

ApiResult<void> Transaction::begin() {
    if (sqlite3_get_autocommit(m_db.handle())) {
        NEUGEUT_TRY(m_db.exec("BEGIN IMMEDIATE"));
    } else {
        static int counter = 0;
        m_savepoint = "nested_" + std::to_string(++counter);
        NEUGEUT_TRY(m_db.exec("SAVEPOINT " + m_savepoint));
    }
    m_open = true;
    return {};
}

ApiResult<void> Transaction::commit() {
    NEUGEUT_TRY(m_db.exec(m_savepoint.empty() ? "COMMIT" : "RELEASE " + m_savepoint));
    m_open = false;
    return {};
}

} // namespace neugeut::service::db

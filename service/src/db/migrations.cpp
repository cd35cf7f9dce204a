/*
 * Brings a database up to the migrations this program carries, and tells whether a database is
 * behind or its role has too many rights. migrate() holds an advisory lock while it compares the
 * list with the names recorded in the bookkeeping table and applies the rest in list order.
 * pending_migrations() makes the same comparison but changes nothing. check_service_role() stands
 * apart and reads only the server's catalogues.
 */
#include "db/migrations.hpp"

#include <set>

namespace neugeut::service::db {

namespace {

// Run at each migrate(), so every statement here can be repeated. Until BOOKKEEPING_ACCESS adds a
// policy, row-level security hides the rows from roles that neither own the table nor bypass it.
constexpr const char* BOOKKEEPING = R"(
CREATE SCHEMA IF NOT EXISTS neugeut;
CREATE TABLE IF NOT EXISTS neugeut.migrations (name text PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now());
ALTER TABLE neugeut.migrations ENABLE ROW LEVEL SECURITY;
)";

// The service reads which migrations are in, to refuse a database that is behind it.
constexpr const char* BOOKKEEPING_ACCESS = R"(
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'service_role') THEN
    GRANT USAGE ON SCHEMA neugeut TO service_role;
    GRANT SELECT ON neugeut.migrations TO service_role;
    IF NOT EXISTS (SELECT 1 FROM pg_policies WHERE schemaname = 'neugeut' AND tablename = 'migrations') THEN
      CREATE POLICY "migrations: service reads" ON neugeut.migrations FOR SELECT TO service_role USING (true);
    END IF;
  END IF;
END
$$;
)";

ApiResult<std::set<std::string>> applied(Database& db) {
    std::set<std::string> names;
    // to_regclass gives NULL for a table that does not exist, so a database never migrated answers
    // an empty set. Preparing the SELECT further down would fail there instead.
    auto statement = NEUGEUT_TRY(db.prepare("SELECT to_regclass('neugeut.migrations') IS NOT NULL"));
    NEUGEUT_TRY(statement->step());
    if (statement->integer(0) == 0)
        return names;
    auto rows = NEUGEUT_TRY(db.prepare("SELECT name FROM neugeut.migrations"));
    while (NEUGEUT_TRY(rows->step()))
        names.insert(std::string(rows->text(0)));
    return names;
}

} // namespace

// The advisory lock belongs to the session, not to a transaction, so it stays held across the
// separate commits in migrate().
ApiResult<JobLock> JobLock::take(Database& db, Job job) {
    NEUGEUT_TRY(db.run("SELECT pg_advisory_lock(?)", {static_cast<std::int64_t>(job)}));
    return JobLock(&db, job);
}

// A moved-from lock has a null m_db and unlocks nothing, so one take() is matched by one unlock.
JobLock::~JobLock() {
    if (m_db)
        (void)m_db->run("SELECT pg_advisory_unlock(?)", {static_cast<std::int64_t>(m_job)});
}

ApiResult<int> migrate(Database& db) {
    // Taken before the applied names are read: of two instances starting together, the second
    // reads them once the first is done, finds them recorded and counts 0 instead of running the
    // same SQL again.
    auto lock = NEUGEUT_TRY(JobLock::take(db, Job::Migrate));
    NEUGEUT_TRY(db.exec(BOOKKEEPING));
    auto done = NEUGEUT_TRY(applied(db));
    int count = 0;
    for (const auto& migration : migrations()) {
        if (done.count(migration.name))
            continue;
        Transaction transaction(db);
        NEUGEUT_TRY(transaction.begin());
        // exec() and not prepare(), since a migration may hold several statements and a prepared
        // one holds just one.
        if (auto ran = db.exec(migration.sql); !ran) {
            ApiError error = ran.error();
            error.message = std::string(migration.name) + ": " + error.cause;
            return Unexpected<ApiError>{std::move(error)};
        }
        NEUGEUT_TRY(
            db.run("INSERT INTO neugeut.migrations (name) VALUES (?)", {std::string(migration.name)}));
        NEUGEUT_TRY(transaction.commit());
        ++count;
    }
    // Comes after the loop because a migration may be what creates service_role. It runs even when
    // nothing was left to apply.
    NEUGEUT_TRY(db.exec(BOOKKEEPING_ACCESS));
    return count;
}

ApiResult<std::vector<std::string>> pending_migrations(Database& db) {
    auto done = NEUGEUT_TRY(applied(db));
    std::vector<std::string> pending;
    for (const auto& migration : migrations())
        if (!done.count(migration.name))
            pending.emplace_back(migration.name);
    return pending;
}

// The query gives one row with a column for each test. string_agg over no rows is NULL, so a
// non-null list in column 2 or 4 is itself the finding. The first right found is the one reported.
ApiResult<void> check_service_role(Database& db) {
    // Each right is asked of every role the service's role is a member of, as with the superuser: a role
    // it may SET ROLE to is as good as its own.
    auto statement = NEUGEUT_TRY(db.prepare(
        "SELECT current_user, "
        "EXISTS (SELECT 1 FROM pg_roles r WHERE (r.rolsuper OR r.rolbypassrls) "
        "AND pg_has_role(current_user, r.oid, 'MEMBER')), "
        "(SELECT string_agg(n.nspname || '.' || c.relname, ', ' ORDER BY 1) FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname IN ('public', 'auth', 'neugeut') "
        "AND c.relkind IN ('r', 'p', 'v') AND pg_has_role(current_user, c.relowner, 'MEMBER')), "
        "EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolcreaterole AND pg_has_role(current_user, r.oid, "
        "'MEMBER')), "
        "(SELECT string_agg(r.rolname, ', ' ORDER BY r.rolname) FROM pg_roles r WHERE r.rolname IN "
        "('pg_execute_server_program', 'pg_write_server_files', 'pg_read_server_files') "
        "AND pg_has_role(current_user, r.oid, 'MEMBER'))"));
    NEUGEUT_TRY(statement->step());
    std::string role(statement->text(0));
    if (statement->integer(1) != 0)
        return fail_with(ErrorCode::Internal,
                         "The database role " + role +
                             " bypasses row-level security (a superuser, or BYPASSRLS); run the "
                             "service as a role of its own");
    if (!statement->is_null(2))
        return fail_with(ErrorCode::Internal, "The database role " + role +
                                                  " owns or may act as the owner of " +
                                                  std::string(statement->text(2)) +
                                                  "; run the service as a role that owns no table");
    // A role that makes roles can make itself one that bypasses row-level security, or grant itself
    // another's rows.
    if (statement->integer(3) != 0)
        return fail_with(ErrorCode::Internal, "The database role " + role +
                                                  " may create roles (CREATEROLE); run the service as "
                                                  "a role without it");
    // These run programs and read or write files as the database server, round every policy.
    if (!statement->is_null(4))
        return fail_with(ErrorCode::Internal, "The database role " + role + " is a member of " +
                                                  std::string(statement->text(4)) +
                                                  ", which reach the server's programs or files; run the "
                                                  "service as a role without them");
    return {};
}

} // namespace neugeut::service::db

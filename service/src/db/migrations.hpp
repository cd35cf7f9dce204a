#pragma once

// The PostgreSQL schema as migrations (service/migrations): `local/` only on the service's own server
// (the hosted service's roles and auth schema, the service's accounts), then `schema/` on any server, a
// hosted project's included. Migrations are append-only: a change is a new file, never an edit.

#include "db/database.hpp"

#include <string>
#include <vector>

namespace neugeut::service::db {

struct Migration {
    const char* name; // "local/0001_roles_and_accounts.sql", "schema/0002_tables.sql", …
    const char* sql;
};

// Every migration, in the order they apply. Built from the files by cmake/embed_migrations.cmake.
const std::vector<Migration>& migrations();

// Applies those not applied yet, each in a transaction of its own, under an advisory lock so that
// instances set up at the same moment take turns (and the later ones find nothing left to do). Must run
// as the role that is to own the tables, never as the service's own. Answers how many it applied.
ApiResult<int> migrate(Database& db);

// The names of the migrations this service knows that the database has not applied.
ApiResult<std::vector<std::string>> pending_migrations(Database& db);

// Refuses a role that could read or change any user's rows without the policies: one that owns the
// tables (or may act as their owner), or that bypasses row-level security.
ApiResult<void> check_service_role(Database& db);

// Advisory lock keys of the one-shot jobs that several instances may start at once.
enum class Job : std::int64_t { Migrate = 0x6e65756701, SeedDemo = 0x6e65756702, Catalogue = 0x6e65756703 };

// Holds the job's lock for the lifetime of the object: other instances wait for it.
class JobLock {
  public:
    static ApiResult<JobLock> take(Database& db, Job job);
    JobLock(JobLock&& other) noexcept : m_db(other.m_db), m_job(other.m_job) { other.m_db = nullptr; }
    JobLock(const JobLock&) = delete;
    ~JobLock();

  private:
    JobLock(Database* db, Job job) : m_db(db), m_job(job) {}
    Database* m_db;
    Job m_job;
};

} // namespace neugeut::service::db

#pragma once

// The schema's tables written out for PostgreSQL the way a hosted project holds them: the same tables,
// keys, indexes and value rules as the SQLite file, plus what only a server database has (row-level
// security keyed on the request's claims, grants per role, a view that runs with its caller's rights).
//
// The first migration was made from this text and is kept as it was; later changes are new migration
// files. The drift test compares a database built from this text with the migrated one, so the two
// cannot part unnoticed.

#include "db/schema.hpp"

#include <string>

namespace neugeut::service::db {

// CREATE statements, grants and policies for every table and view of the schema; fails for a value rule
// that has no PostgreSQL form yet.
Result<std::string> postgres_schema_sql(const Schema& schema);

// The PostgreSQL type of a column, as information_schema and PostgreSQL's messages name it (`uuid`,
// `bigint`, `timestamp with time zone`, …).
const char* postgres_type(ColumnType type);

} // namespace neugeut::service::db

#pragma once

// The tables the REST interface serves. This is the allow-list: a table, column or relation that is not
// here does not exist for a client, and every SQL identifier the service writes comes from it.

#include "db/checks.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::db {

enum class ColumnType { Uuid, Integer, Real, Text, Bool, Json, TextArray, Timestamp, Date };

enum class Default { Null, Literal, Uuid, Now, Owner, Identity };

enum class OnDelete { Restrict, Cascade, SetNull };

struct ForeignKey {
    std::string table;
    std::string column;
    OnDelete on_delete = OnDelete::Restrict;
};

struct Column {
    std::string name;
    ColumnType type;
    bool nullable = true;
    Default default_kind = Default::Null;
    std::string literal;              // SQL literal for Default::Literal
    std::vector<std::string> allowed; // a closed set of text values
    std::optional<ForeignKey> references;
};

// How a caller reaches the rows: their own rows only (row-level security on the owner column), or shared
// reference data that any signed-in caller reads and nobody writes through REST.
enum class Access { Owned, SharedRead };

struct Permissions {
    bool select = true;
    bool insert = true;
    bool update = true;
    bool remove = true;
};

struct UniqueKey {
    std::vector<std::string> columns;
    bool nulls_equal = false; // a null counts as one value, so one null row per owner at most
};

struct Table {
    std::string name;
    Access access = Access::Owned;
    std::string owner; // the owner column of an Owned table
    std::vector<Column> columns;
    std::vector<std::string> primary_key;
    std::vector<UniqueKey> unique;
    Permissions permissions;
    std::string view_sql; // non-empty: a read-only view over other tables
    std::vector<ValueCheck> checks;

    const Column* column(std::string_view name) const;
    bool is_view() const { return !view_sql.empty(); }
};

// A relation the select grammar may embed: `to_one` from the table holding the foreign key, to-many the
// other way.
struct Relation {
    const Table* target;
    std::string local_column;
    std::string target_column;
    bool to_one;
};

class Schema {
  public:
    static const Schema& instance();

    const Table* table(std::string_view name) const;
    std::optional<Relation> relation(const Table& from, std::string_view name) const;
    const std::vector<Table>& tables() const { return m_tables; }

    // CREATE statements for every table, index and view, safe to run on an existing file.
    std::string ddl() const;

  private:
    Schema();
    std::vector<Table> m_tables;
};

std::string quote_identifier(std::string_view name);
// A text as an SQL string literal, for SQL printed to be run later (never for a request's values).
std::string quote_literal(std::string_view text);
// The clause a foreign key's action adds to its REFERENCES, the same on both engines (empty for none).
const char* on_delete_sql(OnDelete action);

} // namespace neugeut::service::db

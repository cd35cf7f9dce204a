// The two engines' schemas against the service's own (src/db/schema.cpp): a freshly migrated PostgreSQL
// and a fresh SQLite file hold the same tables with the same columns, types, nullability, defaults, keys,
// relations and indexes, and the migrations' instrument catalogue is the one the service bundles. A new
// column in schema.cpp without a migration fails here, and so does a migration that forgot schema.cpp.

#include "app.hpp"
#include "crypto.hpp"
#include "db/postgres_schema.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

using namespace neugeut::service;

namespace {

// What both engines must agree on about one table, as comparable lines of text.
struct Shape {
    std::vector<std::string> columns; // "name type null|not-null default"
    std::vector<std::string> key;     // primary key columns, in order
    // Sets from here on, because the engines list indexes and relations in an order of their own;
    // the order of columns and key parts does count, so those are vectors.
    std::set<std::string> unique;     // "name: columns" ("nulls equal" marked)
    std::set<std::string> references; // "column -> table.column on-delete"
    std::set<std::string> indexes;    // names of the other indexes
};

std::string join(const std::vector<std::string>& items, const char* separator = ", ") {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : separator) + item;
    return out;
}

// The shapes are compared as this text, so a failed check prints both sides, with one column to a
// line, and shows where they part.
std::string show(const Shape& shape) {
    std::ostringstream out;
    out << "columns:\n  " << join(shape.columns, "\n  ") << "\nkey: " << join(shape.key)
        << "\nunique: " << join({shape.unique.begin(), shape.unique.end()}, "; ")
        << "\nreferences: " << join({shape.references.begin(), shape.references.end()}, "; ")
        << "\nindexes: " << join({shape.indexes.begin(), shape.indexes.end()}) << '\n';
    return out.str();
}

// The same three words that postgres_shape and sqlite_shape make from the engines' own codes; a
// change here has to be made there too.
const char* on_delete_name(db::OnDelete action) {
    switch (action) {
    case db::OnDelete::Cascade:
        return "cascade";
    case db::OnDelete::SetNull:
        return "set null";
    default:
        return "no action";
    }
}

// A default as one comparable word: the kind of default, or the literal's value without quotes and casts.
std::string default_word(const db::Column& column, bool sqlite) {
    switch (column.default_kind) {
    case db::Default::Null:
        return "-";
    case db::Default::Now:
        return "now";
    case db::Default::Uuid:
        // The SQLite file is expected to carry no default for ids and owners, so a missing one is
        // correct there and a difference in PostgreSQL.
        return sqlite ? "-" : "uuid";
    case db::Default::Owner:
        return sqlite ? "-" : "owner";
    case db::Default::Identity:
        return "identity";
    case db::Default::Literal:
        break;
    }
    std::string literal = column.literal;
    if (literal.size() >= 2 && literal.front() == '\'')
        literal = literal.substr(1, literal.size() - 2);
    // The schema writes its literals the SQLite way, so two kinds are translated for PostgreSQL: a
    // boolean 0 becomes false and any other value true, and the empty list '[]', already without
    // its quotes, becomes {}.
    if (!sqlite && column.type == db::ColumnType::Bool)
        return literal == "0" ? "false" : "true";
    if (!sqlite && column.type == db::ColumnType::TextArray && literal == "[]")
        return "{}";
    return literal;
}

std::string literal_word(std::string text) {
    // 'none'::text → none, '{}'::text[] → {}, 0 → 0
    if (auto cast = text.find("::"); cast != std::string::npos)
        text = text.substr(0, cast);
    // The cast has to be gone first: in 'none'::text the closing quote is not the last character
    // until ::text has been cut off.
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        text = text.substr(1, text.size() - 2);
    return text;
}

// Booleans share INTEGER with whole numbers, and whatever is not a number (ids, dates, times, JSON
// and lists) is TEXT.
const char* sqlite_type(db::ColumnType type) {
    switch (type) {
    case db::ColumnType::Integer:
    case db::ColumnType::Bool:
        return "INTEGER";
    case db::ColumnType::Real:
        return "REAL";
    default:
        return "TEXT";
    }
}

// Spelled as the query in postgres_shape builds its type: an array goes by its internal name,
// _text, and a timestamp has its precision attached, as in "timestamp with time zone(3)". Other
// types use the name the generator uses.
std::string postgres_type_word(db::ColumnType type) {
    if (type == db::ColumnType::TextArray)
        return "_text";
    if (type == db::ColumnType::Timestamp)
        return "timestamp with time zone(3)";
    return db::postgres_type(type);
}

// Writes from the schema the same lines that postgres_shape or sqlite_shape reads from an engine.
// The comparison is by text, so the wording of the three must change together.
Shape expected(const db::Table& table, bool sqlite) {
    Shape shape;
    for (const auto& column : table.columns) {
        // A view's columns have no defaults of their own.
        shape.columns.push_back(column.name + " " +
                                (sqlite ? sqlite_type(column.type) : postgres_type_word(column.type)) +
                                (column.nullable ? " null " : " not-null ") +
                                (table.is_view() ? "-" : default_word(column, sqlite)));
        // The link from an owner column to its user is not declared as a reference in the schema.
        // PostgreSQL is expected to have it as a cascading foreign key, SQLite to have none.
        if (column.references)
            shape.references.insert(column.name + " -> " + column.references->table + "." +
                                    column.references->column + " " +
                                    on_delete_name(column.references->on_delete));
        else if (!sqlite && column.name == table.owner)
            shape.references.insert(column.name + " -> users.id cascade");
        // Each reference has an index of its own, unless it is the first column of a longer
        // primary key, whose index already serves lookups by it. With the key (a, b), a reference
        // in a needs no index and one in b does.
        if (column.references && !(table.primary_key.size() > 1 && table.primary_key[0] == column.name))
            shape.indexes.insert(table.name + "_" + column.name);
    }
    // Drops the relations and indexes gathered in the loop, as a view has none of its own.
    if (table.is_view())
        return Shape{shape.columns, {}, {}, {}, {}};
    shape.key = table.primary_key;
    // Unique indexes are named by their position: the first one of table t, on a and b, reads
    // "t_unique_0: a, b". Reordering them in the schema therefore shows up as a difference. Where
    // SQLite has to treat nulls as equal it uses an index on expressions, whose columns cannot be
    // read back by name.
    int n = 0;
    for (const auto& key : table.unique)
        shape.unique.insert(table.name + "_unique_" + std::to_string(n++) + ": " +
                            (sqlite && key.nulls_equal ? std::string("(expressions)") : join(key.columns)) +
                            (key.nulls_equal ? " nulls equal" : ""));
    // The owner gets an index too, unless it is the whole primary key; a longer key that merely
    // contains the owner does not replace it.
    if (!table.owner.empty() && table.primary_key != std::vector<std::string>{table.owner})
        shape.indexes.insert(table.name + "_owner");
    return shape;
}

Shape postgres_shape(pgtest::Sql& sql, const db::Table& table) {
    Shape shape;
    // Each row holds name, type, nullability, default and identity. A missing default arrives as
    // an empty string and becomes "-".
    for (const auto& row :
         sql.rows("SELECT column_name, CASE WHEN data_type = 'ARRAY' THEN udt_name WHEN data_type LIKE "
                  "'timestamp%' "
                  "THEN data_type || '(' || datetime_precision || ')' ELSE data_type END, is_nullable, "
                  "coalesce(column_default, ''), is_identity FROM information_schema.columns "
                  "WHERE table_schema = 'public' AND table_name = $1 ORDER BY ordinal_position",
                  {table.name})) {
        // Identity is tested first: such a column has no default in the catalogue and would
        // otherwise read as "-".
        std::string word = row[4] == "YES"                 ? "identity"
                           : row[3].empty()                ? "-"
                           : row[3] == "now()"             ? "now"
                           : row[3] == "gen_random_uuid()" ? "uuid"
                           : row[3] == "auth.uid()"        ? "owner"
                                                           : literal_word(row[3]);
        // A view's columns have no nullability of their own; the schema says what they hold.
        const db::Column* known = table.column(row[0]);
        // A view column the schema does not know keeps the server's answer, so it still appears as
        // an extra line and fails the comparison.
        std::string nullable = table.is_view() && known ? (known->nullable ? "null" : "not-null")
                                                        : (row[2] == "YES" ? "null" : "not-null");
        shape.columns.push_back(row[0] + " " + row[1] + " " + nullable + " " + word);
    }
    if (table.is_view())
        return shape;
    // Sorted by place in the key and not in the table, so a key declared as (b, a) reads "b, a".
    for (const auto& row :
         sql.rows("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
                  "a.attnum = ANY (i.indkey) "
                  "WHERE i.indrelid = ('public.' || quote_ident($1))::regclass AND i.indisprimary "
                  "ORDER BY array_position(i.indkey, a.attnum)",
                  {table.name}))
        shape.key.push_back(row[0]);
    // Every index but the primary key's. A unique one is compared with its columns and its
    // treatment of nulls, any other by its name alone.
    for (const auto& row :
         sql.rows("SELECT c.relname, (SELECT string_agg(a.attname, ', ' ORDER BY array_position(i.indkey, "
                  "a.attnum)) "
                  "FROM pg_attribute a WHERE a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey)), "
                  "i.indisunique, "
                  "i.indnullsnotdistinct FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                  "WHERE i.indrelid = ('public.' || quote_ident($1))::regclass AND NOT i.indisprimary",
                  {table.name})) {
        if (row[2] == "t")
            shape.unique.insert(row[0] + ": " + row[1] + (row[3] == "t" ? " nulls equal" : ""));
        else
            shape.indexes.insert(row[0]);
    }
    // Only the first column of each foreign key is read (these arrays count from 1), which fits
    // the schema's single-column references. The target is named without its schema, so auth.users
    // reads as "users", as expected() writes it. Action codes other than c and n count as "no
    // action".
    for (const auto& row :
         sql.rows("SELECT a.attname, f.relname, fa.attname, c.confdeltype FROM pg_constraint c "
                  "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1] "
                  "JOIN pg_class f ON f.oid = c.confrelid "
                  "JOIN pg_attribute fa ON fa.attrelid = c.confrelid AND fa.attnum = c.confkey[1] "
                  "WHERE c.conrelid = ('public.' || quote_ident($1))::regclass AND c.contype = 'f'",
                  {table.name})) {
        std::string action = row[3] == "c" ? "cascade" : row[3] == "n" ? "set null" : "no action";
        shape.references.insert(row[0] + " -> " + row[1] + "." + row[2] + " " + action);
    }
    return shape;
}

std::vector<std::vector<std::string>> sqlite_rows(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // prepare the statement stays null: stepping it gives no row, finalizing it does nothing, and
    // the caller gets an empty result beside the recorded failure.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // The text belongs to SQLite and lasts only until the next step or finalize, so it is
            // copied right away. NULL becomes an empty string, which the callers read as "no
            // default".
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            rows.back().emplace_back(text ? text : "");
        }
    }
    sqlite3_finalize(statement);
    return rows;
}

Shape sqlite_shape(sqlite3* db, const db::Table& table) {
    Shape shape;
    // Position in the primary key, counted from 1, to column name. The map sorts by position, so
    // the key comes out in its own order even where the table lists its columns differently.
    std::map<int, std::string> key;
    // A default that begins with strftime( is SQLite's way to write the current time here and
    // counts as "now", the word PostgreSQL's now() gets.
    for (const auto& row : sqlite_rows(db, "PRAGMA table_info(" + db::quote_identifier(table.name) + ")")) {
        // cid, name, type, notnull, dflt_value, pk
        std::string word = row[4].empty()                    ? "-"
                           : row[4].starts_with("strftime(") ? "now"
                                                             : literal_word(row[4]);
        if (table.is_view()) {
            const db::Column* column = table.column(row[1]);
            if (!column) {
                // Marked in words that expected() never writes, so an extra column in the view
                // fails the comparison.
                shape.columns.push_back(row[1] + " (not in the schema)");
                continue;
            }
            // Only the names and their order are the view's own; the rest the schema says.
            shape.columns.push_back(row[1] + " " + sqlite_type(column->type) +
                                    (column->nullable ? " null -" : " not-null -"));
            continue;
        }
        bool identity = row[5] == "1" && row[2] == "INTEGER" && table.primary_key.size() == 1 &&
                        table.column(row[1])->default_kind == db::Default::Identity;
        shape.columns.push_back(row[1] + " " + row[2] + (row[3] == "1" ? " not-null " : " null ") +
                                (identity ? "identity" : word));
        if (row[5] != "0")
            key[std::stoi(row[5])] = row[1];
    }
    if (table.is_view())
        return shape;
    for (const auto& [order, name] : key)
        shape.key.push_back(name);
    // Only indexes made by CREATE INDEX (origin c) count. Those SQLite makes by itself for PRIMARY
    // KEY and UNIQUE clauses have automatic names that the schema does not list.
    for (const auto& row : sqlite_rows(db, "PRAGMA index_list(" + db::quote_identifier(table.name) + ")")) {
        // seq, name, unique, origin, partial
        if (row[3] != "c")
            continue;
        if (row[2] == "1") {
            std::vector<std::string> columns;
            bool expressions = false;
            for (const auto& part :
                 sqlite_rows(db, "PRAGMA index_info(" + db::quote_identifier(row[1]) + ")")) {
                // A column number of -2 marks an expression, which has no name. One such part is
                // enough to describe the whole index as "(expressions)", the wording expected()
                // uses for keys with equal nulls.
                expressions = expressions || part[1] == "-2";
                columns.push_back(part[2]);
            }
            shape.unique.insert(row[1] + ": " + (expressions ? "(expressions) nulls equal" : join(columns)));
        } else {
            shape.indexes.insert(row[1]);
        }
    }
    // SQLite reports the action as SQL words in capitals; anything but CASCADE and SET NULL counts
    // as "no action".
    for (const auto& row :
         sqlite_rows(db, "PRAGMA foreign_key_list(" + db::quote_identifier(table.name) + ")")) {
        // id, seq, table, from, to, on_update, on_delete, match
        std::string action = row[6] == "CASCADE"    ? "cascade"
                             : row[6] == "SET NULL" ? "set null"
                                                    : "no action";
        shape.references.insert(row[3] + " -> " + row[2] + "." + row[4] + " " + action);
    }
    return shape;
}

TEST(SchemaDrift, AFreshSqliteFileMatchesTheSchema) {
    crypto::initialise();
    auto dir = std::filesystem::temp_directory_path() / ("neugeut-drift-" + crypto::random_alnum(8));
    {
        // Creates the file the way the service does; the end of the block lets go of the service's
        // database before the file is opened directly.
        auto opened = open_data_file(dir.string());
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "neugeut.db").string().c_str(), &db), SQLITE_OK);
    for (const auto& table : db::Schema::instance().tables()) {
        SCOPED_TRACE(table.name);
        EXPECT_EQ(show(sqlite_shape(db, table)), show(expected(table, true)));
    }
    // Closed before the folder is removed, since Windows does not delete an open file.
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
}

TEST(SchemaDrift, AMigratedPostgresqlMatchesTheSchema) {
    pgtest::ClonedDatabase database;
    ASSERT_TRUE(database.available())
        << "no test PostgreSQL: the test command or CTest's postgres fixture starts one";
    // Read as postgres and not as the service's role: information_schema leaves out columns a role
    // has no rights to, and shows defaults only to the owner of a table.
    pgtest::Sql sql(database.name(), "postgres");
    for (const auto& table : db::Schema::instance().tables()) {
        SCOPED_TRACE(table.name);
        EXPECT_EQ(show(postgres_shape(sql, table)), show(expected(table, false)));
    }
}

TEST(SchemaDrift, TheMigratedCatalogueIsTheBundledOne) {
    pgtest::ClonedDatabase database;
    ASSERT_TRUE(database.available());
    pgtest::Sql sql(database.name(), "postgres");
    // Sorted by id because the rows are compared by position, so the bundled catalogue has to be
    // in id order as well.
    auto rows =
        sql.rows("SELECT id, kind, symbol, name, name_ko, to_jsonb(news_keywords)::text, currency, market, "
                 "to_jsonb(aliases)::text FROM instruments ORDER BY id");
    const auto& catalogue = market::instrument_catalog();
    // ASSERT and not EXPECT: with fewer bundled items than rows, the loop would read past the end
    // of the catalogue.
    ASSERT_EQ(rows.size(), catalogue.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& item = catalogue[i];
        std::vector<std::string> wanted = {std::to_string(item.id),
                                           item.kind,
                                           item.symbol,
                                           item.name,
                                           item.name_ko,
                                           nlohmann::json(item.keywords).dump(),
                                           item.currency,
                                           item.market,
                                           nlohmann::json(item.aliases).dump()};
        // PostgreSQL prints a JSON list with a space after each comma and dump() without one:
        // ["a", "b"] against ["a","b"]. Parsing and dumping the server's text again removes that
        // difference.
        for (auto& text : rows[i])
            if (text.starts_with('['))
                text = nlohmann::json::parse(text).dump();
        EXPECT_EQ(rows[i], wanted);
    }
}

// The text the first migration was made from, applied to an empty database, gives the same tables as the
// migrations do, so the generator stays a faithful start for the next migration.
TEST(SchemaDrift, TheGeneratorStillDescribesTheMigratedSchema) {
    pgtest::ClonedDatabase migrated;
    ASSERT_TRUE(migrated.available());
    std::string scratch = "generated_" + crypto::random_alnum(10);
    // PostgreSQL folds the unquoted name in CREATE DATABASE to lower case, while a connection
    // takes the name as given: generated_Ab would be created as generated_ab and then not be
    // found.
    for (auto& c : scratch)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A separate connection to the postgres database, because a database cannot be dropped from a
    // connection to itself.
    pgtest::Sql admin("postgres", "postgres");
    admin.run("CREATE DATABASE " + scratch);
    {
        pgtest::Sql generated(scratch, "postgres");
        // The roles, the auth schema and the helpers come first, as in the migrations.
        generated.run(
            "CREATE SCHEMA auth; CREATE TABLE auth.users (id uuid PRIMARY KEY); "
            "CREATE FUNCTION auth.uid() RETURNS uuid LANGUAGE sql AS 'SELECT NULL::uuid'; "
            "CREATE SCHEMA neugeut; "
            "CREATE FUNCTION neugeut.utf16_length(text) RETURNS integer LANGUAGE sql AS 'SELECT 0'; "
            "CREATE FUNCTION neugeut.has_no_repeats(text[]) RETURNS boolean LANGUAGE sql AS 'SELECT true'");
        // The generated text only needs the helpers above to exist with the right names and
        // arguments. They return constants, which is enough because no row is written here.
        auto sql = db::postgres_schema_sql(db::Schema::instance());
        ASSERT_TRUE(sql) << sql.error().message;
        generated.run(*sql);
        pgtest::Sql from_migrations(migrated.name(), "postgres");
        for (const auto& table : db::Schema::instance().tables()) {
            SCOPED_TRACE(table.name);
            // Both sides are read from a server by the same function, so the schema's expected
            // wording plays no part in this comparison.
            EXPECT_EQ(show(postgres_shape(generated, table)), show(postgres_shape(from_migrations, table)));
        }
        // And the same policies, as the server reads them back.
        const std::string policies =
            "SELECT tablename, policyname, cmd, array_to_string(roles, ','), coalesce(qual, ''), "
            "coalesce(with_check, '') FROM pg_policies WHERE schemaname = 'public' ORDER BY 1, 2";
        // The server prints both sets of policies from its parsed form, so spacing and line breaks
        // in the two sources do not matter, and the sorting fixes the order of the rows.
        EXPECT_EQ(generated.rows(policies), from_migrations.rows(policies));
    }
    // The connection to the scratch database has ended with the block above; FORCE also ends any
    // session that is still open, which would otherwise make the drop fail.
    admin.run("DROP DATABASE " + scratch + " WITH (FORCE)");
}

} // namespace

#include "rest/executor.hpp"

#include "crypto.hpp"
#include "db/values.hpp"
#include "rest/executor_parts.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace neugeut::service::rest {

using db::Column;
using db::SqlValue;
using db::Table;

namespace {

constexpr std::size_t MAX_IN_ITEMS = 1000;

std::string like_pattern(std::string_view value) {
    std::string pattern;
    for (char c : value)
        pattern += c == '*' ? '%' : c;
    return pattern;
}

bool is_textual(const Column& column) {
    return column.type == db::ColumnType::Text || column.type == db::ColumnType::Uuid ||
           column.type == db::ColumnType::Date || column.type == db::ColumnType::Timestamp;
}

ApiResult<std::pair<std::string, std::vector<SqlValue>>>
filter_sql(const db::Dialect& dialect, const Table& table, const Filter& filter) {
    const Column* column = NEUGEUT_TRY(column_of(table, filter.column));
    std::string name = q(column->name);
    std::string sql;
    std::vector<SqlValue> params;
    auto needs_scalar = [&]() -> ApiResult<void> {
        if (column->type == db::ColumnType::Json || column->type == db::ColumnType::TextArray)
            return fail_with(ErrorCode::UndefinedOperator,
                             "operator does not exist for column " + table.name + "." + column->name);
        return {};
    };
    switch (filter.op) {
    case FilterOp::Eq:
    case FilterOp::Neq:
    case FilterOp::Gt:
    case FilterOp::Gte:
    case FilterOp::Lt:
    case FilterOp::Lte: {
        NEUGEUT_TRY(needs_scalar());
        static const char* symbols[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};
        sql = name + symbols[static_cast<int>(filter.op)] + "?";
        params.push_back(NEUGEUT_TRY(db::from_text(*column, filter.value)));
        break;
    }
    case FilterOp::Like:
    case FilterOp::Ilike:
        if (!is_textual(*column))
            return fail_with(ErrorCode::UndefinedOperator,
                             "operator does not exist: " + column->name + " ~~ unknown (not a text column)");
        sql = filter.op == FilterOp::Like
                  ? dialect.as_text(name, *column) + " LIKE ? ESCAPE '\\'"
                  : "lower(" + dialect.as_text(name, *column) + ") LIKE lower(?) ESCAPE '\\'";
        params.push_back(like_pattern(filter.value));
        break;
    case FilterOp::In: {
        NEUGEUT_TRY(needs_scalar());
        if (filter.values.size() > MAX_IN_ITEMS)
            return fail_with(ErrorCode::QueryParse, "too many values in an in filter",
                             "At most " + std::to_string(MAX_IN_ITEMS) + " values");
        if (filter.values.empty()) {
            sql = "FALSE";
            break;
        }
        std::vector<SqlValue> values;
        for (const auto& text : filter.values)
            values.push_back(NEUGEUT_TRY(db::from_text(*column, text)));
        sql = dialect.in_list(name);
        params.push_back(dialect.list_value(values));
        break;
    }
    case FilterOp::Is:
        if (filter.value == "null" || filter.value == "unknown") {
            sql = name + " IS NULL";
        } else {
            if (column->type != db::ColumnType::Bool)
                return fail_with(ErrorCode::UndefinedOperator,
                                 "operator does not exist: " + column->name + " IS " + filter.value);
            sql = dialect.is_boolean(name, filter.value == "true");
        }
        break;
    }
    if (filter.negate)
        sql = "NOT (" + sql + ")";
    return std::make_pair(std::move(sql), std::move(params));
}

SqlValue literal_value(const std::string& literal) {
    if (literal.size() >= 2 && literal.front() == '\'')
        return literal.substr(1, literal.size() - 2);
    if (literal.find('.') != std::string::npos)
        return std::stod(literal);
    return static_cast<std::int64_t>(std::stoll(literal));
}

// Rows of a plain insert waiting to be written, many to a statement. Consecutive rows of one shape (the
// same columns) fill a statement of as many rows as MOST_VALUES values allow; the few left when the shape
// changes or the request ends go one by one, so a table keeps two statement texts per shape in the cache
// rather than one per remainder. A failed statement fails the request, whose transaction then undoes every
// row, as when each row had a statement of its own.
class PlainRows {
  public:
    // Bound values per statement: well under every engine's limit on parameters.
    static constexpr std::size_t MOST_VALUES = 960;

    PlainRows(const std::string& table, std::size_t columns)
        : m_table(table),
          m_rows_per_statement(std::max<std::size_t>(1, MOST_VALUES / std::max<std::size_t>(columns, 1))) {}

    ApiResult<void> add(db::Database& db, const std::string& columns_sql, std::vector<SqlValue> row) {
        if (columns_sql != m_columns_sql) {
            NEUGEUT_TRY(flush(db));
            m_columns_sql = columns_sql;
            m_width = row.size();
            m_many_sql.clear();
        }
        for (auto& value : row)
            m_values.push_back(std::move(value));
        if (++m_rows < m_rows_per_statement)
            return {};
        if (m_many_sql.empty())
            m_many_sql = insert_sql(m_rows_per_statement);
        NEUGEUT_TRY(run(db, m_many_sql, 0, m_values.size()));
        m_values.clear();
        m_rows = 0;
        return {};
    }

    ApiResult<void> flush(db::Database& db) {
        if (m_rows > 0) {
            std::string one = insert_sql(1);
            for (std::size_t r = 0; r < m_rows; ++r)
                NEUGEUT_TRY(run(db, one, r * m_width, m_width));
        }
        m_values.clear();
        m_rows = 0;
        return {};
    }

  private:
    std::string insert_sql(std::size_t rows) const {
        std::string row = "(";
        for (std::size_t c = 0; c < m_width; ++c)
            row += c ? ", ?" : "?";
        row += ')';
        std::string sql = "INSERT INTO " + q(m_table) + " (" + m_columns_sql + ") VALUES ";
        sql.reserve(sql.size() + rows * (row.size() + 2));
        for (std::size_t r = 0; r < rows; ++r) {
            if (r)
                sql += ", ";
            sql += row;
        }
        return sql;
    }

    ApiResult<void> run(db::Database& db, const std::string& sql, std::size_t first, std::size_t count) {
        auto statement = NEUGEUT_TRY(db.prepare(sql));
        for (std::size_t i = 0; i < count; ++i)
            statement->bind(static_cast<int>(i + 1), m_values[first + i]);
        while (NEUGEUT_TRY(statement->step())) {
        }
        return {};
    }

    const std::string& m_table;
    std::size_t m_rows_per_statement;
    std::string m_columns_sql;
    std::string m_many_sql;
    std::size_t m_width = 0;
    std::size_t m_rows = 0;
    std::vector<SqlValue> m_values;
};

} // namespace

void Executor::Condition::add(std::string fragment, std::vector<SqlValue> values) {
    sql += sql.empty() ? fragment : " AND " + fragment;
    for (auto& value : values)
        params.push_back(std::move(value));
}

ApiResult<Executor::Condition> Executor::access_condition(const Table& table, const Caller& caller,
                                                          const Query& query, const std::string& path) {
    Condition condition;
    if (table.access == db::Access::Owned)
        condition.add(q(table.owner) + " = ?", {caller.user_id});
    for (const auto& filter : query.filters) {
        if (filter.path != path)
            continue;
        auto [sql, params] = NEUGEUT_TRY(filter_sql(m_db.dialect(), table, filter));
        condition.add(std::move(sql), std::move(params));
    }
    return condition;
}

ApiResult<std::int64_t> Executor::count(const Table& table, const Query& query, const Caller& caller) {
    if (!caller.signed_in())
        return std::int64_t{0};
    auto condition = NEUGEUT_TRY(access_condition(table, caller, query, ""));
    auto statement = NEUGEUT_TRY(m_db.prepare("SELECT count(*) FROM " + q(table.name) + " WHERE " +
                                              (condition.sql.empty() ? "TRUE" : condition.sql)));
    for (std::size_t i = 0; i < condition.params.size(); ++i)
        statement->bind(static_cast<int>(i + 1), condition.params[i]);
    NEUGEUT_TRY(statement->step());
    return statement->integer(0);
}

ApiResult<RowIds> Executor::find(const Table& table, const Query& query, const Caller& caller) {
    auto condition = NEUGEUT_TRY(access_condition(table, caller, query, ""));
    auto statement =
        NEUGEUT_TRY(m_db.prepare("SELECT " + q(table.primary_key.front()) + " FROM " + q(table.name) +
                                 " WHERE " + (condition.sql.empty() ? "TRUE" : condition.sql)));
    for (std::size_t i = 0; i < condition.params.size(); ++i)
        statement->bind(static_cast<int>(i + 1), condition.params[i]);
    RowIds rows;
    while (NEUGEUT_TRY(statement->step()))
        rows.push_back(statement->value(0));
    return rows;
}

ApiResult<void> Executor::check_write(const Table& table, const Caller& caller, bool allowed) {
    if (!caller.signed_in())
        return fail_with(ErrorCode::RowSecurityAnon,
                         "new row violates row-level security policy for table \"" + table.name + "\"", "",
                         "Sign in first");
    if (!allowed || table.is_view())
        return fail_with(ErrorCode::RowSecurity, "permission denied for table " + table.name);
    return {};
}

// A row may refer only to rows of its own owner. The data file's foreign keys ask only whether the row
// exists; asking with the owner too makes another user's row answer exactly like one that does not exist,
// so the refusal tells nothing about other users, and no delete of theirs can cascade into this row.
ApiResult<void> Executor::check_reference(const Table& table, const Column& column, const SqlValue& value,
                                          const Caller& caller) {
    if (!column.references || std::holds_alternative<std::monostate>(value))
        return {};
    const Table* target = db::Schema::instance().table(column.references->table);
    if (!target || target->access != db::Access::Owned)
        return {};
    auto statement =
        NEUGEUT_TRY(m_db.prepare("SELECT 1 FROM " + q(target->name) + " WHERE " +
                                 q(column.references->column) + " = ? AND " + q(target->owner) + " = ?"));
    statement->bind(1, value);
    statement->bind(2, caller.user_id);
    if (NEUGEUT_TRY(statement->step()))
        return {};
    return fail_with(ErrorCode::ForeignKeyViolation,
                     "insert or update on table \"" + table.name + "\" violates foreign key constraint");
}

SqlValue Executor::default_value(const Column& column, const Caller& caller) const {
    switch (column.default_kind) {
    case db::Default::Literal:
        return literal_value(column.literal);
    case db::Default::Uuid:
        return crypto::uuid_v4();
    case db::Default::Now:
        return format_instant(m_clock.now());
    case db::Default::Owner:
        return caller.user_id;
    default:
        return std::monostate{};
    }
}

ApiResult<RowIds> Executor::insert(const Table& table, const nlohmann::json& body, const Query& query,
                                   const WriteOptions& options, const Caller& caller) {
    NEUGEUT_TRY(check_write(table, caller, table.permissions.insert || options.trusted));
    std::vector<const nlohmann::json*> objects;
    if (body.is_object()) {
        objects.push_back(&body);
    } else if (body.is_array()) {
        for (const auto& item : body) {
            if (!item.is_object())
                return fail_with(ErrorCode::InvalidBody, "All object keys must match",
                                 "Every element of the array must be an object");
            objects.push_back(&item);
        }
    } else {
        return fail_with(ErrorCode::InvalidBody, "Empty or invalid json", "Expected an object or an array");
    }

    // 1. The columns the request names: the columns parameter, else every key of every row.
    std::set<std::string> named(query.columns.begin(), query.columns.end());
    if (query.columns.empty())
        for (const auto* object : objects)
            for (const auto& item : object->items())
                named.insert(item.key());
    for (const auto& name : named)
        if (!table.column(name))
            return fail_with(ErrorCode::UnknownWriteColumn, "Could not find the '" + name + "' column of '" +
                                                                table.name + "' in the schema cache");

    // 2. The conflict target of an upsert must be the key or a unique set of columns.
    const db::UniqueKey* target = nullptr;
    db::UniqueKey primary{table.primary_key, false};
    if (options.resolution != Resolution::Error || !query.on_conflict.empty()) {
        std::vector<std::string> wanted = query.on_conflict.empty() ? table.primary_key : query.on_conflict;
        std::set<std::string> wanted_set(wanted.begin(), wanted.end());
        auto same = [&](const std::vector<std::string>& columns) {
            return std::set<std::string>(columns.begin(), columns.end()) == wanted_set;
        };
        if (same(primary.columns))
            target = &primary;
        for (const auto& key : table.unique)
            if (same(key.columns))
                target = &key;
        if (!target)
            return fail_with(
                ErrorCode::NoConflictTarget,
                "there is no unique or exclusion constraint matching the ON CONFLICT specification");
    }

    const db::Dialect& dialect = m_db.dialect();
    std::string key = q(table.primary_key.front());
    RowIds written;
    // Asked once per request rather than once per column of every row.
    std::vector<char> is_named;
    for (const auto& column : table.columns)
        is_named.push_back(named.count(column.name) ? 1 : 0);
    // One instant for every row of the request, as a transaction's now() is on PostgreSQL.
    const SqlValue now = format_instant(m_clock.now());
    // On SQLite a plain insert writes its rows many to a statement (see PlainRows): a statement's own
    // cost (its start, its journal, its end) was most of a small row's.
    PlainRows plain(table.name, table.columns.size());
    // A row that may refer to a row of its own table is checked against the rows before it, which must
    // then be written already.
    bool batched = !target && dialect.engine() == db::Engine::Sqlite &&
                   std::none_of(table.columns.begin(), table.columns.end(), [&](const Column& column) {
                       return column.references && column.references->table == table.name;
                   });
    std::size_t key_column = 0;
    while (table.columns[key_column].name != table.primary_key.front())
        ++key_column;
    for (const auto* object : objects) {
        // 3. Every column's value: given, defaulted, or null when named but missing.
        std::vector<SqlValue> values;
        values.reserve(table.columns.size());
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const auto& column = table.columns[c];
            SqlValue value;
            auto given = is_named[c] ? object->find(column.name) : object->end();
            if (given != object->end())
                value = NEUGEUT_TRY(db::from_json(column, *given));
            else if (is_named[c] && !options.missing_default)
                value = std::monostate{};
            else if (column.default_kind == db::Default::Now)
                value = now;
            else
                value = default_value(column, caller);
            if (column.name == table.owner) {
                if (!std::holds_alternative<std::monostate>(value) &&
                    std::get<std::string>(value) != caller.user_id)
                    return fail_with(ErrorCode::RowSecurity,
                                     "new row violates row-level security policy for table \"" + table.name +
                                         "\"");
                value = caller.user_id;
            }
            if (std::holds_alternative<std::monostate>(value) && !column.nullable &&
                column.default_kind != db::Default::Identity)
                return fail_with(ErrorCode::NotNull, "null value in column \"" + column.name +
                                                         "\" of relation \"" + table.name +
                                                         "\" violates not-null constraint");
            // Defaults too: a row that leaves out a column must still keep the table's rules.
            NEUGEUT_TRY(db::check_value(table, column, value));
            NEUGEUT_TRY(check_reference(table, column, value, caller));
            values.push_back(std::move(value));
        }

        // 4. One statement: a plain insert, or an upsert on the conflict target that changes (or leaves)
        // the row already there, the caller's own only. The engine decides the conflict itself, so two
        // upserts of the same row at the same time never both insert.
        // The key is known before the row is written unless the engine numbers it; SQLite keeps a text or
        // number as it was given, so the key written is the one bound.
        bool many = batched && !std::holds_alternative<std::monostate>(values[key_column]);
        if (many)
            written.push_back(values[key_column]);
        std::string columns_sql, placeholders;
        std::vector<SqlValue> params;
        params.reserve(values.size());
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if (table.columns[c].default_kind == db::Default::Identity &&
                std::holds_alternative<std::monostate>(values[c]))
                continue;
            columns_sql += (params.empty() ? "" : ", ") + q(table.columns[c].name);
            placeholders += params.empty() ? "?" : ", ?";
            // A row written many to a statement needs its values no more.
            params.push_back(dialect.stored(table.columns[c], many ? std::move(values[c]) : values[c]));
        }
        if (many) {
            NEUGEUT_TRY(plain.add(m_db, columns_sql, std::move(params)));
            continue;
        }
        NEUGEUT_TRY(plain.flush(m_db));
        std::string sql =
            "INSERT INTO " + q(table.name) + " (" + columns_sql + ") VALUES (" + placeholders + ")";
        bool owned = table.access == db::Access::Owned;
        if (target && options.resolution == Resolution::MergeDuplicates) {
            std::string sets;
            for (const auto& column : table.columns)
                if (named.count(column.name) && column.name != table.owner)
                    sets += (sets.empty() ? "" : ", ") + q(column.name) + " = excluded." + q(column.name);
            if (sets.empty()) {
                const std::string& kept = owned ? table.owner : target->columns.front();
                sets = q(kept) + " = excluded." + q(kept);
            }
            sql += " ON CONFLICT " + dialect.conflict_target(*target) + " DO UPDATE SET " + sets;
            if (owned) {
                sql += " WHERE " + q(table.name) + "." + q(table.owner) + " = ?";
                params.push_back(caller.user_id);
            }
        } else if (target && options.resolution == Resolution::IgnoreDuplicates) {
            sql += " ON CONFLICT " + dialect.conflict_target(*target) + " DO NOTHING";
        }
        sql += " RETURNING " + key;
        auto statement = NEUGEUT_TRY(m_db.prepare(sql));
        for (std::size_t i = 0; i < params.size(); ++i)
            statement->bind(static_cast<int>(i + 1), params[i]);
        if (NEUGEUT_TRY(statement->step())) {
            written.push_back(statement->value(0));
            continue;
        }
        // Nothing written: the row already there is left as it is when it is the caller's own (ignored
        // duplicates), and is another user's otherwise, which answers exactly as a row-level policy would.
        if (options.resolution == Resolution::IgnoreDuplicates &&
            NEUGEUT_TRY(owns_conflicting_row(table, *target, values, caller)))
            continue;
        return fail_with(ErrorCode::RowSecurity,
                         "new row violates row-level security policy (USING expression) "
                         "for table \"" +
                             table.name + "\"");
    }
    NEUGEUT_TRY(plain.flush(m_db));
    return written;
}

// Whether the row an ignored insert collided with is the caller's own. A conflict on a key that holds the
// owner always is; on another key (the id), only a row with the caller as its owner is.
ApiResult<bool> Executor::owns_conflicting_row(const Table& table, const db::UniqueKey& target,
                                               const std::vector<SqlValue>& values, const Caller& caller) {
    if (table.access != db::Access::Owned ||
        std::find(target.columns.begin(), target.columns.end(), table.owner) != target.columns.end())
        return true;
    std::string sql = "SELECT 1 FROM " + q(table.name) + " WHERE " + q(table.owner) + " = ?";
    std::vector<SqlValue> params = {caller.user_id};
    for (const auto& name : target.columns) {
        auto index = static_cast<std::size_t>(table.column(name) - table.columns.data());
        sql += " AND " + (target.nulls_equal ? m_db.dialect().same_as(q(name)) : q(name) + " = ?");
        params.push_back(m_db.dialect().stored(table.columns[index], values[index]));
    }
    auto statement = NEUGEUT_TRY(m_db.prepare(sql));
    for (std::size_t i = 0; i < params.size(); ++i)
        statement->bind(static_cast<int>(i + 1), params[i]);
    return NEUGEUT_TRY(statement->step());
}

ApiResult<RowIds> Executor::update(const Table& table, const nlohmann::json& body, const Query& query,
                                   const Caller& caller) {
    NEUGEUT_TRY(check_write(table, caller, table.permissions.update));
    if (!body.is_object())
        return fail_with(ErrorCode::InvalidBody, "Empty or invalid json", "Expected an object");
    std::string sets;
    std::vector<SqlValue> params;
    for (const auto& item : body.items()) {
        const Column* column = table.column(item.key());
        if (!column)
            return fail_with(ErrorCode::UnknownWriteColumn, "Could not find the '" + item.key() +
                                                                "' column of '" + table.name +
                                                                "' in the schema cache");
        SqlValue value = NEUGEUT_TRY(db::from_json(*column, item.value()));
        if (column->name == table.owner) {
            if (!std::holds_alternative<std::string>(value) || std::get<std::string>(value) != caller.user_id)
                return fail_with(ErrorCode::RowSecurity,
                                 "new row violates row-level security policy for table \"" + table.name +
                                     "\"");
            continue;
        }
        if (std::holds_alternative<std::monostate>(value) && !column->nullable)
            return fail_with(ErrorCode::NotNull, "null value in column \"" + column->name +
                                                     "\" of relation \"" + table.name +
                                                     "\" violates not-null constraint");
        NEUGEUT_TRY(db::check_value(table, *column, value));
        NEUGEUT_TRY(check_reference(table, *column, value, caller));
        sets += (params.empty() ? "" : ", ") + q(column->name) + " = ?";
        params.push_back(m_db.dialect().stored(*column, std::move(value)));
    }
    if (params.empty())
        return find(table, query, caller);
    auto condition = NEUGEUT_TRY(access_condition(table, caller, query, ""));
    for (auto& param : condition.params)
        params.push_back(std::move(param));
    auto statement = NEUGEUT_TRY(m_db.prepare("UPDATE " + q(table.name) + " SET " + sets + " WHERE " +
                                              (condition.sql.empty() ? "TRUE" : condition.sql) +
                                              " RETURNING " + q(table.primary_key.front())));
    for (std::size_t i = 0; i < params.size(); ++i)
        statement->bind(static_cast<int>(i + 1), params[i]);
    RowIds rows;
    while (NEUGEUT_TRY(statement->step()))
        rows.push_back(statement->value(0));
    return rows;
}

ApiResult<void> Executor::remove(const Table& table, const RowIds& rows) {
    if (rows.empty())
        return {};
    NEUGEUT_TRY(m_db.run("DELETE FROM " + q(table.name) + " WHERE " +
                             m_db.dialect().in_list(q(table.primary_key.front())),
                         {m_db.dialect().list_value(rows)}));
    return {};
}

} // namespace neugeut::service::rest

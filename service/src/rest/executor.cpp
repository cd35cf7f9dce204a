#include "rest/executor.hpp"

#include "crypto.hpp"
#include "db/values.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace neugeut::service::rest {

using db::Column;
using db::SqlValue;
using db::Table;

namespace {

constexpr std::size_t MAX_IN_ITEMS = 1000;
constexpr const char* TOO_LARGE_HINT =
    "Ask for fewer rows with limit and filters, fewer columns, or embed less";

std::string q(std::string_view name) {
    return db::quote_identifier(name);
}

std::string group_key(const SqlValue& value) {
    if (auto* i = std::get_if<std::int64_t>(&value))
        return "i" + std::to_string(*i);
    if (auto* d = std::get_if<double>(&value))
        return "d" + std::to_string(*d);
    if (auto* s = std::get_if<std::string>(&value))
        return "t" + *s;
    return "n";
}

ApiResult<const Column*> column_of(const Table& table, const std::string& name) {
    const Column* column = table.column(name);
    if (!column)
        return fail_with(ErrorCode::UnknownColumn, "column " + table.name + "." + name + " does not exist");
    return column;
}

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

ApiResult<std::string> order_sql(const Table& table, const std::vector<OrderTerm>& order) {
    std::string sql;
    for (const auto& term : order) {
        const Column* column = NEUGEUT_TRY(column_of(table, term.column));
        bool nulls_first = term.nulls_first.value_or(term.descending);
        sql += q(column->name) + (term.descending ? " DESC" : " ASC") +
               (nulls_first ? " NULLS FIRST" : " NULLS LAST") + ", ";
    }
    // Rows equal in every asked order come in the order of their key, the same on every engine and every
    // time.
    for (std::size_t k = 0; k < table.primary_key.size(); ++k)
        sql += (k ? ", " : "") + q(table.primary_key[k]);
    return sql;
}

SqlValue literal_value(const std::string& literal) {
    if (literal.size() >= 2 && literal.front() == '\'')
        return literal.substr(1, literal.size() - 2);
    if (literal.find('.') != std::string::npos)
        return std::stod(literal);
    return static_cast<std::int64_t>(std::stoll(literal));
}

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

ApiResult<void> Executor::Budget::spend(std::size_t rows_read, std::size_t bytes_written) {
    rows += rows_read;
    bytes += bytes_written;
    if (rows > MAX_ANSWER_ROWS)
        return fail_with(ErrorCode::AnswerTooLarge,
                         "The answer is too large: it would read more than " +
                             std::to_string(MAX_ANSWER_ROWS) + " rows",
                         {}, TOO_LARGE_HINT);
    if (bytes > MAX_ANSWER_BYTES)
        return fail_with(ErrorCode::AnswerTooLarge,
                         "The answer is too large: it would be more than " +
                             std::to_string(MAX_ANSWER_BYTES / (1024 * 1024)) + " MiB",
                         {}, TOO_LARGE_HINT);
    return {};
}

ApiResult<Executor::Fetched> Executor::fetch(const Table& table, const std::vector<SelectItem>& items,
                                             const std::string& path, const Query& query, Condition condition,
                                             const std::string& group_column, bool page_in_sql,
                                             const Caller& caller, Budget& budget) {
    struct Output {
        const Column* column = nullptr; // null: an embed
        std::size_t embed = 0;
        std::string key;
    };
    struct Embed {
        db::Relation relation;
        const SelectItem* item;
        std::string path;
        std::size_t key_index;
    };
    std::vector<Output> outputs;
    std::vector<Embed> embeds;
    std::vector<std::string> key_columns;
    auto key_index = [&](const std::string& name) {
        auto found = std::find(key_columns.begin(), key_columns.end(), name);
        if (found != key_columns.end())
            return static_cast<std::size_t>(found - key_columns.begin());
        key_columns.push_back(name);
        return key_columns.size() - 1;
    };
    if (!group_column.empty())
        key_index(group_column);
    for (const auto& item : items) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            for (const auto& column : table.columns)
                outputs.push_back(Output{&column, 0, column.name});
            break;
        case SelectItem::Kind::Column:
            outputs.push_back(Output{NEUGEUT_TRY(column_of(table, item.name)), 0, item.key()});
            break;
        case SelectItem::Kind::Embed: {
            auto relation = db::Schema::instance().relation(table, item.name);
            if (!relation)
                return fail_with(ErrorCode::UnknownRelation, "Could not find a relationship between '" +
                                                                 table.name + "' and '" + item.name +
                                                                 "' in the schema cache");
            std::string child_path = path.empty() ? item.key() : path + "." + item.key();
            embeds.push_back(Embed{*relation, &item, child_path, key_index(relation->local_column)});
            outputs.push_back(Output{nullptr, embeds.size() - 1, item.key()});
            break;
        }
        }
    }

    Paging paging;
    if (auto found = query.paging.find(path); found != query.paging.end())
        paging = found->second;
    auto access = NEUGEUT_TRY(access_condition(table, caller, query, path));
    condition.add(access.sql.empty() ? "TRUE" : access.sql, std::move(access.params));

    std::string sql = "SELECT " + q(table.primary_key.front());
    for (const auto& key : key_columns)
        sql += ", " + q(key);
    for (const auto& output : outputs)
        if (output.column)
            sql += ", " + q(output.column->name);
    sql += " FROM " + q(table.name) + " WHERE " + condition.sql + " ORDER BY " +
           NEUGEUT_TRY(order_sql(table, paging.order));
    // The page is bound like every other value, so one statement serves every page.
    if (page_in_sql) {
        sql += " LIMIT ? OFFSET ?";
        condition.params.emplace_back(std::min(paging.limit.value_or(MAX_ROWS), MAX_ROWS));
        condition.params.emplace_back(paging.offset);
    }

    // The text before each output's value: "{" or "," and the quoted key.
    std::vector<std::string> prefixes;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        db::JsonText prefix;
        prefix.append(o == 0 ? '{' : ',');
        db::append_json_string(prefix, outputs[o].key);
        prefix.append(':');
        prefixes.push_back(std::move(prefix).take());
    }
    if (outputs.empty())
        prefixes.push_back("{");

    Fetched fetched;
    if (page_in_sql) {
        // A page asked for is usually full; without a limit, a screen's list is about this long.
        constexpr std::int64_t USUAL_ROWS = 64, MOST_ROWS = 1000;
        std::int64_t expected = std::clamp<std::int64_t>(paging.limit.value_or(USUAL_ROWS), 0, MOST_ROWS);
        fetched.rows.expect(static_cast<std::size_t>(expected));
        fetched.keys.reserve(static_cast<std::size_t>(expected));
    }
    // Only with embeds, whose children are looked up by the keys and put in between the column values: the
    // values of every row, one after another in one text, and where each row's each output starts in it.
    std::vector<std::vector<SqlValue>> keys;
    db::JsonText cells;
    std::vector<std::size_t> cell_starts;
    {
        auto statement = NEUGEUT_TRY(m_db.prepare(sql));
        for (std::size_t i = 0; i < condition.params.size(); ++i)
            statement->bind(static_cast<int>(i + 1), condition.params[i]);
        while (NEUGEUT_TRY(statement->step())) {
            fetched.keys.push_back(statement->value(0));
            if (!group_column.empty())
                fetched.groups.push_back(statement->value(1));
            int at = static_cast<int>(key_columns.size()) + 1;
            if (embeds.empty()) {
                // Straight into the answer's text: no text of its own per row or per value.
                db::JsonText& json = fetched.rows.start_row();
                std::size_t start = json.size();
                for (std::size_t o = 0; o < outputs.size(); ++o) {
                    json.append(prefixes[o]);
                    db::append_json(json, *outputs[o].column, *statement, at++);
                }
                if (outputs.empty())
                    json.append('{');
                json.append('}');
                fetched.rows.end_row();
                NEUGEUT_TRY(budget.spend(1, json.size() - start));
                continue;
            }
            std::vector<SqlValue> row_keys;
            for (std::size_t k = 0; k < key_columns.size(); ++k)
                row_keys.push_back(statement->value(static_cast<int>(k + 1)));
            keys.push_back(std::move(row_keys));
            std::size_t start = cells.size();
            for (const auto& output : outputs) {
                cell_starts.push_back(cells.size());
                if (output.column)
                    db::append_json(cells, *output.column, *statement, at++);
            }
            NEUGEUT_TRY(budget.spend(1, cells.size() - start));
        }
    }
    if (embeds.empty())
        return fetched;
    cell_starts.push_back(cells.size());

    // The children's rows stay here while the parents' texts are written from views of them.
    std::vector<Fetched> child_sets(embeds.size());
    std::vector<std::unordered_map<std::string, std::vector<std::string_view>>> children(embeds.size());
    std::vector<Paging> child_pages(embeds.size());
    for (std::size_t e = 0; e < embeds.size(); ++e) {
        const Embed& embed = embeds[e];
        std::vector<SqlValue> wanted;
        std::set<std::string> seen;
        for (const auto& row_keys : keys) {
            const SqlValue& value = row_keys[embed.key_index];
            if (!std::holds_alternative<std::monostate>(value) && seen.insert(group_key(value)).second)
                wanted.push_back(value);
        }
        if (!wanted.empty()) {
            Condition child_condition;
            child_condition.add(m_db.dialect().in_list(q(embed.relation.target_column)),
                                {m_db.dialect().list_value(wanted)});
            child_sets[e] = NEUGEUT_TRY(fetch(*embed.relation.target, embed.item->children, embed.path, query,
                                              std::move(child_condition), embed.relation.target_column, false,
                                              caller, budget));
            const Fetched& child_rows = child_sets[e];
            for (std::size_t c = 0; c < child_rows.rows.size(); ++c)
                children[e][group_key(child_rows.groups[c])].push_back(child_rows.rows[c]);
        }
        if (auto found = query.paging.find(embed.path); found != query.paging.end())
            child_pages[e] = found->second;
    }

    std::string_view values = cells.view();
    for (std::size_t r = 0; r < keys.size(); ++r) {
        db::JsonText& json = fetched.rows.start_row();
        std::size_t start = json.size();
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            json.append(prefixes[o]);
            std::size_t cell = r * outputs.size() + o;
            if (outputs[o].column) {
                json.append(values.substr(cell_starts[cell], cell_starts[cell + 1] - cell_starts[cell]));
                continue;
            }
            std::size_t e = outputs[o].embed;
            auto found = children[e].find(group_key(keys[r][embeds[e].key_index]));
            if (embeds[e].relation.to_one) {
                json.append(found == children[e].end() || found->second.empty() ? "null"
                                                                                : found->second.front());
                continue;
            }
            json.append('[');
            if (found != children[e].end()) {
                const auto& list = found->second;
                const Paging& page = child_pages[e];
                std::size_t begin = std::min<std::size_t>(static_cast<std::size_t>(page.offset), list.size());
                std::size_t most =
                    static_cast<std::size_t>(std::min(page.limit.value_or(MAX_ROWS), MAX_ROWS));
                std::size_t end = begin + std::min(most, list.size() - begin);
                for (std::size_t c = begin; c < end; ++c) {
                    if (c > begin)
                        json.append(',');
                    json.append(list[c]);
                }
            }
            json.append(']');
        }
        json.append('}');
        fetched.rows.end_row();
        // A child embedded in many parents is written once per parent: counted as often as it is written.
        NEUGEUT_TRY(budget.spend(0, json.size() - start));
    }
    return fetched;
}

ApiResult<RowSet> Executor::read(const Table& table, const Query& query, const Caller& caller) {
    if (!caller.signed_in())
        return RowSet{};
    Budget budget;
    auto fetched = NEUGEUT_TRY(fetch(table, query.select, "", query, Condition{}, "", true, caller, budget));
    return std::move(fetched.rows);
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

ApiResult<RowSet> Executor::render(const Table& table, const Query& query, const RowIds& rows,
                                   const Caller& caller) {
    if (rows.empty())
        return RowSet{};
    Condition condition;
    condition.add(m_db.dialect().in_list(q(table.primary_key.front())), {m_db.dialect().list_value(rows)});
    Query without_top_filters = query;
    std::erase_if(without_top_filters.filters, [](const Filter& f) { return f.path.empty(); });
    without_top_filters.paging.erase("");
    Budget budget;
    auto rendered = NEUGEUT_TRY(
        fetch(table, query.select, "", without_top_filters, std::move(condition), "", false, caller, budget));
    // Answer in the order the rows were written.
    std::unordered_map<std::string, std::string_view> by_key;
    for (std::size_t r = 0; r < rendered.rows.size(); ++r)
        by_key[group_key(rendered.keys[r])] = rendered.rows[r];
    RowSet out;
    for (const auto& key : rows)
        if (auto found = by_key.find(group_key(key)); found != by_key.end())
            out.add_row(found->second);
    return out;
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
    for (const auto* object : objects) {
        // 3. Every column's value: given, defaulted, or null when named but missing.
        std::vector<SqlValue> values;
        values.reserve(table.columns.size());
        for (const auto& column : table.columns) {
            SqlValue value;
            if (named.count(column.name) && object->contains(column.name))
                value = NEUGEUT_TRY(db::from_json(column, (*object)[column.name]));
            else if (named.count(column.name) && !options.missing_default)
                value = std::monostate{};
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
        std::string columns_sql, placeholders;
        std::vector<SqlValue> params;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if (table.columns[c].default_kind == db::Default::Identity &&
                std::holds_alternative<std::monostate>(values[c]))
                continue;
            columns_sql += (params.empty() ? "" : ", ") + q(table.columns[c].name);
            placeholders += params.empty() ? "?" : ", ?";
            params.push_back(dialect.stored(table.columns[c], values[c]));
        }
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

// Reading: a list of rows with its embedded lists, rendered as JSON text in one pass, within one answer's
// budget. A list is read in four steps: its plan (what the select list asks for), its statement, its rows,
// and, when it embeds others, their rows fetched by the keys read and written in between the values.

#include "rest/executor.hpp"

#include "rest/executor_parts.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace neugeut::service::rest {

using db::Column;
using db::SqlValue;
using db::Table;

namespace detail {

struct Fetched {
    RowSet rows;
    RowIds keys;                      // each row's primary key
    std::vector<db::SqlValue> groups; // each row's value of the group column, when one is asked for
};

// What one answer has cost so far.
struct Budget {
    std::size_t rows = 0;
    std::size_t bytes = 0;
    ApiResult<void> spend(std::size_t rows_read, std::size_t bytes_written);
};

} // namespace detail

namespace {

using detail::Budget;
using detail::Fetched;

constexpr const char* TOO_LARGE_HINT =
    "Ask for fewer rows with limit and filters, fewer columns, or embed less";

// 1. The plan of one list: what each output is, which lists it embeds, and which columns it reads besides
// its outputs (the group column its parent looks rows up by, and the columns its embeds look theirs up by).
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
struct ReadPlan {
    std::vector<Output> outputs;
    std::vector<Embed> embeds;
    std::vector<std::string> key_columns;
    // The text before each output's value: "{" or "," and the quoted key.
    std::vector<std::string> prefixes;
};

ApiResult<ReadPlan> plan_read(const Table& table, const std::vector<SelectItem>& items,
                              const std::string& path, const std::string& group_column) {
    ReadPlan plan;
    auto key_index = [&](const std::string& name) {
        auto found = std::find(plan.key_columns.begin(), plan.key_columns.end(), name);
        if (found != plan.key_columns.end())
            return static_cast<std::size_t>(found - plan.key_columns.begin());
        plan.key_columns.push_back(name);
        return plan.key_columns.size() - 1;
    };
    if (!group_column.empty())
        key_index(group_column);
    for (const auto& item : items) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            for (const auto& column : table.columns)
                plan.outputs.push_back(Output{&column, 0, column.name});
            break;
        case SelectItem::Kind::Column:
            plan.outputs.push_back(Output{NEUGEUT_TRY(column_of(table, item.name)), 0, item.key()});
            break;
        case SelectItem::Kind::Embed: {
            auto relation = db::Schema::instance().relation(table, item.name);
            if (!relation)
                return fail_with(ErrorCode::UnknownRelation, "Could not find a relationship between '" +
                                                                 table.name + "' and '" + item.name +
                                                                 "' in the schema cache");
            std::string child_path = path.empty() ? item.key() : path + "." + item.key();
            plan.embeds.push_back(Embed{*relation, &item, child_path, key_index(relation->local_column)});
            plan.outputs.push_back(Output{nullptr, plan.embeds.size() - 1, item.key()});
            break;
        }
        }
    }
    for (std::size_t o = 0; o < plan.outputs.size(); ++o) {
        db::JsonText prefix;
        prefix.append(o == 0 ? '{' : ',');
        db::append_json_string(prefix, plan.outputs[o].key);
        prefix.append(':');
        plan.prefixes.push_back(std::move(prefix).take());
    }
    if (plan.outputs.empty())
        plan.prefixes.push_back("{");
    return plan;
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

// 2. The statement: the key, the key columns, then the outputs' columns.
ApiResult<std::string> select_sql(const Table& table, const ReadPlan& plan, const std::string& where,
                                  const Paging& paging) {
    std::string sql = "SELECT " + q(table.primary_key.front());
    for (const auto& key : plan.key_columns)
        sql += ", " + q(key);
    for (const auto& output : plan.outputs)
        if (output.column)
            sql += ", " + q(output.column->name);
    return sql + " FROM " + q(table.name) + " WHERE " + where + " ORDER BY " +
           NEUGEUT_TRY(order_sql(table, paging.order));
}

// 3. The rows. Without embeds each goes straight into the answer's text: no text of its own per row or per
// value. With embeds, whose children are looked up by the keys and put in between the column values, the
// values of every row wait in one text, with where each row's each output starts in it.
struct Parents {
    std::vector<std::vector<SqlValue>> keys;
    db::JsonText cells;
    std::vector<std::size_t> cell_starts;
};

ApiResult<void> read_rows(db::Statement& statement, const ReadPlan& plan, bool grouped, Fetched& fetched,
                          Parents& parents, Budget& budget) {
    while (NEUGEUT_TRY(statement.step())) {
        fetched.keys.push_back(statement.value(0));
        if (grouped)
            fetched.groups.push_back(statement.value(1));
        int at = static_cast<int>(plan.key_columns.size()) + 1;
        if (plan.embeds.empty()) {
            db::JsonText& json = fetched.rows.start_row();
            std::size_t start = json.size();
            for (std::size_t o = 0; o < plan.outputs.size(); ++o) {
                json.append(plan.prefixes[o]);
                db::append_json(json, *plan.outputs[o].column, statement, at++);
            }
            if (plan.outputs.empty())
                json.append('{');
            json.append('}');
            fetched.rows.end_row();
            NEUGEUT_TRY(budget.spend(1, json.size() - start));
            continue;
        }
        std::vector<SqlValue> row_keys;
        for (std::size_t k = 0; k < plan.key_columns.size(); ++k)
            row_keys.push_back(statement.value(static_cast<int>(k + 1)));
        parents.keys.push_back(std::move(row_keys));
        std::size_t start = parents.cells.size();
        for (const auto& output : plan.outputs) {
            parents.cell_starts.push_back(parents.cells.size());
            if (output.column)
                db::append_json(parents.cells, *output.column, statement, at++);
        }
        NEUGEUT_TRY(budget.spend(1, parents.cells.size() - start));
    }
    parents.cell_starts.push_back(parents.cells.size());
    return {};
}

// 4. The embedded lists' rows, by the key their parents look them up by, each list paged per parent.
struct Children {
    std::vector<Fetched> sets; // the rows, which the parents' texts are written from views of
    std::vector<std::unordered_map<std::string, std::vector<std::string_view>>> by_key;
    std::vector<Paging> pages;
};

ApiResult<void> write_parents(const ReadPlan& plan, const Parents& parents, const Children& children,
                              Fetched& fetched, Budget& budget) {
    std::string_view values = parents.cells.view();
    const auto& outputs = plan.outputs;
    for (std::size_t r = 0; r < parents.keys.size(); ++r) {
        db::JsonText& json = fetched.rows.start_row();
        std::size_t start = json.size();
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            json.append(plan.prefixes[o]);
            std::size_t cell = r * outputs.size() + o;
            if (outputs[o].column) {
                json.append(values.substr(parents.cell_starts[cell],
                                          parents.cell_starts[cell + 1] - parents.cell_starts[cell]));
                continue;
            }
            std::size_t e = outputs[o].embed;
            const auto& lists = children.by_key[e];
            auto found = lists.find(group_key(parents.keys[r][plan.embeds[e].key_index]));
            if (plan.embeds[e].relation.to_one) {
                json.append(found == lists.end() || found->second.empty() ? "null" : found->second.front());
                continue;
            }
            json.append('[');
            if (found != lists.end()) {
                const auto& list = found->second;
                const Paging& page = children.pages[e];
                std::size_t begin = std::min<std::size_t>(static_cast<std::size_t>(page.offset), list.size());
                std::size_t most = static_cast<std::size_t>(
                    std::min(page.limit.value_or(Executor::MAX_ROWS), Executor::MAX_ROWS));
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
    return {};
}

} // namespace

ApiResult<void> detail::Budget::spend(std::size_t rows_read, std::size_t bytes_written) {
    rows += rows_read;
    bytes += bytes_written;
    if (rows > Executor::MAX_ANSWER_ROWS)
        return fail_with(ErrorCode::AnswerTooLarge,
                         "The answer is too large: it would read more than " +
                             std::to_string(Executor::MAX_ANSWER_ROWS) + " rows",
                         {}, TOO_LARGE_HINT);
    if (bytes > Executor::MAX_ANSWER_BYTES)
        return fail_with(ErrorCode::AnswerTooLarge,
                         "The answer is too large: it would be more than " +
                             std::to_string(Executor::MAX_ANSWER_BYTES / (1024 * 1024)) + " MiB",
                         {}, TOO_LARGE_HINT);
    return {};
}

ApiResult<Fetched> Executor::fetch(const Table& table, const std::vector<SelectItem>& items,
                                   const std::string& path, const Query& query, Condition condition,
                                   const std::string& group_column, Page page, const Caller& caller,
                                   Budget& budget) {
    ReadPlan plan = NEUGEUT_TRY(plan_read(table, items, path, group_column));
    Paging paging;
    if (auto found = query.paging.find(path); found != query.paging.end())
        paging = found->second;
    auto access = NEUGEUT_TRY(access_condition(table, caller, query, path));
    condition.add(access.sql.empty() ? "TRUE" : access.sql, std::move(access.params));
    std::string sql = NEUGEUT_TRY(select_sql(table, plan, condition.sql, paging));

    Fetched fetched;
    if (page == Page::InStatement) {
        // The page is bound like every other value, so one statement serves every page.
        sql += " LIMIT ? OFFSET ?";
        condition.params.emplace_back(std::min(paging.limit.value_or(MAX_ROWS), MAX_ROWS));
        condition.params.emplace_back(paging.offset);
        // A page asked for is usually full; without a limit, a screen's list is about this long.
        constexpr std::int64_t USUAL_ROWS = 64, MOST_ROWS = 1000;
        std::int64_t expected = std::clamp<std::int64_t>(paging.limit.value_or(USUAL_ROWS), 0, MOST_ROWS);
        fetched.rows.expect(static_cast<std::size_t>(expected));
        fetched.keys.reserve(static_cast<std::size_t>(expected));
    }
    Parents parents;
    {
        auto statement = NEUGEUT_TRY(m_db.prepare(sql));
        for (std::size_t i = 0; i < condition.params.size(); ++i)
            statement->bind(static_cast<int>(i + 1), condition.params[i]);
        NEUGEUT_TRY(read_rows(*statement, plan, !group_column.empty(), fetched, parents, budget));
    }
    if (plan.embeds.empty())
        return fetched;

    Children children;
    children.sets.resize(plan.embeds.size());
    children.by_key.resize(plan.embeds.size());
    children.pages.resize(plan.embeds.size());
    for (std::size_t e = 0; e < plan.embeds.size(); ++e) {
        const Embed& embed = plan.embeds[e];
        std::vector<SqlValue> wanted;
        std::set<std::string> seen;
        for (const auto& row_keys : parents.keys) {
            const SqlValue& value = row_keys[embed.key_index];
            if (!std::holds_alternative<std::monostate>(value) && seen.insert(group_key(value)).second)
                wanted.push_back(value);
        }
        if (!wanted.empty()) {
            Condition child_condition;
            child_condition.add(m_db.dialect().in_list(q(embed.relation.target_column)),
                                {m_db.dialect().list_value(wanted)});
            children.sets[e] = NEUGEUT_TRY(fetch(
                *embed.relation.target, embed.item->children, embed.path, query, std::move(child_condition),
                embed.relation.target_column, Page::AllRows, caller, budget));
            const Fetched& child_rows = children.sets[e];
            for (std::size_t c = 0; c < child_rows.rows.size(); ++c)
                children.by_key[e][group_key(child_rows.groups[c])].push_back(child_rows.rows[c]);
        }
        if (auto found = query.paging.find(embed.path); found != query.paging.end())
            children.pages[e] = found->second;
    }
    NEUGEUT_TRY(write_parents(plan, parents, children, fetched, budget));
    return fetched;
}

ApiResult<RowSet> Executor::read(const Table& table, const Query& query, const Caller& caller) {
    if (!caller.signed_in())
        return RowSet{};
    Budget budget;
    auto fetched = NEUGEUT_TRY(
        fetch(table, query.select, "", query, Condition{}, "", Page::InStatement, caller, budget));
    return std::move(fetched.rows);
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
    auto rendered = NEUGEUT_TRY(fetch(table, query.select, "", without_top_filters, std::move(condition), "",
                                      Page::AllRows, caller, budget));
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

} // namespace neugeut::service::rest

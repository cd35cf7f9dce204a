#pragma once

// Runs parsed REST queries against the schema's tables as one caller. Every statement limits itself to the
// caller's own rows (or to shared reference data), the way row-level security would; identifiers come
// only from the schema and every value is a bound parameter.

#include "clock.hpp"
#include "db/database.hpp"
#include "db/schema.hpp"
#include "rest/query.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace neugeut::service::rest {

// Who is asking: a signed-in user, or nobody (the anonymous role, which sees no rows).
struct Caller {
    std::string user_id;
    bool signed_in() const { return !user_id.empty(); }
};

enum class Resolution { Error, MergeDuplicates, IgnoreDuplicates };

struct WriteOptions {
    Resolution resolution = Resolution::Error;
    bool missing_default = false;
    // The service's own writes (demo data, the assistant) may write tables clients only read.
    bool trusted = false;
};

using RowIds = std::vector<std::int64_t>;

class Executor {
  public:
    Executor(db::Database& db, const Clock& clock) : m_db(db), m_clock(clock) {}

    // Each answer row is one rendered JSON object.
    ApiResult<std::vector<std::string>> read(const db::Table& table, const Query& query,
                                             const Caller& caller);
    ApiResult<std::int64_t> count(const db::Table& table, const Query& query, const Caller& caller);

    // The rows the query's top-level filters select, for a delete that must answer them first.
    ApiResult<RowIds> find(const db::Table& table, const Query& query, const Caller& caller);
    // The given rows rendered with the query's select list and embedded modifiers.
    ApiResult<std::vector<std::string>> render(const db::Table& table, const Query& query, const RowIds& rows,
                                               const Caller& caller);

    ApiResult<RowIds> insert(const db::Table& table, const nlohmann::json& body, const Query& query,
                             const WriteOptions& options, const Caller& caller);
    ApiResult<RowIds> update(const db::Table& table, const nlohmann::json& body, const Query& query,
                             const Caller& caller);
    ApiResult<void> remove(const db::Table& table, const RowIds& rows);

    // Refuses the anonymous role, and writes the table does not take.
    ApiResult<void> check_write(const db::Table& table, const Caller& caller, bool allowed);

    db::Database& database() { return m_db; }
    const Clock& clock() const { return m_clock; }

  private:
    struct Condition {
        std::string sql;
        std::vector<db::SqlValue> params;
        void add(std::string fragment, std::vector<db::SqlValue> values = {});
    };
    struct Rendered {
        std::int64_t rowid = 0;
        db::SqlValue group;
        std::string json;
    };

    ApiResult<std::vector<Rendered>> fetch(const db::Table& table, const std::vector<SelectItem>& items,
                                           const std::string& path, const Query& query, Condition condition,
                                           const std::string& group_column, bool page_in_sql,
                                           const Caller& caller);
    ApiResult<Condition> access_condition(const db::Table& table, const Caller& caller, const Query& query,
                                          const std::string& path);
    db::SqlValue default_value(const db::Column& column, const Caller& caller) const;

    db::Database& m_db;
    const Clock& m_clock;
};

// A JSON array of the values, for binding a whole list as one parameter (json_each).
std::string json_list(const std::vector<db::SqlValue>& values);

} // namespace neugeut::service::rest

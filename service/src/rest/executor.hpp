#pragma once

// Runs parsed REST queries against the schema's tables as one caller. Every statement limits itself to the
// caller's own rows (or to shared reference data), the way row-level security would; identifiers come
// only from the schema and every value is a bound parameter.

#include "clock.hpp"
#include "db/database.hpp"
#include "db/schema.hpp"
#include "db/values.hpp"
#include "rest/query.hpp"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace neugeut::service::rest {

// Who is asking: a signed-in user, or nobody (the anonymous role, which sees no rows).
struct Caller {
    std::string user_id;
    // The session of the caller's token, which a shared database checks is still open.
    std::string session_id;
    bool signed_in() const { return !user_id.empty(); }
    // Who the database sees: the signed-in user, or the anonymous role.
    db::Actor actor() const {
        return signed_in() ? db::Actor{db::Actor::Role::User, user_id, session_id}
                           : db::Actor{db::Actor::Role::Anonymous, {}, {}};
    }
};

enum class Resolution { Error, MergeDuplicates, IgnoreDuplicates };

struct WriteOptions {
    Resolution resolution = Resolution::Error;
    bool missing_default = false;
    // The service's own writes (demo data, the assistant) may write tables clients only read.
    bool trusted = false;
};

// Rows by their primary key's value (every table written through REST has a key of one column).
using RowIds = std::vector<db::SqlValue>;

// Rendered rows: each row's JSON object, one after another in one text that is at the same time the JSON
// array of all of them, so the usual answer is that text as it is, without a copy per row.
class RowSet {
  public:
    class Iterator {
      public:
        Iterator(const RowSet* rows, std::size_t at) : m_rows(rows), m_at(at) {}
        std::string_view operator*() const { return (*m_rows)[m_at]; }
        Iterator& operator++() {
            ++m_at;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

      private:
        const RowSet* m_rows;
        std::size_t m_at;
    };

    std::size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }
    std::string_view operator[](std::size_t i) const {
        return m_json.view().substr(m_spans[i].first, m_spans[i].second);
    }
    std::string_view front() const { return (*this)[0]; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }
    // The JSON array of all rows.
    std::string take_array() && {
        if (m_spans.empty())
            m_json.append('[');
        m_json.append(']');
        return std::move(m_json).take();
    }

    // Building: a row's text is written to the buffer start_row answers, then end_row marks it done.
    db::JsonText& start_row() {
        m_json.append(m_spans.empty() ? '[' : ',');
        m_started = m_json.size();
        return m_json;
    }
    void end_row() {
        m_spans.emplace_back(m_started, m_json.size() - m_started);
        // Once one row shows how long a row is, room for all the expected ones is made at once: growing the
        // text by doubling copied and cleared it a dozen times for a page of rows.
        if (m_spans.size() == 1 && m_expected > 1) {
            constexpr std::size_t MOST_AT_ONCE = 256 * 1024; // beyond it, doubling costs little per byte
            m_json.reserve(std::min((m_json.size() + 1) * m_expected + 1, MOST_AT_ONCE));
            m_spans.reserve(m_expected);
        }
    }
    // How many rows are likely to come, when known.
    void expect(std::size_t rows) { m_expected = rows; }
    void add_row(std::string_view row) {
        start_row().append(row);
        end_row();
    }

  private:
    db::JsonText m_json;                                      // the opening bracket comes with the first row
    std::vector<std::pair<std::size_t, std::size_t>> m_spans; // offset and length of each row
    std::size_t m_started = 0;
    std::size_t m_expected = 0;
};

namespace detail {
// The rows of one list as they are read, and what one answer has cost so far: only the reading knows them.
struct Fetched;
struct Budget;
} // namespace detail

class Executor {
  public:
    // The most rows of one list, the top level's or one embedded list's; the rest is cut off, as the
    // hosted service's row limit cuts it.
    static constexpr std::int64_t MAX_ROWS = 10'000;
    // What one answer may cost, all its lists together: rows read, and text written (a row embedded in many
    // parents counts once per parent). Beyond either the request is refused instead of built.
    static constexpr std::size_t MAX_ANSWER_ROWS = 100'000;
    static constexpr std::size_t MAX_ANSWER_BYTES = 16 * 1024 * 1024;

    Executor(db::Database& db, const Clock& clock) : m_db(db), m_clock(clock) {}

    ApiResult<RowSet> read(const db::Table& table, const Query& query, const Caller& caller);
    ApiResult<std::int64_t> count(const db::Table& table, const Query& query, const Caller& caller);

    // The rows the query's top-level filters select, for a delete that must answer them first.
    ApiResult<RowIds> find(const db::Table& table, const Query& query, const Caller& caller);
    // The given rows rendered with the query's select list and embedded modifiers.
    ApiResult<RowSet> render(const db::Table& table, const Query& query, const RowIds& rows,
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
    // How a list's statement pages: one page in the statement itself (the LIMIT and OFFSET of the query's
    // paging for the list's path), or every row it selects: an embedded list's rows, which are paged per
    // parent as they are written, and the rows just written, which are rendered whole.
    enum class Page { InStatement, AllRows };

    // One list of rows and the lists it embeds, rendered (executor_read.cpp).
    ApiResult<detail::Fetched> fetch(const db::Table& table, const std::vector<SelectItem>& items,
                                     const std::string& path, const Query& query, Condition condition,
                                     const std::string& group_column, Page page, const Caller& caller,
                                     detail::Budget& budget);
    ApiResult<Condition> access_condition(const db::Table& table, const Caller& caller, const Query& query,
                                          const std::string& path);
    db::SqlValue default_value(const db::Column& column, const Caller& caller) const;
    ApiResult<void> check_reference(const db::Table& table, const db::Column& column,
                                    const db::SqlValue& value, const Caller& caller);
    ApiResult<bool> owns_conflicting_row(const db::Table& table, const db::UniqueKey& target,
                                         const std::vector<db::SqlValue>& values, const Caller& caller);

    db::Database& m_db;
    const Clock& m_clock;
};

} // namespace neugeut::service::rest

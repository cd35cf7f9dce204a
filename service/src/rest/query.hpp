#pragma once

// The query grammar the hosted-service client sends to /rest/v1: select lists with embedded relations,
// column filters, order, limit and offset, and the write parameters. Parsing checks only the grammar and
// that every name is a plain identifier; the executor checks names against the schema.

#include "errors.hpp"
#include "http/url.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace neugeut::service::rest {

using http::QueryParams;

struct SelectItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    std::string name;  // column or relation
    std::string alias; // empty: the name
    std::vector<SelectItem> children;

    const std::string& key() const { return alias.empty() ? name : alias; }
};

enum class FilterOp { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, In, Is };

struct Filter {
    std::string path; // embedded relation path ("" for the top level; "a.b" nested)
    std::string column;
    bool negate = false;
    FilterOp op = FilterOp::Eq;
    std::string value;               // all but In
    std::vector<std::string> values; // In
};

struct OrderTerm {
    std::string column;
    bool descending = false;
    std::optional<bool> nulls_first;
};

struct Paging {
    std::vector<OrderTerm> order;
    std::optional<std::int64_t> limit;
    std::int64_t offset = 0;
};

struct Query {
    std::vector<SelectItem> select; // defaults to *
    bool has_select = false;
    std::vector<Filter> filters;
    std::map<std::string, Paging> paging; // by path
    std::vector<std::string> on_conflict;
    std::vector<std::string> columns;
};

// How deeply select lists may embed relations in one another: every level multiplies the rows an answer
// can hold.
constexpr int MAX_EMBED_DEPTH = 3;

bool is_identifier(std::string_view text);

ApiResult<std::vector<SelectItem>> parse_select(std::string_view text);
ApiResult<Filter> parse_filter(std::string_view key, std::string_view value);
ApiResult<std::vector<OrderTerm>> parse_order(std::string_view text);
ApiResult<Query> parse_query(const QueryParams& params);

} // namespace neugeut::service::rest

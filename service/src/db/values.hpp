#pragma once

// Conversions between the wire (JSON bodies, filter texts) and stored values, checked against the
// column's type, and the JSON text of a stored value.

#include "db/database.hpp"
#include "db/json_text.hpp"
#include "db/schema.hpp"
#include "errors.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstring>
#include <string>
#include <string_view>

namespace neugeut::service::db {

ApiResult<SqlValue> from_json(const Column& column, const nlohmann::json& value);
ApiResult<SqlValue> from_text(const Column& column, std::string_view text);

// Appends the JSON text of the statement's column i, as the column's type reads.
inline void append_json(JsonText& out, const Column& column, const Statement& statement, int i) {
    statement.append_json(out, column, i);
}

} // namespace neugeut::service::db

#pragma once

// Small pieces the executor's two files (executor.cpp, executor_read.cpp) share.

#include "db/schema.hpp"
#include "db/values.hpp"
#include "errors.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace neugeut::service::rest {

inline std::string q(std::string_view name) {
    return db::quote_identifier(name);
}

inline ApiResult<const db::Column*> column_of(const db::Table& table, const std::string& name) {
    const db::Column* column = table.column(name);
    if (!column)
        return fail_with(ErrorCode::UnknownColumn, "column " + table.name + "." + name + " does not exist");
    return column;
}

// A value as the key of a map of rows: the rows it groups, or the row it names.
inline std::string group_key(const db::SqlValue& value) {
    if (auto* i = std::get_if<std::int64_t>(&value))
        return "i" + std::to_string(*i);
    if (auto* d = std::get_if<double>(&value))
        return "d" + std::to_string(*d);
    if (auto* s = std::get_if<std::string>(&value))
        return "t" + *s;
    return "n";
}

} // namespace neugeut::service::rest

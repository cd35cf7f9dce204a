#pragma once

// Reading rows for the functions: every statement binds every value.

#include "db/database.hpp"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace neugeut::service::functions {

// Runs a statement and hands each row to the callback.
ApiResult<void> each_row(db::Database& db, const std::string& sql, std::initializer_list<db::SqlValue> params,
                         const std::function<void(db::Statement&)>& on_row);

std::string text_of(db::Statement& row, int i);
std::optional<std::string> optional_text(db::Statement& row, int i);

} // namespace neugeut::service::functions

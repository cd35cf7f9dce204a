/*
 * Runs a query with bound values row by row, and copies text columns out of the current row.
 */
#include "functions/rows.hpp"

namespace neugeut::service::functions {

ApiResult<void> each_row(db::Database& db, const std::string& sql, std::initializer_list<db::SqlValue> params,
                         const std::function<void(db::Statement&)>& on_row) {
    auto statement = NEUGEUT_TRY(db.prepare(sql));
    int index = 1;
    for (const auto& value : params)
        statement->bind(index++, value);
    // A failing step returns its error at once, though on_row may already have seen earlier rows.
    while (NEUGEUT_TRY(statement->step()))
        on_row(*statement);
    return {};
}

std::string text_of(db::Statement& row, int i) {
    return std::string(row.text(i));
}

std::optional<std::string> optional_text(db::Statement& row, int i) {
    if (row.is_null(i))
        return std::nullopt;
    return text_of(row, i);
}

} // namespace neugeut::service::functions

#pragma once

// Rules a stored value must keep besides its type and its closed set of texts, the way CHECK constraints
// keep them on the hosted backend: every write through the executor (clients, the assistant, the demo
// data) meets them, so a client that skips the screens' own checks cannot store a row the screens would
// refuse.

#include "db/database.hpp"
#include "errors.hpp"

#include <string_view>

namespace neugeut::service::db {

struct Table;
struct Column;

// One table's rule on one column. A null value is not the rule's business (as with CHECK constraints);
// whether a column may be null is said by the column itself.
struct ValueCheck {
    std::string column;
    std::string name; // the constraint's name, as the error names it
    bool (*accepts)(const SqlValue& value) = nullptr;
};

// Refuses the value when a check of the table on that column does not accept it.
ApiResult<void> check_value(const Table& table, const Column& column, const SqlValue& value);

// Length in UTF-16 code units, as the screens count a text's characters.
std::size_t utf16_length(std::string_view utf8);
// The text without the leading and trailing white space that the screens' trim() removes.
std::string_view trim_white_space(std::string_view utf8);

// The webtoon list's rules.
inline constexpr std::size_t WEBTOON_TITLE_MAX = 60;
inline constexpr std::size_t WEBTOON_URL_MAX = 500;
// 1 to 60 characters once trimmed.
bool webtoon_title_ok(const SqlValue& value);
// At least one weekday key (mon … sun), none twice.
bool webtoon_days_ok(const SqlValue& value);
// An https:// address of at most 500 characters.
bool webtoon_url_ok(const SqlValue& value);

} // namespace neugeut::service::db

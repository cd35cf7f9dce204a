#include "db/values.hpp"

#include "clock.hpp"
#include "crypto.hpp"

#include <cctype>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstring>

namespace neugeut::service::db {

namespace {

const char* type_name(ColumnType type) {
    switch (type) {
    case ColumnType::Uuid:
        return "uuid";
    case ColumnType::Integer:
        return "bigint";
    case ColumnType::Real:
        return "numeric";
    case ColumnType::Text:
        return "text";
    case ColumnType::Bool:
        return "boolean";
    case ColumnType::Json:
        return "jsonb";
    case ColumnType::TextArray:
        return "text[]";
    case ColumnType::Timestamp:
        return "timestamp with time zone";
    case ColumnType::Date:
        return "date";
    }
    return "text";
}

Unexpected<ApiError> invalid(const Column& column, std::string_view text) {
    return fail_with(ErrorCode::InvalidValue, std::string("invalid input syntax for type ") +
                                                  type_name(column.type) + ": \"" +
                                                  std::string(text.substr(0, 200)) + "\"");
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<double> parse_real(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

ApiResult<SqlValue> checked_text(const Column& column, std::string text) {
    if (!column.allowed.empty()) {
        bool known = false;
        for (const auto& a : column.allowed)
            known = known || a == text;
        if (!known)
            return fail_with(ErrorCode::CheckViolation,
                             "new row violates check constraint on column \"" + column.name + "\"",
                             "Failing value: " + text.substr(0, 100));
    }
    return SqlValue{std::move(text)};
}

} // namespace

ApiResult<SqlValue> from_text(const Column& column, std::string_view text) {
    switch (column.type) {
    case ColumnType::Uuid: {
        if (!crypto::is_uuid(text))
            return invalid(column, text);
        std::string lower(text);
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return SqlValue{std::move(lower)};
    }
    case ColumnType::Integer: {
        auto value = parse_integer(text);
        if (!value)
            return invalid(column, text);
        return SqlValue{*value};
    }
    case ColumnType::Real: {
        auto value = parse_real(text);
        if (!value)
            return invalid(column, text);
        return SqlValue{*value};
    }
    case ColumnType::Bool:
        if (text == "true" || text == "t")
            return SqlValue{std::int64_t{1}};
        if (text == "false" || text == "f")
            return SqlValue{std::int64_t{0}};
        return invalid(column, text);
    case ColumnType::Timestamp: {
        auto at = parse_instant(text);
        if (!at)
            return invalid(column, text);
        return SqlValue{format_instant(*at)};
    }
    case ColumnType::Date: {
        if (is_day_key(text))
            return SqlValue{std::string(text)};
        auto at = parse_instant(text);
        if (!at)
            return invalid(column, text);
        return SqlValue{day_key_of(*at)};
    }
    case ColumnType::Json:
    case ColumnType::TextArray:
        return invalid(column, text);
    case ColumnType::Text:
        break;
    }
    return SqlValue{std::string(text)};
}

ApiResult<SqlValue> from_json(const Column& column, const nlohmann::json& value) {
    if (value.is_null())
        return SqlValue{std::monostate{}};
    switch (column.type) {
    case ColumnType::Json:
        return SqlValue{value.dump()};
    case ColumnType::TextArray: {
        if (!value.is_array())
            return invalid(column, value.dump());
        for (const auto& item : value)
            if (!item.is_string())
                return invalid(column, value.dump());
        return SqlValue{value.dump()};
    }
    case ColumnType::Integer:
        if (value.is_number_integer())
            return SqlValue{value.get<std::int64_t>()};
        if (value.is_number_float()) {
            double d = value.get<double>();
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
                return SqlValue{static_cast<std::int64_t>(d)};
            return invalid(column, value.dump());
        }
        break;
    case ColumnType::Real:
        if (value.is_number())
            return SqlValue{value.get<double>()};
        break;
    case ColumnType::Bool:
        if (value.is_boolean())
            return SqlValue{std::int64_t{value.get<bool>() ? 1 : 0}};
        break;
    case ColumnType::Text:
        if (value.is_string())
            return checked_text(column, value.get<std::string>());
        if (value.is_number())
            return checked_text(column, value.dump());
        return invalid(column, value.dump());
    default:
        break;
    }
    if (value.is_string())
        return from_text(column, value.get_ref<const std::string&>());
    return invalid(column, value.dump());
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    // Copies runs of plain characters at once; only quotes, backslashes and control characters are escaped.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Eight bytes at a time while none of them needs escaping.
        while (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            std::uint64_t quote = word ^ (ones * '"'), backslash = word ^ (ones * '\\');
            std::uint64_t special = ((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) |
                                    ((backslash - ones) & ~backslash);
            if (special & highs)
                break;
            i += 8;
        }
        if (i >= text.size())
            break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void append_json_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

void append_json(std::string& out, const Column& column, const Statement& statement, int i) {
    if (statement.is_null(i)) {
        out += "null";
        return;
    }
    switch (column.type) {
    case ColumnType::Bool:
        out += statement.integer(i) ? "true" : "false";
        return;
    case ColumnType::Integer:
        out += std::to_string(statement.integer(i));
        return;
    case ColumnType::Real:
        if (statement.type(i) == SQLITE_INTEGER)
            out += std::to_string(statement.integer(i));
        else
            append_json_number(out, statement.real(i));
        return;
    case ColumnType::Json:
    case ColumnType::TextArray:
        // Stored only after being parsed and dumped, so it is well-formed JSON.
        out += statement.text(i);
        return;
    default:
        append_json_string(out, statement.text(i));
    }
}

} // namespace neugeut::service::db

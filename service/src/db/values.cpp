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

namespace {

// Whether any of eight bytes is a quote, a backslash or a control character.
bool needs_escape(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    std::uint64_t quote = word ^ (ones * '"'), backslash = word ^ (ones * '\\');
    std::uint64_t special =
        ((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
    return (special & highs) != 0;
}

// How many leading bytes need no escape, eight at a time. The last few are read as the text's last eight
// bytes, which overlap bytes already seen to be plain, so only texts under eight bytes go byte by byte.
std::size_t plain_prefix(std::string_view text) {
    std::size_t i = 0;
    std::uint64_t word;
    for (; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        if (needs_escape(word))
            break;
    }
    if (i == text.size())
        return i;
    if (i + 8 > text.size() && text.size() >= 8) {
        std::memcpy(&word, text.data() + text.size() - 8, 8);
        if (!needs_escape(word))
            return text.size();
    }
    for (; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '"' || c == '\\')
            break;
    }
    return i;
}

} // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Runs of plain characters are copied at once; only quotes, backslashes and control characters are
    // escaped.
    while (!text.empty()) {
        std::size_t plain = plain_prefix(text);
        out.append(text.data(), plain);
        if (plain == text.size())
            break;
        unsigned char c = static_cast<unsigned char>(text[plain]);
        text.remove_prefix(plain + 1);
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
    // Every value of every answered row passes here, so each is looked up once (see Statement::cell) and
    // numbers are written without a temporary text.
    sqlite3_value* cell = statement.cell(i);
    int type = sqlite3_value_type(cell);
    if (type == SQLITE_NULL) {
        out += "null";
        return;
    }
    auto text = [cell] {
        // The text first, then its length: the length is of the text in the form just asked for.
        auto* data = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_value_bytes(cell)))
                    : std::string_view();
    };
    auto integer = [&out](std::int64_t value) {
        char buffer[24];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    };
    switch (column.type) {
    case ColumnType::Bool:
        out += sqlite3_value_int64(cell) ? "true" : "false";
        return;
    case ColumnType::Integer:
        integer(sqlite3_value_int64(cell));
        return;
    case ColumnType::Real:
        if (type == SQLITE_INTEGER)
            integer(sqlite3_value_int64(cell));
        else
            append_json_number(out, sqlite3_value_double(cell));
        return;
    case ColumnType::Json:
    case ColumnType::TextArray:
        // Stored only after being parsed and dumped, so it is well-formed JSON.
        out += text();
        return;
    default:
        append_json_string(out, text());
    }
}

} // namespace neugeut::service::db

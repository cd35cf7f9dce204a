#include "db/values.hpp"

#include "clock.hpp"
#include "crypto.hpp"
#include "db/nul_text.hpp"
#include "db/postgres_schema.hpp"

#include <cctype>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace neugeut::service::db {

namespace {

Unexpected<ApiError> invalid(const Column& column, std::string_view text) {
    return fail_with(ErrorCode::InvalidValue, std::string("invalid input syntax for type ") +
                                                  postgres_type(column.type) + ": \"" +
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
    if (has_nul(text))
        return nul_refused();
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
    // Also inside JSON values and their keys: PostgreSQL's jsonb cannot hold the character either.
    if (json_has_nul(value))
        return nul_refused();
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

std::uint64_t load(const char* at, std::size_t size) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, size);
    return word;
}

// How many leading bytes need no escape, eight at a time. The last few are read as the text's last eight
// bytes, which overlap bytes already seen to be plain. A text under eight bytes (most stored values: kinds,
// days, short names) is read as two four-byte halves that may overlap, or padded with spaces, which need no
// escape; only a text with a byte to escape goes byte by byte, up to that byte.
std::size_t plain_prefix(std::string_view text) {
    const char* data = text.data();
    std::size_t size = text.size(), i = 0;
    if (size >= 8) {
        for (; i + 8 <= size; i += 8)
            if (needs_escape(load(data + i, 8)))
                break;
        if (i == size || (i + 8 > size && !needs_escape(load(data + size - 8, 8))))
            return size;
    } else if (size >= 4) {
        if (!needs_escape(load(data, 4) | load(data + size - 4, 4) << 32))
            return size;
    } else {
        std::uint64_t word = 0x2020202020202020ULL;
        std::memcpy(&word, data, size);
        if (!needs_escape(word))
            return size;
    }
    for (; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || c == '"' || c == '\\')
            break;
    }
    return i;
}

} // namespace

void JsonText::grow(std::size_t n) {
    // Doubling keeps the copies of a growing answer to about its own length in all.
    m_buffer.resize(std::max({m_buffer.size() * 2, m_size + n, std::size_t(64)}));
}

namespace {

// The rest of a text from its first byte that needs an escape, and the closing quote.
[[gnu::noinline]] void append_escaped(JsonText& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    while (!text.empty()) {
        std::size_t plain = plain_prefix(text);
        out.append(text.substr(0, plain));
        if (plain == text.size())
            break;
        unsigned char c = static_cast<unsigned char>(text[plain]);
        text.remove_prefix(plain + 1);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xf]);
        }
    }
    out.append('"');
}

} // namespace

void append_json_string(JsonText& out, std::string_view text) {
    // Runs of plain characters are copied at once; only quotes, backslashes and control characters are
    // escaped. Most stored texts have none of them: those are written as one piece with their quotes.
    std::size_t plain = plain_prefix(text);
    if (plain == text.size()) {
        char* at = out.room(text.size() + 2);
        at[0] = '"';
        if (!text.empty())
            std::memcpy(at + 1, text.data(), text.size());
        at[text.size() + 1] = '"';
        out.wrote(text.size() + 2);
        return;
    }
    out.append('"');
    out.append(text.substr(0, plain));
    append_escaped(out, text.substr(plain));
}

void append_json_number(JsonText& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    constexpr std::size_t LONGEST = 32; // the shortest form of any double is at most 24 characters
    char* at = out.room(LONGEST);
    out.wrote(static_cast<std::size_t>(std::to_chars(at, at + LONGEST, value).ptr - at));
}

void append_json_integer(JsonText& out, std::int64_t value) {
    constexpr std::size_t DIGITS = 20; // "-9223372036854775808"
    char* at = out.room(DIGITS);
    out.wrote(static_cast<std::size_t>(std::to_chars(at, at + DIGITS, value).ptr - at));
}

} // namespace neugeut::service::db

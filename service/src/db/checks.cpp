#include "db/checks.hpp"

#include "db/schema.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>

namespace neugeut::service::db {

namespace {

// The code point starting at `at` and the number of bytes it takes. The text is valid UTF-8: the JSON
// reader refuses anything else before a value gets here.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size = std::min(size, text.size() - at);
    char32_t point = size == 1 ? lead : size == 2 ? lead & 0x1F : size == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < size; ++i)
        point = (point << 6) | (byte(at + i) & 0x3F);
    return {point, size};
}

// The white space of the screens' String.prototype.trim: Unicode's White_Space and the byte order mark.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

// At most `bytes` bytes of the text, never cutting a character in two.
std::string_view first_characters(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

const std::set<std::string, std::less<>> WEEKDAY_KEYS = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

} // namespace

std::size_t utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        auto [point, size] = decode(utf8, at);
        units += point >= 0x10000 ? 2 : 1;
        at += size;
    }
    return units;
}

std::string_view trim_white_space(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        auto [point, size] = decode(utf8, begin);
        if (!is_white_space(point))
            break;
        begin += size;
    }
    std::size_t end = begin;
    // Forwards again, remembering where the last character that is not white space ends.
    for (std::size_t at = begin; at < utf8.size();) {
        auto [point, size] = decode(utf8, at);
        at += size;
        if (!is_white_space(point))
            end = at;
    }
    return utf8.substr(begin, end - begin);
}

bool webtoon_title_ok(const SqlValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text)
        return false;
    std::size_t length = utf16_length(trim_white_space(*text));
    return length >= 1 && length <= WEBTOON_TITLE_MAX;
}

bool webtoon_days_ok(const SqlValue& value) {
    // A text array is stored as its JSON text, already checked to be an array of texts.
    const auto* text = std::get_if<std::string>(&value);
    if (!text)
        return false;
    auto days = nlohmann::json::parse(*text, nullptr, false);
    if (!days.is_array() || days.empty())
        return false;
    std::set<std::string, std::less<>> seen;
    for (const auto& day : days) {
        if (!day.is_string() || !WEEKDAY_KEYS.contains(day.get_ref<const std::string&>()))
            return false;
        if (!seen.insert(day.get<std::string>()).second)
            return false;
    }
    return true;
}

bool webtoon_url_ok(const SqlValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text && text->starts_with("https://") && utf16_length(*text) <= WEBTOON_URL_MAX;
}

ApiResult<void> check_value(const Table& table, const Column& column, const SqlValue& value) {
    if (std::holds_alternative<std::monostate>(value))
        return {};
    for (const auto& check : table.checks) {
        if (check.column != column.name || check.accepts(value))
            continue;
        std::string_view shown;
        if (const auto* text = std::get_if<std::string>(&value))
            shown = first_characters(*text, 100);
        return fail_with(ErrorCode::CheckViolation,
                         "new row for relation \"" + table.name + "\" violates check constraint \"" +
                             check.name + "\"",
                         "Failing value: " + std::string(shown));
    }
    return {};
}

} // namespace neugeut::service::db

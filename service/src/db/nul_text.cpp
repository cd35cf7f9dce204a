/*
 * Finds zero characters in text and JSON values, and either makes the refusal for them or replaces
 * them. json_has_nul() walks nested arrays and objects, keys included, and stops at the first hit.
 */
#include "db/nul_text.hpp"

#include <nlohmann/json.hpp>

#include <cstring>

namespace neugeut::service::db {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

} // namespace

bool has_nul(std::string_view text) {
    // An empty view may hold a null pointer, which memchr must not be given.
    return !text.empty() && std::memchr(text.data(), '\0', text.size()) != nullptr;
}

bool json_has_nul(const nlohmann::json& value) {
    if (value.is_string())
        return has_nul(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (const auto& [key, item] : value.items())
            if (has_nul(key) || json_has_nul(item))
                return true;
        return false;
    }
    if (value.is_array())
        for (const auto& item : value)
            if (json_has_nul(item))
                return true;
    return false;
}

Unexpected<ApiError> nul_refused() {
    return fail_with(ErrorCode::UnsupportedUnicodeEscape, "unsupported Unicode escape sequence",
                     "\\u0000 cannot be converted to text.");
}

std::string replace_nul(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // For a, zero, b the first round appends a and the replacement; the second finds npos,
        // appends b and ends.
        std::size_t zero = text.find('\0');
        out.append(text.substr(0, zero));
        if (zero == std::string_view::npos)
            break;
        out.append(REPLACEMENT);
        text.remove_prefix(zero + 1);
    }
    return out;
}

} // namespace neugeut::service::db

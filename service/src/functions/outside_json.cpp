/*
 * Reads single fields out of foreign JSON without throwing. Each typed reader looks the field up
 * through field_of and checks the stored type before taking the value, so a missing field and one
 * of the wrong type look the same to the caller.
 */
#include "functions/outside_json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace neugeut::service::functions {

using json = nlohmann::json;

const json* field_of(const json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    // The pointer leads into `object` and is good only while that lives unchanged. A field holding
    // JSON null counts as found.
    return found != object.end() ? &*found : nullptr;
}

std::optional<std::string> text_field(const json& object, std::string_view key) {
    const json* value = field_of(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> flag_field(const json& object, std::string_view key) {
    const json* value = field_of(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> integer_field(const json& object, std::string_view key) {
    const json* value = field_of(object, key);
    if (!value)
        return std::nullopt;
    // Unsigned has to be tested first: is_number_integer is true for it too, and
    // 9223372036854775808 would then wrap to a negative number.
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    return std::nullopt;
}

std::optional<double> number_of(const json& value) {
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be a number: "12abc", " 5" and an empty string are none.
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // from_chars also accepts "inf" and "nan", so text can get this far without being finite.
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<double> number_field(const json& object, std::string_view key) {
    const json* value = field_of(object, key);
    return value ? number_of(*value) : std::nullopt;
}

} // namespace neugeut::service::functions

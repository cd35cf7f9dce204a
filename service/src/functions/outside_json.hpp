#pragma once

// Checked reads of JSON that came from outside the service (a market source, Data Dragon). nlohmann's
// own `value(key, default)` and `get<T>()` throw when a field holds another type than the one asked for,
// and an outside answer is read on a lane's thread, where nothing may be thrown. These answer none
// instead, and each reader decides what a missing or wrong field means for its answer.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace neugeut::service::functions {

// The field `key` of `object`; none when `object` is not an object or has no such field.
const nlohmann::json* field_of(const nlohmann::json& object, std::string_view key);

std::optional<std::string> text_field(const nlohmann::json& object, std::string_view key);
std::optional<bool> flag_field(const nlohmann::json& object, std::string_view key);
// A JSON integer; a fraction, a float or a number past 64 bits is none.
std::optional<std::int64_t> integer_field(const nlohmann::json& object, std::string_view key);

// A finite number the source may send as a JSON number or as text ("148.85001").
std::optional<double> number_of(const nlohmann::json& value);
std::optional<double> number_field(const nlohmann::json& object, std::string_view key);

} // namespace neugeut::service::functions

#pragma once

// The request target's parts: percent-decoding, and the query string as decoded pairs in their order.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace neugeut::service::http {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Splits "a=1&b=%20x+y" into decoded pairs ('+' is a space, as URLSearchParams writes it).
QueryParams parse_query_string(std::string_view text);
std::string percent_decode(std::string_view text, bool plus_is_space);

} // namespace neugeut::service::http

#pragma once

// U+0000 in text. PostgreSQL's text cannot hold it (its strings end at the first zero byte, so a value
// would be cut short there), so the service refuses it wherever a client writes text, on either engine
// alike, in the words PostgreSQL uses when a JSON text with \u0000 is read as text. Text the service makes
// from what an outside source sent (a model's reply) is kept whole instead, with the character replaced.

#include "errors.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace neugeut::service::db {

bool has_nul(std::string_view text);
// Whether any text in the value holds U+0000: a string, an object's key, or anything nested in it.
bool json_has_nul(const nlohmann::json& value);

// The refusal of a text holding U+0000 (400, 22P05).
Unexpected<ApiError> nul_refused();

// The text with each U+0000 replaced by U+FFFD. A zero byte is never part of a longer UTF-8 sequence,
// so the pieces of a streamed text may be replaced one by one.
std::string replace_nul(std::string_view text);

} // namespace neugeut::service::db

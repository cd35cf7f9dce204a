#pragma once

// The offset from UTC of a time zone the profile names ("Asia/Seoul", "America/New_York") at an
// instant, read from the system's time zone files, so the model is told the date the user sees.

#include "clock.hpp"

#include <optional>
#include <string_view>

namespace neugeut::service::functions::provider {

// Minutes east of UTC; none for a name that is not a zone of the system's database (or not a safe path
// inside it).
std::optional<int> utc_offset_minutes(std::string_view zone, Millis at);

} // namespace neugeut::service::functions::provider

#pragma once

// The demo's reports are written from what its rows say, so a new user who reads "어제는 1,710kcal" finds
// 1,710 on the diet chart: demo.json gives a report's text with named places ("{meals_yesterday}") and
// the phrases for them, and the seeding fills them in from the rows it has written. These are the pure
// pieces of that.

#include <cstdint>
#include <map>
#include <string>

namespace neugeut::service::seed {

// A whole number with comma grouping, as the screens write amounts: 1710 gives "1,710".
std::string grouped(std::int64_t number);

// The weekday of a day key as the webtoon rows name it: "sun", "mon", … "sat".
std::string weekday_of(const std::string& day_key);

// The text with every "{name}" that `values` has replaced by its value; other braces stay as they are.
std::string fill_places(const std::string& text, const std::map<std::string, std::string>& values);

} // namespace neugeut::service::seed

#pragma once

// The demo's reports are written from what its rows say, so a new user who reads "어제는 1,710kcal" finds
// 1,710 on the diet chart: demo.json gives a report's text with named places ("{meals_yesterday}") and
// the phrases for them, and the seeding fills them in from the rows it has written (figures as the chat
// writes them, `number_text`; weekdays as the webtoon rows name them, `weekday_key_of`).

#include <cstdint>
#include <map>
#include <string>

namespace neugeut::service::seed {

// The text with every "{name}" that `values` has replaced by its value; other braces stay as they are.
std::string fill_places(const std::string& text, const std::map<std::string, std::string>& values);

} // namespace neugeut::service::seed

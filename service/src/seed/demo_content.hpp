#pragma once

// What the demo account holds: its profile, meals, workouts, ledger, trades, news, webtoons, model calls,
// augments and conversations, as the data file demo.json carried by the binary. Days and times in it are
// relative (days_ago, "19:00", minutes_ago) so the demo always shows the current week; demo.cpp turns
// them into rows. See README.md beside it for the fields.

#include <nlohmann/json.hpp>

#include <string_view>

namespace neugeut::service::seed {

// demo.json's text, as the build embeds it.
std::string_view demo_json();

// demo.json, read once. The file is checked in and its shape tested, so one that does not read is a
// build that must not ship: json's exception stops the seeding with the parser's message.
const nlohmann::json& demo_content();

} // namespace neugeut::service::seed

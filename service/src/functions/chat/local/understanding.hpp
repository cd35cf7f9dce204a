#pragma once

// The local writer's reading of a chat message, without any data: the intents its clauses state, one
// reader per record kind. Pure: the same message and day always give the same reading.

#include "functions/chat/records/intents.hpp"

#include <string_view>
#include <vector>

namespace neugeut::service::functions {

// today: the user's day key. Always answers at least one intent (small talk when nothing else).
std::vector<Intent> understand(std::string_view message, std::string_view today);

} // namespace neugeut::service::functions

#pragma once

// The host's side of the bridge protocol. A page sends one JSON message per call,
// {"id": n, "command": "...", "args": {...}}, and gets back {"ok": true, "value": ...} or
// {"ok": false, "error": "message"}; the page's script resolves or rejects the call with it.

#include "platform/shell.hpp"

#include <nlohmann/json.hpp>

namespace neugeut::host::bridge {

struct Call {
    std::string command;
    nlohmann::json args;
};

// Only the screen windows hold the screen capability.
Result<void> check_window(WindowLabel label);
// The page that sent the message must be one of the application's own; a window that navigated elsewhere
// keeps its label but not its rights.
Result<void> check_page(std::string_view page_address);
Result<Call> parse_call(std::string_view message);

std::string reply(const Result<nlohmann::ordered_json>& result);

} // namespace neugeut::host::bridge

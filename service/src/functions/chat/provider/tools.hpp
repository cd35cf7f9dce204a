#pragma once

// The tools the model is offered, one for each kind of record the local writer proposes, and the
// reading of a tool call's arguments into the same intents the local writer reads from a message. The
// arguments are the model's words, not the user's: every one is checked here (amounts, days, kinds,
// names of instruments and exercises), and a call that fails a check becomes no intent, with the reason
// for the log. What is left goes through the record language's resolver, so the payloads, summaries and
// refusals are the same whoever wrote the reply.

#include "functions/chat/provider/completion_reader.hpp"
#include "functions/chat/records/intents.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>

namespace neugeut::service::functions::provider {

// The request's tools list.
const nlohmann::json& tool_definitions();

struct ToolContext {
    std::string today; // the user's day key
    // Asked when the user asked in so many words to remember something ("기억해 …"), so a memory is kept
    // at once; otherwise the model's memory waits for the user like any other record.
    Remembering remember = Remembering::Offered;
};

struct ToolProblem {
    std::string reason; // for the log; names no key and no more than the call's own arguments
};

using ToolReading = std::variant<Intent, ToolProblem>;

ToolReading read_tool_call(const ToolCall& call, const ToolContext& context);

} // namespace neugeut::service::functions::provider

#pragma once

// What turns intents into records and lines, whoever read them: the model provider reads intents from
// its tool calls and hands them here, so the payloads, summaries and refusals are the same whoever wrote
// the reply, and asks here for the answers the user's own records give. The local writer implements it;
// the chat's registration hands it to the provider, which never sees the local writer itself.

#include "functions/chat/records/intents.hpp"
#include "functions/chat/reply_model.hpp"

#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::functions {

// One intent made concrete: the line 느긋이 would say, and the record or memory it would keep.
struct ResolvedPart {
    std::string line;
    std::optional<RecordProposal> record;
    std::optional<std::string> memory;
};

class RecordResolver {
  public:
    virtual ~RecordResolver() = default;
    // For each record intent, checked against the user's records; called where the database may be read.
    virtual ApiResult<std::vector<ResolvedPart>> resolve(const ChatTurn& turn,
                                                         const std::vector<Intent>& intents) = 0;
    // What the user's records answer to the questions in the message, each as 느긋이 says it.
    virtual ApiResult<std::vector<std::string>> facts(const ChatTurn& turn) = 0;
    // Whether the message asks in so many words to remember something ("기억해 …").
    virtual Remembering remembering(const ChatTurn& turn) = 0;
};

} // namespace neugeut::service::functions

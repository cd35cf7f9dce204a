#pragma once

// The seam between the chat stream and whatever writes 느긋이's replies: the local, rule-based writer, or
// a language model behind a chat-completions provider (`provider/`), which streams text pieces as the
// provider sends them, turns the provider's tool calls into record proposals, and reports its usage so
// the call is logged for the cost page. Keys are never part of the service's source.

#include "rest/executor.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::functions {

// The mascot's look that goes with a reply.
struct Look {
    std::string mode = "casual";
    std::string expression = "default";
};

struct PastMessage {
    std::string role; // user or assistant
    std::string content;
};

// One user message to answer, with what the writer may need to know about the user.
struct ChatTurn {
    rest::Caller caller;
    std::string conversation_id;
    std::string message;              // trimmed
    std::vector<PastMessage> history; // earlier messages of the conversation, oldest first
    std::optional<std::string> nickname;
    std::string honorific = "none"; // what the user calls 느긋이: hyung (느긋이형), oppa (느긋이오빠) or none
    std::string timezone = "Asia/Seoul";
    bool autosave = false;
    std::string today; // the user's day key
};

// Whether a record is applied at once when the user has autosave on. Only records that can be undone
// qualify, so nothing is saved behind the user's back that the undo button could not take back.
enum class Autosave { Never, Allowed };

// A record the reply proposes; it becomes a pending action under the stored reply.
struct RecordProposal {
    std::string kind;
    std::string summary;
    nlohmann::json payload = nlohmann::json::object();
    Autosave autosave = Autosave::Never;
};

struct Usage {
    std::string provider;
    std::string model;
    std::int64_t input_tokens = 0;
    std::int64_t output_tokens = 0;
    // None when the model's price is not known: the call is logged without a cost rather than as free.
    std::optional<double> cost_usd = 0.0;
};

struct ReplyOutcome {
    std::vector<RecordProposal> records;
    std::vector<std::string> memories; // stored at once, each a memory row under the reply
    Usage usage;
    // Earlier actions applied on their own that the user asked to take back ("방금 그거 취소해"): undone
    // with the reply, as the undo button under their cards would.
    std::vector<std::string> undo = {};
};

// Receives one reply. Calls come in this order: look (once, before any text), text (any number of
// pieces), then finish or fail (once). Any thread may call; the chat stream puts them in order.
class ReplySink {
  public:
    virtual ~ReplySink() = default;
    virtual void look(Look look) = 0;
    virtual void text(std::string piece) = 0;
    virtual void finish(ReplyOutcome outcome) = 0;
    // The message is for the service's log; usage says which provider failed, for the cost page. The
    // text already sent is kept as the reply. After the client has gone away, fail is how a writer
    // reports that it stopped, and the call is logged as cancelled.
    virtual void fail(std::string message, Usage usage) = 0;

    // Runs stop once, on the io thread, when the client goes away before the reply has ended (at once
    // if it already has), so a writer still waiting on its provider can cancel the request. Any thread.
    virtual void on_gone(std::function<void()> stop) = 0;
    // A provider call that failed and was made again (a rate limit with a short wait): it is logged as a
    // failed call of its own, and the reply goes on.
    virtual void call_failed(Usage usage) = 0;
};

enum class Pacing {
    Typed,       // the whole reply comes at once; the stream spaces its pieces out as if typed
    AsItArrives, // the text comes as a model writes it; every piece goes out at once
};

class ReplyModel {
  public:
    virtual ~ReplyModel() = default;
    // Starts writing the reply; called on the service's database writer, so a model may read the user's
    // records on the writer's connection as it writes (the local one does). A model that talks to a remote
    // provider returns at once and reports to the sink from its own thread.
    virtual void write(const ChatTurn& turn, std::shared_ptr<ReplySink> sink) = 0;
    virtual Pacing pacing() const { return Pacing::Typed; }
};

} // namespace neugeut::service::functions

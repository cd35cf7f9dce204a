#pragma once

// The remote procedures: deciding and undoing the assistant's pending actions, and the instrument search.
// The same functions serve the assistant's own code, which proposes actions and applies them on its own
// when the user has autosave on.

#include "rest/executor.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::rpc {

const char* procedures_ddl();

struct Call {
    rest::Executor& executor;
    const rest::Caller& caller;
    const nlohmann::json& args;
};

struct Procedure {
    std::vector<std::string> params;
    std::function<ApiResult<nlohmann::json>(Call&)> run;
    // Changes nothing: may be called with GET, and runs on a reading connection.
    bool read_only = false;
};

const std::map<std::string, Procedure>& procedures();

// How long a proposal waits for the user, and how long an applied action can be undone.
constexpr Millis PROPOSAL_LIFETIME = 24LL * 60 * 60 * 1000;
constexpr Millis UNDO_WINDOW = 10LL * 60 * 1000;
// Whether an applied action of this kind can be undone (its record taken out again).
bool is_undoable(const std::string& kind);

struct Proposal {
    std::string kind;
    std::string summary;
    nlohmann::json payload = nlohmann::json::object();
    std::optional<std::string> message_id;
    bool apply_now = false; // autosave: applied at once and marked auto
};

// Stores a pending action (applying it at once when asked) and answers its row as the stream carries it.
ApiResult<nlohmann::json> propose(rest::Executor& executor, const rest::Caller& caller,
                                  const Proposal& proposal);
// Each answers the action's status afterwards.
ApiResult<std::string> apply_action(rest::Executor& executor, const rest::Caller& caller,
                                    const std::string& id);
ApiResult<std::string> cancel_action(rest::Executor& executor, const rest::Caller& caller,
                                     const std::string& id);
ApiResult<std::string> revert_action(rest::Executor& executor, const rest::Caller& caller,
                                     const std::string& id);

ApiResult<nlohmann::json> search_instruments(rest::Executor& executor, const rest::Caller& caller,
                                             std::string text, std::int64_t limit);

} // namespace neugeut::service::rpc

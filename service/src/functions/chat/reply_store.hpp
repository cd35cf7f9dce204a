#pragma once

// What one chat turn stores, beside the conversations it belongs to: the user's message (and the
// conversation, when it is new), the reply with its pending actions and memories, and the call log. All
// of it runs on the database writer; the chat stream only sends what comes back.

#include "clock.hpp"
#include "db/database.hpp"
#include "functions/chat/conversations.hpp"
#include "functions/chat/reply_model.hpp"
#include "rest/executor.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::functions {

// Whether the user has autosave on: records that allow it are applied at once.
enum class AutosavePreference { Off, On };

struct TurnToStore {
    rest::Caller caller;
    std::string conversation;
    std::optional<std::string> new_title; // set when the conversation is still to be made
    StoredMessage question;               // the user's message, written with or before the reply
    std::string client;
    AutosavePreference autosave = AutosavePreference::Off;
};

// The stored reply as the stream's events carry it.
struct StoredReply {
    std::string message_id;
    std::vector<nlohmann::json> actions;
    std::vector<nlohmann::json> memories;
    std::vector<std::string> reverted; // earlier actions undone with this reply
};

class ReplyStore {
  public:
    ReplyStore(db::Database& db, rest::Executor& executor, const Clock& clock, TurnToStore turn)
        : m_db(db), m_executor(executor), m_clock(clock), m_turn(std::move(turn)) {}

    const TurnToStore& turn() const { return m_turn; }

    // The user's message (with its conversation when new), once: a writer that takes its time gets the
    // message stored as soon as it starts, so a failure later loses nothing the user said.
    ApiResult<void> store_question();
    // The reply, its actions and memories, and its call, in one transaction with the question if that is
    // not stored yet (the local writer's reply costs one write to disk).
    ApiResult<StoredReply> store_reply(const ReplyOutcome& outcome, const std::string& text,
                                       const Look& look);
    // What was said before the failure stays as the reply, as the user saw it; the call is logged either
    // way, as cancelled when the client had gone away.
    ApiResult<void> store_failure(const Usage& usage, CallStatus status, const std::string& text,
                                  const Look& look);
    // A provider call that failed and was made again, logged as a failed call of its own.
    ApiResult<void> log_failed_call(const Usage& usage);

  private:
    db::Database& m_db;
    rest::Executor& m_executor;
    const Clock& m_clock;
    TurnToStore m_turn;
    bool m_question_stored = false;
};

} // namespace neugeut::service::functions

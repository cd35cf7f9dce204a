#pragma once

// How the chat stores what was said: conversations, their messages, the memories a reply keeps, and the
// log of model calls the cost page reads. Every write carries the user's id.

#include "clock.hpp"
#include "db/database.hpp"
#include "functions/chat/reply_model.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::functions {

// A conversation's title, made from its first message.
std::string title_from(std::string_view first_message);

ApiResult<bool> owns_conversation(db::Database& db, const std::string& user, const std::string& conversation);
ApiResult<void> create_conversation(db::Database& db, const std::string& user, const std::string& id,
                                    const std::string& title, Millis at);
// The latest messages of the conversation, oldest first.
ApiResult<std::vector<PastMessage>> recent_messages(db::Database& db, const std::string& user,
                                                    const std::string& conversation, int limit);

struct StoredMessage {
    std::string id;
    std::string conversation;
    std::string role;
    std::string content;
    std::optional<Look> look;
    std::optional<std::string> provider, model;
    Millis at = 0;
};
// Stores the message and moves the conversation's updated_at to its time.
ApiResult<void> store_message(db::Database& db, const std::string& user, const StoredMessage& message);

// Answers the memory as the stream's memory event carries it.
ApiResult<nlohmann::json> store_memory(db::Database& db, const std::string& user, const std::string& content,
                                       const std::string& message_id, Millis at);

enum class CallStatus { Ok, Failed, Cancelled };

struct CallLog {
    Usage usage;
    std::string feature = "chat";
    std::string client;
    CallStatus status = CallStatus::Ok;
    Millis latency_ms = 0;
    Millis at = 0;
};
ApiResult<void> log_call(db::Database& db, const std::string& user, const CallLog& call);

} // namespace neugeut::service::functions

/*
 * Turns chat events into database rows: conversations, messages, kept memories and logged model
 * calls, with values bound to placeholders rather than pasted into the SQL. A conversation needs
 * its row before store_message can move its updated_at, and owns_conversation is the check that an
 * id belongs to a user. Times pass through format_instant on their way in, so the queries order
 * and compare those formatted values. Database failures travel back to the caller through
 * NEUGEUT_TRY.
 */
#include "functions/chat/conversations.hpp"

#include "crypto.hpp"
#include "functions/korean.hpp"
#include "functions/rows.hpp"

namespace neugeut::service::functions {

namespace {

constexpr std::size_t TITLE_LENGTH = 40;

// An empty optional becomes SQL NULL through std::monostate, so a missing value stays distinct
// from an empty string.
db::SqlValue optional_value(const std::optional<std::string>& value) {
    return value ? db::SqlValue(*value) : db::SqlValue(std::monostate{});
}

// The cost page counts error as a failed call; a reply the user stopped is neither.
const char* status_text(CallStatus status) {
    switch (status) {
    case CallStatus::Ok:
        return "ok";
    case CallStatus::Failed:
        return "error";
    case CallStatus::Cancelled:
        return "cancelled";
    }
    // Reached just when the value lies outside the enum; such a call is logged as failed.
    return "error";
}

} // namespace

std::string title_from(std::string_view first_message) {
    return shorten(tidy(first_message), TITLE_LENGTH);
}

// An unknown id and another user's conversation both give false, while a failed query comes back
// as an error, so callers can tell a refusal from a fault.
ApiResult<bool> owns_conversation(db::Database& db, const std::string& user,
                                  const std::string& conversation) {
    bool found = false;
    NEUGEUT_TRY(each_row(db, "SELECT 1 FROM conversations WHERE id = ? AND user_id = ?", {conversation, user},
                         [&](db::Statement&) { found = true; }));
    return found;
}

ApiResult<void> create_conversation(db::Database& db, const std::string& user, const std::string& id,
                                    const std::string& title, Millis at) {
    std::string when = format_instant(at);
    NEUGEUT_TRY(db.run(
        "INSERT INTO conversations (id, user_id, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
        {id, user, title, when, when}));
    return {};
}

ApiResult<std::vector<PastMessage>> recent_messages(db::Database& db, const std::string& user,
                                                    const std::string& conversation, int limit) {
    std::vector<PastMessage> messages;
    // The descending order makes LIMIT keep the newest rows, and the reversal below restores
    // reading order. With five messages and a limit of 3, the rows arrive as 5, 4, 3 and are
    // returned as 3, 4, 5.
    NEUGEUT_TRY(
        each_row(db,
                 "SELECT role, content FROM messages WHERE conversation_id = ? AND user_id = ? "
                 "ORDER BY created_at DESC LIMIT ?",
                 {conversation, user, std::int64_t{limit}}, [&](db::Statement& row) {
                     messages.push_back(PastMessage{std::string(row.text(0)), std::string(row.text(1))});
                 }));
    return std::vector<PastMessage>(messages.rbegin(), messages.rend());
}

ApiResult<void> store_message(db::Database& db, const std::string& user, const StoredMessage& message) {
    std::string when = format_instant(message.at);
    NEUGEUT_TRY(db.run(
        "INSERT INTO messages (id, user_id, conversation_id, role, content, mode, expression, provider, "
        "model, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {message.id, user, message.conversation, message.role, message.content,
         optional_value(message.look ? std::optional<std::string>(message.look->mode) : std::nullopt),
         optional_value(message.look ? std::optional<std::string>(message.look->expression) : std::nullopt),
         optional_value(message.provider), optional_value(message.model), when}));
    // The condition on updated_at stops a message with an earlier time from moving the
    // conversation backwards.
    NEUGEUT_TRY(
        db.run("UPDATE conversations SET updated_at = ? WHERE id = ? AND user_id = ? AND updated_at < ?",
               {when, message.conversation, user, when}));
    return {};
}

ApiResult<nlohmann::json> store_memory(db::Database& db, const std::string& user, const std::string& content,
                                       const std::string& message_id, Millis at) {
    // The id is made here so that the returned JSON can name the new row without reading it back.
    std::string id = crypto::uuid_v4();
    NEUGEUT_TRY(
        db.run("INSERT INTO memories (id, user_id, content, category, source, message_id, created_at) "
               "VALUES (?, ?, ?, NULL, 'chat', ?, ?)",
               {id, user, content, message_id, format_instant(at)}));
    return nlohmann::json{{"id", id}, {"content", content}, {"message_id", message_id}};
}

ApiResult<void> log_call(db::Database& db, const std::string& user, const CallLog& call) {
    // A call without a known cost stores NULL, which keeps it apart from a call that cost 0.
    NEUGEUT_TRY(db.run(
        "INSERT INTO llm_calls (user_id, created_at, provider, model, feature, client, eval_name, "
        "cost_usd, status, input_tokens, output_tokens, latency_ms) "
        "VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?)",
        {user, format_instant(call.at), call.usage.provider, call.usage.model, call.feature, call.client,
         call.usage.cost_usd ? db::SqlValue(*call.usage.cost_usd) : db::SqlValue(std::monostate{}),
         std::string(status_text(call.status)), call.usage.input_tokens, call.usage.output_tokens,
         call.latency_ms}));
    return {};
}

} // namespace neugeut::service::functions

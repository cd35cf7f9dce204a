/*
 * Turns one finished or failed chat turn into rows: the question, the assistant message, the call
 * log and, for a finished reply, its actions, memories and undos. The methods share one
 * TurnToStore and the m_question_stored flag, so whichever first needs the question writes it and
 * later calls skip it. store_reply and store_failure each open a transaction around all their
 * steps and leave at the first error, before the commit.
 */
#include "functions/chat/reply_store.hpp"

#include "crypto.hpp"
#include "rpc/procedures.hpp"

#include <algorithm>
#include <iostream>

namespace neugeut::service::functions {

using json = nlohmann::json;

ApiResult<void> ReplyStore::store_question() {
    if (m_question_stored)
        return {};
    db::Transaction transaction(m_db);
    NEUGEUT_TRY(transaction.begin());
    // The conversation has to be there before the message that belongs to it; without new_title it
    // is taken to exist already.
    if (m_turn.new_title)
        NEUGEUT_TRY(create_conversation(m_db, m_turn.caller.user_id, m_turn.conversation, *m_turn.new_title,
                                        m_turn.question.at));
    NEUGEUT_TRY(store_message(m_db, m_turn.caller.user_id, m_turn.question));
    NEUGEUT_TRY(transaction.commit());
    m_question_stored = true;
    return {};
}

ApiResult<StoredReply> ReplyStore::store_reply(const ReplyOutcome& outcome, const std::string& text,
                                               const Look& look) {
    const std::string& user = m_turn.caller.user_id;
    Millis now = m_clock.now();
    // A reply is always later than its question, even within the same millisecond.
    Millis at = std::max(now, m_turn.question.at + 1);
    StoredReply stored{crypto::uuid_v4(), {}, {}, {}};
    db::Transaction transaction(m_db);
    NEUGEUT_TRY(transaction.begin());
    NEUGEUT_TRY(store_question());
    // The message goes in first because the actions and memories below refer to its id.
    NEUGEUT_TRY(store_message(m_db, user,
                              StoredMessage{stored.message_id, m_turn.conversation, "assistant", text, look,
                                            outcome.usage.provider, outcome.usage.model, at}));
    // The duration is measured with now, not at: when question and reply both fall on 1000, the
    // reply is stored at 1001 but logged as taking 0 ms.
    NEUGEUT_TRY(log_call(
        m_db, user,
        CallLog{outcome.usage, "chat", m_turn.client, CallStatus::Ok, now - m_turn.question.at, at}));
    for (const auto& record : outcome.records) {
        rpc::Proposal proposal{record.kind, record.summary, record.payload, stored.message_id,
                               m_turn.autosave == AutosavePreference::On &&
                                   record.autosave == Autosave::Allowed};
        // An autosave that fails (the record no longer fits) leaves the action for the user to decide.
        auto row = [&]() -> ApiResult<json> {
            // An error here returns from the lambda only, so it ends up in row with this inner
            // transaction uncommitted, and store_reply goes on.
            db::Transaction attempt(m_db);
            NEUGEUT_TRY(attempt.begin());
            json proposed = NEUGEUT_TRY(rpc::propose(m_executor, m_turn.caller, proposal));
            NEUGEUT_TRY(attempt.commit());
            return proposed;
        }();
        // Only a proposal that was to be applied at once gets a second try, now without apply_now;
        // if that fails too, or a plain proposal fails, the whole reply fails.
        if (!row && proposal.apply_now) {
            std::cerr << "neugeut-service: autosave of " << record.kind
                      << " failed: " << row.error().describe() << '\n';
            proposal.apply_now = false;
            row = rpc::propose(m_executor, m_turn.caller, proposal);
        }
        if (!row)
            return Unexpected<ApiError>{row.error()};
        stored.actions.push_back(std::move(*row));
    }
    for (const auto& content : outcome.memories)
        stored.memories.push_back(NEUGEUT_TRY(store_memory(m_db, user, content, stored.message_id, at)));
    for (const auto& id : outcome.undo) {
        std::string status = NEUGEUT_TRY(rpc::revert_action(m_executor, m_turn.caller, id));
        // Another status is no error: the id is just left out of what the stream reports as
        // undone.
        if (status == "reverted")
            stored.reverted.push_back(id);
    }
    NEUGEUT_TRY(transaction.commit());
    m_question_stored = true;
    return stored;
}

ApiResult<void> ReplyStore::store_failure(const Usage& usage, CallStatus status, const std::string& text,
                                          const Look& look) {
    const std::string& user = m_turn.caller.user_id;
    Millis now = m_clock.now();
    db::Transaction transaction(m_db);
    NEUGEUT_TRY(transaction.begin());
    NEUGEUT_TRY(store_question());
    // A failure before any text leaves no empty assistant message, but the call is still logged.
    if (!text.empty())
        NEUGEUT_TRY(
            store_message(m_db, user,
                          StoredMessage{crypto::uuid_v4(), m_turn.conversation, "assistant", text, look,
                                        usage.provider, usage.model, std::max(now, m_turn.question.at + 1)}));
    NEUGEUT_TRY(
        log_call(m_db, user, CallLog{usage, "chat", m_turn.client, status, now - m_turn.question.at, now}));
    NEUGEUT_TRY(transaction.commit());
    m_question_stored = true;
    return {};
}

ApiResult<void> ReplyStore::log_failed_call(const Usage& usage) {
    Millis now = m_clock.now();
    return log_call(m_db, m_turn.caller.user_id,
                    CallLog{usage, "chat", m_turn.client, CallStatus::Failed, now - m_turn.question.at, now});
}

} // namespace neugeut::service::functions

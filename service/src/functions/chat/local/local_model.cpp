/*
 * Turns one chat message into a reply by rules. understand() splits the message into intents, and
 * a Resolver checks each against the user's stored profile and records and yields parts: a line of
 * text, a mood and perhaps a record, a memory or an undo. reply() joins those parts, and write()
 * hands the result to the sink. resolve(), facts() and remembering() reuse the same steps in
 * smaller pieces. Each call loads the profile anew and builds its own context, so calls share only
 * the database and the clock.
 */
#include "functions/chat/local/local_model.hpp"

#include "functions/chat/local/resolver.hpp"
#include "functions/chat/local/understanding.hpp"
#include "functions/hashing.hpp"
#include "functions/korean.hpp"

#include <algorithm>

namespace neugeut::service::functions {

ApiResult<LocalModel::Reply> LocalModel::reply(const ChatTurn& turn) {
    Profile profile = NEUGEUT_TRY(load_profile(m_db, turn.caller.user_id));
    profile.nickname = turn.nickname;
    UserContext context{m_db, turn.caller.user_id, profile, turn.today};
    Resolver resolver(turn, context, m_clock.now());
    std::vector<ReplyPart> parts;
    for (const auto& intent : understand(turn.message, turn.today))
        if (auto part = NEUGEUT_TRY(resolver.resolve(intent)))
            parts.push_back(std::move(*part));
    // Reached when no intent was found or none gave a part, so a reply has at least one line. The
    // hash depends on the message alone.
    if (parts.empty())
        parts.push_back(NEUGEUT_TRY(answer_talk(context, TalkIntent{}, text_hash(turn.message))));
    // This must follow the loop, since new_spending() reflects the intents resolved so far.
    if (auto remark = NEUGEUT_TRY(budget_remark(context, resolver.new_spending())))
        parts.push_back(std::move(*remark));
    // Stable, so that apart from the parts marked First the lines keep the order in which the user
    // said things.
    std::stable_partition(parts.begin(), parts.end(),
                          [](const ReplyPart& p) { return p.placement == Placement::First; });

    Reply reply;
    Mood mood = Mood::Plain;
    for (auto& part : parts) {
        reply.text += (reply.text.empty() ? "" : "\n") + part.line;
        mood = strongest(mood, part.mood);
        if (part.record)
            reply.outcome.records.push_back(std::move(*part.record));
        if (part.memory)
            reply.outcome.memories.push_back(std::move(*part.memory));
        if (part.undo)
            reply.outcome.undo.push_back(std::move(*part.undo));
    }
    reply.look = look_for(mood);
    // Token counts are estimated as a provider would report them, so the cost page sees the calls.
    reply.outcome.usage = Usage{PROVIDER, MODEL, static_cast<std::int64_t>(text_length(turn.message)),
                                static_cast<std::int64_t>(text_length(reply.text)), 0};
    return reply;
}

// The result can be shorter than intents, as non-records and intents without a part are dropped,
// so don't match the two by index. One failing intent ends the whole call.
ApiResult<std::vector<ResolvedPart>> LocalModel::resolve(const ChatTurn& turn,
                                                         const std::vector<Intent>& intents) {
    Profile profile = NEUGEUT_TRY(load_profile(m_db, turn.caller.user_id));
    profile.nickname = turn.nickname;
    UserContext context{m_db, turn.caller.user_id, profile, turn.today};
    Resolver resolver(turn, context, m_clock.now());
    std::vector<ResolvedPart> parts;
    for (const auto& intent : intents) {
        if (!is_record(intent))
            continue;
        if (auto part = NEUGEUT_TRY(resolver.resolve(intent)))
            parts.push_back(
                ResolvedPart{std::move(part->line), std::move(part->record), std::move(part->memory)});
    }
    return parts;
}

// Only questions are answered here; a message without one gives an empty list.
ApiResult<std::vector<std::string>> LocalModel::facts(const ChatTurn& turn) {
    Profile profile = NEUGEUT_TRY(load_profile(m_db, turn.caller.user_id));
    profile.nickname = turn.nickname;
    UserContext context{m_db, turn.caller.user_id, profile, turn.today};
    std::vector<std::string> lines;
    for (const auto& intent : understand(turn.message, turn.today))
        if (const auto* question = std::get_if<QuestionIntent>(&intent))
            lines.push_back(NEUGEUT_TRY(answer_question(context, *question)).line);
    return lines;
}

Remembering LocalModel::remembering(const ChatTurn& turn) {
    for (const auto& intent : understand(turn.message, turn.today))
        if (const auto* remember = std::get_if<RememberIntent>(&intent);
            remember && remember->how == Remembering::Asked)
            return Remembering::Asked;
    return Remembering::Offered;
}

// The sink gets either a single fail() with zero usage, or look, text and finish in that order.
void LocalModel::write(const ChatTurn& turn, std::shared_ptr<ReplySink> sink) {
    auto result = reply(turn);
    if (!result) {
        sink->fail(result.error().message + " " + result.error().details, Usage{PROVIDER, MODEL, 0, 0, 0});
        return;
    }
    sink->look(result->look);
    sink->text(std::move(result->text));
    sink->finish(std::move(result->outcome));
}

} // namespace neugeut::service::functions

#pragma once

// 느긋이's answers from the user's own data: spending, income and budgets of the ledger month, today's
// webtoons, meals, workouts, this month's trades, what it remembers; and the small talk that looks at the
// records (what to train today, whether a late snack is fine).

#include "functions/chat/local/wording.hpp"
#include "functions/chat/profile.hpp"
#include "functions/chat/records/intents.hpp"
#include "functions/chat/records/periods.hpp"
#include "functions/chat/records/queries.hpp"
#include "functions/chat/reply_model.hpp"

#include <optional>
#include <string>

namespace neugeut::service::functions {

// Where a part goes in the reply: a greeting is said before the other parts.
enum class Placement { InTurn, First };

// One part of a reply: a line of text, how it feels, and what it asks to store.
struct ReplyPart {
    std::string line;
    Mood mood = Mood::Plain;
    std::optional<RecordProposal> record = std::nullopt;
    std::optional<std::string> memory = std::nullopt;
    Placement placement = Placement::InTurn;
    std::optional<std::string> undo = std::nullopt; // an earlier action this part takes back
};

struct UserContext {
    db::Database& db;
    const std::string& user;
    const Profile& profile;
    std::string today;
};

ApiResult<ReplyPart> answer_question(const UserContext& context, const QuestionIntent& question);
ApiResult<ReplyPart> answer_talk(const UserContext& context, const TalkIntent& talk, std::size_t variant);

// A word on the budget after new spending, when the month's spending comes near it or passes it.
ApiResult<std::optional<ReplyPart>> budget_remark(const UserContext& context, const NewSpending& spending);

// The Monday of the week that contains the day.
std::string monday_of(std::string_view day_key);

} // namespace neugeut::service::functions

#pragma once

// The local writer's part of each intent: the records come from the record language (payloads.hpp),
// the user's records from the finder; what is left here is what 느긋이 says about them, how it feels,
// and the checks that make it ask instead of proposing (an unknown webtoon, a trade it cannot price, a
// sale of more than is held).

#include "functions/chat/local/answers.hpp"
#include "functions/chat/local/record_finder.hpp"
#include "functions/chat/records/periods.hpp"

#include <optional>

namespace neugeut::service::functions {

class Resolver {
  public:
    Resolver(const ChatTurn& turn, UserContext context, Millis now);

    ApiResult<std::optional<ReplyPart>> resolve(const Intent& intent);

    // The spending the resolved intents add to this ledger month.
    const NewSpending& new_spending() const { return m_new_spending; }

  private:
    // "적어 둘까?" while the user decides, "적어 놨어" when autosave stores it at once.
    std::string offer(const RecordProposal& record, std::string_view asking, std::string_view done) const;

    ApiResult<std::optional<ReplyPart>> part(const LedgerIntent& entry);
    ApiResult<std::optional<ReplyPart>> part(const BudgetIntent& budget);
    ApiResult<std::optional<ReplyPart>> part(const WebtoonIntent& webtoon);
    ApiResult<std::optional<ReplyPart>> part(const TradeIntent& trade);
    ApiResult<std::optional<ReplyPart>> part(const MealIntent& meal);
    ApiResult<std::optional<ReplyPart>> part(const WorkoutIntent& workout);
    ApiResult<std::optional<ReplyPart>> part(const WeightIntent& weight);
    ApiResult<std::optional<ReplyPart>> part(const RememberIntent& remember);
    ApiResult<std::optional<ReplyPart>> part(const ForgetIntent& forget);
    ApiResult<std::optional<ReplyPart>> part(const QuestionIntent& question);
    ApiResult<std::optional<ReplyPart>> part(const TalkIntent& talk);
    ApiResult<std::optional<ReplyPart>> part(const PaydayIntent& payday);

    const ChatTurn& m_turn;
    UserContext m_context;
    Millis m_now;
    RecordFinder m_finder;
    NewSpending m_new_spending;
};

} // namespace neugeut::service::functions

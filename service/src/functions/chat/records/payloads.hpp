#pragma once

// The records a reply proposes, as the pending actions take them: the kind, the summary on the action
// card and the JSON payload, built the same way whoever read the intent. The local writer adds only its
// own line around them.

#include "clock.hpp"
#include "functions/chat/records/intents.hpp"
#include "functions/chat/reply_model.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace neugeut::service::functions {

// When a record of the day happened: now for today; noon, Korean time, of a past day.
std::string instant_on(const std::string& day, const std::string& today, Millis now);

RecordProposal ledger_record(const LedgerIntent& entry);
RecordProposal budget_record(const BudgetIntent& budget);

// A webtoon the user follows: its status changed, or its weekdays (and platform) changed.
RecordProposal webtoon_status_record(const std::string& id, const std::string& title,
                                     const std::string& status);
RecordProposal webtoon_days_record(const std::string& id, const std::string& title,
                                   const WebtoonIntent& webtoon);
// A webtoon to add to the list, read from the start.
RecordProposal webtoon_new_record(const WebtoonIntent& webtoon);

// A trade of a known instrument, its quantity and price settled (see the local writer's checks).
struct TradeRecord {
    std::string instrument_name, unit, currency;
    double quantity = 0, price = 0;
};
RecordProposal trade_record(const TradeIntent& trade, const TradeRecord& settled, std::string_view traded_at);
// The price as the trade log keeps it: cents for dollars, four decimals for won.
double rounded_price(double price, std::string_view currency);

RecordProposal meal_record(const MealIntent& meal, std::string_view eaten_at);

// A session of the workout's parts: logged today it ends now, of an earlier day it runs from noon.
RecordProposal workout_record(const WorkoutIntent& workout, const std::string& today, Millis now);
// The weight moved: kilograms times reps times sets of the strength parts.
double workout_volume_kg(const WorkoutIntent& workout);

RecordProposal weight_record(const WeightIntent& weight);
// The ledger month's start day in the profile, where the ledger page reads it; it cannot be undone, so
// it always waits for the user.
RecordProposal payday_record(const PaydayIntent& payday);
RecordProposal memory_record(const RememberIntent& remember);
RecordProposal delete_record(const std::string& table, const std::string& id, std::string_view description);

} // namespace neugeut::service::functions

/*
 * Turns what was understood from a chat message into record proposals: a record type, a summary
 * line to show, a JSON payload and whether it may be saved without asking. The functions keep no
 * state and store nothing themselves. Times come in from the caller, either ready-made or as today
 * and now, so the same input gives the same proposal. Summaries mostly come from the summary
 * helpers, while the payload is put together here.
 */
#include "functions/chat/records/payloads.hpp"

#include "functions/chat/records/summaries.hpp"

#include <cmath>
#include <vector>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;

// Korea keeps UTC+9 all year, so a fixed offset in milliseconds is enough.
constexpr Millis SEOUL_OFFSET = 9LL * 3600 * 1000;
constexpr Millis NOON = 12LL * 3600 * 1000;

// Keeps the key in the payload with an explicit null when there is no text, instead of dropping
// it.
json optional_text(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

} // namespace

// Today gives the current moment; another day gives noon in Seoul, which is 03:00 UTC on that
// date, as the day is taken as midnight UTC. Noon keeps the instant on the same calendar day in
// both zones. An unreadable day counts from 0, so pass a valid one.
std::string instant_on(const std::string& day, const std::string& today, Millis now) {
    if (day == today)
        return format_instant(now);
    return format_instant(parse_instant(day).value_or(0) + NOON - SEOUL_OFFSET);
}

// Anything less than a sure reading waits for the user, since a guessed category or amount would
// otherwise go straight into the ledger.
RecordProposal ledger_record(const LedgerIntent& entry) {
    return RecordProposal{"ledger_entry", ledger_summary(entry),
                          json{{"kind", entry.kind},
                               {"amount_krw", entry.amount_krw},
                               {"category", entry.category},
                               {"memo", optional_text(entry.memo)},
                               {"occurred_on", entry.occurred_on}},
                          entry.certainty == Certainty::Sure ? Autosave::Allowed : Autosave::Never};
}

// The category is null when the intent names none. A budget waits for the user however clear the
// message was.
RecordProposal budget_record(const BudgetIntent& budget) {
    return RecordProposal{
        "ledger_budget", budget_summary(budget),
        json{{"category", optional_text(budget.category)}, {"monthly_krw", budget.monthly_krw}},
        Autosave::Never};
}

// Changes the status alone: the payload leaves out the days, and the summary is given an empty
// list of them.
RecordProposal webtoon_status_record(const std::string& id, const std::string& title,
                                     const std::string& status) {
    return RecordProposal{"webtoon_save", webtoon_summary(title, {}, status, WebtoonChange::Existing),
                          json{{"id", id}, {"status", status}}, Autosave::Allowed};
}

RecordProposal webtoon_days_record(const std::string& id, const std::string& title,
                                   const WebtoonIntent& webtoon) {
    // The platform key is added only when the message named one. Unlike the optional texts
    // elsewhere, it is left out rather than sent as null.
    json payload{{"id", id}, {"days", webtoon.days}};
    if (webtoon.platform)
        payload["platform"] = *webtoon.platform;
    return RecordProposal{"webtoon_save",
                          webtoon_summary(title, webtoon.days, std::nullopt, WebtoonChange::Existing),
                          payload, Autosave::Allowed};
}

// There is no id yet, so the payload carries the title instead. A missing platform becomes
// "other", and the status starts as "reading".
RecordProposal webtoon_new_record(const WebtoonIntent& webtoon) {
    return RecordProposal{"webtoon_save",
                          webtoon_summary(webtoon.title, webtoon.days, std::nullopt, WebtoonChange::Add),
                          json{{"title", webtoon.title},
                               {"days", webtoon.days},
                               {"platform", webtoon.platform.value_or("other")},
                               {"status", "reading"}},
                          Autosave::Allowed};
}

// Dollars are rounded to cents, other currencies to four decimals: 3.14159 becomes 3.14 in USD and
// 3.1416 otherwise. trade_record does not call this, so the rounding has to happen before a price
// reaches it.
double rounded_price(double price, std::string_view currency) {
    return currency == "USD" ? std::round(price * 100) / 100 : std::round(price * 10000) / 10000;
}

// Trades cannot be undone, so they always wait for the user.
RecordProposal trade_record(const TradeIntent& trade, const TradeRecord& settled,
                            std::string_view traded_at) {
    // Quantity, price, name, unit and currency come from the settled trade; side, reason, day and
    // instrument id come from the intent. Summary and payload use the same settled figures, so the
    // user confirms the numbers that are sent.
    return RecordProposal{"trade",
                          trade_summary(settled.instrument_name, settled.unit, trade.side, settled.quantity,
                                        settled.price, settled.currency, trade.day, trade.reason),
                          json{{"instrument_id", trade.instrument_id},
                               {"side", trade.side},
                               {"quantity", settled.quantity},
                               {"price", settled.price},
                               {"fee", 0},
                               {"traded_at", traded_at},
                               {"reason", optional_text(trade.reason)}},
                          Autosave::Never};
}

RecordProposal meal_record(const MealIntent& meal, std::string_view eaten_at) {
    Nutrition n = meal.nutrition.value_or(Nutrition{});
    return RecordProposal{"meal_log", meal_summary(meal),
                          json{{"eaten_on", meal.day},
                               {"eaten_at", eaten_at},
                               {"name", meal.meal == "식사" ? meal.name : meal.meal + " " + meal.name},
                               {"kcal", n.kcal},
                               {"protein_g", n.protein_g},
                               {"carbs_g", n.carbs_g},
                               {"fat_g", n.fat_g}},
                          // A dish of unknown nutrition would count as 0 kcal in the day's total.
                          meal.nutrition ? Autosave::Allowed : Autosave::Never};
}

RecordProposal workout_record(const WorkoutIntent& workout, const std::string& today, Millis now) {
    json sets = json::array();
    std::string title;
    int minutes = 0;
    for (const auto& p : workout.parts) {
        // Parts are joined with a middle dot, and cardio with a known duration shows its minutes:
        // a 30-minute run and a bench press give "러닝 30분·벤치프레스" if those are the labels.
        title += (title.empty() ? "" : "·") +
                 (p.cardio && p.minutes > 0 ? p.label + " " + std::to_string(p.minutes) + "분" : p.label);
        minutes += p.minutes;
        // Cardio adds to the title and the minutes but has no set rows. A strength part gives one
        // row per set, so five sets of five become five equal rows.
        if (p.cardio)
            continue;
        for (int s = 0; s < p.sets; ++s)
            sets.push_back(json{{"exercise_id", p.exercise_id},
                                {"weight_kg", p.weight_kg},
                                {"reps", p.reps},
                                {"is_warmup", false},
                                {"done", true}});
    }
    // A workout logged for today ends now and reaches back by its minutes; one on another day
    // starts at noon in Seoul and runs forward. With 40 minutes that is 17:20 to 18:00 when logged
    // today at 18:00, or 12:00 to 12:40 for an earlier day. Without minutes, start and end are the
    // same instant.
    Millis end = workout.day == today
                     ? now
                     : parse_instant(workout.day).value_or(0) + NOON - SEOUL_OFFSET + minutes * 60000LL;
    Millis start = end - minutes * 60000LL;
    return RecordProposal{"workout_log", workout_summary(workout),
                          json{{"title", title},
                               {"started_at", format_instant(start)},
                               {"finished_at", format_instant(end)},
                               {"sets", sets}},
                          Autosave::Allowed};
}

// Weight times reps times sets, summed over the strength parts: 60 kg for 5 sets of 5 adds 1500.
// Cardio is left out, so a session of cardio alone gives 0.
double workout_volume_kg(const WorkoutIntent& workout) {
    double volume = 0;
    for (const auto& p : workout.parts)
        if (!p.cardio)
            volume += p.weight_kg * p.reps * p.sets;
    return volume;
}

RecordProposal weight_record(const WeightIntent& weight) {
    return RecordProposal{"weight_log", weight_summary(weight),
                          json{{"measured_on", weight.day}, {"weight_kg", weight.kg}}, Autosave::Allowed};
}

// Sent as a settings change, with the day nested under "changes" by its setting name. It moves
// where each ledger month begins, so it waits for the user.
RecordProposal payday_record(const PaydayIntent& payday) {
    return RecordProposal{"routine_change", "가계부 한 달 시작일 → 매달 " + std::to_string(payday.day) + "일",
                          json{{"changes", json{{"ledger_month_start", payday.day}}}}, Autosave::Never};
}

// What the assistant is to remember is shown first and kept only after the user agrees.
RecordProposal memory_record(const RememberIntent& remember) {
    return RecordProposal{"memory", memory_summary(remember.content), json{{"content", remember.content}},
                          Autosave::Never};
}

// Table and id pick out the row; the description goes into the summary alone, so it must describe
// that same row for the user to confirm the right deletion.
RecordProposal delete_record(const std::string& table, const std::string& id, std::string_view description) {
    return RecordProposal{"record_delete", delete_summary(description), json{{"table", table}, {"id", id}},
                          Autosave::Never};
}

} // namespace neugeut::service::functions

/*
 * Turns one chat message into a list of intents. understand() splits the message into clauses, and
 * read_clause() offers each clause to the readers in a fixed order, stopping at the first that
 * answers; only a ledger entry and a meal can come out of the same clause. Back in understand(), a
 * clause that gave nothing may still explain the trade before it or set a small-talk topic, and
 * neighbouring workouts are joined.
 */
#include "functions/chat/local/understanding.hpp"

#include "functions/chat/local/readers.hpp"
#include "functions/korean.hpp"

namespace neugeut::service::functions {

namespace reading {

// One clause's intents, most specific reading first.
std::vector<Intent> read_clause(const Clause& clause, std::string_view today) {
    if (auto forget = read_forget(clause))
        return {*forget};
    if (auto remember = read_remember(clause, today))
        return {*remember};
    if (auto question = read_question(clause, today))
        return {*question};
    // A question that read_question() did not take ends here, so an amount merely asked about
    // never reaches the readers below.
    if (clause.question)
        return {};
    if (auto payday = read_payday(clause))
        return {*payday};
    if (auto budget = read_budget(clause))
        return {*budget};
    if (auto plan = read_plan(clause, today))
        return {*plan};
    // A blocked clause records nothing. If it names ledger money it gets the Plan line, which says
    // unspent money is not written down; otherwise it counts as unread.
    if (blocks_records(clause))
        return std::any_of(clause.numbers.begin(), clause.numbers.end(), is_ledger_money)
                   ? std::vector<Intent>{TalkIntent{TalkIntent::Topic::Plan}}
                   : std::vector<Intent>{};
    if (auto trade = read_trade(clause, today))
        return {*trade};
    if (auto share = read_unkept_share(clause))
        return {*share};
    if (auto weight = read_weight(clause, today))
        return {*weight};
    if (auto workout = read_workout(clause, today))
        return {*workout};
    if (auto webtoon = read_webtoon(clause))
        return {*webtoon};
    // No early return here: a meal with a price can give a ledger entry and a meal, in that order.
    std::vector<Intent> out = read_ledger(clause, today);
    if (auto meal = read_meal(clause, today))
        out.push_back(*meal);
    if (!out.empty())
        return out;
    if (auto fact = read_fact(clause))
        return {*fact};
    return {};
}

} // namespace reading

std::vector<Intent> understand(std::string_view message, std::string_view today) {
    std::vector<reading::Clause> clauses = reading::split_clauses(message);
    std::vector<Intent> intents;
    std::optional<TalkIntent::Topic> talk;
    for (std::size_t c = 0; c < clauses.size(); ++c) {
        std::vector<Intent> found = reading::read_clause(clauses[c], today);
        // The trade must be the latest intent and still lack a reason, so a second bare clause
        // does not overwrite the first. Any other unread clause may set the small-talk topic, and
        // the first topic found stays.
        if (found.empty()) {
            // "…샀어, 반감기 기대돼서": a bare clause after a trade is its reason.
            if (!intents.empty() && std::holds_alternative<TradeIntent>(intents.back()) &&
                reading::ends_like_reason(clauses[c]) && !std::get<TradeIntent>(intents.back()).reason)
                std::get<TradeIntent>(intents.back()).reason = shorten(encode_utf8(clauses[c].text), 200);
            else if (!talk)
                talk = reading::talk_topic(clauses[c]);
            continue;
        }
        for (auto& intent : found) {
            // Exercises listed with commas are one session.
            if (auto* workout = std::get_if<WorkoutIntent>(&intent); workout && !intents.empty())
                if (auto* last = std::get_if<WorkoutIntent>(&intents.back());
                    last && last->day == workout->day) {
                    // Only the directly preceding intent is compared, so a meal between two
                    // workouts, or a different day, keeps them apart.
                    last->parts.insert(last->parts.end(), workout->parts.begin(), workout->parts.end());
                    continue;
                }
            intents.push_back(std::move(intent));
        }
    }
    // Small talk goes after the records, however early its clause stood.
    if (talk)
        intents.push_back(TalkIntent{*talk});
    if (intents.empty())
        intents.push_back(TalkIntent{TalkIntent::Topic::Unknown});
    return intents;
}

} // namespace neugeut::service::functions

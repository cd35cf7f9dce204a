#pragma once

// One reader per record kind, each in its own file (read_ledger.cpp, read_trade.cpp, …): what a clause
// states of that kind, or nothing. understanding.cpp asks them in order, the most specific first.

#include "functions/chat/local/clause.hpp"
#include "functions/chat/records/intents.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace neugeut::service::functions::reading {

// read_ledger.cpp
std::vector<Intent> read_ledger(const Clause& clause, std::string_view today);
std::optional<Intent> read_budget(const Clause& clause);

// read_trade.cpp
struct InstrumentHit {
    std::int64_t id = 0;
    std::size_t at = 0, length = 0;
};
std::optional<InstrumentHit> instrument_in(const Clause& clause);
std::optional<Intent> read_trade(const Clause& clause, std::string_view today);
std::optional<Intent> read_unkept_share(const Clause& clause);

// read_workout.cpp
bool is_kilograms(const NumberMention& n);
std::optional<Intent> read_weight(const Clause& clause, std::string_view today);
std::optional<Intent> read_workout(const Clause& clause, std::string_view today);

// read_webtoon.cpp
std::optional<Intent> read_webtoon(const Clause& clause);

// read_meal.cpp
std::optional<Intent> read_meal(const Clause& clause, std::string_view today);

// read_memory.cpp
std::optional<Intent> read_remember(const Clause& clause, std::string_view today);
std::optional<Intent> read_plan(const Clause& clause, std::string_view today);
std::optional<Intent> read_fact(const Clause& clause);
std::optional<Intent> read_forget(const Clause& clause);

// read_question.cpp
std::optional<Intent> read_question(const Clause& clause, std::string_view today);
// "나 월급날 25일이야": the day the ledger month starts.
std::optional<Intent> read_payday(const Clause& clause);
std::optional<TalkIntent::Topic> talk_topic(const Clause& clause);
// "…반감기 기대돼서": a clause that gives a reason rather than stating anything.
bool ends_like_reason(const Clause& clause);

// understanding.cpp: one clause's intents, most specific reading first.
std::vector<Intent> read_clause(const Clause& clause, std::string_view today);

} // namespace neugeut::service::functions::reading

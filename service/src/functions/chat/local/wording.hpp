#pragma once

// How 느긋이 says things: the texts of dates, money and records, the action summaries under a reply,
// the small-talk lines, and the look that goes with a reply.

#include "functions/chat/local/understanding.hpp"
#include "functions/chat/reply_model.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

// What a part of a reply feels like; the strongest mood of all parts gives the reply's look.
enum class Mood {
    Plain,
    Sleepy,
    Suspicious,
    Refuse,
    Praise,
    Serious,
    SeriousPraise,
    Doomed,
    Nagging,
    Worried
};
Look look_for(Mood mood);
Mood strongest(Mood a, Mood b);

// "12월 14일"
std::string month_day(std::string_view day_key);
// "오늘", "어제", "그제", else "12월 12일"
std::string day_phrase(std::string_view day_key, std::string_view today);
// "수·일", or "매일" for all seven days
std::string days_text(const std::vector<std::string>& days);
// "$250.00" for dollars, "90,000,000원" for won
std::string price_text(double price, std::string_view currency);
std::string kg_text(double kg);
// "민수야", or empty without a nickname
std::string vocative(const std::optional<std::string>& nickname);

// The summaries shown on action cards.
std::string ledger_summary(const LedgerIntent& entry);
std::string budget_summary(const BudgetIntent& budget);
std::string webtoon_summary(std::string_view title, const std::vector<std::string>& days,
                            const std::optional<std::string>& status, bool existing);
std::string trade_summary(std::string_view instrument, std::string_view unit, std::string_view side,
                          double quantity, double price, std::string_view currency, std::string_view day,
                          const std::optional<std::string>& reason);
std::string meal_summary(const MealIntent& meal);
std::string workout_summary(const WorkoutIntent& workout);
std::string weight_summary(const WeightIntent& weight);
std::string memory_summary(std::string_view content);
std::string delete_summary(std::string_view description);

std::string side_label(std::string_view side); // 매수, 매도, 원래 보유
// "주" for US shares, "개" for coins.
std::string unit_word(std::string_view instrument_kind);
std::string status_label(std::string_view status);
std::string workout_part_text(const WorkoutPart& part);

struct TalkLine {
    std::string text;
    Mood mood;
};
// One of a few lines for the topic; variant picks which, so replies do not always repeat.
TalkLine talk_line(TalkIntent::Topic topic, std::size_t variant, const std::optional<std::string>& nickname);

} // namespace neugeut::service::functions

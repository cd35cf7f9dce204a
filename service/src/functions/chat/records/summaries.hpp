#pragma once

// How records read in Korean whoever proposed them: the texts of dates, money and units, and the
// summaries shown on action cards, so a record reads the same from the local writer and from a model.

#include "functions/chat/records/intents.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

// Whether a webtoon record adds a new webtoon or changes one the user already follows.
enum class WebtoonChange { Add, Existing };

// "12월 14일"
std::string month_day(std::string_view day_key);

// "수·일", or "매일" for all seven days
std::string days_text(const std::vector<std::string>& days);

// "$250.00" for dollars, "90,000,000원" for won
std::string price_text(double price, std::string_view currency);

std::string kg_text(double kg);

// The summaries shown on action cards.
std::string ledger_summary(const LedgerIntent& entry);
std::string budget_summary(const BudgetIntent& budget);
std::string webtoon_summary(std::string_view title, const std::vector<std::string>& days,
                            const std::optional<std::string>& status, WebtoonChange change);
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

} // namespace neugeut::service::functions

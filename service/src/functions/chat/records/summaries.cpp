/*
 * Words records as the short Korean texts shown on action cards. Small helpers format days,
 * prices, weights and labels, and the summary functions join their output, with a line break
 * between the heading and the details. The text depends only on the arguments, and several helpers
 * also serve the descriptions of records to delete.
 */
#include "functions/chat/records/summaries.hpp"

#include "functions/chat/records/lexicon.hpp"
#include "functions/chat/records/numbers.hpp"
#include "functions/korean.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace neugeut::service::functions {

// Takes a key such as 2025-03-05 and gives 3월 5일; atoi drops the leading zeros. Shorter text is
// returned as it is, which also keeps substr within its bounds.
std::string month_day(std::string_view day_key) {
    if (day_key.size() < 10)
        return std::string(day_key);
    int month = std::atoi(std::string(day_key.substr(5, 2)).c_str());
    int day = std::atoi(std::string(day_key.substr(8, 2)).c_str());
    return std::to_string(month) + "월 " + std::to_string(day) + "일";
}

// The outer loop runs over the known weekdays, so the labels come out in that order however the
// days were given, and unknown keys are left out.
std::string days_text(const std::vector<std::string>& days) {
    if (days.size() == 7)
        return "매일";
    std::string out;
    for (const auto& key : weekday_keys())
        for (const auto& day : days)
            if (day == key) {
                if (!out.empty())
                    out += "·";
                out += weekday_label(key);
            }
    return out;
}

std::string price_text(double price, std::string_view currency) {
    if (currency == "USD") {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.2f", price);
        std::string fixed = buffer;
        // Both parts are cut from the already rounded text, so a carry reaches the whole dollars:
        // 4.999 becomes 5.00, not 4 with its own cents.
        std::string whole = fixed.substr(0, fixed.find('.'));
        return "$" + number_text(std::atof(whole.c_str()), 0) + fixed.substr(fixed.find('.'));
    }
    // From 100 won up, fractions are rounded away; below that up to four decimals are kept,
    // because they matter for cheap instruments. Zero is written as a whole amount.
    if (price >= 100 || price == 0)
        return won_text(std::llround(price));
    return number_text(price, 4) + "원";
}

std::string kg_text(double kg) {
    return number_text(kg, 1) + "kg";
}

std::string ledger_summary(const LedgerIntent& entry) {
    std::string head = std::string("가계부 ") + (entry.kind == "income" ? "수입 " : "지출 ") +
                       won_text(entry.amount_krw) + " · " + entry.category;
    std::string tail =
        entry.memo ? *entry.memo + " · " + month_day(entry.occurred_on) : month_day(entry.occurred_on);
    return head + "\n" + tail;
}

std::string budget_summary(const BudgetIntent& budget) {
    return "예산 " + (budget.category ? *budget.category : std::string("전체")) + " · 한 달 " +
           won_text(budget.monthly_krw);
}

// Any status other than the two tested reads as being followed.
std::string status_label(std::string_view status) {
    if (status == "paused")
        return "쉬는 중";
    if (status == "done")
        return "완결·하차";
    return "보는 중";
}

std::string webtoon_summary(std::string_view title, const std::vector<std::string>& days,
                            const std::optional<std::string>& status, WebtoonChange change) {
    // A status without days is a status change. Once days are given they decide the wording, and
    // the status is not mentioned.
    if (status && days.empty())
        return "웹툰 " + std::string(title) + " → " + status_label(*status);
    return (change == WebtoonChange::Existing ? "웹툰 요일 바꾸기 · " : "웹툰 추가 · ") + std::string(title) +
           " (" + days_text(days) + ")";
}

// Only US stocks are counted in 주; every other kind, an empty one included, gets 개.
std::string unit_word(std::string_view instrument_kind) {
    return instrument_kind == "us_stock" ? "주" : "개";
}

std::string side_label(std::string_view side) {
    if (side == "sell")
        return "매도";
    if (side == "initial")
        return "원래 보유";
    return "매수";
}

// The reason adds a third line only when there is one.
std::string trade_summary(std::string_view instrument, std::string_view unit, std::string_view side,
                          double quantity, double price, std::string_view currency, std::string_view day,
                          const std::optional<std::string>& reason) {
    std::string text = "매매 · " + std::string(instrument) + " " + number_text(quantity) + std::string(unit) +
                       " " + side_label(side) + "\n@ " + price_text(price, currency) + " · " + month_day(day);
    if (reason)
        text += "\n이유: " + *reason;
    return text;
}

std::string meal_summary(const MealIntent& meal) {
    std::string text = "식단 · " + meal.meal + " " + meal.name;
    if (meal.nutrition)
        text += "\n약 " + number_text(meal.nutrition->kcal, 0) + "kcal · 단백질 " +
                number_text(meal.nutrition->protein_g, 0) + "g";
    return text;
}

// Zero means a value was not given, so its piece is left out. Cardio shows minutes and distance
// and returns before weight, reps and sets are looked at.
std::string workout_part_text(const WorkoutPart& part) {
    std::string text = part.label;
    if (part.cardio) {
        if (part.minutes > 0)
            text += " " + std::to_string(part.minutes) + "분";
        if (part.km > 0)
            text += " " + number_text(part.km, 2) + "km";
        return text;
    }
    if (part.weight_kg > 0)
        text += " " + kg_text(part.weight_kg);
    // The multiplication sign joins the reps to a weight; without one a space follows the label,
    // so 10 reps in 3 sets read 10회 × 3세트.
    if (part.reps > 0)
        text += (part.weight_kg > 0 ? " × " : " ") + std::to_string(part.reps) + "회";
    if (part.sets > 0)
        text += " × " + std::to_string(part.sets) + "세트";
    return text;
}

// Each part gets its own line under the dated heading.
std::string workout_summary(const WorkoutIntent& workout) {
    std::string text = "운동 · " + month_day(workout.day);
    for (const auto& part : workout.parts)
        text += "\n" + workout_part_text(part);
    return text;
}

std::string weight_summary(const WeightIntent& weight) {
    return "체중 " + kg_text(weight.kg) + " · " + month_day(weight.day);
}

std::string memory_summary(std::string_view content) {
    return "기억하기 · " + std::string(content);
}

std::string delete_summary(std::string_view description) {
    return "지우기 · " + std::string(description);
}

} // namespace neugeut::service::functions

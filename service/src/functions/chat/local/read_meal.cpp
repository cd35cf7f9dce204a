// Meals: "점심 김치찌개", "어제 저녁 치킨 반 마리".

#include "functions/chat/local/readers.hpp"

#include "functions/chat/records/lexicon.hpp"
#include "functions/korean.hpp"

#include <algorithm>
#include <cmath>

namespace neugeut::service::functions::reading {

// A clause is a meal if it has an eating verb, or if it names both a known food and a meal and no
// money. "점심 김치찌개 9000원" is therefore not a meal here, while the same words with "먹었어" are.
std::optional<Intent> read_meal(const Clause& clause, std::string_view today) {
    static const std::pair<std::u32string_view, const char*> MEALS[] = {
        {U"아점", "아점"}, {U"브런치", "아점"}, {U"아침", "아침"}, {U"점심", "점심"},
        {U"저녁", "저녁"}, {U"야식", "야식"},   {U"간식", "간식"}};
    std::string meal;
    std::size_t meal_end = std::u32string::npos;
    // The order of the table decides, not the order in the text: with both 아침 and 저녁 in a clause,
    // 아침 wins.
    for (auto [word, label] : MEALS)
        if (auto at = clause.lower.find(word); at != std::u32string::npos) {
            meal = label;
            meal_end = at + word.size();
            break;
        }
    std::size_t food_at = 0;
    const Food* food = food_in(clause.lower, &food_at);
    bool ate = clause.has_any(
        {U"먹었", U"먹음", U"먹어써", U"먹고 왔", U"먹은", U"먹는 중", U"먹었다", U"먹어 치웠"});
    bool has_money = std::any_of(clause.numbers.begin(), clause.numbers.end(), [&](const NumberMention& n) {
        return is_ledger_money(n) || (is_bare_amount(n) && (food || !meal.empty()));
    });
    if (!ate && !(food && !meal.empty() && !has_money))
        return std::nullopt;
    MealIntent intent;
    intent.meal = meal.empty() ? "식사" : meal;
    intent.day = day_said(clause, today).value_or(std::string(today));
    if (food) {
        double servings = 1;
        // The last number with a counter wins, kept between 0.25 and 10, so "20개" counts as 10
        // servings.
        for (const auto& n : clause.numbers)
            if (n.suffix_starts(U"그릇") || n.suffix_starts(U"개") || n.suffix_starts(U"조각") ||
                n.suffix_starts(U"인분") || n.suffix_starts(U"줄") || n.suffix_starts(U"마리") ||
                n.suffix_starts(U"공기") || n.suffix_starts(U"접시"))
                servings = std::clamp(n.value, 0.25, 10.0);
        // Checked after the numbers so that a spoken half replaces whatever they gave.
        if (clause.has_any({U"반마리", U"반 마리", U"반그릇", U"반 그릇", U"반 판", U"반판", U"반인분"}))
            servings = 0.5;
        // The name as said around the food: "치킨 반마리", "김밥 2줄".
        std::u32string name(food->name);
        static const Words SERVINGS = {U"그릇", U"개",   U"조각", U"인분", U"줄",
                                       U"마리", U"공기", U"접시", U"판"};
        for (const auto& w : clause.words) {
            // Only the word that starts exactly one character after the food's name can be its
            // count.
            if (w.begin != food_at + food->name.size() + 1)
                continue;
            std::u32string_view rest(w.text);
            while (!rest.empty() && (is_digit(rest.front()) || rest.front() == '.' || rest.front() == U'반'))
                rest.remove_prefix(1);
            // Something must have been stripped, so a bare "마리" is no count. "2줄" leaves "줄" and
            // joins the name. In "반 마리" the word "반" leaves nothing, so the name stays plain
            // though servings is 0.5.
            bool count =
                rest.size() < w.text.size() &&
                std::any_of(SERVINGS.begin(), SERVINGS.end(), [&](auto u) { return rest.starts_with(u); });
            if (count)
                name += U" " + strip_particle(w.text);
        }
        intent.name = encode_utf8(name);
        intent.nutrition =
            Nutrition{std::round(food->kcal * servings), std::round(food->protein_g * servings),
                      std::round(food->carbs_g * servings), std::round(food->fat_g * servings)};
    } else {
        // An unknown dish: the words between the meal word and the verb.
        std::vector<std::u32string> words;
        // Only a clause with an eating verb gets here, as food is null. The words are cut from
        // clause.text to keep their original case, which relies on text and lower sharing offsets.
        for (const auto& w : clause.words) {
            if (meal_end != std::u32string::npos && w.end <= meal_end)
                continue;
            if (w.text.starts_with(U"먹") || is_filler(w.text))
                continue;
            words.push_back(strip_particle(clause.text.substr(w.begin, w.end - w.begin)));
        }
        intent.name = shorten(join_words(words), 60);
        // Without a meal word an unknown dish is too vague to keep. One that is kept has no
        // nutrition set.
        if (intent.name.empty() || meal.empty())
            return std::nullopt;
    }
    return intent;
}

} // namespace neugeut::service::functions::reading

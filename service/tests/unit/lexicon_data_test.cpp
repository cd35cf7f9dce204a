// The shape of the lexicon's data files: every entry has its fields, no word is listed twice, and every
// keyword names a category the ledger knows, so a new word in the data cannot quietly shadow another.

#include "functions/chat/records/lexicon.hpp"
#include "functions/chat/records/lexicon_data.hpp"
#include "functions/korean.hpp"
#include "functions/market/instrument_catalog.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

using namespace neugeut::service::functions;

namespace {

// Uniqueness is judged per list: both sets start empty for expense and again for income, so one
// word may serve an expense and an income category. Inside one list, words and whole_words share a
// set, so a word may not stand in both groups or in two categories.
TEST(LexiconData, CategoryKeywordsAreUniqueAndNameKnownCategories) {
    CategoryData data = read_categories(categories_json());
    ASSERT_FALSE(data.expense.empty());
    ASSERT_FALSE(data.income.empty());
    for (const auto* list : {&data.expense, &data.income}) {
        std::set<std::string> categories;
        std::set<std::u32string> words;
        for (const auto& c : *list) {
            EXPECT_TRUE(categories.insert(c.category).second) << "category twice: " << c.category;
            for (const auto* group : {&c.words, &c.whole_words})
                for (const auto& word : *group) {
                    EXPECT_TRUE(words.insert(word).second) << "keyword twice: " << encode_utf8(word);
                    // Keywords are matched on lowered text, so an upper-case letter would never match.
                    for (char32_t ch : word)
                        EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << encode_utf8(word);
                }
        }
    }
    // The names are held against expense_categories(), not against the categories just read from
    // the data. Both calls have to give iterators into the same container, so this relies on the
    // function not returning a fresh copy each time.
    std::set<std::string> expense(expense_categories().begin(), expense_categories().end());
    std::set<std::u32string> names;
    for (const auto& n : data.names) {
        EXPECT_TRUE(names.insert(n.name).second) << "name twice: " << encode_utf8(n.name);
        EXPECT_TRUE(expense.count(n.category)) << encode_utf8(n.name) << " names " << n.category;
    }
}

// The energy bound counts 4 kcal for a gram of protein or carbohydrate and 9 for fat. A 250 kcal
// serving with 4, 55 and 1 g gives 16 + 220 + 9 = 245, under the limit of 350. There is no lower
// bound, so figures that add up to too little still pass.
TEST(LexiconData, FoodsAreUniqueWithAServingsNutrition) {
    auto foods = read_foods(foods_json());
    ASSERT_FALSE(foods.empty());
    std::set<std::u32string> names;
    for (const auto& food : foods) {
        EXPECT_TRUE(names.insert(food.name).second) << "food twice: " << encode_utf8(food.name);
        EXPECT_GT(food.kcal, 0) << encode_utf8(food.name);
        // Protein, carbohydrate and fat cannot hold more energy than the serving has, give or take rounding.
        EXPECT_LE(4 * food.protein_g + 4 * food.carbs_g + 9 * food.fat_g, food.kcal * 1.4)
            << encode_utf8(food.name);
    }
}

TEST(LexiconData, ExerciseNamesAreUniqueAndEachIdHasOneLabel) {
    auto exercises = read_exercises(exercises_json());
    ASSERT_FALSE(exercises.empty());
    std::set<std::u32string> names;
    std::map<std::string, std::pair<std::string, bool>> by_id;
    for (const auto& e : exercises) {
        EXPECT_TRUE(names.insert(e.name).second) << "exercise name twice: " << encode_utf8(e.name);
        const std::pair<std::string, bool> shown{e.label, e.cardio};
        // emplace leaves an existing entry alone, so the first label and cardio flag seen for an
        // id stay and every later spelling is compared with them.
        auto [it, fresh] = by_id.emplace(e.id, shown);
        EXPECT_TRUE(fresh || it->second == shown) << e.id;
    }
}

// A share the journal does not keep must never be the name of one it does, or its trades would be
// explained away instead of recorded.
TEST(LexiconData, UnkeptSharesAreUniqueAndNoneIsAKeptInstrument) {
    auto names = read_unkept_shares(unkept_shares_json());
    ASSERT_FALSE(names.empty());
    std::set<std::u32string> seen;
    for (const auto& name : names) {
        EXPECT_TRUE(seen.insert(name).second) << "listed twice: " << encode_utf8(name);
        for (const auto& instrument : neugeut::service::market::instrument_catalog()) {
            EXPECT_NE(encode_utf8(name), lower_ascii(instrument.name_ko));
            EXPECT_NE(encode_utf8(name), lower_ascii(instrument.symbol));
        }
    }
    EXPECT_THROW(read_unkept_shares(R"(["삼성전자", ""])"), std::invalid_argument);
    // Upper case has to be refused at reading, because the comparison above lowers only the
    // catalogue side and such a name could never equal a lowered one.
    EXPECT_THROW(read_unkept_shares(R"(["KODEX"])"), std::invalid_argument);
    EXPECT_THROW(read_unkept_shares(R"({"names": []})"), std::invalid_argument);
}

TEST(LexiconData, EntriesMissingAFieldAreRefused) {
    // Each text breaks one rule: whole_words absent, an empty category, a name without its
    // category, no income list, and no JSON at all. The last must also surface as
    // std::invalid_argument, so the JSON library's own parse error may not escape the reader.
    const char* bad_categories[] = {
        R"({"expense": [{"category": "식비", "words": ["밥값"]}], "income": [], "names": []})",
        R"({"expense": [{"category": "", "words": [], "whole_words": []}], "income": [], "names": []})",
        R"({"expense": [], "income": [], "names": [{"name": "식비"}]})",
        R"({"expense": [], "names": []})",
        R"(not json)",
    };
    for (const char* text : bad_categories)
        EXPECT_THROW(read_categories(text), std::invalid_argument) << text;
    // In turn: fat_g absent, a negative kcal, a number written as text, and a single object where
    // the array belongs.
    const char* bad_foods[] = {
        R"([{"name": "떡", "kcal": 250, "protein_g": 4, "carbs_g": 55}])",
        R"([{"name": "떡", "kcal": -1, "protein_g": 4, "carbs_g": 55, "fat_g": 1}])",
        R"([{"name": "떡", "kcal": "250", "protein_g": 4, "carbs_g": 55, "fat_g": 1}])",
        R"({"name": "떡"})",
    };
    for (const char* text : bad_foods)
        EXPECT_THROW(read_foods(text), std::invalid_argument) << text;
    // In turn: an exercise with no names to find it by, one without its cardio flag, and one
    // without an id.
    const char* bad_exercises[] = {
        R"([{"id": "squat", "label": "스쿼트", "cardio": false, "names": []}])",
        R"([{"id": "squat", "label": "스쿼트", "names": ["스쿼트"]}])",
        R"([{"label": "스쿼트", "cardio": false, "names": ["스쿼트"]}])",
    };
    for (const char* text : bad_exercises)
        EXPECT_THROW(read_exercises(text), std::invalid_argument) << text;
}

} // namespace

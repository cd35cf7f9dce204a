#pragma once

// The lexicon's word lists as checked-in data files (records/data/*.json), embedded at build time: a new
// food, exercise or category keyword is a change to those files, not to code. Each file has one reader
// here, which checks its shape and throws std::invalid_argument naming the first entry that does not fit.

#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

// The embedded files' text; made by neugeut_embed_data.
std::string_view categories_json();
std::string_view foods_json();
std::string_view exercises_json();
std::string_view unkept_shares_json();

struct CategoryWords {
    std::string category;
    std::vector<std::u32string> words;
    // Short words ("옷", "약", "책") count only as a whole word, so 약속 or 책상 stay out of 의료 and 문화.
    std::vector<std::u32string> whole_words;
};
struct CategoryName {
    std::u32string name; // "카페", "교통비": what people call the category itself
    std::string category;
};
struct CategoryData {
    std::vector<CategoryWords> expense, income; // in the order the ledger page lists them
    std::vector<CategoryName> names;            // the first one found in a text wins
};
CategoryData read_categories(std::string_view json_text);

struct Food {
    std::u32string name;
    double kcal, protein_g, carbs_g, fat_g; // one serving
};
std::vector<Food> read_foods(std::string_view json_text);

struct Exercise {
    std::u32string name; // as people say it
    std::string id;      // stored in workout_sets.exercise_id
    std::string label;   // shown back
    bool cardio;
};
// One entry for each name an exercise goes by.
std::vector<Exercise> read_exercises(std::string_view json_text);

// Names of shares and markets the trade journal does not keep (Korean shares, their indices and funds),
// in lower case, so a trade of one is explained instead of filed as spending.
std::vector<std::u32string> read_unkept_shares(std::string_view json_text);

} // namespace neugeut::service::functions

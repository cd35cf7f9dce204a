/*
 * Turns the embedded JSON texts into the typed word lists of the lexicon. Each reader parses its
 * text, then pulls entries apart through the field helpers, which check presence and type before a
 * value is used. The first misfit goes to bad, which throws, so a caller gets a complete list or
 * an exception and no partial result. Entries keep the order of the JSON, and words are decoded to
 * code points on the way.
 */
#include "functions/chat/records/lexicon_data.hpp"

#include "functions/korean.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;

// Marked noreturn because the helpers carry on after calling it as if the bad case were gone:
// field, for instance, reads entry.at(name) straight after its check.
[[noreturn]] void bad(std::string_view file, const std::string& what) {
    throw std::invalid_argument(std::string(file) + ": " + what);
}

// Parses with exceptions turned off, so a syntax error comes back as a discarded value and leaves
// through bad with the file's name, like the shape errors.
json parse(std::string_view file, std::string_view text) {
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        bad(file, "not JSON");
    return parsed;
}

// The file's entries: a list at the top.
json parse_list(std::string_view file, std::string_view text) {
    json parsed = parse(file, text);
    if (!parsed.is_array())
        bad(file, "not a list");
    return parsed;
}

// Returns a reference into entry, so entry must outlive the result. number_float stands for any
// number here, because JSON written as 3 parses as an integer and 3.5 as a float; the other types
// must match exactly.
const json& field(std::string_view file, const json& entry, const char* name, json::value_t type) {
    if (!entry.is_object() || !entry.contains(name))
        bad(file, "an entry has no " + std::string(name) + ": " + entry.dump());
    const json& value = entry.at(name);
    bool fits = type == json::value_t::number_float ? value.is_number() : value.type() == type;
    if (!fits)
        bad(file, std::string(name) + " has the wrong type in " + entry.dump());
    return value;
}

std::string text_field(std::string_view file, const json& entry, const char* name) {
    std::string value = field(file, entry, name, json::value_t::string).get<std::string>();
    if (value.empty())
        bad(file, std::string(name) + " is empty in " + entry.dump());
    return value;
}

// An empty array passes and gives an empty list; a caller that needs at least one word checks for
// that itself, as read_exercises does. An empty string inside the array is refused.
std::vector<std::u32string> words_field(std::string_view file, const json& entry, const char* name) {
    std::vector<std::u32string> words;
    for (const auto& word : field(file, entry, name, json::value_t::array)) {
        if (!word.is_string() || word.get<std::string>().empty())
            bad(file, std::string(name) + " holds something that is not a word in " + entry.dump());
        words.push_back(decode_utf8(word.get<std::string>()));
    }
    return words;
}

// Here the top-level object plays the part of the entry: kind is the key of one of its arrays.
// Both words and whole_words must be present in each category, even if empty.
std::vector<CategoryWords> category_list(std::string_view file, const json& parsed, const char* kind) {
    std::vector<CategoryWords> list;
    for (const auto& entry : field(file, parsed, kind, json::value_t::array))
        list.push_back(CategoryWords{text_field(file, entry, "category"), words_field(file, entry, "words"),
                                     words_field(file, entry, "whole_words")});
    return list;
}

// Zero is accepted, a negative amount is not. Whole numbers are fine, since field takes integers
// where number_float is asked for.
double nutrient(std::string_view file, const json& entry, const char* name) {
    double value = field(file, entry, name, json::value_t::number_float).get<double>();
    if (value < 0)
        bad(file, std::string(name) + " is negative in " + entry.dump());
    return value;
}

} // namespace

CategoryData read_categories(std::string_view json_text) {
    constexpr std::string_view FILE = "categories.json";
    json parsed = parse(FILE, json_text);
    // The names start out empty and are filled below in file order, which matters because the
    // first name found in a text wins.
    CategoryData data{category_list(FILE, parsed, "expense"), category_list(FILE, parsed, "income"), {}};
    for (const auto& entry : field(FILE, parsed, "names", json::value_t::array))
        data.names.push_back(
            CategoryName{decode_utf8(text_field(FILE, entry, "name")), text_field(FILE, entry, "category")});
    return data;
}

std::vector<Food> read_foods(std::string_view json_text) {
    constexpr std::string_view FILE = "foods.json";
    json parsed = parse_list(FILE, json_text);
    std::vector<Food> foods;
    for (const auto& entry : parsed)
        foods.push_back(Food{decode_utf8(text_field(FILE, entry, "name")), nutrient(FILE, entry, "kcal"),
                             nutrient(FILE, entry, "protein_g"), nutrient(FILE, entry, "carbs_g"),
                             nutrient(FILE, entry, "fat_g")});
    return foods;
}

std::vector<Exercise> read_exercises(std::string_view json_text) {
    constexpr std::string_view FILE = "exercises.json";
    json parsed = parse_list(FILE, json_text);
    std::vector<Exercise> exercises;
    for (const auto& entry : parsed) {
        std::string id = text_field(FILE, entry, "id");
        std::string label = text_field(FILE, entry, "label");
        bool cardio = field(FILE, entry, "cardio", json::value_t::boolean).get<bool>();
        auto names = words_field(FILE, entry, "names");
        if (names.empty())
            bad(FILE, "an exercise has no names: " + entry.dump());
        // Flattens one JSON entry into one Exercise per name: an entry with three names gives
        // three elements with the same id, label and cardio flag. The name is moved, while id and
        // label are copied because the next round needs them again.
        for (auto& name : names)
            exercises.push_back(Exercise{std::move(name), id, label, cardio});
    }
    return exercises;
}

std::vector<std::u32string> read_unkept_shares(std::string_view json_text) {
    constexpr std::string_view FILE = "unkept_shares.json";
    std::vector<std::u32string> names;
    for (const auto& entry : parse_list(FILE, json_text)) {
        if (!entry.is_string() || entry.get<std::string>().empty())
            bad(FILE, "an entry is not a name: " + entry.dump());
        // Names are matched against lower-cased text, so one with an ASCII capital could not be
        // found; refusing it here shows the slip when the list is read.
        if (lower_ascii(entry.get<std::string>()) != entry.get<std::string>())
            bad(FILE, "a name is not in lower case: " + entry.dump());
        names.push_back(decode_utf8(entry.get<std::string>()));
    }
    return names;
}

} // namespace neugeut::service::functions

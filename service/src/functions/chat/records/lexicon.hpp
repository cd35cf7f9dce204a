#pragma once

// The words the assistant knows: ledger categories and what belongs to them, foods with rough nutrition
// per serving, exercises (word lists kept as data in records/data/), weekdays and particles.

#include "functions/chat/records/lexicon_data.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

// The ledger's categories, in the order the ledger page lists them.
const std::vector<std::string>& expense_categories();
const std::vector<std::string>& income_categories();

struct KeywordHit {
    std::string category;
    std::size_t at = 0; // code point where the keyword starts
    std::size_t length = 0;
};

// The category named by the first keyword in the text, if any.
std::optional<KeywordHit> expense_category_in(std::u32string_view text);
std::optional<KeywordHit> income_category_in(std::u32string_view text);
// "식비" and "식비 예산" name a category directly, as do "밥값" or "커피".
std::optional<std::string> category_named(std::u32string_view text);

const std::vector<Food>& foods();
// The longest food name in the text.
const Food* food_in(std::u32string_view text, std::size_t* at = nullptr);

struct ExerciseHit {
    const Exercise* exercise;
    std::size_t at;
    std::size_t length;
};
// Every exercise named in the text, in order, without overlaps.
std::vector<ExerciseHit> exercises_in(std::u32string_view text);

// The name of a share the trade journal does not keep, when a word of the (lower-cased) text starts
// with one: "삼성전자", "하이닉스를".
std::optional<std::u32string> unkept_share_in(std::u32string_view text);

// Weekday keys in storage order, and their one-letter labels.
const std::vector<std::string>& weekday_keys(); // mon … sun
std::string weekday_label(std::string_view key);
// The weekday key a word names: "수요일", "수욜", "수요일에"; none otherwise.
std::optional<std::string> weekday_word(std::u32string_view word);

// True when the word is exactly the keyword or the keyword followed by a particle or "값".
bool word_is(std::u32string_view word, std::u32string_view keyword);
// The word without a trailing particle, kept whole when it is a known word (떡볶이, 오이…).
std::u32string strip_particle(std::u32string_view word);

} // namespace neugeut::service::functions

#pragma once

// A clause of a chat message as the readers see it: its words, its numbers, whether it asks; and the
// small readings every record kind shares (the day a statement is about, filler words, money as a ledger
// takes it). The message is split at line breaks, sentence ends and commas first.

#include "functions/chat/records/lexicon.hpp"
#include "functions/chat/records/numbers.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions::reading {

using Words = std::initializer_list<std::u32string_view>;

struct Word {
    std::u32string text;
    std::size_t begin = 0, end = 0;
};

struct Clause {
    std::u32string text;  // as typed
    std::u32string lower; // ASCII letters lowered
    std::vector<Word> words;
    std::vector<NumberMention> numbers;
    bool question = false;

    bool has(std::u32string_view needle) const { return lower.find(needle) != std::u32string::npos; }
    bool has_any(std::span<const std::u32string_view> needles) const {
        return std::any_of(needles.begin(), needles.end(), [this](auto n) { return has(n); });
    }
    bool has_any(Words needles) const { return has_any(std::span(needles.begin(), needles.end())); }
    bool has_word(Words keywords) const {
        for (const auto& w : words)
            for (auto k : keywords)
                if (word_is(w.text, k))
                    return true;
        return false;
    }
};

bool is_punctuation(char32_t c);
bool is_digit(char32_t c);
bool is_weekday_syllable(char32_t c);

// Splits at line breaks, sentence ends and commas, but never inside a number ("12,300", "0.5") or a list
// of weekdays ("월,수,금"); "그리고" also separates.
std::vector<Clause> split_clauses(std::string_view message);

std::string day_offset(std::string_view today, int days);
int weekday_number(const std::string& key);
// The day a statement is about, when it says one.
std::optional<std::string> day_said(const Clause& clause, std::string_view today);
// Plans and wishes ("사고 싶어", "살까") state no record.
bool blocks_records(const Clause& clause);
std::string join_words(const std::vector<std::u32string>& words);
// Words that carry no description of a record: dates, verbs of spending, fillers.
bool is_filler(std::u32string_view word);
// A word that only dates the record: "3일", "12월", "5일에".
bool is_date_word(const Clause& clause, const Word& word);
// Money said in won as a ledger would take it: "9천원", "12,300원에", but not "만원의 행복".
bool is_ledger_money(const NumberMention& n);
// A plain whole number that reads as won beside a purchase ("아아 4500", "택시 13200"): at least 100,
// without a unit; whether it is money is for the clause around it to say.
bool is_bare_amount(const NumberMention& n);

} // namespace neugeut::service::functions::reading

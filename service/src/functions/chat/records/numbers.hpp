#pragma once

// Numbers as people type them in Korean chat: "9천원", "12,300원", "150만원", "3만 5천원", "1.5만",
// "오천원", "만원", "$250", "0.01개", "60kg". Each number comes with the letters glued after it (its
// unit and particles), which tell the assistant what the number counts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

struct NumberMention {
    double value = 0;
    std::size_t begin = 0; // code point where the number starts ("$" included)
    std::size_t end = 0;   // code point after the number and its suffix
    std::u32string suffix; // the letters right after the number, up to a space or punctuation
    bool dollar_sign = false;
    bool big_unit = false; // written with 천, 만 or 억

    bool suffix_starts(std::u32string_view prefix) const { return suffix.starts_with(prefix); }
    bool is_won() const { return suffix_starts(U"원"); }
    bool is_dollars() const { return dollar_sign || suffix_starts(U"달러") || suffix_starts(U"불"); }
    // Money in won: said with 원, or a bare amount written with 천/만/억 ("점심 9천").
    bool is_money_in_won() const { return !dollar_sign && (is_won() || (big_unit && suffix.empty())); }
};

// Every number in the text, left to right. Korean numeral words count only when they end in 원
// ("오천원") or are a whole amount on their own ("사만오천"), so words such as "이만하면" or "백화점" are
// never read as numbers.
std::vector<NumberMention> find_numbers(std::u32string_view text);

// Whole won from a money text such as "9천원"; none when the text is not just an amount.
std::optional<long long> parse_won(std::string_view text);

// "9,000원"
std::string won_text(long long amount);
// "0.01", "72.5", "1,234" — at most eight decimals, trailing zeros dropped, thousands grouped.
std::string number_text(double value, int decimals = 8);

} // namespace neugeut::service::functions

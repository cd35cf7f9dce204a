/*
 * Finds amounts in Korean chat text and formats numbers back into text. find_numbers walks the
 * text by code point, lets read_number work out the value from digits, numeral words and units,
 * then collects the letters behind it as a suffix and decides whether the reading counts.
 * parse_won builds on that scan and accepts a text only if a single won amount fills it.
 * number_text and won_text go the other way, from a value to grouped digits.
 */
#include "functions/chat/records/numbers.hpp"

#include "functions/korean.hpp"

#include <cmath>
#include <cstdio>

namespace neugeut::service::functions {

namespace {

bool is_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Zero means "not a numeral", so callers can use the result as a condition.
int numeral_of(char32_t c) {
    switch (c) {
    case U'일':
        return 1;
    case U'이':
        return 2;
    case U'삼':
        return 3;
    case U'사':
        return 4;
    case U'오':
        return 5;
    case U'육':
        return 6;
    case U'칠':
        return 7;
    case U'팔':
        return 8;
    case U'구':
        return 9;
    default:
        return 0;
    }
}

// These units multiply the number before them inside a section below 만, whereas big_unit_of closes
// such a section. Zero again means "not a unit".
double small_unit_of(char32_t c) {
    switch (c) {
    case U'십':
        return 10;
    case U'백':
        return 100;
    case U'천':
        return 1000;
    default:
        return 0;
    }
}

double big_unit_of(char32_t c) {
    switch (c) {
    case U'만':
        return 1e4;
    case U'억':
        return 1e8;
    default:
        return 0;
    }
}

bool is_unit(char32_t c) {
    return small_unit_of(c) > 0 || big_unit_of(c) > 0;
}

// A numeral word starts a number only when a unit follows it: 삼 in "삼천" does, 이 in "이 책" does not.
// A unit may start one by itself, as in "만원".
bool starts_number(std::u32string_view text, std::size_t at) {
    if (at >= text.size())
        return false;
    char32_t c = text[at];
    return is_digit(c) || is_unit(c) || (numeral_of(c) && at + 1 < text.size() && is_unit(text[at + 1]));
}

// Hangul syllables, Latin letters and single Hangul letters such as ㅋ. Digits are left out, so a
// suffix ends where the next number begins: "3세트10회" splits after 세트.
bool is_word_char(char32_t c) {
    return is_hangul_syllable(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= 0x3131 && c <= 0x318E);
}

// Digits with thousands commas and one decimal point: "12,300", "0.01".
std::size_t read_digits(std::u32string_view text, std::size_t at, double& value) {
    // A comma is skipped only with exactly three digits behind it, so "12,300" gives 12300 but
    // "1,23" stops after the 1. A point needs a digit behind it, which leaves the full stop of
    // "3." in the text. Once a point is seen, commas end the number.
    auto digit_at = [&](std::size_t k) { return k < text.size() && is_digit(text[k]); };
    std::string plain;
    std::size_t i = at;
    bool seen_point = false;
    while (i < text.size()) {
        char32_t c = text[i];
        if (is_digit(c)) {
            plain += static_cast<char>(c);
            ++i;
        } else if (c == ',' && !seen_point && digit_at(i + 1) && digit_at(i + 2) && digit_at(i + 3) &&
                   !digit_at(i + 4)) {
            ++i;
        } else if (c == '.' && !seen_point && digit_at(i + 1)) {
            plain += '.';
            seen_point = true;
            ++i;
        } else {
            break;
        }
    }
    value = std::strtod(plain.c_str(), nullptr);
    return i;
}

// "5x5" reads as two numbers: an x between digits is a times sign, not a letter.
bool is_times_sign(std::u32string_view text, std::size_t at) {
    return at < text.size() && (text[at] == 'x' || text[at] == 'X') && at > 0 && is_digit(text[at - 1]) &&
           at + 1 < text.size() && is_digit(text[at + 1]);
}

// digits records that Arabic digits took part, big_unit that 천, 만 or 억 did. find_numbers needs
// both to tell an amount from an ordinary word.
struct Reading {
    double value = 0;
    std::size_t end = 0;
    bool digits = false;
    bool big_unit = false;
};

// Reads digits, numeral words and units from at: "3만 5천", "삼천오백", "만". One space is allowed after
// 만 or 억 when another number follows it.
Reading read_number(std::u32string_view text, std::size_t at) {
    Reading reading;
    // total holds the parts closed by 만 or 억, section the part below them, and current the number
    // still waiting for its unit, with -1 for none. "3만 5천" goes: current 3, total 30000, current
    // 5, section 5000, result 35000.
    double total = 0, section = 0, current = -1;
    std::size_t i = at;
    while (i < text.size()) {
        char32_t c = text[i];
        if (is_digit(c) && current < 0) {
            i = read_digits(text, i, current);
            reading.digits = true;
        } else if (numeral_of(c) && current < 0 && i + 1 < text.size() && is_unit(text[i + 1])) {
            current = numeral_of(c);
            ++i;
        } else if (double unit = small_unit_of(c); unit > 0) {
            section += (current < 0 ? 1 : current) * unit;
            current = -1;
            reading.big_unit = reading.big_unit || c == U'천';
            ++i;
        } else if (double big = big_unit_of(c); big > 0) {
            // The whole section is multiplied, not just the last numeral: in "1억 2천만" the section
            // is 2000 when 만 arrives, adding 20,000,000 to 100,000,000. A bare 만 counts as one.
            double n = section + (current < 0 ? 0 : current);
            total += (n == 0 ? 1 : n) * big;
            section = 0;
            current = -1;
            reading.big_unit = true;
            ++i;
            // The space is stepped over only if the amount goes on behind it. A lone 만 or 억 there
            // begins an amount of its own, so "3만 만원" stays two numbers.
            if (i + 1 < text.size() && text[i] == ' ' && starts_number(text, i + 1) && text[i + 1] != U'만' &&
                text[i + 1] != U'억')
                ++i;
        } else {
            break;
        }
    }
    reading.value = total + section + (current < 0 ? 0 : current);
    reading.end = i;
    return reading;
}

} // namespace

std::vector<NumberMention> find_numbers(std::u32string_view text) {
    std::vector<NumberMention> found;
    std::size_t i = 0;
    while (i < text.size()) {
        bool dollar = text[i] == '$';
        std::size_t start = dollar ? i + 1 : i;
        // Digits may follow Hangul without a space, as typed in a hurry ("점심9천원"); numeral words
        // never do, so "이만하면" stays a word.
        bool glued = i > 0 && is_hangul_syllable(text[i - 1]) && is_digit(text[i]);
        // The digit check below keeps the scan out of runs it has passed over. In "a12" the 1 is
        // refused because a letter precedes it; the 2 follows a non-letter and would otherwise be
        // read as a number by itself.
        bool at_word_start = i == 0 || !is_word_char(text[i - 1]) || is_times_sign(text, i - 1) || glued;
        if (!at_word_start || (i > 0 && is_digit(text[i - 1])) || !starts_number(text, start)) {
            ++i;
            continue;
        }
        Reading reading = read_number(text, start);
        if (reading.end == start) {
            ++i;
            continue;
        }
        std::size_t suffix_end = reading.end;
        // "9000 원": the unit may stand one space apart.
        if (suffix_end + 1 < text.size() && text[suffix_end] == ' ' && text[suffix_end + 1] == U'원')
            ++suffix_end;
        std::size_t suffix_begin = suffix_end;
        // Stopping at a times sign leaves the first 5 of "5x5" with an empty suffix, and the
        // second 5 is then accepted as a new start.
        while (suffix_end < text.size() && is_word_char(text[suffix_end]) && !is_times_sign(text, suffix_end))
            ++suffix_end;
        std::u32string suffix(text.substr(suffix_begin, suffix_end - suffix_begin));
        // Korean numeral words stand for money only: "오천원", "만원", or a whole amount of at least two
        // letters with 천 or 만 standing alone ("사만오천", "칠만"), so "만 보" or "이만하면" are no numbers.
        bool numeral_amount = reading.big_unit && reading.end - start >= 2 && suffix.empty();
        if (!reading.digits && !suffix.starts_with(U"원") && !numeral_amount) {
            // A refused reading is skipped with its suffix: "백화점" reads as 100 with the suffix 화점
            // and is passed over whole.
            i = suffix_end > i ? suffix_end : i + 1;
            continue;
        }
        NumberMention mention;
        mention.value = reading.value;
        mention.begin = i;
        mention.end = suffix_end;
        mention.suffix = std::move(suffix);
        mention.dollar_sign = dollar;
        mention.big_unit = reading.big_unit;
        found.push_back(std::move(mention));
        i = suffix_end;
    }
    return found;
}

// The single number must span the tidied text from first to last code point and end in 원 or in a
// bare 천, 만 or 억 amount. So "9천원" and "9천" give 9000, while "9000", "$9천" and "9천원은" give none.
// Fractions of a won are rounded to the nearest whole one.
std::optional<long long> parse_won(std::string_view text) {
    std::u32string decoded = decode_utf8(tidy(text));
    auto numbers = find_numbers(decoded);
    if (numbers.size() != 1 || numbers.front().begin != 0 || numbers.front().end != decoded.size() ||
        !numbers.front().is_money_in_won())
        return std::nullopt;
    std::u32string_view rest(numbers.front().suffix);
    if (rest != U"원" && !rest.empty())
        return std::nullopt;
    return std::llround(numbers.front().value);
}

std::string number_text(double value, int decimals) {
    bool negative = value < 0;
    // Formatting the magnitude keeps the minus sign out of the digit grouping; it is put back at
    // the end.
    double magnitude = std::fabs(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, magnitude);
    std::string text = buffer;
    std::string fraction;
    if (auto point = text.find('.'); point != std::string::npos) {
        fraction = text.substr(point);
        text.resize(point);
        // Removes trailing zeros and then the point if nothing is left behind it: ".50000000"
        // becomes ".5", ".00000000" becomes empty.
        while (!fraction.empty() && (fraction.back() == '0' || fraction.back() == '.'))
            fraction.pop_back();
    }
    std::string grouped;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // A comma goes in wherever the digits still to come are a multiple of three, so "1234"
        // gets one before the 2.
        if (k > 0 && (text.size() - k) % 3 == 0)
            grouped += ',';
        grouped += text[k];
    }
    // A negative value that rounds to zero loses its sign: -0.001 with two decimals gives "0", not
    // "-0".
    return (negative && (grouped != "0" || !fraction.empty()) ? "-" : "") + grouped + fraction;
}

// The detour through double is exact for whole amounts up to 2^53.
std::string won_text(long long amount) {
    return number_text(static_cast<double>(amount), 0) + "원";
}

} // namespace neugeut::service::functions

/*
 * Judges a news article against an instrument and compares two headlines by the words they hold.
 * mark_article collects the instrument's Latin-letter names, looks for them as whole words in the
 * headline and then in the summary's opening, and matches the headline's lower-case words against
 * a fixed table of event words. same_story splits both headlines with the same splitter and counts
 * distinct words in common. Nothing here keeps state between calls except the event table, which
 * is built once and then just read.
 */
#include "functions/market/news_rules.hpp"

#include "functions/korean.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace neugeut::service::functions {

namespace {

// Bytes from 0x80 up belong to UTF-8 letters outside ASCII, so they extend a word instead of
// ending it: "Caf" is not a whole word in "Café".
bool latin_word_char(unsigned char c) {
    return std::isalnum(c) || c >= 0x80;
}

// At least one letter is required, so a purely numeric symbol such as "005930" is not taken as a
// name.
bool is_latin(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) { return c < 0x80; }) &&
           std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); });
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Finds the word with no word character directly before or after it. In "pineapple apple" the find
// at 4 fails because "e" stands before it, and the one at 10 passes. An empty word is refused
// first, since find would match it at every position.
bool has_word(std::string_view text, std::string_view word) {
    if (word.empty())
        return false;
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        bool starts = at == 0 || !latin_word_char(static_cast<unsigned char>(text[at - 1]));
        std::size_t end = at + word.size();
        bool ends = end == text.size() || !latin_word_char(static_cast<unsigned char>(text[end]));
        if (starts && ends)
            return true;
    }
    return false;
}

// Words in lower case: runs of letters and digits (any byte above ASCII counts as a letter).
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (unsigned char c : text) {
        if (latin_word_char(c)) {
            word += static_cast<char>(std::tolower(c));
        } else if (!word.empty()) {
            // A moved-from string has an unspecified value, so clear() is needed before the next
            // word is gathered.
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// A stop ends the sentence when a space or the end of the text follows, so the point in "up 3.5%
// today" does not cut it. The result is a view into the caller's text, and text without such a
// stop comes back whole.
std::string_view first_sentence(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] == '.' || text[i] == '!' || text[i] == '?') &&
            (i + 1 == text.size() || text[i + 1] == ' '))
            return text.substr(0, i + 1);
    return text;
}

struct EventRule {
    const char* event;
    bool important;
    std::vector<const char*> words; // lower case
};

// Order matters: mark_article takes the first rule that matches, so a headline with both "profit"
// and "upgrade" becomes earnings. Words are compared whole, which is why "hack" and "hacked" are
// both listed.
const std::vector<EventRule>& event_rules() {
    static const std::vector<EventRule> rules = {
        {"earnings", true, {"earnings", "quarterly", "results", "revenue", "profit", "guidance", "eps"}},
        {"deal", true, {"acquire", "acquires", "acquisition", "merger", "merge", "buyout", "takeover"}},
        {"legal",
         true,
         {"lawsuit", "sues", "sued", "sec", "probe", "investigation", "antitrust", "regulator", "regulators",
          "ban"}},
        {"capital", true, {"buyback", "repurchase", "dividend", "split", "offering"}},
        {"listing", true, {"etf", "listing", "listed", "delisting", "delist", "halving"}},
        {"security", true, {"hack", "hacked", "exploit", "breach", "outage"}},
        {"rating", false, {"upgrade", "upgrades", "downgrade", "downgrades", "target"}},
        {"product", false, {"launch", "launches", "unveils", "unveil", "release", "releases"}},
    };
    return rules;
}

} // namespace

std::vector<std::string> english_names(const market::CatalogInstrument& instrument) {
    std::vector<std::string> names;
    auto add = [&](std::string_view word) {
        if (is_latin(word) && std::find(names.begin(), names.end(), word) == names.end())
            names.emplace_back(word);
    };
    add(instrument.symbol);
    for (const auto& keyword : instrument.keywords)
        add(keyword);
    return names;
}

bool mentions(std::string_view text, const std::vector<std::string>& names) {
    std::string lower = lower_ascii(text);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        // Short names are also common words in lower case ("meta", "sol"); longer ones are not.
        if (name.size() >= 5)
            return has_word(lower, lower_ascii(name));
        // The original text is searched here, not the lower-case copy, because case is what tells
        // a short name from a common word.
        return has_word(text, name) || has_word(text, upper(name));
    });
}

NewsMarks mark_article(const market::CatalogInstrument& instrument, const sources::Article& article) {
    NewsMarks marks;
    auto names = english_names(instrument);
    // The summary is searched only if the headline names nothing; an instrument without names is
    // never relevant.
    marks.relevant = mentions(article.headline, names) || mentions(first_sentence(article.summary), names);
    auto words = words_of(article.headline);
    std::set<std::string> headline(words.begin(), words.end());
    for (const auto& rule : event_rules()) {
        if (std::any_of(rule.words.begin(), rule.words.end(),
                        [&](const char* w) { return headline.count(w) > 0; })) {
            marks.event = rule.event;
            marks.importance = rule.important ? "high" : "normal";
            break;
        }
    }
    return marks;
}

bool same_story(std::string_view a, std::string_view b) {
    auto list_a = words_of(a), list_b = words_of(b);
    std::set<std::string> words_a(list_a.begin(), list_a.end()), words_b(list_b.begin(), list_b.end());
    if (words_a.empty() || words_b.empty())
        return false;
    if (words_a == words_b)
        return true;
    const auto& shorter = words_a.size() <= words_b.size() ? words_a : words_b;
    const auto& longer = words_a.size() <= words_b.size() ? words_b : words_a;
    // With very few words, one or two common ones would already make a high share, so short
    // headlines must match exactly.
    if (shorter.size() < 4)
        return false;
    auto shared =
        std::count_if(shorter.begin(), shorter.end(), [&](const std::string& w) { return longer.count(w); });
    // Whole-number form of shared / size >= 4/5. With five words, four shared give 20 >= 20 and
    // pass; with four words, three shared give 15 < 16, so all four are needed.
    return shared * 5 >= static_cast<long>(shorter.size()) * 4;
}

} // namespace neugeut::service::functions

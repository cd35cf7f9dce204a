/*
 * Recognises categories, foods, exercises, share names and weekdays in UTF-32 chat text. The word
 * lists are parsed once into a shared, read-only Lexicon; the lookups scan it and return copies,
 * or pointers and references into it that stay valid while the program runs. Matching rests on two
 * helpers: at_word_start keeps a word from being found in the middle of another, and word_is
 * accepts a word with one particle attached. Offsets count code points, not UTF-8 bytes.
 */
#include "functions/chat/records/lexicon.hpp"

#include "functions/chat/records/lexicon_data.hpp"
#include "functions/korean.hpp"

namespace neugeut::service::functions {

namespace {

// With whole set, the text's word must be the keyword plus at most one listed particle; otherwise
// it is enough that the word begins with it.
struct Keyword {
    std::u32string word;
    std::string category;
    bool whole = false;
};

std::vector<Keyword> keywords_of(const std::vector<CategoryWords>& categories) {
    std::vector<Keyword> keywords;
    for (const auto& c : categories) {
        for (const auto& word : c.words)
            keywords.push_back(Keyword{word, c.category, false});
        for (const auto& word : c.whole_words)
            keywords.push_back(Keyword{word, c.category, true});
    }
    return keywords;
}

std::vector<std::string> names_of(const std::vector<CategoryWords>& categories) {
    std::vector<std::string> names;
    for (const auto& c : categories)
        names.push_back(c.category);
    return names;
}

// The word lists, read from the embedded data files the first time they are needed.
struct Lexicon {
    // Must stay the first member: members are initialised in declaration order, and the four lists
    // below are built from it.
    CategoryData categories = read_categories(categories_json());
    std::vector<std::string> expense_categories = names_of(categories.expense);
    std::vector<std::string> income_categories = names_of(categories.income);
    std::vector<Keyword> expense_keywords = keywords_of(categories.expense);
    std::vector<Keyword> income_keywords = keywords_of(categories.income);
    std::vector<Food> foods = read_foods(foods_json());
    std::vector<Exercise> exercises = read_exercises(exercises_json());
    std::vector<std::u32string> unkept_shares = read_unkept_shares(unkept_shares_json());
};

// Built on the first call, and by one thread only if several arrive together. If reading the data
// throws, the next call tries again.
const Lexicon& lexicon() {
    static const Lexicon loaded;
    return loaded;
}

// The empty entry is what lets word_is accept a bare keyword.
const std::u32string_view PARTICLES[] = {U"",   U"값",   U"비", U"을",   U"를",   U"이",   U"가",
                                         U"은", U"는",   U"에", U"에서", U"으로", U"로",   U"도",
                                         U"만", U"이랑", U"랑", U"하고", U"까지", U"이야", U"야"};

// Anything else, such as a space or punctuation, ends a word. Digits count as letters, so a name
// right after a number is not at a word start.
bool is_letter(char32_t c) {
    return is_hangul_syllable(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9');
}

bool at_word_start(std::u32string_view text, std::size_t at) {
    return at == 0 || !is_letter(text[at - 1]);
}

std::size_t word_end(std::u32string_view text, std::size_t from) {
    while (from < text.size() && is_letter(text[from]))
        ++from;
    return from;
}

// The earliest hit in the text wins, and at the same place the longer keyword does. Only ASCII
// capitals are lowered, so a keyword holding a capital would never match; the length stays the
// same, so offsets also fit the original text.
std::optional<KeywordHit> first_keyword(std::u32string_view text, const std::vector<Keyword>& keywords) {
    std::u32string lowered(text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c += 32;
    std::optional<KeywordHit> best;
    for (const auto& keyword : keywords) {
        for (std::size_t at = lowered.find(keyword.word); at != std::u32string::npos;
             at = lowered.find(keyword.word, at + 1)) {
            if (!at_word_start(lowered, at))
                continue;
            if (keyword.whole) {
                std::size_t end = word_end(lowered, at);
                if (!word_is(std::u32string_view(lowered).substr(at, end - at), keyword.word))
                    continue;
            }
            if (!best || at < best->at || (at == best->at && keyword.word.size() > best->length))
                best = KeywordHit{keyword.category, at, keyword.word.size()};
            // Later occurrences of the same keyword lie further right and cannot beat this one.
            break;
        }
    }
    return best;
}

// Same order as WEEKDAY_SYLLABLES, since one index serves both. It starts on Monday, unlike
// weekday_index, where Sunday is 0.
const std::vector<std::string> WEEKDAY_KEYS = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
const std::u32string_view WEEKDAY_SYLLABLES = U"월화수목금토일";

} // namespace

const std::vector<std::string>& expense_categories() {
    return lexicon().expense_categories;
}

const std::vector<std::string>& income_categories() {
    return lexicon().income_categories;
}

// Exactly one particle may follow: 밥값 is 밥, but 떡볶이 is not 떡, because 볶이 is not in the list.
bool word_is(std::u32string_view word, std::u32string_view keyword) {
    if (!word.starts_with(keyword))
        return false;
    std::u32string_view rest = word.substr(keyword.size());
    for (auto particle : PARTICLES)
        if (rest == particle)
            return true;
    return false;
}

std::optional<KeywordHit> expense_category_in(std::u32string_view text) {
    return first_keyword(text, lexicon().expense_keywords);
}

std::optional<KeywordHit> income_category_in(std::u32string_view text) {
    return first_keyword(text, lexicon().income_keywords);
}

// Names are tried in list order and match anywhere in the text, so when two are present the one
// listed first wins, not the one said first.
std::optional<std::string> category_named(std::u32string_view text) {
    // The category's own name first ("카페·간식", "카페", "문화"), then what belongs to it.
    for (const auto& [name, category] : lexicon().categories.names)
        if (text.find(name) != std::u32string_view::npos)
            return category;
    if (auto hit = expense_category_in(text))
        return hit->category;
    return std::nullopt;
}

const std::vector<Food>& foods() {
    return lexicon().foods;
}

// The longest name wins, then the earliest, so a longer dish beats a shorter food inside its name.
// Null means none was found, and then the caller's offset is left untouched.
const Food* food_in(std::u32string_view text, std::size_t* at) {
    const Food* best = nullptr;
    std::size_t best_at = 0;
    for (const auto& food : lexicon().foods) {
        for (std::size_t found = text.find(food.name); found != std::u32string_view::npos;
             found = text.find(food.name, found + 1)) {
            // One-syllable foods (떡, 빵) only as whole words, so 떡볶이 is not 떡.
            if (food.name.size() == 1 &&
                !word_is(text.substr(found, word_end(text, found) - found), food.name))
                continue;
            if (!best || food.name.size() > best->name.size() ||
                (food.name.size() == best->name.size() && found < best_at)) {
                best = &food;
                best_at = found;
            }
            // The first accepted occurrence is this food's earliest, so later ones cannot improve
            // the result.
            break;
        }
    }
    if (best && at)
        *at = best_at;
    return best;
}

// Returns the hits in text order without overlaps. At each word start the longest name is taken
// and the scan jumps past it, so a shorter name inside it is not reported again.
std::vector<ExerciseHit> exercises_in(std::u32string_view text) {
    std::u32string lowered(text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c += 32;
    std::vector<ExerciseHit> hits;
    std::size_t at = 0;
    while (at < lowered.size()) {
        const Exercise* best = nullptr;
        if (at_word_start(lowered, at))
            for (const auto& exercise : lexicon().exercises)
                if (std::u32string_view(lowered).substr(at).starts_with(exercise.name) &&
                    (!best || exercise.name.size() > best->name.size()))
                    best = &exercise;
        if (best) {
            hits.push_back(ExerciseHit{best, at, best->name.size()});
            at += best->name.size();
        } else {
            ++at;
        }
    }
    return hits;
}

// Names of one or two characters must stand as a whole word, with a particle at most; longer ones
// need only begin a word. The first match in list order is returned.
std::optional<std::u32string> unkept_share_in(std::u32string_view text) {
    for (const auto& name : lexicon().unkept_shares)
        for (std::size_t at = text.find(name); at != std::u32string_view::npos; at = text.find(name, at + 1))
            if (at_word_start(text, at) &&
                (name.size() > 2 || word_is(text.substr(at, word_end(text, at) - at), name)))
                return name;
    return std::nullopt;
}

const std::vector<std::string>& weekday_keys() {
    return WEEKDAY_KEYS;
}

// A key that is not in the list comes back unchanged.
std::string weekday_label(std::string_view key) {
    for (std::size_t i = 0; i < WEEKDAY_KEYS.size(); ++i)
        if (WEEKDAY_KEYS[i] == key)
            return encode_utf8(WEEKDAY_SYLLABLES[i]);
    return std::string(key);
}

// Needs 요일 or 욜 after the syllable, because 일 or 월 alone can mean other things: 월요일에 gives mon,
// while 월 gives none.
std::optional<std::string> weekday_word(std::u32string_view word) {
    if (word.empty())
        return std::nullopt;
    auto index = WEEKDAY_SYLLABLES.find(word.front());
    if (index == std::u32string_view::npos)
        return std::nullopt;
    std::u32string_view rest = word.substr(1);
    static const std::u32string_view FORMS[] = {U"요일", U"욜"};
    for (auto form : FORMS)
        if (rest.starts_with(form)) {
            std::u32string_view tail = rest.substr(form.size());
            if (tail.empty() || tail == U"에" || tail == U"이랑" || tail == U"랑" || tail == U"마다" ||
                tail == U"하고" || tail == U"은" || tail == U"엔" || tail == U"에는" || tail == U"날")
                return WEEKDAY_KEYS[index];
        }
    return std::nullopt;
}

// Removes at most one particle, so the result can be compared with listed words.
std::u32string strip_particle(std::u32string_view word) {
    auto known = [](std::u32string_view stem) {
        for (const auto& food : lexicon().foods)
            if (stem == food.name)
                return true;
        for (const auto& keyword : lexicon().expense_keywords)
            if (stem == keyword.word)
                return true;
        return false;
    };
    // Checked first, so a listed word that happens to end like a particle is kept whole.
    if (known(word))
        return std::u32string(word);
    // Two-syllable particles come first: 병원으로 becomes 병원, where trying 로 first would leave 병원으.
    static const std::u32string_view PARTICLES_BY_LENGTH[] = {
        U"에서", U"으로", U"이랑", U"한테", U"까지", U"부터", U"에게", U"하고", U"로",
        U"에",   U"을",   U"를",   U"이",   U"가",   U"은",   U"는",   U"도",   U"랑"};
    for (auto particle : PARTICLES_BY_LENGTH) {
        // A word that is nothing but the particle is skipped, so the stem is never empty.
        if (word.size() <= particle.size() || !word.ends_with(particle))
            continue;
        std::u32string_view stem = word.substr(0, word.size() - particle.size());
        // A one-syllable stem is taken only when it is a known word: 밥을 is 밥, but 오이 stays 오이.
        if (known(stem) || stem.size() >= 2)
            return std::u32string(stem);
    }
    return std::u32string(word);
}

} // namespace neugeut::service::functions

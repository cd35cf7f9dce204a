#pragma once

// How an outside article becomes a news_items row: whether it is really about the instrument, whether it
// repeats a story already kept, and whether it is important. The rules are plain word tests, so a person
// can tell from the headline why an item was marked as it was.

#include "functions/market/instrument_catalog.hpp"
#include "functions/market/sources/source.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

// The words that name the instrument in English news: its symbol and its Latin-letter keywords.
std::vector<std::string> english_names(const market::CatalogInstrument& instrument);

// Whether the text names one of them as a whole word: a name of five letters or more in any case
// ("Bitcoin", "bitcoin", "Apple's"; never "pineapple"), a shorter one as given or in capitals ("Meta",
// "META"; "meta" in lower case is a word, not the company).
bool mentions(std::string_view text, const std::vector<std::string>& names);

struct NewsMarks {
    bool relevant = false;
    std::string importance = "normal"; // or "high"
    std::optional<std::string> event;  // earnings, deal, legal, capital, listing, security, rating, product
};

// 1. Relevant: the headline names the instrument, or the first sentence of the summary does.
// 2. Event: the first rule whose words the headline holds (earnings, deals, legal matters, buybacks and
//    dividends, listings and funds, hacks; rating changes and launches); the first five make it "high".
NewsMarks mark_article(const market::CatalogInstrument& instrument, const sources::Article& article);

// Two headlines tell the same story when their words are the same, or when both have four words or more
// and 80 % of the shorter one's words are in the other.
bool same_story(std::string_view a, std::string_view b);

// Stories repeated within this long of the first count as duplicates.
constexpr Millis DUPLICATE_WINDOW = 48LL * 3600 * 1000;

} // namespace neugeut::service::functions

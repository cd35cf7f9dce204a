#pragma once

// Market data for the investment page, made locally and reproducibly: daily candles from the instrument
// catalogue's price model, a few news items a day from templates, and a won-per-dollar rate. The same
// instrument and day always give the same data, so a sync never contradicts an earlier one.

#include "clock.hpp"
#include "db/database.hpp"
#include "functions/market/instrument_catalog.hpp"

#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::functions {

// How far back a sync fills the candles.
constexpr int CANDLE_DAYS = 800;

struct CandleFill {
    std::string from, to;
    int added = 0;
};
// Stores the instrument's daily candles from days before the day up to the day (UTC day keys); rows
// already stored stay as they are.
ApiResult<CandleFill> fill_candles(db::Database& db, const market::CatalogInstrument& instrument,
                                   const std::string& today, int days = CANDLE_DAYS);

struct NewsItem {
    std::string title, summary, source, url, importance, event;
    bool source_known = true;
    bool relevant = true;
    bool duplicate = false;
    Millis published_at = 0;
};
// The news of the week up to now, newest day last. Pure.
std::vector<NewsItem> synthetic_news(const market::CatalogInstrument& instrument, Millis now);
// Stores the week's news that is not stored yet; answers how many items were added.
ApiResult<int> fill_news(db::Database& db, const market::CatalogInstrument& instrument, Millis now);

struct Quote {
    double price = 0;
    std::optional<double> change_pct; // against the close before, in percent
    std::string date;
};
// The last stored close and its change, or none when nothing is stored.
ApiResult<std::optional<Quote>> stored_quote(db::Database& db, std::int64_t instrument_id);
// The latest close as stored, else as the price model gives it for the day.
ApiResult<double> current_price(db::Database& db, const market::CatalogInstrument& instrument,
                                const std::string& today);

// Won per dollar on the day, in the manner of the ECB reference rate (two decimals).
double dollar_rate(const std::string& day);

} // namespace neugeut::service::functions

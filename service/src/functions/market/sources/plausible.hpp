#pragma once

// The values a real market can give. A source's answer with anything else in it (a negative price, one
// past any instrument's, a high below the low, a date before 1970 or in the future) is that source's
// failure, refused as a BadAnswer, never stored or shown as real.

#include "clock.hpp"
#include "functions/market/instrument_catalog.hpp"

#include <string_view>

namespace neugeut::service::functions::sources {

enum class Currency { Won, Dollar };

// A price of one unit: finite, above zero, and below a ceiling far past any listed instrument's
// (a bitcoin is some 10^8 won, the dearest share some 10^6 dollars).
bool plausible_price(double price, Currency currency);
// Plausible prices with low ≤ open, close ≤ high, on a plausible day, and a volume that is not negative.
bool plausible_candle(const market::Candle& candle, Currency currency);
// A change against the previous close, in percent: a price that stays above zero, and less than a
// thousandfold rise in a day.
bool plausible_change(double percent);
// A won-per-dollar rate: it has stayed between 700 and 2,000 for decades; the band leaves room.
bool plausible_won_per_dollar(double rate);
// A day key or an instant from 1970 up to a few days after today (by the machine's clock: a sanity
// bound, not a reading of the service's clock, which tests move).
bool plausible_day(std::string_view day);
bool plausible_instant(Millis at);

} // namespace neugeut::service::functions::sources

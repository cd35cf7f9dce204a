/*
 * Range checks that the source parsers run on outside numbers and dates before passing them on.
 * The candle check builds on the price and day checks, and the day check on the instant check, so
 * changing a bound here changes what every caller accepts.
 */
#include "functions/market/sources/plausible.hpp"

#include <chrono>
#include <cmath>

namespace neugeut::service::functions::sources {

namespace {

constexpr double MOST_WON = 1e12;
constexpr double MOST_DOLLARS = 1e7;
constexpr double LEAST_WON_PER_DOLLAR = 100;
constexpr double MOST_WON_PER_DOLLAR = 100000;
// Time zones and a source's clock may put a day ahead of ours; a few days covers both.
constexpr Millis AHEAD = 3LL * 86400000;

// Read from the system clock at each call, so the bound moves along in a long-running service.
Millis latest() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + AHEAD;
}

} // namespace

// Both bounds are exclusive: zero and the ceiling itself are refused.
bool plausible_price(double price, Currency currency) {
    double most = currency == Currency::Won ? MOST_WON : MOST_DOLLARS;
    return std::isfinite(price) && price > 0 && price < most;
}

bool plausible_candle(const market::Candle& candle, Currency currency) {
    for (double price : {candle.open, candle.high, candle.low, candle.close})
        if (!plausible_price(price, currency))
            return false;
    // Low <= high needs no test of its own, as it follows from low <= open <= high. A volume of
    // zero passes.
    return candle.low <= candle.open && candle.low <= candle.close && candle.open <= candle.high &&
           candle.close <= candle.high && std::isfinite(candle.volume) && candle.volume >= 0 &&
           plausible_day(candle.date);
}

bool plausible_change(double percent) {
    return std::isfinite(percent) && percent > -100 && percent < 100000;
}

bool plausible_won_per_dollar(double rate) {
    return std::isfinite(rate) && rate >= LEAST_WON_PER_DOLLAR && rate <= MOST_WON_PER_DOLLAR;
}

bool plausible_day(std::string_view day) {
    // The form is checked first, so text with a time after the day is refused even if it could be
    // parsed.
    if (!is_day_key(day))
        return false;
    auto at = parse_instant(day);
    return at && plausible_instant(*at);
}

bool plausible_instant(Millis at) {
    return at >= 0 && at <= latest();
}

} // namespace neugeut::service::functions::sources

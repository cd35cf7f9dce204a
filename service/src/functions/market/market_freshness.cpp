/*
 * Picks a lifetime by whether the instrument is a coin and compares ages against it, taking the
 * current time from the caller so that the answers depend on the arguments alone.
 */
#include "functions/market/market_freshness.hpp"

namespace neugeut::service::functions {

namespace {

constexpr Millis COIN_QUOTE_LIFE = MINUTE / 2;
constexpr Millis SHARE_QUOTE_LIFE = 10 * MINUTE;
constexpr Millis COIN_CANDLE_LIFE = 10 * MINUTE;
constexpr Millis SHARE_CANDLE_LIFE = 4 * 60 * MINUTE;
constexpr Millis FX_RETRY = 60 * MINUTE;

} // namespace

Millis quote_life(const market::CatalogInstrument& instrument) {
    return market::is_coin(instrument) ? COIN_QUOTE_LIFE : SHARE_QUOTE_LIFE;
}

Millis candle_life(const market::CatalogInstrument& instrument) {
    return market::is_coin(instrument) ? COIN_CANDLE_LIFE : SHARE_CANDLE_LIFE;
}

bool fresh(Millis fetched_at, Millis life, Millis now) {
    // The limit itself is outside: a share quote fetched exactly 10 minutes ago has to be fetched
    // again.
    return now - fetched_at < life;
}

bool stored_fresh(const DataState& state, Millis life, Millis now) {
    return state.origin == Origin::Real && state.fetched_at && fresh(*state.fetched_at, life, now);
}

bool fx_current(const sources::FxRate& rate, Millis fetched_at, Millis now) {
    return rate.date == day_key_of(now) || fresh(fetched_at, FX_RETRY, now);
}

bool fx_stale(const sources::FxRate& rate, bool source_failing, const std::string& today) {
    // Exactly four days back still passes: on the 14th a rate of the 10th is good, one of the 9th
    // is stale.
    return source_failing || rate.date < add_days(today, -4);
}

} // namespace neugeut::service::functions

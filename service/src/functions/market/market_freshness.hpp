#pragma once

// How long market data fetched from an outside source stands before the source is asked again, and how
// long a source that could not be reached is left alone. The lives differ by kind: coins trade all day
// and their prices move by the second, shares are quoted on a free tier that allows few requests.

#include "clock.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "functions/market/market_store.hpp"
#include "functions/market/sources/source.hpp"

#include <string>

namespace neugeut::service::functions {

constexpr Millis MINUTE = 60000;
constexpr Millis NEWS_LIFE = 30 * MINUTE;
// A source that could not be reached is left alone this long, so answers come at once while offline.
constexpr Millis DOWN_PAUSE = MINUTE / 2;

// How long a fetched price stands.
Millis quote_life(const market::CatalogInstrument& instrument);
// Candles of past days never change; today's bar does, so it is fetched again after this long.
Millis candle_life(const market::CatalogInstrument& instrument);

// Whether something fetched at `fetched_at` still stands at `now`.
bool fresh(Millis fetched_at, Millis life, Millis now);
// Whether the stored data is real and was fetched within its life: then it is not fetched again.
bool stored_fresh(const DataState& state, Millis life, Millis now);

// The ECB sets its rates once a working day: a rate is current when it is today's, or when it was asked
// for within the hour (the rate of a weekend or a holiday stays the last working day's).
bool fx_current(const sources::FxRate& rate, Millis fetched_at, Millis now);
// A rate is answered as stale while its source fails, or when it is older than a long weekend allows.
bool fx_stale(const sources::FxRate& rate, bool source_failing, const std::string& today);

} // namespace neugeut::service::functions

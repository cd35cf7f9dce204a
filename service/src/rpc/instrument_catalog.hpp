#pragma once

// The bundled instrument catalogue (coins in won on Upbit, US shares in dollars) and reproducible daily
// prices for each: the same instrument and day always give the same bar, so every run and every test
// sees the same charts.

#include "clock.hpp"
#include "db/database.hpp"

#include <string>
#include <vector>

namespace neugeut::service::rpc {

struct CatalogInstrument {
    std::int64_t id;
    const char* kind;
    const char* symbol;
    const char* name;
    const char* name_ko;
    const char* currency;
    const char* market;
    double anchor_price; // the price the synthetic history wanders around
    double volatility;   // daily, as a fraction
    std::vector<std::string> keywords;
    std::vector<std::string> aliases;
};

struct Candle {
    std::string date;
    double open, high, low, close, volume;
};

const std::vector<CatalogInstrument>& instrument_catalog();
const CatalogInstrument* catalog_instrument(std::int64_t id);

// A price rounded as its currency is quoted: cents for dollars, whole won above 100 won.
double round_price(double price, const char* currency);

// Writes the catalogue into the instruments table, keeping rows of other ids.
ApiResult<void> install_instrument_catalog(db::Database& db);

// Daily bars from one day key to another, both included; US shares trade on weekdays only.
std::vector<Candle> synthetic_candles(const CatalogInstrument& instrument, const std::string& from_day,
                                      const std::string& to_day);

} // namespace neugeut::service::rpc

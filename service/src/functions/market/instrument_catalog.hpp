#pragma once

// The bundled instrument catalogue (coins in won on Upbit, US shares in dollars) and reproducible daily
// prices for each: the same instrument and day always give the same bar, so every run and every test
// sees the same charts.
//
// The catalogue is the data file instrument_catalog.json beside this header, carried in the binary and
// read once. Its rows are also written into the PostgreSQL migrations (neugeut-postgres-sql catalogue
// prints them), so a change to the file needs a migration of its own: the schema drift test fails until
// the two agree.

#include "clock.hpp"
#include "db/database.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::market {

struct CatalogInstrument {
    std::int64_t id;
    std::string kind; // "crypto" or "us_stock"
    std::string symbol;
    std::string name;
    std::string name_ko;
    std::string currency;
    std::string market;
    double anchor_price; // the price the synthetic history wanders around
    double volatility;   // daily, as a fraction
    std::vector<std::string> keywords;
    std::vector<std::string> aliases;
};

struct Candle {
    std::string date;
    double open, high, low, close, volume;
};

// The text of instrument_catalog.json, embedded at build time.
std::string_view instrument_catalog_json();
// Reads a catalogue in the data file's shape: an array of instruments, each with every field above. An
// entry with a field missing or of another type is refused, naming the entry.
ApiResult<std::vector<CatalogInstrument>> read_instrument_catalog(std::string_view text);

// The embedded catalogue, in the file's order (ascending ids).
const std::vector<CatalogInstrument>& instrument_catalog();
const CatalogInstrument* catalog_instrument(std::int64_t id);

inline bool is_coin(const CatalogInstrument& instrument) {
    return instrument.kind == "crypto";
}

// A price rounded as its currency is quoted: cents for dollars, whole won above 100 won.
double round_price(double price, std::string_view currency);

// Writes the catalogue into the instruments table, keeping rows of other ids.
ApiResult<void> install_instrument_catalog(db::Database& db);

// Daily bars from one day key to another, both included; US shares trade on weekdays only.
std::vector<Candle> synthetic_candles(const CatalogInstrument& instrument, const std::string& from_day,
                                      const std::string& to_day);

} // namespace neugeut::service::market

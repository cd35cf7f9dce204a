#pragma once

// The generated sample data standing in for the outside sources: which of an instrument's stored data is
// generated, making it (recorded as such) when nothing real is stored, and the whole answers of a service
// that runs without sources. Real and generated rows are never mixed: sample data is made only for an
// instrument with nothing real stored.

#include "clock.hpp"
#include "db/database.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "functions/market/market.hpp"
#include "functions/market/market_store.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace neugeut::service::functions {

// The source named in answers made of generated data.
constexpr const char* SAMPLE_SOURCE = "샘플 데이터 (실제 시세 아님)";

// Where an instrument's stored candles and news came from.
struct Origins {
    Origin candles = Origin::None;
    Origin news = Origin::None;
};
ApiResult<Origins> origins_of(db::Database& db, std::int64_t instrument_id);

// What of the instrument's stored data is generated: "candles", "news".
std::vector<std::string> sample_parts(const Origins& origins);

// Fills the instrument's generated candles up to today, or its week of generated news, records them as
// sample data and notes that in `origins`.
ApiResult<CandleFill> make_sample_candles(db::Database& db, const market::CatalogInstrument& instrument,
                                          const std::string& today, Origins& origins);
ApiResult<int> make_sample_news(db::Database& db, const market::CatalogInstrument& instrument, Millis now,
                                Origins& origins);

// The answers of invest-quotes and invest-sync when the service runs without sources: generated data,
// except that real candles kept from an earlier run stay as they are.
ApiResult<nlohmann::json> sample_quotes(db::Database& db, const std::vector<std::int64_t>& held, Millis now);
ApiResult<nlohmann::json> sample_sync(db::Database& db, const market::CatalogInstrument& instrument,
                                      Millis now);

} // namespace neugeut::service::functions

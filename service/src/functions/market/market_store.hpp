#pragma once

// Where each instrument's stored candles and news came from. Rows of candles_daily and news_items carry
// no mark of their own (the screens read those tables as the hosted service has them), so the service
// keeps, per instrument and data set, whether what is stored is real or generated sample data, from
// which source, and when it was last fetched. Rows stored before anything was recorded are sample data:
// older versions of the service generated all of them.

#include "clock.hpp"
#include "db/database.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "functions/market/sources/source.hpp"

#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::functions {

std::string market_ddl();

enum class Dataset { Candles, News };
enum class Origin { None, Sample, Real };

struct DataState {
    Origin origin = Origin::None;
    std::string source;
    std::optional<Millis> fetched_at; // the last real fetch
};

ApiResult<DataState> data_state(db::Database& db, std::int64_t instrument_id, Dataset dataset);
ApiResult<void> mark_sample(db::Database& db, std::int64_t instrument_id, Dataset dataset);

// The day of the newest stored bar, if any.
ApiResult<std::optional<std::string>> last_candle_day(db::Database& db, std::int64_t instrument_id);

// Stores real bars (a bar of a day already stored is replaced: today's bar grows during the day) and
// records the source. Sample bars stored before are dropped first, so real and made-up bars never mix.
// Answers how many days were new.
ApiResult<int> store_real_candles(db::Database& db, std::int64_t instrument_id,
                                  const std::vector<market::Candle>& bars, const std::string& source,
                                  Millis now);

// Stores the articles not stored yet (by address) with the marks of news_rules, and records the source;
// sample items stored before are dropped first. With `relevant_only`, articles that are not about the
// instrument are not kept at all (coin news comes from one general feed). Answers how many were added.
enum class Keep { All, RelevantOnly };
ApiResult<int> store_real_news(db::Database& db, const market::CatalogInstrument& instrument,
                               std::vector<sources::Article> articles, Keep keep, const std::string& source,
                               Millis now);

} // namespace neugeut::service::functions

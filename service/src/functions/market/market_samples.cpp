/*
 * Builds the quote and sync answers out of the database alone, generating rows where nothing real
 * is stored. Both answers first read the origins of the stored data, then fill what is not real,
 * and last turn those origins into the list of sample parts. The Origins value is passed by
 * reference and updated by each fill, so the list has to be made after the fills. Rows are written
 * and recorded through the market store, which later decides from that record whether they may be
 * dropped.
 */
#include "functions/market/market_samples.hpp"

namespace neugeut::service::functions {

using json = nlohmann::json;

ApiResult<Origins> origins_of(db::Database& db, std::int64_t instrument_id) {
    return Origins{NEUGEUT_TRY(data_state(db, instrument_id, Dataset::Candles)).origin,
                   NEUGEUT_TRY(data_state(db, instrument_id, Dataset::News)).origin};
}

std::vector<std::string> sample_parts(const Origins& origins) {
    std::vector<std::string> parts;
    if (origins.candles == Origin::Sample)
        parts.push_back("candles");
    if (origins.news == Origin::Sample)
        parts.push_back("news");
    return parts;
}

// Call it only when the stored candles are not real: the mark replaces the instrument's record, so
// real bars would from then on count as sample data and be deleted by the next real fetch.
ApiResult<CandleFill> make_sample_candles(db::Database& db, const market::CatalogInstrument& instrument,
                                          const std::string& today, Origins& origins) {
    auto fill = NEUGEUT_TRY(fill_candles(db, instrument, today));
    NEUGEUT_TRY(mark_sample(db, instrument.id, Dataset::Candles));
    origins.candles = Origin::Sample;
    return fill;
}

ApiResult<int> make_sample_news(db::Database& db, const market::CatalogInstrument& instrument, Millis now,
                                Origins& origins) {
    auto added = NEUGEUT_TRY(fill_news(db, instrument, now));
    NEUGEUT_TRY(mark_sample(db, instrument.id, Dataset::News));
    origins.news = Origin::Sample;
    return added;
}

// An id that is not in the catalog or has no price goes to `missing` and the loop carries on,
// while a database error ends the whole answer.
ApiResult<json> sample_quotes(db::Database& db, const std::vector<std::int64_t>& held, Millis now) {
    std::string today = day_key_of(now);
    json quotes = json::object(), missing = json::array(), samples = json::object();
    for (std::int64_t id : held) {
        const auto* instrument = market::catalog_instrument(id);
        if (!instrument) {
            missing.push_back(json{{"instrument_id", id}, {"reason", "unknown_instrument"}});
            continue;
        }
        auto origins = NEUGEUT_TRY(origins_of(db, id));
        bool real = origins.candles == Origin::Real;
        // Real candles kept from an earlier run stay as they are: made-up bars never join them.
        if (!real)
            NEUGEUT_TRY(make_sample_candles(db, *instrument, today, origins));
        // Read after the fill, so bars generated a moment ago can already give the price.
        auto quote = NEUGEUT_TRY(stored_quote(db, id));
        if (!quote) {
            missing.push_back(json{{"instrument_id", id}, {"reason", "no_price"}});
            continue;
        }
        std::string key = std::to_string(id);
        quotes[key] = json{{"price", quote->price},
                           {"changePct", quote->change_pct ? json(*quote->change_pct) : json()},
                           {"date", quote->date}};
        // News is not generated here, so "news" is listed only when sample items were stored
        // earlier. With generated candles and such news the list becomes price, candles, news;
        // with real candles it is news alone, and the quote is marked stale instead of sample.
        auto parts = sample_parts(origins);
        if (!real) {
            quotes[key]["sample"] = true;
            parts.insert(parts.begin(), "price");
        } else {
            quotes[key]["stale"] = true;
        }
        if (!parts.empty())
            samples[key] = parts;
    }
    return json{
        {"quotes", quotes},   {"fx", {{"rate", dollar_rate(today)}, {"date", today}, {"sample", true}}},
        {"missing", missing}, {"sample", true},
        {"samples", samples}, {"source", SAMPLE_SOURCE}};
}

ApiResult<json> sample_sync(db::Database& db, const market::CatalogInstrument& instrument, Millis now) {
    std::string today = day_key_of(now);
    // This is what the answer reports when real candles are kept: the whole window of CANDLE_DAYS
    // up to today with 0 added. A fill replaces all three values.
    CandleFill fill{add_days(today, -CANDLE_DAYS), today, 0};
    auto origins = NEUGEUT_TRY(origins_of(db, instrument.id));
    if (origins.candles != Origin::Real)
        fill = NEUGEUT_TRY(make_sample_candles(db, instrument, today, origins));
    int news = 0;
    // Decided apart from the candles, so an instrument with real candles can still get generated
    // news, and the other way round.
    if (origins.news != Origin::Real)
        news = NEUGEUT_TRY(make_sample_news(db, instrument, now, origins));
    auto parts = sample_parts(origins);
    return json{
        {"instrument_id", instrument.id},
        {"candles", {{"from", fill.from}, {"to", fill.to}, {"added", fill.added}, {"source", SAMPLE_SOURCE}}},
        {"news", {{"added", news}, {"source", SAMPLE_SOURCE}}},
        {"sample", !parts.empty()},
        {"samples", parts},
        {"source", SAMPLE_SOURCE}};
}

} // namespace neugeut::service::functions

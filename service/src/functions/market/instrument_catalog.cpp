/*
 * Parses the embedded JSON catalogue once, shares it by reference, writes it to the instruments
 * table and computes daily candles from it. The candles come from hashing the instrument id, the
 * day number and a stream number, combined with sine waves around the anchor price. No random
 * state is kept between calls, so a day's candle is the same whichever range it was asked for in.
 */
#include "functions/market/instrument_catalog.hpp"

#include "db/schema.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace neugeut::service::market {

namespace {

// The splitmix64 step. The constant added first keeps an input of zero from hashing to zero.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The stream keeps draws for the same day independent: 1 and 2 feed the noise, 3 to 6 the open,
// high, low and volume, and 9 the wave phases. Reusing a number would tie two of them together,
// and changing one alters the generated history.
double uniform(std::int64_t instrument, std::int64_t day, int stream) {
    std::uint64_t bits =
        mix(static_cast<std::uint64_t>(instrument) * 1000003ULL ^
            mix(static_cast<std::uint64_t>(day) * 31ULL + static_cast<std::uint64_t>(stream)));
    // Takes the top 53 bits, as many as a double holds exactly, and divides by 2^53. The added
    // half keeps the result above zero, which the logarithm in normal() needs.
    return (static_cast<double>(bits >> 11) + 0.5) / 9007199254740992.0;
}

// Box-Muller: two uniform draws become one normally distributed value with mean 0 and deviation 1.
double normal(std::int64_t instrument, std::int64_t day) {
    double u1 = uniform(instrument, day, 1), u2 = uniform(instrument, day, 2);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Whole days since 1970-01-01; a key that does not parse counts as day 0.
std::int64_t day_number(const std::string& key) {
    return parse_instant(key).value_or(0) / 86400000;
}

} // namespace

double round_price(double price, std::string_view currency) {
    if (currency == "USD")
        return std::round(price * 100) / 100;
    // Reached for any currency but USD: 1234.56 becomes 1235, and 12.34567 becomes 12.3457.
    if (price >= 100)
        return std::round(price);
    return std::round(price * 10000) / 10000;
}

ApiResult<std::vector<CatalogInstrument>> read_instrument_catalog(std::string_view text) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an array
    // and so is refused by the same check.
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_array())
        return fail_with(ErrorCode::Internal, "the instrument catalogue is not a JSON array");
    std::vector<CatalogInstrument> catalogue;
    for (std::size_t at = 0; at < document.size(); ++at) {
        const auto& entry = document[at];
        try {
            catalogue.push_back(CatalogInstrument{
                entry.at("id").get<std::int64_t>(), entry.at("kind").get<std::string>(),
                entry.at("symbol").get<std::string>(), entry.at("name").get<std::string>(),
                entry.at("name_ko").get<std::string>(), entry.at("currency").get<std::string>(),
                entry.at("market").get<std::string>(), entry.at("anchor_price").get<double>(),
                entry.at("volatility").get<double>(), entry.at("keywords").get<std::vector<std::string>>(),
                entry.at("aliases").get<std::vector<std::string>>()});
        } catch (const nlohmann::json::exception& e) {
            // One bad entry refuses the whole catalogue; its position in the message counts from
            // zero.
            return fail_with(ErrorCode::Internal,
                             "instrument catalogue entry " + std::to_string(at) + ": " + e.what());
        }
    }
    return catalogue;
}

const std::vector<CatalogInstrument>& instrument_catalog() {
    // A local static is initialised once even when threads race for it, and the vector does not
    // change afterwards, so references and pointers into it stay valid.
    static const std::vector<CatalogInstrument> catalogue = [] {
        auto read = read_instrument_catalog(instrument_catalog_json());
        // The file is part of the build and its shape is tested, so a catalogue that does not read is a
        // broken build, not something a running service could work around.
        if (!read) {
            std::cerr << "neugeut-service: " << read.error().message << '\n';
            std::abort();
        }
        return std::move(*read);
    }();
    return catalogue;
}

// Null for an unknown id. The pointer leads into the shared catalogue and must not be freed.
const CatalogInstrument* catalog_instrument(std::int64_t id) {
    for (const auto& instrument : instrument_catalog())
        if (instrument.id == id)
            return &instrument;
    return nullptr;
}

ApiResult<void> install_instrument_catalog(db::Database& db) {
    const db::Table& instruments = *db::Schema::instance().table("instruments");
    // Lists as the engine stores them (JSON text on SQLite, an array on PostgreSQL).
    auto list = [&](const char* column, const auto& items) {
        return db.dialect().stored(*instruments.column(column), nlohmann::json(items).dump());
    };
    for (const auto& i : instrument_catalog()) {
        // An existing id has its other columns overwritten, so this can be run again after the
        // catalogue changes. The anchor price and volatility are not stored; they serve only the
        // generated candles.
        NEUGEUT_TRY(db.run(
            "INSERT INTO instruments (id, kind, symbol, name, name_ko, news_keywords, currency, market, "
            "aliases) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET kind = excluded.kind, "
            "symbol = excluded.symbol, name = excluded.name, name_ko = excluded.name_ko, "
            "news_keywords = excluded.news_keywords, currency = excluded.currency, market = excluded.market, "
            "aliases = excluded.aliases",
            {i.id, i.kind, i.symbol, i.name, i.name_ko, list("news_keywords", i.keywords), i.currency,
             i.market, list("aliases", i.aliases)}));
    }
    return {};
}

std::vector<Candle> synthetic_candles(const CatalogInstrument& instrument, const std::string& from_day,
                                      const std::string& to_day) {
    // The log price of a day is a sum of slow waves with phases of the instrument's own plus a little daily
    // noise: any day can be computed on its own, and the price wanders around its anchor without drifting
    // away over the years.
    static constexpr double PERIODS[] = {23, 61, 157, 401};
    static constexpr double WEIGHTS[] = {1.2, 2.5, 4.0, 6.0};
    // The log distance from the anchor price. The weights add up to 13.7, so a volatility of 0.02
    // lets the waves move the price between about 0.76 and 1.32 times the anchor, before the
    // noise.
    auto level = [&](std::int64_t day) {
        double x = 0;
        for (int k = 0; k < 4; ++k) {
            // The wave's index stands in for the day, so each wave of an instrument has one fixed
            // phase.
            double phase = 6.283185307179586 * uniform(instrument.id, k, 9);
            x += instrument.volatility * WEIGHTS[k] *
                 std::sin(6.283185307179586 * static_cast<double>(day) / PERIODS[k] + phase);
        }
        return x + instrument.volatility * 0.6 * normal(instrument.id, day);
    };
    std::int64_t first = day_number(from_day), last = day_number(to_day);
    bool weekdays_only = instrument.kind == "us_stock";
    std::vector<Candle> candles;
    // Worked out from the day before the range, so the first candle opens as if the history had
    // already been running.
    double previous_close = instrument.anchor_price * std::exp(level(first - 1));
    for (std::int64_t d = first; d <= last; ++d) {
        double close = instrument.anchor_price * std::exp(level(d));
        std::int64_t weekday = (d + 4) % 7; // 1970-01-01 was a Thursday; 0 is Sunday
        if (weekdays_only && (weekday == 0 || weekday == 6)) {
            // The price keeps moving over the weekend without a candle, so Monday opens near
            // Sunday's level and can leave a gap after Friday's close.
            previous_close = close;
            continue;
        }
        // Opens within 0.15 of the volatility around the previous close: at 0.02 that is 0.3
        // percent either way.
        double open =
            previous_close * (1 + instrument.volatility * 0.3 * (uniform(instrument.id, d, 3) - 0.5));
        // Starting from the larger of open and close, and the low from the smaller, keeps both
        // inside the candle's range; rounding preserves that order.
        double high =
            std::max(open, close) * (1 + instrument.volatility * 0.5 * uniform(instrument.id, d, 4));
        double low = std::min(open, close) * (1 - instrument.volatility * 0.5 * uniform(instrument.id, d, 5));
        double volume = std::round(1000 + 9000 * uniform(instrument.id, d, 6)) *
                        (instrument.currency == "USD" ? 1000 : 10);
        candles.push_back(Candle{day_key_of(d * 86400000), round_price(open, instrument.currency),
                                 round_price(high, instrument.currency),
                                 round_price(low, instrument.currency),
                                 round_price(close, instrument.currency), volume});
        previous_close = close;
    }
    return candles;
}

} // namespace neugeut::service::market

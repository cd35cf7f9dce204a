/*
 * Holds a fixed list of instruments, writes it to the database and computes daily candles for its
 * entries. The candles depend on nothing but the instrument's catalog data and the day, so
 * repeated calls give the same prices and overlapping ranges agree. Integers are hashed into
 * pseudo-random numbers, and these become the wave phases, the noise and the spread of each day
 * around the anchor price. An id is therefore both the database key and the seed: changing it
 * gives the instrument another price history.
 */
#include "rpc/instrument_catalog.hpp"

#include "db/schema.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace neugeut::service::rpc {

namespace {

using S = std::vector<std::string>;

// One step of the SplitMix64 generator, used as a hash. The arithmetic is unsigned, so overflow
// wraps in a defined way and is part of the mixing. Changing a constant changes every computed
// price.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Gives a fixed pseudo-random number for an instrument, a day and a stream. Streams keep the draws
// of one day independent: 1 and 2 feed normal, 3 to 6 the open, high, low and volume, and 9 the
// wave phases. Since the day is multiplied by 31, streams below 31 can't run into those of the
// next day.
double uniform(std::int64_t instrument, std::int64_t day, int stream) {
    std::uint64_t bits =
        mix(static_cast<std::uint64_t>(instrument) * 1000003ULL ^
            mix(static_cast<std::uint64_t>(day) * 31ULL + static_cast<std::uint64_t>(stream)));
    // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2 to the
    // power of 53. Adding 0.5 keeps the result above 0, which the logarithm in normal needs.
    return (static_cast<double>(bits >> 11) + 0.5) / 9007199254740992.0;
}

// The Box-Muller transform: two uniform numbers make one from the standard normal distribution,
// with mean 0 and deviation 1.
double normal(std::int64_t instrument, std::int64_t day) {
    double u1 = uniform(instrument, day, 1), u2 = uniform(instrument, day, 2);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Milliseconds since 1970 divided into whole days. A key that can't be parsed counts as day 0.
std::int64_t day_number(const std::string& key) {
    return parse_instant(key).value_or(0) / 86400000;
}

} // namespace

// Dollar prices get two decimals. In other currencies prices from 100 up become whole numbers and
// smaller ones keep four decimals, since a price of 0.0213 would otherwise round to 0. The
// currency is wrapped in a string_view so that the text is compared and not the pointer.
double round_price(double price, const char* currency) {
    if (std::string_view(currency) == "USD")
        return std::round(price * 100) / 100;
    if (price >= 100)
        return std::round(price);
    return std::round(price * 10000) / 10000;
}

// Built on the first call and kept until the program ends, so references and pointers to its
// entries stay valid.
const std::vector<CatalogInstrument>& instrument_catalog() {
    static const std::vector<CatalogInstrument> catalog = {
        {1, "crypto", "BTC", "Bitcoin", "비트코인", "KRW", "KRW-BTC", 140000000, 0.028,
         S{"비트코인", "Bitcoin", "BTC"}, S{"빗코"}},
        {2, "crypto", "ETH", "Ethereum", "이더리움", "KRW", "KRW-ETH", 5000000, 0.035,
         S{"이더리움", "Ethereum", "ETH"}, S{"이더"}},
        {3, "crypto", "XRP", "XRP", "리플", "KRW", "KRW-XRP", 3000, 0.045, S{"리플", "XRP", "Ripple"},
         S{"엑스알피"}},
        {4, "crypto", "SOL", "Solana", "솔라나", "KRW", "KRW-SOL", 250000, 0.045,
         S{"솔라나", "Solana", "SOL"}, S{}},
        {5, "crypto", "DOGE", "Dogecoin", "도지코인", "KRW", "KRW-DOGE", 300, 0.055,
         S{"도지코인", "Dogecoin", "DOGE"}, S{"도지"}},
        {6, "crypto", "ADA", "Cardano", "에이다", "KRW", "KRW-ADA", 1000, 0.045,
         S{"에이다", "Cardano", "ADA"}, S{"카르다노"}},
        {7, "crypto", "AVAX", "Avalanche", "아발란체", "KRW", "KRW-AVAX", 40000, 0.05,
         S{"아발란체", "Avalanche"}, S{}},
        {8, "crypto", "LINK", "Chainlink", "체인링크", "KRW", "KRW-LINK", 25000, 0.045,
         S{"체인링크", "Chainlink"}, S{}},
        {9, "crypto", "DOT", "Polkadot", "폴카닷", "KRW", "KRW-DOT", 8000, 0.045, S{"폴카닷", "Polkadot"},
         S{}},
        {10, "crypto", "TRX", "TRON", "트론", "KRW", "KRW-TRX", 400, 0.035, S{"트론", "TRON"}, S{}},
        {11, "crypto", "SHIB", "Shiba Inu", "시바이누", "KRW", "KRW-SHIB", 0.02, 0.06,
         S{"시바이누", "Shiba Inu"}, S{"시바"}},
        {12, "crypto", "ETC", "Ethereum Classic", "이더리움클래식", "KRW", "KRW-ETC", 30000, 0.045,
         S{"이더리움클래식", "Ethereum Classic"}, S{}},
        {13, "crypto", "BCH", "Bitcoin Cash", "비트코인캐시", "KRW", "KRW-BCH", 700000, 0.04,
         S{"비트코인캐시", "Bitcoin Cash"}, S{}},
        {14, "crypto", "SUI", "Sui", "수이", "KRW", "KRW-SUI", 5000, 0.06, S{"수이", "Sui"}, S{}},
        {15, "crypto", "APT", "Aptos", "앱토스", "KRW", "KRW-APT", 12000, 0.055, S{"앱토스", "Aptos"}, S{}},
        {101, "us_stock", "AAPL", "Apple Inc.", "애플", "USD", "NASDAQ", 230, 0.016,
         S{"애플", "Apple", "AAPL", "아이폰"}, S{}},
        {102, "us_stock", "TSLA", "Tesla, Inc.", "테슬라", "USD", "NASDAQ", 350, 0.035,
         S{"테슬라", "Tesla", "TSLA", "일론 머스크"}, S{}},
        {103, "us_stock", "NVDA", "NVIDIA Corporation", "엔비디아", "USD", "NASDAQ", 180, 0.03,
         S{"엔비디아", "NVIDIA", "NVDA"}, S{}},
        {104, "us_stock", "MSFT", "Microsoft Corporation", "마이크로소프트", "USD", "NASDAQ", 500, 0.015,
         S{"마이크로소프트", "Microsoft", "MSFT"}, S{"마소"}},
        {105, "us_stock", "AMZN", "Amazon.com, Inc.", "아마존", "USD", "NASDAQ", 220, 0.02,
         S{"아마존", "Amazon", "AMZN"}, S{}},
        {106, "us_stock", "GOOGL", "Alphabet Inc.", "알파벳", "USD", "NASDAQ", 200, 0.018,
         S{"알파벳", "구글", "Alphabet", "Google"}, S{"구글"}},
        {107, "us_stock", "META", "Meta Platforms, Inc.", "메타", "USD", "NASDAQ", 700, 0.025,
         S{"메타", "Meta", "페이스북"}, S{"페이스북"}},
        {108, "us_stock", "NFLX", "Netflix, Inc.", "넷플릭스", "USD", "NASDAQ", 1200, 0.022,
         S{"넷플릭스", "Netflix"}, S{}},
        {109, "us_stock", "AMD", "Advanced Micro Devices, Inc.", "AMD", "USD", "NASDAQ", 160, 0.03,
         S{"AMD", "리사 수"}, S{}},
        {110, "us_stock", "PLTR", "Palantir Technologies Inc.", "팔란티어", "USD", "NASDAQ", 150, 0.04,
         S{"팔란티어", "Palantir"}, S{}},
        {111, "us_stock", "COIN", "Coinbase Global, Inc.", "코인베이스", "USD", "NASDAQ", 300, 0.04,
         S{"코인베이스", "Coinbase"}, S{}},
        {112, "us_stock", "INTC", "Intel Corporation", "인텔", "USD", "NASDAQ", 25, 0.025, S{"인텔", "Intel"},
         S{}},
        {113, "us_stock", "QQQ", "Invesco QQQ Trust", "인베스코 QQQ", "USD", "NASDAQ", 560, 0.012,
         S{"나스닥100", "QQQ"}, S{"나스닥"}},
        {114, "us_stock", "SPY", "SPDR S&P 500 ETF Trust", "S&P500 ETF", "USD", "NYSE", 640, 0.01,
         S{"S&P500", "SPY"}, S{"에스앤피"}},
        {115, "us_stock", "KO", "The Coca-Cola Company", "코카콜라", "USD", "NYSE", 70, 0.01,
         S{"코카콜라", "Coca-Cola"}, S{}},
        {116, "us_stock", "DIS", "The Walt Disney Company", "디즈니", "USD", "NYSE", 115, 0.018,
         S{"디즈니", "Disney"}, S{}},
        {117, "us_stock", "SBUX", "Starbucks Corporation", "스타벅스", "USD", "NASDAQ", 90, 0.018,
         S{"스타벅스", "Starbucks"}, S{"스벅"}},
        {118, "us_stock", "AVGO", "Broadcom Inc.", "브로드컴", "USD", "NASDAQ", 300, 0.028,
         S{"브로드컴", "Broadcom"}, S{}},
        {119, "us_stock", "TSM", "Taiwan Semiconductor Manufacturing", "TSMC", "USD", "NYSE", 240, 0.022,
         S{"TSMC", "대만 반도체"}, S{}},
        {120, "us_stock", "IONQ", "IonQ, Inc.", "아이온큐", "USD", "NYSE", 45, 0.05,
         S{"아이온큐", "IonQ", "양자컴퓨터"}, S{}},
    };
    return catalog;
}

// Gives nullptr for an unknown id, so callers must test the result. The entry belongs to the
// catalog.
const CatalogInstrument* catalog_instrument(std::int64_t id) {
    for (const auto& instrument : instrument_catalog())
        if (instrument.id == id)
            return &instrument;
    return nullptr;
}

// Writes the catalog into the instruments table and can be repeated: a row with a known id is
// overwritten with the catalog's values, and rows with other ids are left alone. The first failing
// row ends the work with its error, after earlier rows have already been run. The schema must have
// the table and both list columns, as the pointers are used directly.
ApiResult<void> install_instrument_catalog(db::Database& db) {
    const db::Table& instruments = *db::Schema::instance().table("instruments");
    // Lists as the engine stores them (JSON text on SQLite, an array on PostgreSQL).
    auto list = [&](const char* column, const auto& items) {
        return db.dialect().stored(*instruments.column(column), nlohmann::json(items).dump());
    };
    for (const auto& i : instrument_catalog()) {
        NEUGEUT_TRY(db.run(
            "INSERT INTO instruments (id, kind, symbol, name, name_ko, news_keywords, currency, market, "
            "aliases) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET kind = excluded.kind, "
            "symbol = excluded.symbol, name = excluded.name, name_ko = excluded.name_ko, "
            "news_keywords = excluded.news_keywords, currency = excluded.currency, market = excluded.market, "
            "aliases = excluded.aliases",
            {i.id, std::string(i.kind), std::string(i.symbol), std::string(i.name), std::string(i.name_ko),
             list("news_keywords", i.keywords), std::string(i.currency), std::string(i.market),
             list("aliases", i.aliases)}));
    }
    return {};
}

// Computes the candles from the first day to the last, both included; a first day after the last
// gives an empty list. Closes come straight from the level of their day, and the other figures are
// spread around them.
std::vector<Candle> synthetic_candles(const CatalogInstrument& instrument, const std::string& from_day,
                                      const std::string& to_day) {
    // The log price of a day is a sum of slow waves with phases of the instrument's own plus a little daily
    // noise: any day can be computed on its own, and the price wanders around its anchor without drifting
    // away over the years.
    static constexpr double PERIODS[] = {23, 61, 157, 401};
    // Multiplied by the volatility, so the slowest wave swings widest. The weights add up to 13.7:
    // at a volatility of 0.028 the waves alone keep the price between about 0.68 and 1.47 times
    // the anchor.
    static constexpr double WEIGHTS[] = {1.2, 2.5, 4.0, 6.0};
    auto level = [&](std::int64_t day) {
        double x = 0;
        for (int k = 0; k < 4; ++k) {
            // The wave's index stands in for the day, so a phase is fixed for the instrument.
            // Without it all instruments would rise and fall together.
            double phase = 6.283185307179586 * uniform(instrument.id, k, 9);
            x += instrument.volatility * WEIGHTS[k] *
                 std::sin(6.283185307179586 * static_cast<double>(day) / PERIODS[k] + phase);
        }
        return x + instrument.volatility * 0.6 * normal(instrument.id, day);
    };
    std::int64_t first = day_number(from_day), last = day_number(to_day);
    bool weekdays_only = std::string_view(instrument.kind) == "us_stock";
    std::vector<Candle> candles;
    // Starts from the computed close of the day before, so the first candle opens just as it would
    // inside a longer range.
    double previous_close = instrument.anchor_price * std::exp(level(first - 1));
    for (std::int64_t d = first; d <= last; ++d) {
        double close = instrument.anchor_price * std::exp(level(d));
        // Day 0 gives 4, a Thursday; day 2 gives 6 and day 3 gives 0, the weekend that is skipped
        // for stocks.
        std::int64_t weekday = (d + 4) % 7; // 1970-01-01 was a Thursday; 0 is Sunday
        if (weekdays_only && (weekday == 0 || weekday == 6)) {
            // The close moves on over skipped days as well. Monday then opens from Sunday's level,
            // which is also where a range that begins on Monday starts.
            previous_close = close;
            continue;
        }
        // The open lies within 0.15 times the volatility of the previous close, on either side: at
        // a volatility of 0.02 that is at most 0.3 percent.
        double open =
            previous_close * (1 + instrument.volatility * 0.3 * (uniform(instrument.id, d, 3) - 0.5));
        // Starting from the larger of open and close, and the low from the smaller, keeps both
        // inside the day's range. Rounding all four by the same rule doesn't upset that order.
        double high =
            std::max(open, close) * (1 + instrument.volatility * 0.5 * uniform(instrument.id, d, 4));
        double low = std::min(open, close) * (1 - instrument.volatility * 0.5 * uniform(instrument.id, d, 5));
        // Between 1000 and 10000, then scaled: up to 10 million for dollar instruments and up to
        // 100000 for the others.
        double volume = std::round(1000 + 9000 * uniform(instrument.id, d, 6)) *
                        (std::string_view(instrument.currency) == "USD" ? 1000 : 10);
        candles.push_back(Candle{day_key_of(d * 86400000), round_price(open, instrument.currency),
                                 round_price(high, instrument.currency),
                                 round_price(low, instrument.currency),
                                 round_price(close, instrument.currency), volume});
        // Carries the unrounded close, so rounding affects only what is returned and doesn't creep
        // into the next open.
        previous_close = close;
    }
    return candles;
}

} // namespace neugeut::service::rpc

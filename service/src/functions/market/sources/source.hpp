#pragma once

// The seam between the market functions and the outside services they read: coin prices in won, US
// share prices in dollars, the won-per-dollar rate and company news. Each outside service is one class
// behind these interfaces (upbit, twelve_data, ecb, finnhub); the generated sample data in market.hpp
// answers when none of them can be reached.
//
// Every call returns at once; its answer arrives later on the source's own thread, never on the io
// thread, and never throws.

#include "clock.hpp"
#include "functions/market/instrument_catalog.hpp"

#include <neugeut/result.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::functions::sources {

enum class SourceProblem {
    NoKey,       // the service has no key for this source
    Unreachable, // no answer: offline, name lookup, time-out, or the source's own server error
    RateLimited, // the source's free tier (or our share of it) is used up for now
    Refused,     // the source refused the request itself (a wrong key, no access)
    Unknown,     // the source does not know the instrument
    BadAnswer,   // an answer that is not in the source's documented shape
};

struct SourceFailure {
    SourceProblem problem;
    std::string message; // for the service's error output; never holds a key
};

template <typename T> using SourceResult = Result<T, SourceFailure>;

inline Unexpected<SourceFailure> source_failure(SourceProblem problem, std::string message) {
    return Unexpected<SourceFailure>{SourceFailure{problem, std::move(message)}};
}

struct LiveQuote {
    double price = 0;
    std::optional<double> change_pct; // against the previous close, percent, two decimals
    std::string date;                 // the trading day the price belongs to (YYYY-MM-DD)
};

// Prices of one kind of instrument, by the code the source knows it by (an Upbit market such as
// KRW-BTC, a ticker such as AAPL).
class PriceSource {
  public:
    virtual ~PriceSource() = default;
    virtual const char* name() const = 0;
    virtual bool has_key() const { return true; }

    // How many codes one quotes call may carry.
    virtual std::size_t most_per_request() const { return 100; }
    // The current price of each code; a code the source does not know is left out of the map.
    using QuotesDone = std::function<void(SourceResult<std::map<std::string, LiveQuote>>)>;
    virtual void quotes(std::vector<std::string> codes, QuotesDone done) = 0;

    // Daily bars from `from_day` up to `today` (UTC day keys), oldest first.
    using CandlesDone = std::function<void(SourceResult<std::vector<market::Candle>>)>;
    virtual void daily_candles(std::string code, std::string from_day, std::string today,
                               CandlesDone done) = 0;
};

struct FxRate {
    double won_per_dollar = 0;
    std::string date; // the day the reference rate was set
};

class FxSource {
  public:
    virtual ~FxSource() = default;
    virtual const char* name() const = 0;
    using Done = std::function<void(SourceResult<FxRate>)>;
    virtual void won_per_dollar(Done done) = 0;
};

struct Article {
    std::string id; // the source's own id, when it has one
    std::string headline, summary, source, url, image, related;
    std::optional<Millis> published_at;
};

class NewsSource {
  public:
    virtual ~NewsSource() = default;
    virtual const char* name() const = 0;
    virtual bool has_key() const = 0;
    using Done = std::function<void(SourceResult<std::vector<Article>>)>;
    // A company's news published between two days (UTC day keys, both included).
    virtual void company_news(std::string symbol, std::string from_day, std::string to_day, Done done) = 0;
    // The latest general news about coins, matched to instruments by the caller.
    virtual void crypto_news(Done done) = 0;
};

} // namespace neugeut::service::functions::sources

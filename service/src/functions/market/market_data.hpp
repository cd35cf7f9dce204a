#pragma once

// The data behind invest-quotes and invest-sync: current prices, the dollar rate, daily candles and
// news, taken from the outside sources when they can be reached and from the generated sample data
// otherwise, every answer saying which is which.
//
// Rules, in the order they apply to one instrument's price:
// 1. A price fetched within its time to live (30 s for coins, 10 min for shares) is answered as it is.
// 2. Otherwise the source is asked, and the answer waits for it at most the answer wait.
// 3. A source that failed or is still answering leaves the last real price (marked stale), or else the
//    last stored real close (stale).
// 4. Only when the source cannot be reached at all, and nothing real is stored, the generated sample
//    price answers, marked as a sample. A source that refuses, is rate-limited or is still busy gives
//    no price instead.
// 5. A share without a Twelve Data key gives `no_key`, and is priced at its last stored close: a real
//    one marked stale, or the stored sample chart's, marked as a sample, so a holding never lacks the
//    price its chart shows.
//
// Candles and news follow the same lines: real data replaces stored sample data the first time it
// arrives, sample data is made only for an instrument with nothing real stored, and real and generated
// rows are never mixed.
//
// Everything here runs on the database writer, where the functions' handlers run: it never waits there,
// since the sources do their requests on their own threads and their answers come back to the writer as
// work of their own. Requests already under way are joined, not repeated.
//
// The work is split by duty: market_data.cpp takes the two requests and decides what to ask for,
// market_fetch.cpp asks the sources and keeps what they answer, market_freshness.* says how long that
// stands, market_samples.* makes and answers the generated data, and market_answers.cpp shapes the
// answers from what is at hand.

#include "context.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "functions/market/market_store.hpp"
#include "functions/market/sources/source.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace neugeut::service::functions {

struct MarketSources {
    std::unique_ptr<sources::PriceSource> coins;  // crypto instruments, by Upbit market
    std::unique_ptr<sources::PriceSource> stocks; // us_stock instruments, by ticker
    std::unique_ptr<sources::FxSource> fx;
    std::unique_ptr<sources::NewsSource> news;
};

struct MarketTiming {
    // How long an invest-quotes answer waits for the sources before answering with what it has.
    std::chrono::milliseconds answer_wait{3000};
    // The same for invest-sync, which may have several pages of candles to fetch.
    std::chrono::milliseconds sync_wait{10000};
};

class MarketData : public std::enable_shared_from_this<MarketData> {
  public:
    // Without sources the service answers from the generated sample data only.
    static std::shared_ptr<MarketData> create(Context& context, std::optional<MarketSources> sources,
                                              MarketTiming timing);
    ~MarketData();

    using Done = std::function<void(ApiResult<nlohmann::json>)>;
    // The QuoteSet of these instruments (the caller's), with `sample`, `samples` and `source`.
    void quotes(std::vector<std::int64_t> held, Done done);
    // Fills the instrument's candles and news; answers what was added and from where.
    void sync(const market::CatalogInstrument& instrument, Done done);

  private:
    struct Outcome {
        std::optional<sources::SourceProblem> problem; // none: the source answered
        int added = 0;
        bool pending = false; // still under way when the answer was due
    };
    struct CachedQuote {
        sources::LiveQuote quote;
        Millis fetched_at = 0;
        std::string source;
    };

    // Where the last real dollar rate is kept across restarts.
    static constexpr const char* FX_CACHE = "market.fx";

    MarketData(Context& context, std::optional<MarketSources> sources, MarketTiming timing);

    sources::PriceSource& source_for(const market::CatalogInstrument& instrument);
    bool reachable(const char* source) const;
    void note(const char* source, const std::optional<sources::SourceFailure>& failure);
    // The source's answer, handed back to the database writer.
    template <typename T> std::function<void(T)> on_writer(std::function<void(MarketData&, T)> then);
    // Starts `start` unless a request under `key` is already under way; `then` runs when it ends.
    void once(const std::string& key, std::function<void(std::function<void()> finished)> start,
              std::function<void()> then);

    void fetch_quotes(sources::PriceSource& source, std::vector<const market::CatalogInstrument*> instruments,
                      std::function<void()> then);
    void fetch_fx(std::function<void()> then);
    void refresh_candles(const market::CatalogInstrument& instrument, bool when_due,
                         std::function<void(Outcome)> then);
    void refresh_news(const market::CatalogInstrument& instrument, std::function<void(Outcome)> then);
    Outcome store_news(const market::CatalogInstrument& instrument,
                       const sources::SourceResult<std::vector<sources::Article>>& articles, Keep keep);

    ApiResult<nlohmann::json> answer_quotes(const std::vector<std::int64_t>& held);
    ApiResult<nlohmann::json> answer_sync(const market::CatalogInstrument& instrument, const Outcome& candles,
                                          const Outcome& news);

    Context& m_context;
    MarketTiming m_timing;
    std::map<std::int64_t, CachedQuote> m_quotes;
    std::map<std::int64_t, sources::SourceProblem> m_quote_problems;
    std::optional<sources::FxRate> m_fx;
    Millis m_fx_fetched = 0;
    std::optional<sources::SourceProblem> m_fx_problem;
    std::optional<std::vector<sources::Article>> m_crypto_news;
    Millis m_crypto_news_fetched = 0;
    std::optional<sources::SourceProblem> m_crypto_problem;
    std::map<std::string, Millis> m_down_until;
    std::map<std::string, std::string> m_reported;
    std::map<std::string, std::vector<std::function<void()>>> m_in_flight;
    std::map<std::int64_t, Outcome> m_candle_outcomes, m_news_outcomes;
    // Last: the sources' threads stop before anything they report to goes away.
    std::optional<MarketSources> m_sources;
};

} // namespace neugeut::service::functions

#pragma once

// US share prices in dollars from Twelve Data, with the key from the service's settings: /quote for the
// current price and today's change (several symbols in one request), /time_series for daily bars. The
// free tier gives 8 credits a minute and 800 a day, one credit per symbol; this source spends no more,
// answers RateLimited at once when they are used up, and never waits a minute for the next ones.

#include "functions/market/sources/http_get.hpp"
#include "functions/market/sources/source.hpp"
#include "net/lane.hpp"

namespace neugeut::service::functions::sources {

class TwelveDataSource final : public PriceSource {
  public:
    // An empty key makes every call answer NoKey without a request.
    TwelveDataSource(Endpoint endpoint, std::string key);

    const char* name() const override { return "Twelve Data"; }
    bool has_key() const override { return !m_key.empty(); }
    // A symbol costs a credit, and a minute has 8 of them.
    std::size_t most_per_request() const override { return 8; }
    void quotes(std::vector<std::string> symbols, QuotesDone done) override;
    void daily_candles(std::string symbol, std::string from_day, std::string today,
                       CandlesDone done) override;

  private:
    SourceResult<nlohmann::json> get(const std::string& path_and_query, int credits,
                                     const std::atomic<bool>& cancel);

    Endpoint m_endpoint;
    std::string m_key;
    net::RateLimit m_limit;
    net::Lane m_lane;
};

// Twelve Data's error objects ({code, message, status: "error"}) as a failure; none for any other JSON.
std::optional<SourceFailure> twelve_data_error(const nlohmann::json& body);
SourceResult<std::map<std::string, LiveQuote>> parse_twelve_data_quotes(const nlohmann::json& body);
SourceResult<std::vector<market::Candle>> parse_twelve_data_series(const nlohmann::json& body);

} // namespace neugeut::service::functions::sources

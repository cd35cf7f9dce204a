#pragma once

// Coin prices in won from Upbit's public quotation API (no key): /v1/ticker for the current price and
// the change since the day began (00:00 UTC), /v1/candles/days for daily bars, 200 at a time. Upbit
// allows 10 requests a second per address for each group; this source keeps to 8.

#include "functions/market/sources/http_get.hpp"
#include "functions/market/sources/source.hpp"
#include "net/lane.hpp"

namespace neugeut::service::functions::sources {

class UpbitSource final : public PriceSource {
  public:
    explicit UpbitSource(Endpoint endpoint);

    const char* name() const override { return "Upbit"; }
    void quotes(std::vector<std::string> markets, QuotesDone done) override;
    void daily_candles(std::string market, std::string from_day, std::string today,
                       CandlesDone done) override;

  private:
    SourceResult<net::HttpReply> get(const std::string& path_and_query, const std::atomic<bool>& cancel);
    SourceResult<std::map<std::string, LiveQuote>> tickers(const std::vector<std::string>& markets,
                                                           const std::atomic<bool>& cancel);
    SourceResult<std::vector<market::Candle>> candles(const std::string& market, const std::string& from_day,
                                                      const std::string& today,
                                                      const std::atomic<bool>& cancel);

    Endpoint m_endpoint;
    net::RateLimit m_limit;
    net::Lane m_lane; // last: its threads stop before the rest goes away
};

// The documented answers, read (exposed for the tests of the source's shapes).
SourceResult<std::map<std::string, LiveQuote>> parse_upbit_tickers(const std::string& body);
// Bars as Upbit sends them, newest first.
SourceResult<std::vector<market::Candle>> parse_upbit_candles(const std::string& body);

} // namespace neugeut::service::functions::sources

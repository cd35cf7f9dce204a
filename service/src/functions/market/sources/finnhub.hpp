#pragma once

// News from Finnhub, with the key from the service's settings: /api/v1/company-news for a US share's
// news between two days, /api/v1/news?category=crypto for the latest coin news. The free tier allows 60
// calls a minute; this source keeps to 50 and stops for a minute after a 429.

#include "functions/market/sources/http_get.hpp"
#include "functions/market/sources/source.hpp"
#include "net/lane.hpp"

namespace neugeut::service::functions::sources {

class FinnhubSource final : public NewsSource {
  public:
    // An empty key makes every call answer NoKey without a request.
    FinnhubSource(Endpoint endpoint, std::string key);

    const char* name() const override { return "Finnhub"; }
    bool has_key() const override { return !m_key.empty(); }
    void company_news(std::string symbol, std::string from_day, std::string to_day, Done done) override;
    void crypto_news(Done done) override;

  private:
    void request(std::string path_and_query, Done done);

    Endpoint m_endpoint;
    std::string m_key;
    net::RateLimit m_limit;
    net::Lane m_lane;
};

// The documented list of articles; items without a headline or an address are left out.
SourceResult<std::vector<Article>> parse_finnhub_news(const std::string& body);

} // namespace neugeut::service::functions::sources

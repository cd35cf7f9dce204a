#pragma once

// The won-per-dollar rate from the European Central Bank's daily euro reference rates
// (/stats/eurofxref/eurofxref-daily.xml, no key): both are quoted against the euro, so won per dollar
// is the KRW rate over the USD rate. The rates are set once a working day, around 16:00 CET.

#include "functions/market/sources/http_get.hpp"
#include "functions/market/sources/source.hpp"
#include "net/lane.hpp"

namespace neugeut::service::functions::sources {

class EcbSource final : public FxSource {
  public:
    explicit EcbSource(Endpoint endpoint);

    const char* name() const override { return "ECB"; }
    void won_per_dollar(Done done) override;

  private:
    Endpoint m_endpoint;
    net::Lane m_lane;
};

// The rate of the daily file, rounded to two decimals.
SourceResult<FxRate> parse_ecb_daily(const std::string& xml);

} // namespace neugeut::service::functions::sources

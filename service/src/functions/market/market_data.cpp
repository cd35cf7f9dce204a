#include "functions/market/market_data.hpp"

#include "functions/gather.hpp"
#include "functions/market/market_freshness.hpp"
#include "functions/market/market_samples.hpp"
#include "functions/market/sources/plausible.hpp"
#include "functions/outside_json.hpp"
#include "functions/source_cache.hpp"

#include <algorithm>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;

} // namespace

std::shared_ptr<MarketData> MarketData::create(Context& context, std::optional<MarketSources> sources,
                                               MarketTiming timing) {
    return std::shared_ptr<MarketData>(new MarketData(context, std::move(sources), timing));
}

MarketData::MarketData(Context& context, std::optional<MarketSources> sources, MarketTiming timing)
    : m_context(context), m_timing(timing), m_sources(std::move(sources)) {
    // The last real rate survives a restart, so an offline start still answers it (as stale).
    if (auto cached = read_source_cache(context.db, FX_CACHE); cached && *cached) {
        // Read as warily as the source itself: a copy kept by an older version may hold what it let through.
        auto body = json::parse((*cached)->body, nullptr, false);
        auto rate = number_field(body, "rate");
        if (rate && sources::plausible_won_per_dollar(*rate)) {
            m_fx = sources::FxRate{*rate, text_field(body, "date").value_or("")};
            m_fx_fetched = (*cached)->fetched_at;
        }
    }
}

MarketData::~MarketData() = default;

void MarketData::quotes(std::vector<std::int64_t> held, Done done) {
    if (!m_sources)
        return done(sample_quotes(m_context.db, held, m_context.clock.now()));
    Millis now = m_context.clock.now();
    std::vector<const market::CatalogInstrument*> coins, shares;
    for (std::int64_t id : held) {
        const auto* instrument = market::catalog_instrument(id);
        if (!instrument)
            continue;
        auto cached = m_quotes.find(id);
        if (cached == m_quotes.end() || !fresh(cached->second.fetched_at, quote_life(*instrument), now))
            (market::is_coin(*instrument) ? coins : shares).push_back(instrument);
    }
    auto gather = Gather::create(m_context, m_timing.answer_wait, [weak = weak_from_this(), held, done] {
        if (auto self = weak.lock())
            done(self->answer_quotes(held));
    });
    auto ask = [&](sources::PriceSource& source,
                   const std::vector<const market::CatalogInstrument*>& instruments) {
        if (instruments.empty() || !source.has_key() || !reachable(source.name()))
            return;
        // In groups the source takes in one request; each group gets its answer, or its failure, alone.
        std::size_t most = std::max<std::size_t>(1, source.most_per_request());
        for (std::size_t at = 0; at < instruments.size(); at += most)
            fetch_quotes(
                source,
                {instruments.begin() + static_cast<std::ptrdiff_t>(at),
                 instruments.begin() + static_cast<std::ptrdiff_t>(std::min(at + most, instruments.size()))},
                gather->expect());
    };
    ask(*m_sources->coins, coins);
    ask(*m_sources->stocks, shares);
    if (!(m_fx && fx_current(*m_fx, m_fx_fetched, now)) && reachable(m_sources->fx->name()))
        fetch_fx(gather->expect());
    gather->start();
    // The charts and the news card read stored candles and news: bring them up to date for the next look,
    // without waiting (news at most every half hour per share, and one feed for all coins).
    for (std::int64_t id : held)
        if (const auto* instrument = market::catalog_instrument(id)) {
            refresh_candles(*instrument, true, nullptr);
            refresh_news(*instrument, [](Outcome) {});
        }
}

void MarketData::sync(const market::CatalogInstrument& instrument, Done done) {
    if (!m_sources)
        return done(sample_sync(m_context.db, instrument, m_context.clock.now()));
    struct Results {
        Outcome candles{std::nullopt, 0, true};
        Outcome news{std::nullopt, 0, true};
    };
    auto results = std::make_shared<Results>();
    auto gather =
        Gather::create(m_context, m_timing.sync_wait, [weak = weak_from_this(), &instrument, results, done] {
            if (auto self = weak.lock())
                done(self->answer_sync(instrument, results->candles, results->news));
        });
    auto candles_done = gather->expect();
    auto news_done = gather->expect();
    refresh_candles(instrument, true, [results, candles_done](Outcome outcome) {
        results->candles = outcome;
        candles_done();
    });
    refresh_news(instrument, [results, news_done](Outcome outcome) {
        results->news = outcome;
        news_done();
    });
    gather->start();
}

} // namespace neugeut::service::functions

/*
 * Asks the outside sources for quotes, the dollar rate, candles and news, and keeps what they
 * answer in memory or in the database. Requests go through once(), which lets callers under the
 * same key share one, and results return through on_writer(), so member state is changed on the
 * database writer and not on a source's thread. On arrival the order matters: note() records the
 * source's health, the result or its problem is stored, and finished() then wakes the waiting
 * callers. The refresh methods first check key, stored age and reachability, and answer at once
 * when no request is needed.
 */
#include "functions/market/market_data.hpp"

#include "functions/market/market.hpp"
#include "functions/market/market_freshness.hpp"
#include "functions/routes.hpp"
#include "functions/source_cache.hpp"

#include <iostream>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;
using sources::SourceProblem;

// How many days of company news a share's feed is asked for.
constexpr int NEWS_DAYS = 7;

// What the instrument's source knows it by.
std::string code_of(const market::CatalogInstrument& instrument) {
    return market::is_coin(instrument) ? instrument.market : instrument.symbol;
}

} // namespace

// m_sources must be set, as it is dereferenced without a check; quotes() and sync() return earlier
// when it is not.
sources::PriceSource& MarketData::source_for(const market::CatalogInstrument& instrument) {
    return market::is_coin(instrument) ? *m_sources->coins : *m_sources->stocks;
}

// A source without an entry is not marked down. Once the pause has run out the entry no longer
// counts, the next request may go out, and note() then clears or renews it.
bool MarketData::reachable(const char* source) const {
    auto down = m_down_until.find(source);
    return down == m_down_until.end() || down->second <= m_context.clock.now();
}

// Has to be called for successes as well as failures, since a success is what reports the recovery
// and ends the pause.
void MarketData::note(const char* source, const std::optional<sources::SourceFailure>& failure) {
    // One line when a source's state changes, not one per request.
    std::string said = failure ? failure->message : std::string();
    // A source not seen before starts with the empty string, which also stands for success, so a
    // first success prints nothing.
    auto& before = m_reported[source];
    if (said != before) {
        if (failure)
            std::cerr << "neugeut-service: " << failure->message << '\n';
        else
            std::cerr << "neugeut-service: " << source << ": 다시 받아 와요\n";
        before = said;
    }
    // Only an unreachable source is paused. After another kind of failure the pause is lifted,
    // just as after a success.
    if (failure && failure->problem == SourceProblem::Unreachable)
        m_down_until[source] = m_context.clock.now() + DOWN_PAUSE;
    else
        m_down_until.erase(source);
}

// Callers name T themselves, as it cannot be deduced from the lambdas they pass. The result makes
// two hops: the source calls the returned function, which queues the work, and `then` runs on the
// writer if the object still exists.
template <typename T> std::function<void(T)> MarketData::on_writer(std::function<void(MarketData&, T)> then) {
    // The source's thread holds only a weak reference: the service may be stopping meanwhile.
    return [weak = weak_from_this(), context = &m_context, then = std::move(then)](T result) {
        functions::on_writer(*context, [weak, then, result = std::move(result)]() mutable {
            if (auto self = weak.lock())
                then(*self, std::move(result));
        });
    };
}

// An entry in m_in_flight means that a request is under way, and its list holds the waiters.
// `start` has to see to it that `finished` is called exactly once: without that call the key stays
// taken, and later callers join a request that never ends.
void MarketData::once(const std::string& key, std::function<void(std::function<void()> finished)> start,
                      std::function<void()> then) {
    auto& waiting = m_in_flight[key];
    bool first = waiting.empty();
    // A caller without a callback adds an empty one, because a non-empty list is what marks the
    // request as running. Queued before `start`, it is also reached by a finish that happens
    // inside `start`.
    waiting.push_back(then ? std::move(then) : [] {});
    if (!first)
        return;
    start([weak = weak_from_this(), key] {
        auto self = weak.lock();
        if (!self)
            return;
        // The entry is taken out before the waiters run, so a waiter asking for the same key
        // starts a new request instead of growing the list being walked.
        auto node = self->m_in_flight.extract(key);
        for (auto& waiter : node.mapped())
            waiter();
    });
}

void MarketData::fetch_quotes(sources::PriceSource& source,
                              std::vector<const market::CatalogInstrument*> instruments,
                              std::function<void()> then) {
    std::vector<std::string> codes;
    // The key lists the codes in order, so a call joins only the very same group: AAA, BBB and
    // BBB, AAA are two requests.
    std::string key = std::string("quotes:") + source.name();
    for (const auto* instrument : instruments) {
        codes.push_back(code_of(*instrument));
        key += ":" + codes.back();
    }
    once(
        key,
        [this, &source, instruments, codes](std::function<void()> finished) {
            source.quotes(
                codes,
                on_writer<sources::SourceResult<std::map<std::string, sources::LiveQuote>>>(
                    [&source, instruments, finished](MarketData& self, auto result) {
                        self.note(source.name(), result ? std::nullopt : std::optional(result.error()));
                        Millis now = self.m_context.clock.now();
                        for (const auto* instrument : instruments) {
                            // A failed request marks each instrument of the group but leaves older
                            // quotes in m_quotes, where answer_quotes still finds them.
                            if (!result) {
                                self.m_quote_problems[instrument->id] = result.error().problem;
                                continue;
                            }
                            auto found = result->find(code_of(*instrument));
                            // The source answered but without this code, so the problem stays with
                            // this instrument and the others keep their new prices.
                            if (found == result->end()) {
                                self.m_quote_problems[instrument->id] = SourceProblem::Unknown;
                                continue;
                            }
                            self.m_quotes[instrument->id] = CachedQuote{found->second, now, source.name()};
                            self.m_quote_problems.erase(instrument->id);
                        }
                        // Comes last because the waiters may build the answer from the maps filled
                        // above.
                        finished();
                    }));
        },
        std::move(then));
}

void MarketData::fetch_fx(std::function<void()> then) {
    once(
        "fx",
        [this](std::function<void()> finished) {
            m_sources->fx->won_per_dollar(
                on_writer<sources::SourceResult<sources::FxRate>>([finished](MarketData& self, auto result) {
                    auto& fx = *self.m_sources->fx;
                    self.note(fx.name(), result ? std::nullopt : std::optional(result.error()));
                    if (result) {
                        self.m_fx = *result;
                        self.m_fx_fetched = self.m_context.clock.now();
                        self.m_fx_problem.reset();
                        // The constructor reads this copy back at the next start and looks for the
                        // same two fields. If the write fails, the rate in memory still stands.
                        auto kept = write_source_cache(
                            self.m_context.db, FX_CACHE,
                            json{{"rate", result->won_per_dollar}, {"date", result->date}}.dump(),
                            self.m_fx_fetched);
                        if (!kept)
                            std::cerr << "neugeut-service: 환율을 저장하지 못했어요: " << kept.error().details
                                      << '\n';
                    } else {
                        // m_fx is left alone, so the last good rate goes on being answered, with
                        // the problem counting towards its staleness.
                        self.m_fx_problem = result.error().problem;
                    }
                    finished();
                }));
        },
        std::move(then));
}

// `then` may be null, and it may run before this method returns. The request keeps only a
// reference to the instrument, which therefore has to outlive it.
void MarketData::refresh_candles(const market::CatalogInstrument& instrument, bool when_due,
                                 std::function<void(Outcome)> then) {
    auto report = [&](Outcome outcome) {
        if (then)
            then(outcome);
    };
    auto& source = source_for(instrument);
    if (!source.has_key())
        return report(Outcome{SourceProblem::NoKey});
    auto state = data_state(m_context.db, instrument.id, Dataset::Candles);
    // A failed database read is reported as BadAnswer, not Unreachable, so answer_sync does not
    // generate samples because of it.
    if (!state)
        return report(Outcome{SourceProblem::BadAnswer});
    Millis now = m_context.clock.now();
    bool real = state->origin == Origin::Real;
    // Checked before reachability, so fresh stored data counts as a success even while the source
    // is down. The empty Outcome means no problem and nothing added.
    if (when_due && stored_fresh(*state, candle_life(instrument), now))
        return report(Outcome{});
    if (!reachable(source.name()))
        return report(Outcome{SourceProblem::Unreachable});
    std::string today = day_key_of(now);
    std::string from = add_days(today, -CANDLE_DAYS);
    // With real rows stored, the request begins at the last stored day, which is fetched again: if
    // that was two days ago, three days are asked for. Generated rows do not shorten it, so the
    // whole window is fetched. A last day older than the window leaves `from` as it is.
    if (real)
        if (auto last = last_candle_day(m_context.db, instrument.id); last && *last && **last > from)
            from = **last;
    std::int64_t id = instrument.id;
    once(
        "candles:" + std::to_string(id),
        [this, &source, &instrument, from, today](std::function<void()> finished) {
            source.daily_candles(
                code_of(instrument), from, today,
                on_writer<sources::SourceResult<std::vector<market::Candle>>>(
                    [&source, &instrument, finished](MarketData& self, auto bars) {
                        self.note(source.name(), bars ? std::nullopt : std::optional(bars.error()));
                        Outcome outcome;
                        if (!bars) {
                            outcome.problem = bars.error().problem;
                        } else {
                            auto stored = store_real_candles(self.m_context.db, instrument.id, *bars,
                                                             source.name(), self.m_context.clock.now());
                            if (stored) {
                                outcome.added = *stored;
                            } else {
                                std::cerr
                                    << "neugeut-service: 캔들을 저장하지 못했어요: " << stored.error().details
                                    << '\n';
                                outcome.problem = SourceProblem::BadAnswer;
                            }
                        }
                        // Kept per instrument because the waiters of once() take no argument; each
                        // caller that joined the request reads its outcome from here.
                        self.m_candle_outcomes[instrument.id] = outcome;
                        finished();
                    }));
        },
        [weak = weak_from_this(), id, then] {
            auto self = weak.lock();
            if (self && then)
                then(self->m_candle_outcomes[id]);
        });
}

// A failed fetch passes its problem on and writes nothing. refresh_news keeps only relevant
// articles of the general coin feed, but all of a share's own feed.
MarketData::Outcome
MarketData::store_news(const market::CatalogInstrument& instrument,
                       const sources::SourceResult<std::vector<sources::Article>>& articles, Keep keep) {
    if (!articles)
        return Outcome{articles.error().problem};
    auto stored = store_real_news(m_context.db, instrument, *articles, keep, m_sources->news->name(),
                                  m_context.clock.now());
    if (!stored) {
        std::cerr << "neugeut-service: 소식을 저장하지 못했어요: " << stored.error().details << '\n';
        return Outcome{SourceProblem::BadAnswer};
    }
    return Outcome{std::nullopt, *stored};
}

// Unlike in refresh_candles, `then` must be callable: it is called without a check, possibly
// before this method returns. The instrument has to outlive the request here too.
void MarketData::refresh_news(const market::CatalogInstrument& instrument,
                              std::function<void(Outcome)> then) {
    auto& news = *m_sources->news;
    if (!news.has_key())
        return then(Outcome{SourceProblem::NoKey});
    auto state = data_state(m_context.db, instrument.id, Dataset::News);
    if (!state)
        return then(Outcome{SourceProblem::BadAnswer});
    Millis now = m_context.clock.now();
    // Asked per instrument, so a coin whose stored news is fresh does not touch the shared feed.
    if (stored_fresh(*state, NEWS_LIFE, now))
        return then(Outcome{});
    if (!reachable(news.name()))
        return then(Outcome{SourceProblem::Unreachable});
    std::int64_t id = instrument.id;
    if (market::is_coin(instrument)) {
        // Coin news comes from one general feed, fetched once for all coins and matched to each.
        if (m_crypto_news && fresh(m_crypto_news_fetched, NEWS_LIFE, now))
            return then(store_news(instrument, *m_crypto_news, Keep::RelevantOnly));
        // All coins share this key: when several are held, the first starts the fetch, the others
        // join, and each waiter stores the articles for its own coin.
        once(
            "news:crypto",
            [this, &news](std::function<void()> finished) {
                news.crypto_news(on_writer<sources::SourceResult<std::vector<sources::Article>>>(
                    [finished](MarketData& self, auto articles) {
                        auto& source = *self.m_sources->news;
                        self.note(source.name(), articles ? std::nullopt : std::optional(articles.error()));
                        if (articles) {
                            self.m_crypto_news = std::move(*articles);
                            self.m_crypto_news_fetched = self.m_context.clock.now();
                            self.m_crypto_problem.reset();
                        } else {
                            // Older articles stay in m_crypto_news after a failure. The waiters
                            // therefore look at the problem first, or they would store the old
                            // feed as if it had just arrived.
                            self.m_crypto_problem = articles.error().problem;
                        }
                        finished();
                    }));
            },
            [weak = weak_from_this(), &instrument, then] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (self->m_crypto_problem || !self->m_crypto_news)
                    return then(Outcome{self->m_crypto_problem.value_or(SourceProblem::BadAnswer)});
                then(self->store_news(instrument, *self->m_crypto_news, Keep::RelevantOnly));
            });
        return;
    }
    std::string today = day_key_of(now);
    once(
        "news:" + std::to_string(id),
        [this, &news, &instrument, today](std::function<void()> finished) {
            news.company_news(instrument.symbol, add_days(today, -NEWS_DAYS), today,
                              on_writer<sources::SourceResult<std::vector<sources::Article>>>(
                                  [&instrument, finished](MarketData& self, auto articles) {
                                      self.note(self.m_sources->news->name(),
                                                articles ? std::nullopt : std::optional(articles.error()));
                                      // Stored here and not in the waiters, so joined callers
                                      // share one outcome and the articles are written once per
                                      // request.
                                      self.m_news_outcomes[instrument.id] =
                                          self.store_news(instrument, articles, Keep::All);
                                      finished();
                                  }));
        },
        [weak = weak_from_this(), id, then] {
            // If the object is gone by now, `then` is not called at all.
            if (auto self = weak.lock())
                then(self->m_news_outcomes[id]);
        });
}

} // namespace neugeut::service::functions

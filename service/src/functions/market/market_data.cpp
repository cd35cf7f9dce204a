#include "functions/market/market_data.hpp"

#include "functions/gather.hpp"
#include "functions/market/market.hpp"
#include "functions/routes.hpp"
#include "functions/source_cache.hpp"

#include <algorithm>
#include <iostream>
#include <set>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;
using sources::SourceProblem;

constexpr Millis MINUTE = 60000;
// How long a fetched price stands before it is asked for again.
constexpr Millis COIN_QUOTE_LIFE = MINUTE / 2;
constexpr Millis SHARE_QUOTE_LIFE = 10 * MINUTE;
// Candles of past days never change; today's bar does, so it is fetched again after this long.
constexpr Millis COIN_CANDLE_LIFE = 10 * MINUTE;
constexpr Millis SHARE_CANDLE_LIFE = 4 * 60 * MINUTE;
constexpr Millis NEWS_LIFE = 30 * MINUTE;
// The ECB sets its rates once a working day; a rate of an earlier day is asked for again after this.
constexpr Millis FX_RETRY = 60 * MINUTE;
// A source that could not be reached is left alone this long, so answers come at once while offline.
constexpr Millis DOWN_PAUSE = MINUTE / 2;
constexpr int NEWS_DAYS = 7;
constexpr const char* SAMPLE_SOURCE = "샘플 데이터 (실제 시세 아님)";
constexpr const char* FX_CACHE = "market.fx";

bool is_coin(const rpc::CatalogInstrument& instrument) {
    return std::string_view(instrument.kind) == "crypto";
}

std::string code_of(const rpc::CatalogInstrument& instrument) {
    return is_coin(instrument) ? instrument.market : instrument.symbol;
}

const char* problem_name(SourceProblem problem) {
    switch (problem) {
    case SourceProblem::NoKey:
        return "no_key";
    case SourceProblem::Unreachable:
        return "unreachable";
    case SourceProblem::RateLimited:
        return "rate_limited";
    case SourceProblem::Refused:
        return "refused";
    case SourceProblem::Unknown:
        return "unknown";
    case SourceProblem::BadAnswer:
        return "bad_answer";
    }
    return "unknown";
}

// Where an instrument's stored candles and news came from.
struct Origins {
    Origin candles = Origin::None;
    Origin news = Origin::None;
};

ApiResult<Origins> origins_of(db::Database& db, std::int64_t instrument_id) {
    return Origins{NEUGEUT_TRY(data_state(db, instrument_id, Dataset::Candles)).origin,
                   NEUGEUT_TRY(data_state(db, instrument_id, Dataset::News)).origin};
}

// What of the instrument's stored data is generated: "candles", "news".
std::vector<std::string> sample_parts(const Origins& origins) {
    std::vector<std::string> parts;
    if (origins.candles == Origin::Sample)
        parts.push_back("candles");
    if (origins.news == Origin::Sample)
        parts.push_back("news");
    return parts;
}

} // namespace

std::shared_ptr<MarketData> MarketData::create(Context& context, std::optional<MarketSources> sources,
                                               MarketTiming timing) {
    return std::shared_ptr<MarketData>(new MarketData(context, std::move(sources), timing));
}

MarketData::MarketData(Context& context, std::optional<MarketSources> sources, MarketTiming timing)
    : m_context(context), m_timing(timing), m_sources(std::move(sources)) {
    // The last real rate survives a restart, so an offline start still answers it (as stale).
    if (auto cached = read_source_cache(context.db, FX_CACHE); cached && *cached) {
        auto body = json::parse((*cached)->body, nullptr, false);
        if (body.is_object() && body.value("rate", 0.0) > 0) {
            m_fx = sources::FxRate{body["rate"].get<double>(), body.value("date", std::string())};
            m_fx_fetched = (*cached)->fetched_at;
        }
    }
}

MarketData::~MarketData() = default;

sources::PriceSource& MarketData::source_for(const rpc::CatalogInstrument& instrument) {
    return is_coin(instrument) ? *m_sources->coins : *m_sources->stocks;
}

bool MarketData::reachable(const char* source) const {
    auto down = m_down_until.find(source);
    return down == m_down_until.end() || down->second <= m_context.clock.now();
}

void MarketData::note(const char* source, const std::optional<sources::SourceFailure>& failure) {
    // One line when a source's state changes, not one per request.
    std::string said = failure ? failure->message : std::string();
    auto& before = m_reported[source];
    if (said != before) {
        if (failure)
            std::cerr << "neugeut-service: " << failure->message << '\n';
        else
            std::cerr << "neugeut-service: " << source << ": 다시 받아 와요\n";
        before = said;
    }
    if (failure && failure->problem == SourceProblem::Unreachable)
        m_down_until[source] = m_context.clock.now() + DOWN_PAUSE;
    else
        m_down_until.erase(source);
}

template <typename T> std::function<void(T)> MarketData::on_writer(std::function<void(MarketData&, T)> then) {
    // The source's thread holds only a weak reference: the service may be stopping meanwhile.
    return [weak = weak_from_this(), context = &m_context, then = std::move(then)](T result) {
        functions::on_writer(*context, [weak, then, result = std::move(result)]() mutable {
            if (auto self = weak.lock())
                then(*self, std::move(result));
        });
    };
}

void MarketData::once(const std::string& key, std::function<void(std::function<void()> finished)> start,
                      std::function<void()> then) {
    auto& waiting = m_in_flight[key];
    bool first = waiting.empty();
    waiting.push_back(then ? std::move(then) : [] {});
    if (!first)
        return;
    start([weak = weak_from_this(), key] {
        auto self = weak.lock();
        if (!self)
            return;
        auto node = self->m_in_flight.extract(key);
        for (auto& waiter : node.mapped())
            waiter();
    });
}

void MarketData::fetch_quotes(sources::PriceSource& source,
                              std::vector<const rpc::CatalogInstrument*> instruments,
                              std::function<void()> then) {
    std::vector<std::string> codes;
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
                            if (!result) {
                                self.m_quote_problems[instrument->id] = result.error().problem;
                                continue;
                            }
                            auto found = result->find(code_of(*instrument));
                            if (found == result->end()) {
                                self.m_quote_problems[instrument->id] = SourceProblem::Unknown;
                                continue;
                            }
                            self.m_quotes[instrument->id] = CachedQuote{found->second, now, source.name()};
                            self.m_quote_problems.erase(instrument->id);
                        }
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
                        auto kept = write_source_cache(
                            self.m_context.db, FX_CACHE,
                            json{{"rate", result->won_per_dollar}, {"date", result->date}}.dump(),
                            self.m_fx_fetched);
                        if (!kept)
                            std::cerr << "neugeut-service: 환율을 저장하지 못했어요: " << kept.error().details
                                      << '\n';
                    } else {
                        self.m_fx_problem = result.error().problem;
                    }
                    finished();
                }));
        },
        std::move(then));
}

void MarketData::refresh_candles(const rpc::CatalogInstrument& instrument, bool when_due,
                                 std::function<void(Outcome)> then) {
    auto report = [&](Outcome outcome) {
        if (then)
            then(outcome);
    };
    auto& source = source_for(instrument);
    if (!source.has_key())
        return report(Outcome{SourceProblem::NoKey});
    auto state = data_state(m_context.db, instrument.id, Dataset::Candles);
    if (!state)
        return report(Outcome{SourceProblem::BadAnswer});
    Millis now = m_context.clock.now();
    Millis life = is_coin(instrument) ? COIN_CANDLE_LIFE : SHARE_CANDLE_LIFE;
    bool real = state->origin == Origin::Real;
    if (when_due && real && state->fetched_at && now - *state->fetched_at < life)
        return report(Outcome{});
    if (!reachable(source.name()))
        return report(Outcome{SourceProblem::Unreachable});
    std::string today = day_key_of(now);
    std::string from = add_days(today, -CANDLE_DAYS);
    if (real)
        if (auto last = last_candle_day(m_context.db, instrument.id); last && *last && **last > from)
            from = **last;
    std::int64_t id = instrument.id;
    once(
        "candles:" + std::to_string(id),
        [this, &source, &instrument, from, today](std::function<void()> finished) {
            source.daily_candles(
                code_of(instrument), from, today,
                on_writer<sources::SourceResult<std::vector<rpc::Candle>>>(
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

MarketData::Outcome
MarketData::store_news(const rpc::CatalogInstrument& instrument,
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

void MarketData::refresh_news(const rpc::CatalogInstrument& instrument, std::function<void(Outcome)> then) {
    auto& news = *m_sources->news;
    if (!news.has_key())
        return then(Outcome{SourceProblem::NoKey});
    auto state = data_state(m_context.db, instrument.id, Dataset::News);
    if (!state)
        return then(Outcome{SourceProblem::BadAnswer});
    Millis now = m_context.clock.now();
    if (state->origin == Origin::Real && state->fetched_at && now - *state->fetched_at < NEWS_LIFE)
        return then(Outcome{});
    if (!reachable(news.name()))
        return then(Outcome{SourceProblem::Unreachable});
    std::int64_t id = instrument.id;
    if (is_coin(instrument)) {
        // Coin news comes from one general feed, fetched once for all coins and matched to each.
        if (m_crypto_news && now - m_crypto_news_fetched < NEWS_LIFE)
            return then(store_news(instrument, *m_crypto_news, Keep::RelevantOnly));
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
                                      self.m_news_outcomes[instrument.id] =
                                          self.store_news(instrument, articles, Keep::All);
                                      finished();
                                  }));
        },
        [weak = weak_from_this(), id, then] {
            if (auto self = weak.lock())
                then(self->m_news_outcomes[id]);
        });
}

void MarketData::quotes(std::vector<std::int64_t> held, Done done) {
    if (!m_sources)
        return done(sample_quotes(held));
    Millis now = m_context.clock.now();
    std::vector<const rpc::CatalogInstrument*> coins, shares;
    for (std::int64_t id : held) {
        const auto* instrument = rpc::catalog_instrument(id);
        if (!instrument)
            continue;
        auto cached = m_quotes.find(id);
        Millis life = is_coin(*instrument) ? COIN_QUOTE_LIFE : SHARE_QUOTE_LIFE;
        if (cached == m_quotes.end() || now - cached->second.fetched_at >= life)
            (is_coin(*instrument) ? coins : shares).push_back(instrument);
    }
    auto gather = Gather::create(m_context, m_timing.answer_wait, [weak = weak_from_this(), held, done] {
        if (auto self = weak.lock())
            done(self->answer_quotes(held));
    });
    auto ask = [&](sources::PriceSource& source,
                   const std::vector<const rpc::CatalogInstrument*>& instruments) {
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
    std::string today = day_key_of(now);
    bool fx_current = m_fx && (m_fx->date == today || now - m_fx_fetched < FX_RETRY);
    if (!fx_current && reachable(m_sources->fx->name()))
        fetch_fx(gather->expect());
    gather->start();
    // The charts and the news card read stored candles and news: bring them up to date for the next look,
    // without waiting (news at most every half hour per share, and one feed for all coins).
    for (std::int64_t id : held)
        if (const auto* instrument = rpc::catalog_instrument(id)) {
            refresh_candles(*instrument, true, nullptr);
            refresh_news(*instrument, [](Outcome) {});
        }
}

ApiResult<json> MarketData::answer_quotes(const std::vector<std::int64_t>& held) {
    Millis now = m_context.clock.now();
    std::string today = day_key_of(now);
    json quotes = json::object(), missing = json::array(), samples = json::object();
    std::set<std::string> used;
    bool sample = false;
    auto quote_json = [](double price, std::optional<double> change, const std::string& date) {
        return json{{"price", price}, {"changePct", change ? json(*change) : json()}, {"date", date}};
    };
    for (std::int64_t id : held) {
        const auto* instrument = rpc::catalog_instrument(id);
        if (!instrument) {
            missing.push_back(json{{"instrument_id", id}, {"reason", "unknown_instrument"}});
            continue;
        }
        std::string key = std::to_string(id);
        auto origins = NEUGEUT_TRY(origins_of(m_context.db, id));
        auto parts = sample_parts(origins);
        auto& source = source_for(*instrument);
        auto cached = m_quotes.find(id);
        auto problem = m_quote_problems.find(id);
        if (!source.has_key()) {
            missing.push_back(json{{"instrument_id", id}, {"reason", "no_key"}});
        } else if (cached != m_quotes.end()) {
            const auto& [quote, fetched_at, name] = cached->second;
            Millis life = is_coin(*instrument) ? COIN_QUOTE_LIFE : SHARE_QUOTE_LIFE;
            quotes[key] = quote_json(quote.price, quote.change_pct, quote.date);
            quotes[key]["source"] = name;
            quotes[key]["stale"] = now - fetched_at >= life;
            used.insert(name);
        } else if (origins.candles == Origin::Real) {
            // The source is failing or busy: the last real close stands in, marked as old.
            auto stored = NEUGEUT_TRY(stored_quote(m_context.db, id));
            if (stored) {
                quotes[key] = quote_json(stored->price, stored->change_pct, stored->date);
                quotes[key]["source"] = source.name();
                quotes[key]["stale"] = true;
                used.insert(source.name());
            } else {
                missing.push_back(json{{"instrument_id", id}, {"reason", "no_price"}});
            }
        } else if (!reachable(source.name()) ||
                   (problem != m_quote_problems.end() && problem->second == SourceProblem::Unreachable)) {
            // Offline: the generated price, the same one the sample chart ends on.
            NEUGEUT_TRY(fill_candles(m_context.db, *instrument, today));
            NEUGEUT_TRY(mark_sample(m_context.db, id, Dataset::Candles));
            origins.candles = Origin::Sample;
            auto stored = NEUGEUT_TRY(stored_quote(m_context.db, id));
            if (stored) {
                quotes[key] = quote_json(stored->price, stored->change_pct, stored->date);
                quotes[key]["sample"] = true;
                parts = sample_parts(origins);
                parts.insert(parts.begin(), "price");
                sample = true;
            }
        } else {
            missing.push_back(json{
                {"instrument_id", id},
                {"reason", "no_price"},
                {"detail", problem == m_quote_problems.end() ? "pending" : problem_name(problem->second)}});
        }
        if (!parts.empty())
            samples[key] = parts;
    }
    json fx;
    if (m_fx) {
        bool stale = m_fx_problem.has_value() || m_fx->date < add_days(today, -4);
        fx = json{{"rate", m_fx->won_per_dollar},
                  {"date", m_fx->date},
                  {"source", m_sources->fx->name()},
                  {"stale", stale}};
        used.insert(m_sources->fx->name());
    } else if (!reachable(m_sources->fx->name()) || m_fx_problem == SourceProblem::Unreachable) {
        fx = json{{"rate", dollar_rate(today)}, {"date", today}, {"sample", true}};
        sample = true;
    }
    std::string source;
    for (const auto& name : used)
        source += (source.empty() ? "" : " · ") + name;
    if (sample)
        source += std::string(source.empty() ? "" : " · ") + SAMPLE_SOURCE;
    return json{{"quotes", quotes}, {"fx", fx},           {"missing", missing},
                {"sample", sample}, {"samples", samples}, {"source", source}};
}

void MarketData::sync(const rpc::CatalogInstrument& instrument, Done done) {
    if (!m_sources)
        return done(sample_sync(instrument));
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

ApiResult<json> MarketData::answer_sync(const rpc::CatalogInstrument& instrument, const Outcome& candles,
                                        const Outcome& news) {
    std::string today = day_key_of(m_context.clock.now());
    json candles_json{{"from", add_days(today, -CANDLE_DAYS)},
                      {"to", today},
                      {"added", candles.added},
                      {"source", source_for(instrument).name()}};
    json news_json{{"added", news.added}, {"source", m_sources->news->name()}};
    // Offline with nothing real stored: the generated data, recorded as such.
    auto origins = NEUGEUT_TRY(origins_of(m_context.db, instrument.id));
    bool made_candles = false, made_news = false;
    if (candles.problem == SourceProblem::Unreachable && origins.candles != Origin::Real) {
        made_candles = true;
        auto fill = NEUGEUT_TRY(fill_candles(m_context.db, instrument, today));
        NEUGEUT_TRY(mark_sample(m_context.db, instrument.id, Dataset::Candles));
        origins.candles = Origin::Sample;
        candles_json["added"] = fill.added;
        candles_json["source"] = SAMPLE_SOURCE;
    }
    if (news.problem == SourceProblem::Unreachable && origins.news != Origin::Real) {
        made_news = true;
        news_json["added"] = NEUGEUT_TRY(fill_news(m_context.db, instrument, m_context.clock.now()));
        NEUGEUT_TRY(mark_sample(m_context.db, instrument.id, Dataset::News));
        origins.news = Origin::Sample;
        news_json["source"] = SAMPLE_SOURCE;
    }
    // Why a part added nothing, when it was not for want of new data.
    auto why = [](const Outcome& outcome) -> json {
        if (outcome.pending)
            return "pending";
        return outcome.problem ? json(problem_name(*outcome.problem)) : json();
    };
    if (auto reason = why(candles); !reason.is_null() && !made_candles)
        candles_json["missing"] = reason;
    if (auto reason = why(news); !reason.is_null() && !made_news)
        news_json["missing"] = reason;
    auto parts = sample_parts(origins);
    std::string source = candles_json["source"].get<std::string>();
    if (news_json["source"].get<std::string>() != source)
        source += " · " + news_json["source"].get<std::string>();
    return json{{"instrument_id", instrument.id}, {"candles", candles_json}, {"news", news_json},
                {"sample", !parts.empty()},       {"samples", parts},        {"source", source}};
}

ApiResult<json> MarketData::sample_quotes(const std::vector<std::int64_t>& held) {
    std::string today = day_key_of(m_context.clock.now());
    json quotes = json::object(), missing = json::array(), samples = json::object();
    for (std::int64_t id : held) {
        const auto* instrument = rpc::catalog_instrument(id);
        if (!instrument) {
            missing.push_back(json{{"instrument_id", id}, {"reason", "unknown_instrument"}});
            continue;
        }
        auto origins = NEUGEUT_TRY(origins_of(m_context.db, id));
        bool real = origins.candles == Origin::Real;
        // Real candles kept from an earlier run stay as they are: made-up bars never join them.
        if (!real) {
            NEUGEUT_TRY(fill_candles(m_context.db, *instrument, today));
            NEUGEUT_TRY(mark_sample(m_context.db, id, Dataset::Candles));
            origins.candles = Origin::Sample;
        }
        auto quote = NEUGEUT_TRY(stored_quote(m_context.db, id));
        if (!quote) {
            missing.push_back(json{{"instrument_id", id}, {"reason", "no_price"}});
            continue;
        }
        std::string key = std::to_string(id);
        quotes[key] = json{{"price", quote->price},
                           {"changePct", quote->change_pct ? json(*quote->change_pct) : json()},
                           {"date", quote->date}};
        auto parts = sample_parts(origins);
        if (!real) {
            quotes[key]["sample"] = true;
            parts.insert(parts.begin(), "price");
        } else {
            quotes[key]["stale"] = true;
        }
        if (!parts.empty())
            samples[key] = parts;
    }
    return json{
        {"quotes", quotes},   {"fx", {{"rate", dollar_rate(today)}, {"date", today}, {"sample", true}}},
        {"missing", missing}, {"sample", true},
        {"samples", samples}, {"source", SAMPLE_SOURCE}};
}

ApiResult<json> MarketData::sample_sync(const rpc::CatalogInstrument& instrument) {
    Millis now = m_context.clock.now();
    std::string today = day_key_of(now);
    CandleFill fill{add_days(today, -CANDLE_DAYS), today, 0};
    auto origins = NEUGEUT_TRY(origins_of(m_context.db, instrument.id));
    if (origins.candles != Origin::Real) {
        fill = NEUGEUT_TRY(fill_candles(m_context.db, instrument, today));
        NEUGEUT_TRY(mark_sample(m_context.db, instrument.id, Dataset::Candles));
        origins.candles = Origin::Sample;
    }
    int news = 0;
    if (origins.news != Origin::Real) {
        news = NEUGEUT_TRY(fill_news(m_context.db, instrument, now));
        NEUGEUT_TRY(mark_sample(m_context.db, instrument.id, Dataset::News));
        origins.news = Origin::Sample;
    }
    auto parts = sample_parts(origins);
    return json{
        {"instrument_id", instrument.id},
        {"candles", {{"from", fill.from}, {"to", fill.to}, {"added", fill.added}, {"source", SAMPLE_SOURCE}}},
        {"news", {{"added", news}, {"source", SAMPLE_SOURCE}}},
        {"sample", !parts.empty()},
        {"samples", parts},
        {"source", SAMPLE_SOURCE}};
}

} // namespace neugeut::service::functions

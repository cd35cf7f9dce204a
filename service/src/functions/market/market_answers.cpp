/*
 * Turns what MarketData holds in memory and in the database into the JSON for quotes and sync
 * requests. Both methods run once the gathered requests have ended or the wait is over, so they
 * take the state as it stands and start no request themselves. Real data, fetched or stored, goes
 * before generated data, which is added only for an instrument with nothing real of that kind
 * stored. Both need m_sources to be set; without it, quotes() and sync() answer from samples
 * before coming here.
 */
#include "functions/market/market_data.hpp"

#include "functions/market/market.hpp"
#include "functions/market/market_freshness.hpp"
#include "functions/market/market_samples.hpp"

#include <set>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;
using sources::SourceProblem;

// These names go into the JSON answer. The switch has no default, so a compiler can warn about an
// enum value not named here; the return after it covers values outside the enum.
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

} // namespace

// Prices each held instrument by the first branch that applies: cached quote, last real close,
// sample close, or an entry in missing. An instrument can be in both quotes and missing, as one
// without a key but with a stored close is.
ApiResult<json> MarketData::answer_quotes(const std::vector<std::int64_t>& held) {
    Millis now = m_context.clock.now();
    std::string today = day_key_of(now);
    json quotes = json::object(), missing = json::array(), samples = json::object();
    std::set<std::string> used;
    bool sample = false;
    auto quote_json = [](double price, std::optional<double> change, const std::string& date) {
        // An unknown change becomes JSON null, so the field is present in each quote.
        return json{{"price", price}, {"changePct", change ? json(*change) : json()}, {"date", date}};
    };
    for (std::int64_t id : held) {
        const auto* instrument = market::catalog_instrument(id);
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
        bool keyed = source.has_key();
        // Offline means that the source is in its pause or that this instrument's last attempt
        // could not reach it. A refusal or a rate limit does not count, so with nothing real at
        // hand it leads to a missing entry, not to a sample price.
        bool offline = !reachable(source.name()) ||
                       (problem != m_quote_problems.end() && problem->second == SourceProblem::Unreachable);
        // Without the key no real price can come, so the holding is priced as its chart is: at the last
        // stored close, real (and old) or the sample's, and the answer still says what the key would bring.
        if (!keyed)
            missing.push_back(json{{"instrument_id", id}, {"reason", "no_key"}});
        // A cached quote is used at any age; past its life it is still answered, with stale set.
        if (keyed && cached != m_quotes.end()) {
            const auto& [quote, fetched_at, name] = cached->second;
            quotes[key] = quote_json(quote.price, quote.change_pct, quote.date);
            quotes[key]["source"] = name;
            quotes[key]["stale"] = !fresh(fetched_at, quote_life(*instrument), now);
            used.insert(name);
        } else if (origins.candles == Origin::Real) {
            // The source is failing, busy or without its key: the last real close stands in, marked as old.
            auto stored = NEUGEUT_TRY(stored_quote(m_context.db, id));
            if (stored) {
                quotes[key] = quote_json(stored->price, stored->change_pct, stored->date);
                quotes[key]["source"] = source.name();
                quotes[key]["stale"] = true;
                used.insert(source.name());
            } else if (keyed) {
                missing.push_back(json{{"instrument_id", id}, {"reason", "no_price"}});
            }
        } else if (keyed ? offline : origins.candles == Origin::Sample) {
            // The generated price, the same one the sample chart ends on: the chart, the holdings and the
            // totals show one figure.
            NEUGEUT_TRY(make_sample_candles(m_context.db, *instrument, today, origins));
            auto stored = NEUGEUT_TRY(stored_quote(m_context.db, id));
            if (stored) {
                quotes[key] = quote_json(stored->price, stored->change_pct, stored->date);
                quotes[key]["sample"] = true;
                // Taken again because making the candles may have changed origins.
                parts = sample_parts(origins);
                parts.insert(parts.begin(), "price");
                sample = true;
            }
        } else if (keyed) {
            // With no failure recorded, the request is taken to be still under way and the detail
            // says pending; otherwise it names the last failure.
            missing.push_back(json{
                {"instrument_id", id},
                {"reason", "no_price"},
                {"detail", problem == m_quote_problems.end() ? "pending" : problem_name(problem->second)}});
        }
        // This list is wider than the sample flag: a holding with a real price over a generated
        // chart is listed here and does not set sample.
        if (!parts.empty())
            samples[key] = parts;
    }
    json fx;
    // A rate once fetched is answered at any age, and fx_stale judges it. Without one, only an
    // unreachable source brings the generated rate; after another failure, or while the request is
    // still running, fx stays null.
    if (m_fx) {
        fx = json{{"rate", m_fx->won_per_dollar},
                  {"date", m_fx->date},
                  {"source", m_sources->fx->name()},
                  {"stale", fx_stale(*m_fx, m_fx_problem.has_value(), today)}};
        used.insert(m_sources->fx->name());
    } else if (!reachable(m_sources->fx->name()) || m_fx_problem == SourceProblem::Unreachable) {
        fx = json{{"rate", dollar_rate(today)}, {"date", today}, {"sample", true}};
        sample = true;
    }
    // The set gives each name once and in sorted order, and the sample label follows last.
    std::string source;
    for (const auto& name : used)
        source += (source.empty() ? "" : " · ") + name;
    if (sample)
        source += std::string(source.empty() ? "" : " · ") + SAMPLE_SOURCE;
    return json{{"quotes", quotes}, {"fx", fx},           {"missing", missing},
                {"sample", sample}, {"samples", samples}, {"source", source}};
}

// Reports what one sync did. sync() starts both outcomes as pending and replaces each when its
// refresh ends, so a part that outlasted the wait still shows as pending here.
ApiResult<json> MarketData::answer_sync(const market::CatalogInstrument& instrument, const Outcome& candles,
                                        const Outcome& news) {
    std::string today = day_key_of(m_context.clock.now());
    // The full window is reported, even when refresh_candles asked only for the last few days.
    json candles_json{{"from", add_days(today, -CANDLE_DAYS)},
                      {"to", today},
                      {"added", candles.added},
                      {"source", source_for(instrument).name()}};
    json news_json{{"added", news.added}, {"source", m_sources->news->name()}};
    // Offline with nothing real stored: the generated data, recorded as such.
    auto origins = NEUGEUT_TRY(origins_of(m_context.db, instrument.id));
    bool made_candles = false, made_news = false;
    // With real candles stored, an unreachable source adds no generated rows; the reason is
    // reported below instead.
    if (candles.problem == SourceProblem::Unreachable && origins.candles != Origin::Real) {
        made_candles = true;
        auto fill = NEUGEUT_TRY(make_sample_candles(m_context.db, instrument, today, origins));
        candles_json["added"] = fill.added;
        candles_json["source"] = SAMPLE_SOURCE;
    }
    // News is judged apart from candles, so one sync can answer real candles and generated news.
    if (news.problem == SourceProblem::Unreachable && origins.news != Origin::Real) {
        made_news = true;
        news_json["added"] =
            NEUGEUT_TRY(make_sample_news(m_context.db, instrument, m_context.clock.now(), origins));
        news_json["source"] = SAMPLE_SOURCE;
    }
    // Why a part added nothing, when it was not for want of new data.
    auto why = [](const Outcome& outcome) -> json {
        // Null means there is nothing to explain, as when the stored data was still fresh and no
        // request was made.
        if (outcome.pending)
            return "pending";
        return outcome.problem ? json(problem_name(*outcome.problem)) : json();
    };
    // The reason is left out once generated data has filled the part, since its source already
    // says so.
    if (auto reason = why(candles); !reason.is_null() && !made_candles)
        candles_json["missing"] = reason;
    if (auto reason = why(news); !reason.is_null() && !made_news)
        news_json["missing"] = reason;
    auto parts = sample_parts(origins);
    // A name shared by both parts is said once, as when both were generated.
    std::string source = candles_json["source"].get<std::string>();
    if (news_json["source"].get<std::string>() != source)
        source += " · " + news_json["source"].get<std::string>();
    return json{{"instrument_id", instrument.id}, {"candles", candles_json}, {"news", news_json},
                {"sample", !parts.empty()},       {"samples", parts},        {"source", source}};
}

} // namespace neugeut::service::functions

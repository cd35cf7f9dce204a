/*
 * Reads US share quotes and daily bars from a service that reports many errors inside the JSON
 * body. quotes and daily_candles each post a job to the lane; the job calls get, which spends
 * credits, sends the request and weeds out errors, and then a parser turns the body into quotes or
 * candles. twelve_data_error is the shared translation of an error object, used by get on the
 * whole body and by the parsers on the body or a single item. Failures are cleared of the key
 * before done receives them.
 */
#include "functions/market/sources/twelve_data.hpp"

#include "functions/market/sources/plausible.hpp"
#include "functions/outside_json.hpp"

#include <algorithm>
#include <cmath>

namespace neugeut::service::functions::sources {

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

bool is_error(const json& body) {
    return text_field(body, "status") == "error";
}

// The day of a "datetime" field ("2025-11-19" or "2025-11-19 15:59:00"); empty when it is not text.
std::string day_of(const json& item) {
    return text_field(item, "datetime").value_or("").substr(0, 10);
}

// Reads one quote object, either a whole body or one entry of a larger answer. The close is
// required, while a missing percent change leaves change_pct empty; one that is present but out of
// range fails the whole quote.
SourceResult<LiveQuote> quote_of(const json& item) {
    if (auto failure = twelve_data_error(item))
        return Unexpected<SourceFailure>{*failure};
    auto price = number_field(item, "close");
    if (!price)
        return source_failure(SourceProblem::BadAnswer, "Twelve Data: 시세에 종가가 없어요");
    std::string day = day_of(item);
    auto change = number_field(item, "percent_change");
    if (!plausible_price(*price, Currency::Dollar) || !plausible_day(day) ||
        (change && !plausible_change(*change)))
        return source_failure(SourceProblem::BadAnswer, "Twelve Data: 있을 수 없는 시세예요");
    LiveQuote quote{*price, std::nullopt, day};
    // Two decimals: 1.2367 becomes 123.67, rounds to 124 and is kept as 1.24.
    if (change)
        quote.change_pct = std::round(*change * 100) / 100;
    return quote;
}

} // namespace

// Gives nothing when the body is not an error, so callers can use it as the test and the
// translation at once.
std::optional<SourceFailure> twelve_data_error(const json& body) {
    if (!is_error(body))
        return std::nullopt;
    // The code is a number and the message text, as documented; anything else still reads as an error.
    auto code = integer_field(body, "code").value_or(0);
    std::string why = "Twelve Data: " + std::to_string(code) + " " + text_field(body, "message").value_or("");
    switch (code) {
    case 401:
    case 403:
        return SourceFailure{SourceProblem::Refused, why};
    case 404:
        return SourceFailure{SourceProblem::Unknown, why};
    case 429:
        return SourceFailure{SourceProblem::RateLimited, why};
    default:
        // A missing code reads as 0 and so ends as Refused, as does 400; 500 and above is trouble
        // on the source's side and becomes Unreachable.
        return SourceFailure{code >= 500 ? SourceProblem::Unreachable : SourceProblem::Refused, why};
    }
}

SourceResult<std::map<std::string, LiveQuote>> parse_twelve_data_quotes(const json& body) {
    if (auto failure = twelve_data_error(body))
        return Unexpected<SourceFailure>{*failure};
    if (!body.is_object())
        return source_failure(SourceProblem::BadAnswer, "Twelve Data: 시세가 객체가 아니에요");
    std::map<std::string, LiveQuote> quotes;
    // One symbol answers its quote; several answer an object keyed by symbol, each a quote or an error.
    if (auto symbol = text_field(body, "symbol")) {
        // A failed quote leaves the function here with its failure, since there is no other symbol
        // to answer with.
        quotes[*symbol] = NEUGEUT_TRY(quote_of(body));
        return quotes;
    }
    // An unknown symbol is left out and the others stay: of AAPL and a symbol answered with 404,
    // just AAPL is returned. Any other failure, such as a used-up limit or an implausible price,
    // discards the whole answer, including quotes already read.
    for (const auto& [symbol, item] : body.items()) {
        auto quote = quote_of(item);
        if (quote)
            quotes[symbol] = *quote;
        else if (quote.error().problem != SourceProblem::Unknown)
            return Unexpected<SourceFailure>{quote.error()};
    }
    return quotes;
}

// Reads the bars as all or nothing: one broken or implausible bar fails the series, so a caller
// does not get a history with a silent gap.
SourceResult<std::vector<market::Candle>> parse_twelve_data_series(const json& body) {
    if (auto failure = twelve_data_error(body)) {
        // A range without trading days is an error to Twelve Data and simply nothing to us.
        if (integer_field(body, "code") == 400 &&
            text_field(body, "message").value_or("").find("No data") != std::string::npos)
            return std::vector<market::Candle>{};
        return Unexpected<SourceFailure>{*failure};
    }
    const json* values = field_of(body, "values");
    if (!values || !values->is_array())
        return source_failure(SourceProblem::BadAnswer, "Twelve Data: 시계열에 values가 없어요");
    std::vector<market::Candle> candles;
    for (const auto& bar : *values) {
        if (!bar.is_object())
            return source_failure(SourceProblem::BadAnswer, "Twelve Data: 봉이 객체가 아니에요");
        std::string day = day_of(bar);
        auto open = number_field(bar, "open");
        auto high = number_field(bar, "high");
        auto low = number_field(bar, "low");
        auto close = number_field(bar, "close");
        // The day and the four prices are required. Volume is not, and counts as 0 below when it
        // is missing.
        if (!is_day_key(day) || !open || !high || !low || !close)
            return source_failure(SourceProblem::BadAnswer, "Twelve Data: 봉 값이 빠졌어요");
        market::Candle candle{day, *open, *high, *low, *close, number_field(bar, "volume").value_or(0)};
        if (!plausible_candle(candle, Currency::Dollar))
            return source_failure(SourceProblem::BadAnswer, "Twelve Data: 있을 수 없는 봉이에요: " + day);
        candles.push_back(std::move(candle));
    }
    // Day keys are year, month, day with fixed widths, so comparing them as text puts them in date
    // order, oldest first as PriceSource promises.
    std::sort(candles.begin(), candles.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    return candles;
}

// The limit starts with 8 credits per 60 seconds and a further bound of 800. m_lane takes its name
// from m_endpoint, which must therefore be declared before it.
TwelveDataSource::TwelveDataSource(Endpoint endpoint, std::string key)
    : m_endpoint(std::move(endpoint)), m_key(std::move(key)), m_limit(8, 60s, 800),
      m_lane(m_endpoint.name, 1) {}

// Sends one request and returns its parsed body once neither the body nor the status reports an
// error. It runs inside lane jobs and leaves removing the key from messages to its callers.
SourceResult<json> TwelveDataSource::get(const std::string& path_and_query, int credits,
                                         const std::atomic<bool>& cancel) {
    // Credits are taken before the request and are not handed back here if it fails.
    if (!m_limit.take(credits, 0s))
        return source_failure(SourceProblem::RateLimited,
                              "Twelve Data: 이번 분(또는 오늘)의 무료 한도를 다 썼어요");
    // The key goes in a header, so it never shows in an address that a log or an error could repeat.
    auto reply =
        NEUGEUT_TRY(http_get(m_endpoint, path_and_query, {{"Authorization", "apikey " + m_key}}, cancel));
    auto body = json::parse(reply.body, nullptr, false);
    // The body is looked at before the HTTP status, because an error object can come with status
    // 200 and its code and message say more than the status does.
    if (auto failure = is_error(body) ? twelve_data_error(body) : std::nullopt) {
        if (failure->problem == SourceProblem::RateLimited)
            m_limit.pause_for(60s);
        return Unexpected<SourceFailure>{*failure};
    }
    // Covers a 429 whose body is not an error object; the pause is the same as above.
    if (reply.status == 429) {
        m_limit.pause_for(60s);
        return source_failure(SourceProblem::RateLimited, "Twelve Data: HTTP 429");
    }
    if (reply.status != 200)
        return source_failure(reply.status == 404 ? SourceProblem::Unknown : SourceProblem::Refused,
                              "Twelve Data: HTTP " + std::to_string(reply.status));
    // Tested after the status, so an HTML error page is reported by its HTTP status rather than as
    // bad JSON.
    if (body.is_discarded())
        return source_failure(SourceProblem::BadAnswer, "Twelve Data: JSON이 아닌 응답이에요");
    return body;
}

void TwelveDataSource::quotes(std::vector<std::string> symbols, QuotesDone done) {
    if (!has_key())
        return done(source_failure(SourceProblem::NoKey, "Twelve Data: 키가 없어요"));
    m_lane.post([this, symbols = std::move(symbols),
                 done = std::move(done)](const std::atomic<bool>& cancel) {
        // Each symbol is escaped on its own and the commas are added afterwards, so they stay
        // plain separators: "AAPL,MSFT".
        std::string joined;
        for (const auto& symbol : symbols)
            joined += (joined.empty() ? "" : ",") + net::query_escape(symbol);
        auto quotes = guarded(m_endpoint, [&]() -> SourceResult<std::map<std::string, LiveQuote>> {
            // The cost is one credit per symbol, so three symbols in one request take three
            // credits. An early failure from get and the parsed map share the return type written
            // on the lambda.
            auto body = NEUGEUT_TRY(get("/quote?symbol=" + joined, static_cast<int>(symbols.size()), cancel));
            return parse_twelve_data_quotes(body);
        });
        // The message may hold text from the source or from an exception, so the key is removed
        // here, after guarded, where both have come together.
        if (!quotes)
            return done(Unexpected<SourceFailure>{without_key(quotes.error(), m_key)});
        done(std::move(quotes));
    });
}

void TwelveDataSource::daily_candles(std::string symbol, std::string from_day, std::string today,
                                     CandlesDone done) {
    if (!has_key())
        return done(source_failure(SourceProblem::NoKey, "Twelve Data: 키가 없어요"));
    m_lane.post([this, symbol = std::move(symbol), from_day = std::move(from_day), today = std::move(today),
                 done = std::move(done)](const std::atomic<bool>& cancel) {
        auto candles = guarded(m_endpoint, [&]() -> SourceResult<std::vector<market::Candle>> {
            // One credit covers the whole range, however many bars it holds. The request names a
            // start day but no end day, which is why the result is trimmed below.
            auto body = NEUGEUT_TRY(get("/time_series?symbol=" + net::query_escape(symbol) +
                                            "&interval=1day&start_date=" + from_day + "&outputsize=5000",
                                        1, cancel));
            return parse_twelve_data_series(body);
        });
        if (!candles)
            return done(Unexpected<SourceFailure>{without_key(candles.error(), m_key)});
        // Keeps both end days. With from_day 2025-11-10 and today 2025-11-19, a bar of 2025-11-20
        // is dropped and one of 2025-11-19 stays.
        std::erase_if(*candles, [&](const market::Candle& c) { return c.date < from_day || c.date > today; });
        done(std::move(candles));
    });
}

} // namespace neugeut::service::functions::sources

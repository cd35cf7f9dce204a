/*
 * Turns Upbit's ticker and daily-candle answers into the service's quotes and bars. A public call
 * only posts work to the lane; there tickers or candles builds the path, get takes a slot from the
 * rate limit and sorts HTTP statuses into kinds of failure, and a parser checks the body before a
 * value leaves. One bad item fails its whole answer. Both kinds of request share one rate limit,
 * so a pause set after a refusal holds back both.
 */
#include "functions/market/sources/upbit.hpp"

#include "functions/market/sources/plausible.hpp"
#include "functions/outside_json.hpp"

#include <algorithm>
#include <cmath>

namespace neugeut::service::functions::sources {

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr int CANDLES_PER_PAGE = 200;
SourceResult<json> array_body(const std::string& body) {
    // With exceptions turned off, a malformed body parses to a discarded value, which is no array
    // and so ends as BadAnswer like an object would.
    auto parsed = json::parse(body, nullptr, false);
    if (!parsed.is_array())
        return source_failure(SourceProblem::BadAnswer, "Upbit: 목록이 아닌 응답이에요");
    return parsed;
}

// "20240831" → "2024-08-31"
std::string dashed_day(const std::string& compact) {
    if (compact.size() != 8)
        return {};
    return compact.substr(0, 4) + "-" + compact.substr(4, 2) + "-" + compact.substr(6, 2);
}

// Gives "name: message", or whichever of the two is there. A body without an error object, such as
// an HTML page, is cut to its first 120 bytes to keep the failure text short.
std::string error_text(const std::string& body) {
    auto parsed = json::parse(body, nullptr, false);
    if (const json* error = field_of(parsed, "error"); error && error->is_object()) {
        std::string text = text_field(*error, "name").value_or("");
        if (auto message = text_field(*error, "message"))
            text += (text.empty() ? "" : ": ") + *message;
        return text;
    }
    return body.substr(0, 120);
}

} // namespace

SourceResult<std::map<std::string, LiveQuote>> parse_upbit_tickers(const std::string& body) {
    auto list = NEUGEUT_TRY(array_body(body));
    std::map<std::string, LiveQuote> quotes;
    for (const auto& item : list) {
        auto market = text_field(item, "market");
        if (!market)
            return source_failure(SourceProblem::BadAnswer, "Upbit: 시세에 마켓 코드가 없어요");
        auto price = number_field(item, "trade_price");
        if (!price)
            return source_failure(SourceProblem::BadAnswer, "Upbit: 시세에 현재가가 없어요");
        // A missing date and one of the wrong length both become an empty day, left for
        // plausible_day to judge.
        std::string day = dashed_day(text_field(item, "trade_date").value_or(""));
        auto rate = number_field(item, "signed_change_rate");
        if (!plausible_price(*price, Currency::Won) || !plausible_day(day) ||
            (rate && !plausible_change(*rate * 100)))
            return source_failure(SourceProblem::BadAnswer, "Upbit: 있을 수 없는 시세예요: " + *market);
        LiveQuote quote{*price, std::nullopt, day};
        // The rate is a fraction and change_pct a percentage with two decimals: 0.01234 becomes
        // 123.4, rounds to 123 and ends as 1.23. Without a rate the change stays none, which is
        // not the same as 0.
        if (rate)
            quote.change_pct = std::round(*rate * 100 * 100) / 100;
        quotes[*market] = quote;
    }
    return quotes;
}

SourceResult<std::vector<market::Candle>> parse_upbit_candles(const std::string& body) {
    auto list = NEUGEUT_TRY(array_body(body));
    std::vector<market::Candle> candles;
    for (const auto& item : list) {
        if (!item.is_object())
            return source_failure(SourceProblem::BadAnswer, "Upbit: 캔들이 객체가 아니에요");
        std::string at = text_field(item, "candle_date_time_utc").value_or("");
        auto open = number_field(item, "opening_price");
        auto high = number_field(item, "high_price");
        auto low = number_field(item, "low_price");
        auto close = number_field(item, "trade_price");
        auto volume = number_field(item, "candle_acc_trade_volume");
        // Only the first ten characters of the time, the UTC day, are kept. Volume is the one
        // value that may be missing; it then counts as 0.
        if (at.size() < 10 || !is_day_key(at.substr(0, 10)) || !open || !high || !low || !close)
            return source_failure(SourceProblem::BadAnswer, "Upbit: 캔들 값이 빠졌어요");
        market::Candle candle{at.substr(0, 10), *open, *high, *low, *close, volume.value_or(0)};
        if (!plausible_candle(candle, Currency::Won))
            return source_failure(SourceProblem::BadAnswer, "Upbit: 있을 수 없는 캔들이에요: " + candle.date);
        candles.push_back(std::move(candle));
    }
    return candles;
}

// m_endpoint is declared before m_lane, so the lane's name comes from the member already filled
// and not from the moved-from parameter.
UpbitSource::UpbitSource(Endpoint endpoint)
    : m_endpoint(std::move(endpoint)), m_limit(8, 1s), m_lane(m_endpoint.name, 2) {}

SourceResult<net::HttpReply> UpbitSource::get(const std::string& path_and_query,
                                              const std::atomic<bool>& cancel) {
    // A request that gets no slot within the 2s given here is never sent.
    if (!m_limit.take(1, 2s))
        return source_failure(SourceProblem::RateLimited, "Upbit: 요청이 밀려 있어요");
    auto reply = NEUGEUT_TRY(http_get(m_endpoint, path_and_query, {}, cancel));
    if (reply.status == 200)
        return reply;
    std::string why = "Upbit: HTTP " + std::to_string(reply.status) + " " + error_text(reply.body);
    if (reply.status == 429 || reply.status == 418) {
        // 418 means Upbit has blocked the address for repeating past 429s: stay away for a minute.
        m_limit.pause_for(reply.status == 418 ? 60s : 1s);
        return source_failure(SourceProblem::RateLimited, why);
    }
    // tickers relies on 404 alone becoming Unknown: that is its sign to split a list.
    if (reply.status == 404)
        return source_failure(SourceProblem::Unknown, why);
    return source_failure(SourceProblem::Refused, why);
}

SourceResult<std::map<std::string, LiveQuote>> UpbitSource::tickers(const std::vector<std::string>& markets,
                                                                    const std::atomic<bool>& cancel) {
    std::string joined;
    // Each code is escaped on its own so that the commas between them stay separators.
    for (const auto& market : markets)
        joined += (joined.empty() ? "" : ",") + net::query_escape(market);
    auto reply = get("/v1/ticker?markets=" + joined, cancel);
    if (reply)
        return parse_upbit_tickers(reply->body);
    // One unknown market makes Upbit refuse the whole list: ask for each on its own then.
    if (reply.error().problem != SourceProblem::Unknown || markets.size() < 2)
        return Unexpected<SourceFailure>{reply.error()};
    // Unknown markets are simply left out of the result, while any other failure drops what was
    // gathered so far. A list of one never gets here, so the recursion goes one level deep; a list
    // of 5 can cost 6 requests.
    std::map<std::string, LiveQuote> quotes;
    for (const auto& market : markets) {
        auto one = tickers({market}, cancel);
        if (one)
            quotes.merge(*one);
        else if (one.error().problem != SourceProblem::Unknown)
            return Unexpected<SourceFailure>{one.error()};
    }
    return quotes;
}

void UpbitSource::quotes(std::vector<std::string> markets, QuotesDone done) {
    // The arguments are moved into the job because it runs after this call has returned; done is
    // then called on the lane's thread.
    m_lane.post(
        [this, markets = std::move(markets), done = std::move(done)](const std::atomic<bool>& cancel) {
            done(guarded(m_endpoint, [&] { return tickers(markets, cancel); }));
        });
}

void UpbitSource::daily_candles(std::string market, std::string from_day, std::string today,
                                CandlesDone done) {
    m_lane.post([this, market = std::move(market), from_day = std::move(from_day), today = std::move(today),
                 done = std::move(done)](const std::atomic<bool>& cancel) {
        done(guarded(m_endpoint, [&] { return candles(market, from_day, today, cancel); }));
    });
}

SourceResult<std::vector<market::Candle>> UpbitSource::candles(const std::string& market,
                                                               const std::string& from_day,
                                                               const std::string& today,
                                                               const std::atomic<bool>& cancel) {
    // Pages of 200 bars, newest first, each ending before the oldest bar of the page before.
    auto wanted = [&] {
        // Both ends count: 2024-08-01 to 2024-08-31 is 30 days apart and needs 31 bars. If either
        // day can't be read, one full page is asked for. A start after today gives 0 or less, so
        // no request is sent and the list is empty.
        auto from = parse_instant(from_day), to = parse_instant(today);
        return from && to ? static_cast<int>((*to - *from) / 86400000) + 1 : CANDLES_PER_PAGE;
    }();
    std::vector<market::Candle> all;
    std::string before;
    // wanted is the number of bars still to ask for: 450 days take pages of 200, 200 and 50.
    while (wanted > 0) {
        int count = std::min(wanted, CANDLES_PER_PAGE);
        std::string query =
            "/v1/candles/days?market=" + net::query_escape(market) + "&count=" + std::to_string(count);
        if (!before.empty())
            query += "&to=" + net::query_escape(before + "T00:00:00Z");
        auto reply = NEUGEUT_TRY(get(query, cancel));
        auto page = NEUGEUT_TRY(parse_upbit_candles(reply.body));
        // Read this before the loop below, which moves candles out of the page and would leave the
        // last date unusable. Days are compared as text, which works because YYYY-MM-DD sorts in
        // date order.
        std::string oldest = page.empty() ? std::string() : page.back().date;
        for (auto& candle : page)
            if (candle.date >= from_day && candle.date <= today)
                all.push_back(std::move(candle));
        // A coin listed recently has fewer bars than asked for: that is all there is.
        if (static_cast<int>(page.size()) < count || oldest <= from_day)
            break;
        before = oldest;
        wanted -= count;
    }
    // Callers get the oldest bar first, the reverse of the pages. The sort must come before
    // unique, which only drops equal neighbours; it keeps one bar a day if pages overlap.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    all.erase(
        std::unique(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.date == b.date; }),
        all.end());
    return all;
}

} // namespace neugeut::service::functions::sources

/*
 * Fetches news lists and turns them into articles. company_news and crypto_news differ just in the
 * address they build; both go through request, which checks the key, then on the lane takes a
 * permit from the rate limit, sends the call and sorts the reply by status. A 200 goes to
 * parse_finnhub_news, which drops unusable items one by one and keeps the rest. Other statuses
 * become failures whose text is cleared of the key.
 */
#include "functions/market/sources/finnhub.hpp"

#include "functions/market/sources/plausible.hpp"
#include "functions/outside_json.hpp"

namespace neugeut::service::functions::sources {

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

std::string text_of(const json& item, const char* key) {
    return text_field(item, key).value_or("");
}

} // namespace

SourceResult<std::vector<Article>> parse_finnhub_news(const std::string& body) {
    // With exceptions turned off, broken JSON gives a discarded value. That is not an array
    // either, so one test covers both cases.
    auto list = json::parse(body, nullptr, false);
    if (!list.is_array())
        return source_failure(SourceProblem::BadAnswer, "Finnhub: 뉴스 목록이 아닌 응답이에요");
    std::vector<Article> articles;
    for (const auto& item : list) {
        if (!item.is_object())
            continue;
        Article article;
        article.headline = text_of(item, "headline");
        article.url = text_of(item, "url");
        // Only web addresses are kept: the screens open them in the browser.
        if (article.headline.empty() ||
            !(article.url.starts_with("https://") || article.url.starts_with("http://")))
            continue;
        // From here on missing fields are tolerated: these texts stay empty, and without an id the
        // article's id is empty too.
        article.summary = text_of(item, "summary");
        article.source = text_of(item, "source");
        article.image = text_of(item, "image");
        article.related = text_of(item, "related");
        if (auto id = integer_field(item, "id"))
            article.id = std::to_string(*id);
        // Seconds since 1970; none or zero is a story without a time. A time in the future (or past any
        // integer) is not one a story can have: the item is as unusable as one without an address.
        if (auto at = number_field(item, "datetime"); at && *at > 0) {
            // The size test has to come first: converting a double too large for the integer type
            // is undefined. Below 1e12 seconds the product stays under 1e15 milliseconds and
            // cannot overflow.
            if (*at >= 1e12 || !plausible_instant(static_cast<Millis>(*at) * 1000))
                continue;
            article.published_at = static_cast<Millis>(*at) * 1000;
        }
        articles.push_back(std::move(article));
    }
    return articles;
}

// m_lane is declared last, so it is built from a filled m_endpoint and destroyed before the key
// and the limit that its jobs use.
FinnhubSource::FinnhubSource(Endpoint endpoint, std::string key)
    : m_endpoint(std::move(endpoint)), m_key(std::move(key)), m_limit(50, 60s), m_lane(m_endpoint.name, 1) {}

void FinnhubSource::request(std::string path_and_query, Done done) {
    if (!has_key())
        return done(source_failure(SourceProblem::NoKey, "Finnhub: 키가 없어요"));
    m_lane.post([this, path_and_query = std::move(path_and_query),
                 done = std::move(done)](const std::atomic<bool>& cancel) {
        // The permit is taken on the lane just before the request, so without one nothing is sent.
        if (!m_limit.take(1, 2s))
            return done(source_failure(SourceProblem::RateLimited, "Finnhub: 분당 한도를 다 썼어요"));
        // The key goes in Finnhub's header rather than the address, so no address ever carries it.
        auto reply = http_get(m_endpoint, path_and_query, {{"X-Finnhub-Token", m_key}}, cancel);
        if (!reply)
            return done(Unexpected<SourceFailure>{reply.error()});
        if (reply->status == 200)
            return done(guarded(m_endpoint, [&] { return parse_finnhub_news(reply->body); }));
        // An error body may not be JSON at all, so the status alone makes a usable message and the
        // source's own text is added when there is one.
        auto body = json::parse(reply->body, nullptr, false);
        std::string why = "Finnhub: HTTP " + std::to_string(reply->status);
        if (auto error = text_field(body, "error"))
            why += " " + *error;
        if (reply->status == 429) {
            // The pause is set before the caller is answered, so a retry made from done already
            // meets it.
            m_limit.pause_for(60s);
            return done(Unexpected<SourceFailure>{without_key({SourceProblem::RateLimited, why}, m_key)});
        }
        done(Unexpected<SourceFailure>{without_key({SourceProblem::Refused, why}, m_key)});
    });
}

void FinnhubSource::company_news(std::string symbol, std::string from_day, std::string to_day, Done done) {
    // The symbol is escaped because it may hold characters with a meaning in a query; the days are
    // put in as they come and must be plain day keys.
    request("/api/v1/company-news?symbol=" + net::query_escape(symbol) + "&from=" + from_day +
                "&to=" + to_day,
            std::move(done));
}

void FinnhubSource::crypto_news(Done done) {
    request("/api/v1/news?category=crypto", std::move(done));
}

} // namespace neugeut::service::functions::sources

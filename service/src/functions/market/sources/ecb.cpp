/*
 * Turns the bank's daily XML file into one won-per-dollar rate with its day. won_per_dollar posts
 * a job to the lane, which fetches the file and hands its body to parse_ecb_daily; that scans the
 * tags as plain text, without an XML parser, and checks the result before giving it out. Each path
 * through the job ends in one call of done, with either the rate or a failure.
 */
#include "functions/market/sources/ecb.hpp"

#include "functions/market/sources/plausible.hpp"

#include <charconv>
#include <cmath>

namespace neugeut::service::functions::sources {

namespace {

// The value of an attribute in a tag, quoted with ' or ".
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
    // A hit counts when white space stands before the name and an equals sign follows it;
    // otherwise the search goes on, so "time" inside a longer attribute name is passed over. A
    // missing or unclosed quote ends the search with nothing.
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        bool starts_word = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n');
        std::size_t equals = at + name.size();
        while (equals < tag.size() && tag[equals] == ' ')
            ++equals;
        if (!starts_word || equals >= tag.size() || tag[equals] != '=')
            continue;
        std::size_t quote = equals + 1;
        while (quote < tag.size() && tag[quote] == ' ')
            ++quote;
        if (quote >= tag.size() || (tag[quote] != '\'' && tag[quote] != '"'))
            return std::nullopt;
        std::size_t end = tag.find(tag[quote], quote + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        return tag.substr(quote + 1, end - quote - 1);
    }
    return std::nullopt;
}

// The whole text must be a number: "1.08x" fails because end stops before the x. Writing !(value >
// 0) also turns away NaN, which value <= 0 would let through.
std::optional<double> positive(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !(value > 0) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

SourceResult<FxRate> parse_ecb_daily(const std::string& xml) {
    std::string day;
    std::optional<double> usd, krw;
    // Every element of interest is a <Cube …> tag: one with the day, one per currency.
    for (std::size_t at = xml.find("<Cube"); at != std::string::npos; at = xml.find("<Cube", at + 5)) {
        std::size_t end = xml.find('>', at);
        if (end == std::string::npos)
            break;
        // The view runs up to but not including ">", so attribute() cannot read into the next tag.
        std::string_view tag(xml.data() + at, end - at);
        if (auto time = attribute(tag, "time"))
            day = std::string(*time);
        // The day and the two rates can sit in different tags, so they are gathered over the loop
        // and judged together after it. A tag without these attributes changes nothing.
        auto currency = attribute(tag, "currency");
        auto rate = attribute(tag, "rate");
        if (currency && rate) {
            if (*currency == "USD")
                usd = positive(*rate);
            else if (*currency == "KRW")
                krw = positive(*rate);
        }
    }
    if (!usd || !krw || !is_day_key(day))
        return source_failure(SourceProblem::BadAnswer,
                              "ECB: 기준환율 파일에 날짜나 달러·원화 환율이 없어요");
    // Both rates are per euro, so the euro cancels out: 1600 won over 1.10 dollars is 1454.545…,
    // kept as 1454.55.
    double rate = std::round(*krw / *usd * 100) / 100;
    if (!plausible_won_per_dollar(rate) || !plausible_day(day))
        return source_failure(SourceProblem::BadAnswer, "ECB: 있을 수 없는 환율이에요");
    return FxRate{rate, day};
}

// The lane's name comes from m_endpoint because the parameter has already been moved from.
// m_endpoint must stay declared before m_lane for this to work.
EcbSource::EcbSource(Endpoint endpoint) : m_endpoint(std::move(endpoint)), m_lane(m_endpoint.name, 1) {}

void EcbSource::won_per_dollar(Done done) {
    m_lane.post([this, done = std::move(done)](const std::atomic<bool>& cancel) {
        auto reply = http_get(m_endpoint, "/stats/eurofxref/eurofxref-daily.xml",
                              {{"Accept", "application/xml, text/xml"}}, cancel);
        if (!reply)
            return done(Unexpected<SourceFailure>{reply.error()});
        // Server errors have already become Unreachable in http_get, so what arrives here is
        // another status, such as 404.
        if (reply->status != 200)
            return done(source_failure(SourceProblem::Refused, "ECB: HTTP " + std::to_string(reply->status)));
        done(guarded(m_endpoint, [&] { return parse_ecb_daily(reply->body); }));
    });
}

} // namespace neugeut::service::functions::sources

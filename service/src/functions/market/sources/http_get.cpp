/*
 * Sends one GET for a source and sorts the outcome into a reply or a shared kind of failure.
 * endpoint_of prepares the address and time limit that http_get then uses, while json_body and
 * without_key help a source read the body and clean its error text. Nothing is kept between calls.
 */
#include "functions/market/sources/http_get.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace neugeut::service::functions::sources {

// An address in the options wins; the default table is asked only when the setting has none there.
Endpoint endpoint_of(const Options& options, const std::string& setting, std::string name) {
    auto url = options.source_urls.find(setting);
    return Endpoint{std::move(name),
                    url != options.source_urls.end() ? url->second : default_source_urls().at(setting),
                    std::chrono::milliseconds(options.source_timeout_ms)};
}

SourceResult<net::HttpReply> http_get(const Endpoint& endpoint, const std::string& path_and_query,
                                      net::Headers headers, const std::atomic<bool>& cancel) {
    // Both flags are read before the default Accept header is added and the list is moved into the
    // request.
    bool accept_given =
        std::any_of(headers.begin(), headers.end(), [](const auto& h) { return h.first == "Accept"; });
    // Any other header a source sends is its key.
    bool keyed =
        std::any_of(headers.begin(), headers.end(), [](const auto& h) { return h.first != "Accept"; });
    if (!accept_given)
        headers.emplace_back("Accept", "application/json");
    net::HttpRequest request{endpoint.base + path_and_query, std::move(headers), endpoint.timeout,
                             endpoint.max_body, !keyed};
    auto reply = net::fetch(request, &cancel);
    if (!reply) {
        // An oversized answer shows that the source was reached, so it counts as a bad answer;
        // every other fetch failure means no usable contact.
        auto problem = reply.error().kind == net::FetchFailure::TooLarge ? SourceProblem::BadAnswer
                                                                         : SourceProblem::Unreachable;
        return source_failure(problem, endpoint.name + ": " + reply.error().message);
    }
    if (reply->status >= 500)
        return source_failure(SourceProblem::Unreachable,
                              endpoint.name + ": 서버 오류 (HTTP " + std::to_string(reply->status) + ")");
    return std::move(*reply);
}

SourceResult<nlohmann::json> json_body(const Endpoint& endpoint, const std::string& body) {
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded())
        return source_failure(SourceProblem::BadAnswer, endpoint.name + ": JSON이 아닌 응답이에요");
    return parsed;
}

SourceFailure without_key(SourceFailure failure, const std::string& key) {
    // An empty key would be found at every position, and the loop below would insert marks without
    // end.
    if (key.empty())
        return failure;
    for (auto at = failure.message.find(key); at != std::string::npos; at = failure.message.find(key, at))
        failure.message.replace(at, key.size(), "…");
    return failure;
}

} // namespace neugeut::service::functions::sources

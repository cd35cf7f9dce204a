#pragma once

// One GET to an outside source, with the failures every source shares: no connection, a time-out, an
// answer too large, or the source's own server error (5xx) all read as Unreachable. Other statuses come
// back as replies for the source to read in its own terms.

#include "functions/market/sources/source.hpp"
#include "net/http_client.hpp"
#include "options.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <string>

namespace neugeut::service::functions::sources {

struct Endpoint {
    std::string name; // the source as people know it ("Upbit")
    std::string base; // scheme, host and port, without a trailing slash
    std::chrono::milliseconds timeout{8000};
    std::size_t max_body = 4 * 1024 * 1024;
};

// The source's endpoint as the options set it: the address given for `setting` (--source), else its
// public one, and the options' time limit.
Endpoint endpoint_of(const Options& options, const std::string& setting, std::string name);

SourceResult<net::HttpReply> http_get(const Endpoint& endpoint, const std::string& path_and_query,
                                      net::Headers headers, const std::atomic<bool>& cancel);

// The body as JSON, or a BadAnswer failure naming the source.
SourceResult<nlohmann::json> json_body(const Endpoint& endpoint, const std::string& body);

// The failure with every copy of the key taken out of its message: a source's error text is repeated
// on the service's output, and a source could echo what it was sent.
SourceFailure without_key(SourceFailure failure, const std::string& key);

// A number the source may send as a JSON number or as text ("148.85001").
std::optional<double> number_of(const nlohmann::json& value);

} // namespace neugeut::service::functions::sources

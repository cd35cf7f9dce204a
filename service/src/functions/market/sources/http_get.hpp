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
#include <exception>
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

// A source's request and the reading of its answer, run on the source's lane. Anything thrown there (a
// shape no reader foresaw, memory running out) becomes that source's BadAnswer: its caller still gets
// an answer, and the lane's thread goes on.
template <typename Work> auto guarded(const Endpoint& endpoint, Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception& error) {
        return source_failure(SourceProblem::BadAnswer,
                              endpoint.name + ": 응답을 읽다가 멈췄어요 (" + error.what() + ")");
    } catch (...) {
        return source_failure(SourceProblem::BadAnswer, endpoint.name + ": 응답을 읽다가 멈췄어요");
    }
}

} // namespace neugeut::service::functions::sources

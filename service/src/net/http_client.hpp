#pragma once

// Requests to outside services (market data, game data): libcurl with its normal certificate checks, a
// total time limit per request, a cap on the answer's size, and only http and https. A request blocks
// the thread that makes it, so the service makes them on a Lane's own threads, never on the io thread or
// the database writer.
//
// Nothing here logs. A failure's text names the host and what went wrong, never the address's query or
// a header, since either may carry a key.

#include <neugeut/result.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace neugeut::service::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url;
    Headers headers;
    std::chrono::milliseconds timeout{8000};
    std::size_t max_body = 4 * 1024 * 1024;
    // Off for a request whose headers carry a key: a redirect could hand the key to another address.
    // A redirect never goes from https to http either way.
    bool follow_redirects = true;
};

struct HttpReply {
    long status = 0;
    std::string body;
    Headers headers; // names in lower case

    // The first header of that name (lower case), or empty.
    std::string_view header(std::string_view name) const;
};

enum class FetchFailure {
    Unreachable, // no connection: name lookup, connect, TLS, or the peer went away
    TimedOut,
    TooLarge,
    Cancelled, // the service is stopping
};

struct FetchError {
    FetchFailure kind;
    std::string message;
};

// Makes the request and waits for the whole answer. `cancel`, when given, is checked while the request
// runs; setting it ends the request early with Cancelled. Any HTTP status is a reply, not an error.
Result<HttpReply, FetchError> fetch(const HttpRequest& request, const std::atomic<bool>* cancel = nullptr);

// The scheme and host of an address, for messages: "https://api.upbit.com".
std::string origin_of(std::string_view url);

// Percent-encodes a query value (RFC 3986 unreserved characters stay).
std::string query_escape(std::string_view text);

} // namespace neugeut::service::net

#pragma once

// Streamed HTTP requests to a model provider, on one thread of their own (libcurl's multi interface),
// so a slow provider never holds up the service's io thread and many replies stream at once. Each
// request's answer is handed over piece by piece as it arrives; any request can be cancelled from any
// thread. HTTPS checks the server's certificate and name as usual; redirects are not followed, so the
// key goes nowhere but the address it was set up for.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions::provider {

class HttpStreams {
  public:
    struct Request {
        std::string url;
        std::vector<std::string> headers; // "Name: value"
        std::string body;                 // sent as a POST
        long connect_timeout_ms = 10000;
        long idle_timeout_s = 60; // the request ends when no byte came for this long
        long deadline_s = 300;    // and when it has taken this long, whatever still comes
        bool direct = false;      // on this machine: never through a proxy
        long delay_ms = 0;        // start this much later (a rate limit's wait)
    };
    struct Head {
        long status = 0;
        std::optional<long> retry_after_s;
        std::string content_type; // the media type, lower case, without its parameters
    };
    struct End {
        enum class Kind { Complete, Failed, Cancelled } kind = Kind::Complete;
        std::string message; // what went wrong, for the log
    };
    // Called on the streams' thread, in this order: head once (when the answer's headers are in), body for
    // each piece (answering false stops the request, which then ends as cancelled), end once.
    struct Handlers {
        std::function<void(const Head&)> head;
        std::function<bool(std::string_view)> body;
        std::function<void(const End&)> end;
    };
    using Id = std::uint64_t;

    HttpStreams();
    ~HttpStreams();
    HttpStreams(const HttpStreams&) = delete;
    HttpStreams& operator=(const HttpStreams&) = delete;

    // From any thread, the streams' own included.
    Id start(Request request, Handlers handlers);
    // Ends the request as cancelled unless it has already ended; from any thread.
    void cancel(Id id);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace neugeut::service::functions::provider

#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <neugeut/result.hpp>

#include "riot_tls/riot_verifier.hpp"

namespace riot_tls {

// What the operating system said when a socket failed, when it said anything. The watcher tells "no game
// is running" from every other failure by this, never by the wording of a message.
enum class IoErrorKind {
    None,
    ConnectionRefused,
    ConnectionReset,
    Other,
};

// A failure with the chain of its causes, outermost first.
struct HttpError {
    std::string message;
    std::vector<std::string> causes;
    int os_error = 0; // the errno of the operating-system error among the causes, 0 when there is none

    // The message, then " ← " and each cause in order.
    std::string chain_text() const;
    IoErrorKind io_error_kind() const;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    // Set when the status line and headers arrived but the body could not be read to its end (the
    // connection broke, or the time limit ran out halfway).
    std::optional<HttpError> body_error;
};

struct HttpsClientOptions {
    // From the start of connecting to the end of the body.
    std::chrono::milliseconds total_timeout{2000};
};

// HTTPS GETs that trust one verifier and nothing else: no system or bundled authorities, no proxy from
// the environment, no redirects, no plain HTTP. One request at a time; not safe to share between threads.
class HttpsClient {
  public:
    static neugeut::Result<std::unique_ptr<HttpsClient>> create(std::shared_ptr<const RiotVerifier> verifier,
                                                                HttpsClientOptions options = {});
    ~HttpsClient();
    HttpsClient(const HttpsClient&) = delete;
    HttpsClient& operator=(const HttpsClient&) = delete;

    // A request in flight gives up soon after `stop` is requested.
    neugeut::Result<HttpResponse, HttpError> get(const std::string& url, std::stop_token stop = {});

    struct State;

  private:
    explicit HttpsClient(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace riot_tls

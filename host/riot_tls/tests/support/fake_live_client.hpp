#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

namespace riot_tls::testing {

// What the fake answers to one path.
struct Answer {
    enum class Kind {
        Respond,
        Reset,         // read the request, then drop the connection with a TCP reset
        Stall,         // read the request and never answer
        TruncatedBody, // send the headers and part of the body, then stop sending
    };
    Kind kind = Kind::Respond;
    int status = 200;
    std::string body;

    static Answer json(std::string body, int status = 200) {
        return {Kind::Respond, status, std::move(body)};
    }
    static Answer reset() { return {Kind::Reset, 0, {}}; }
    static Answer stall() { return {Kind::Stall, 0, {}}; }
    static Answer truncated(std::string start) { return {Kind::TruncatedBody, 200, std::move(start)}; }
};

struct FakeLiveClientOptions {
    std::filesystem::path chain = {}; // the server's certificate first, then any intermediates
    std::filesystem::path key = {};
    bool tls12_only = false;
    bool reset_before_handshake = false; // every connection is reset as soon as it is accepted
};

// A TLS server on the loopback address that answers the live client's paths with scripted answers.
// Unknown paths answer 404. Connections are kept alive like the game's own server keeps them.
class FakeLiveClient {
  public:
    explicit FakeLiveClient(FakeLiveClientOptions options);
    ~FakeLiveClient();
    FakeLiveClient(const FakeLiveClient&) = delete;
    FakeLiveClient& operator=(const FakeLiveClient&) = delete;

    std::uint16_t port() const { return m_port; }
    // https://127.0.0.1:<port>/liveclientdata, the watcher's base address.
    std::string base_url() const;

    // `path` is under the base address, such as "/playerlist".
    void set_answer(const std::string& path, Answer answer);
    int requests(const std::string& path) const;
    // Waits until `path` has been asked `count` times in all; false when that did not happen in time.
    bool wait_for_requests(const std::string& path, int count, std::chrono::milliseconds timeout) const;
    int connections() const;
    // The signature schemes of the latest ClientHello, in the order the client sent them.
    std::vector<std::uint16_t> announced_signature_schemes() const;

  private:
    void accept_loop();
    void serve(int socket);
    Answer answer_for(const std::string& path);
    static int on_client_hello(SSL* ssl, int* alert, void* self);

    FakeLiveClientOptions m_options;
    SSL_CTX* m_tls = nullptr;
    int m_listener = -1;
    int m_wakeup = -1;
    std::uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    mutable std::condition_variable m_request_seen;
    bool m_stopping = false;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, int> m_requests;
    std::vector<std::uint16_t> m_schemes;
    std::vector<int> m_open_sockets;
    int m_connections = 0;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

// A loopback port that nothing listens on (it was free a moment ago).
std::uint16_t unused_port();

} // namespace riot_tls::testing

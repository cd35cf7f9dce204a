/*
 * Runs a small HTTPS server on loopback that gives scripted answers, including resets, stalls and
 * bodies cut short. The constructor loads the certificate, opens the listener and starts an accept
 * thread, which hands each usable connection to a worker running serve(). Workers record requests
 * and look up answers through answer_for(), and tests set answers and read the counters from their
 * own thread, with m_mutex guarding what they share. The destructor has to wake and join all these
 * threads before it releases the sockets and the TLS context.
 */
#include "fake_live_client.hpp"

#include <algorithm>
#include <stdexcept>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

namespace riot_tls::testing {
namespace {

constexpr const char* PREFIX = "/liveclientdata";

int listen_on_loopback(std::uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the system pick a free one; getsockname below finds out
    // which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Closing with a zero linger time sends RST instead of FIN.
void reset_and_close(int fd) {
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd);
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The sockets are blocking and partial writes are not enabled, so a positive result means that
// everything was written. Empty input counts as success without a call to SSL_write.
bool write_all(SSL* ssl, const std::string& bytes) {
    return bytes.empty() || SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
}

} // namespace

// Lets the system choose a port and closes the listener again, so a connection to it is refused.
// Nothing holds the port after the return.
std::uint16_t unused_port() {
    std::uint16_t port = 0;
    close(listen_on_loopback(port));
    return port;
}

FakeLiveClient::FakeLiveClient(FakeLiveClientOptions options) : m_options(std::move(options)) {
    // OpenSSL writes with write(2): a client that hung up must not end the test process.
    signal(SIGPIPE, SIG_IGN);
    m_tls = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(m_tls, m_options.chain.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_tls, m_options.key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("fake live client: cannot load " + m_options.chain.string());
    if (m_options.tls12_only)
        SSL_CTX_set_max_proto_version(m_tls, TLS1_2_VERSION);
    // The callback is a static function, so `this` is passed along for it to find the server
    // again.
    SSL_CTX_set_client_hello_cb(m_tls, on_client_hello, this);
    m_listener = listen_on_loopback(m_port);
    m_wakeup = eventfd(0, EFD_CLOEXEC);
    // Started last, because the thread uses the listener, the wakeup descriptor and the TLS
    // context at once.
    m_acceptor = std::thread([this] { accept_loop(); });
}

FakeLiveClient::~FakeLiveClient() {
    {
        // The flag and the shutdowns share one lock with accept_loop, so a connection arriving now
        // is either in the list already or sees m_stopping and is closed.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // shutdown ends a worker's blocked read but leaves the descriptor open, since the worker
        // still has to close it.
        for (int fd : m_open_sockets)
            shutdown(fd, SHUT_RDWR);
    }
    // Wakes workers that hold a stalled or truncated answer; the write after it wakes the accept
    // thread from poll.
    m_stopped.notify_all();
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(m_wakeup, &one, sizeof one);
    // The accept thread is the one that adds workers, so once it is joined the list can be walked
    // without the lock.
    m_acceptor.join();
    for (auto& worker : m_workers)
        worker.join();
    close(m_listener);
    close(m_wakeup);
    SSL_CTX_free(m_tls);
}

std::string FakeLiveClient::base_url() const {
    return "https://127.0.0.1:" + std::to_string(m_port) + PREFIX;
}

// Paths are given without the prefix but stored as they appear in a request: "/playerlist" becomes
// "/liveclientdata/playerlist".
void FakeLiveClient::set_answer(const std::string& path, Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers[PREFIX + path] = std::move(answer);
}

int FakeLiveClient::requests(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto found = m_requests.find(PREFIX + path);
    return found == m_requests.end() ? 0 : found->second;
}

// Returns at once if enough requests have already been counted, and false if the time runs out
// first.
bool FakeLiveClient::wait_for_requests(const std::string& path, int count,
                                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_request_seen.wait_for(lock, timeout, [&] {
        auto found = m_requests.find(PREFIX + path);
        return found != m_requests.end() && found->second >= count;
    });
}

int FakeLiveClient::connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

std::vector<std::uint16_t> FakeLiveClient::announced_signature_schemes() const {
    std::lock_guard lock(m_mutex);
    return m_schemes;
}

// Runs during each handshake and replaces the previous list, so the latest client hello is the one
// reported. A hello without the extension leaves the list empty.
int FakeLiveClient::on_client_hello(SSL* ssl, int*, void* self) {
    auto& server = *static_cast<FakeLiveClient*>(self);
    const unsigned char* data = nullptr;
    size_t length = 0;
    std::vector<std::uint16_t> schemes;
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_signature_algorithms, &data, &length) == 1 &&
        length >= 2) {
        // The first two bytes hold the length of the list, so the schemes start at 2. They are
        // sent high byte first: 0x08, 0x04 becomes 0x0804.
        for (size_t at = 2; at + 1 < length; at += 2)
            schemes.push_back(static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]));
    }
    std::lock_guard lock(server.m_mutex);
    server.m_schemes = std::move(schemes);
    return SSL_CLIENT_HELLO_SUCCESS;
}

void FakeLiveClient::accept_loop() {
    for (;;) {
        pollfd watched[2] = {{m_listener, POLLIN, 0}, {m_wakeup, POLLIN, 0}};
        // Waits without a time limit. The wakeup is checked before accepting, so a stop wins over
        // a connection that is waiting.
        if (poll(watched, 2, -1) < 0 || (watched[1].revents & POLLIN) != 0)
            return;
        int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // Counted before the checks below, so connections that are reset at once are included.
        ++m_connections;
        if (m_stopping) {
            close(fd);
            continue;
        }
        if (m_options.reset_before_handshake) {
            reset_and_close(fd);
            continue;
        }
        // Listed before its worker starts and under the same lock, so the destructor cannot miss a
        // socket that is in use.
        m_open_sockets.push_back(fd);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

// Takes the full path with the prefix. The request is counted before its answer is sent, so a
// waiting test can act while the request is still open. Paths without a scripted answer get an
// empty 404.
Answer FakeLiveClient::answer_for(const std::string& path) {
    std::lock_guard lock(m_mutex);
    ++m_requests[path];
    m_request_seen.notify_all();
    auto found = m_answers.find(path);
    return found == m_answers.end() ? Answer::json("", 404) : found->second;
}

void FakeLiveClient::serve(int fd) {
    SSL* ssl = SSL_new(m_tls);
    SSL_set_fd(ssl, fd);
    bool reset = false;
    if (SSL_accept(ssl) == 1) {
        std::string pending;
        char buffer[4096];
        // Serves requests one after another on the same connection. Bytes past the blank line stay
        // in `pending` for the next round, and request bodies are not handled.
        for (bool open = true; open;) {
            auto end = pending.find("\r\n\r\n");
            if (end == std::string::npos) {
                int read = SSL_read(ssl, buffer, sizeof buffer);
                if (read <= 0)
                    break;
                pending.append(buffer, static_cast<size_t>(read));
                continue;
            }
            std::string request = pending.substr(0, end);
            pending.erase(0, end + 4);
            // The path lies between the first two spaces: "GET /liveclientdata/x HTTP/1.1" yields
            // "/liveclientdata/x".
            auto first_space = request.find(' ');
            auto second_space = request.find(' ', first_space + 1);
            Answer answer = answer_for(request.substr(first_space + 1, second_space - first_space - 1));
            switch (answer.kind) {
            case Answer::Kind::Respond:
                open =
                    write_all(ssl, "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) +
                                       "\r\nContent-Type: application/json\r\nContent-Length: " +
                                       std::to_string(answer.body.size()) + "\r\n\r\n" + answer.body);
                break;
            case Answer::Kind::Reset:
                reset = true;
                open = false;
                break;
            case Answer::Kind::TruncatedBody:
                // Announces 100 bytes more than it sends, then falls through to the stall, so the
                // client waits for the rest instead of seeing the connection close.
                write_all(ssl, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(answer.body.size() + 100) + "\r\n\r\n" + answer.body);
                [[fallthrough]];
            case Answer::Kind::Stall: {
                std::unique_lock lock(m_mutex);
                // Gives up the lock while waiting, so other workers carry on. The condition also
                // covers a stop that came before the wait.
                m_stopped.wait(lock, [this] { return m_stopping; });
                open = false;
                break;
            }
            }
        }
    }
    ERR_clear_error();
    {
        // Taken off the list before it is closed: the system may reuse the number, and the
        // destructor would then shut down an unrelated socket.
        std::lock_guard lock(m_mutex);
        std::erase(m_open_sockets, fd);
    }
    // Skips SSL_shutdown so that no orderly TLS close goes out ahead of the reset. SSL_free leaves
    // a descriptor set with SSL_set_fd open, so it is still there to be closed.
    if (reset) {
        SSL_free(ssl);
        reset_and_close(fd);
        return;
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    close(fd);
}

} // namespace riot_tls::testing

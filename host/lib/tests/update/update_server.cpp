/*
 * Makes throwaway certificates by running openssl through the shell, then answers HTTPS requests
 * on a background thread from a table of bodies that the test fills in. The constructor listens
 * before it starts the thread, so a URL works as soon as it returns. The test's thread and the
 * acceptor share the table and the request counts under one mutex. The destructor wakes the
 * acceptor through a pipe and joins it before releasing what that thread uses.
 */
#include "tests/update/update_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace neugeut::host::testing {

std::string run_or_throw(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run: " + command);
    std::array<char, 4096> buffer{};
    while (auto read = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), read);
    // The wait status is nonzero for a failing exit code and for death by a signal alike.
    if (::pclose(pipe) != 0)
        throw std::runtime_error("command failed: " + command + "\n" + output);
    return output;
}

TestAuthority::TestAuthority() {
    std::string pattern = (std::filesystem::temp_directory_path() / "update-ca-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_folder = pattern;
    // Each command gets a shell of its own, so each has to enter the folder again.
    const std::string in = "cd '" + m_folder.string() + "' && ";
    run_or_throw(in + "openssl req -x509 -newkey EC -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
                      "-out ca.pem -days 2 -subj /CN=update-test-authority "
                      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
    run_or_throw(in + "openssl req -newkey EC -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key "
                      "-out server.csr -subj /CN=127.0.0.1");
    // Clients match the address in url() against the IP entry here, not against the subject's CN.
    run_or_throw(in +
                 "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > ext && "
                 "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                 "-extfile ext -out server.pem");
}

TestAuthority::~TestAuthority() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

UpdateServer::UpdateServer(const TestAuthority& authority, std::uint16_t port) {
    // Both files are read here; the authority's folder is not needed once the constructor returns.
    auto* tls = SSL_CTX_new(TLS_server_method());
    if (tls == nullptr || SSL_CTX_use_certificate_chain_file(tls, authority.certificate().c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls, authority.key().c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot set up TLS");
    m_tls = tls;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0)
        throw std::runtime_error("cannot listen on port " + std::to_string(port));
    // With port 0 the kernel chooses at bind, so the real number has to be read back for url().
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    if (::pipe2(m_wakeup, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Started last: the loop reads the listener, the pipe and the TLS context without a lock.
    m_acceptor = std::thread([this] { accept_loop(); });
}

// The byte ends the poll in accept_loop. An answer under way is finished first, so the join may
// wait for it.
UpdateServer::~UpdateServer() {
    (void)!::write(m_wakeup[1], "x", 1);
    m_acceptor.join();
    ::close(m_listener);
    ::close(m_wakeup[0]);
    ::close(m_wakeup[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_tls));
}

std::string UpdateServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

// Replaces an earlier entry, also while the server runs. The key must equal the request's target
// exactly, leading slash and any query included.
void UpdateServer::serve(const std::string& path, Served served) {
    std::lock_guard lock(m_mutex);
    m_files[path] = std::move(served);
}

// Paths that were answered with 404 are counted too.
int UpdateServer::requests(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto found = m_requests.find(path);
    return found == m_requests.end() ? 0 : found->second;
}

void UpdateServer::accept_loop() {
    for (;;) {
        pollfd wait[2] = {{m_listener, POLLIN, 0}, {m_wakeup[0], POLLIN, 0}};
        if (::poll(wait, 2, -1) < 0)
            continue;
        // Looked at before the listener, so stopping wins over a connection that is still waiting.
        if (wait[1].revents != 0)
            return;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket >= 0) {
            answer(socket);
            ::close(socket);
        }
    }
}

void UpdateServer::answer(int socket) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_tls));
    SSL_set_fd(ssl, socket);
    // Bounds each blocked read: a silent client would otherwise hold up the only acceptor and the
    // destructor's join.
    timeval limit{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // A client that breaks off the handshake, say over the certificate, leaves no trace in the
    // counts.
    if (SSL_accept(ssl) == 1) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const int read = SSL_read(ssl, buffer, sizeof buffer);
            if (read <= 0)
                break;
            request.append(buffer, static_cast<size_t>(read));
        }
        // "GET /a.bin HTTP/1.1" has its spaces at 3 and 10, which gives the six characters of
        // "/a.bin". Without two spaces the path is empty and finds no entry unless one was served
        // under "".
        const auto start = request.find(' ');
        const auto end = request.find(' ', start + 1);
        const std::string path = start == std::string::npos || end == std::string::npos
                                     ? ""
                                     : request.substr(start + 1, end - start - 1);
        std::optional<Served> served;
        {
            // Counted before anything is sent, so a test that has its answer also sees the count.
            // The copy lets serve() replace the entry during a slow send.
            std::lock_guard lock(m_mutex);
            ++m_requests[path];
            if (auto found = m_files.find(path); found != m_files.end())
                served = found->second;
        }
        std::string head;
        std::string_view body;
        if (!served) {
            head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
            if (served->announce_length)
                head += "Content-Length: " + std::to_string(served->body.size()) + "\r\n";
            head += "\r\n";
            body = served->body;
            // The length above comes from the full body: 1000 bytes cut after 400 still announce
            // 1000. A cut beyond the end sends everything.
            if (served->cut_after)
                body = body.substr(0, *served->cut_after);
        }
        bool ok = SSL_write(ssl, head.data(), static_cast<int>(head.size())) > 0;
        // 150000 bytes go out as 65536, 65536 and 18928; the first failed write ends the loop.
        for (std::size_t at = 0; ok && at < body.size(); at += 64 * 1024) {
            const auto piece = body.substr(at, 64 * 1024);
            ok = SSL_write(ssl, piece.data(), static_cast<int>(piece.size())) > 0;
        }
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    // OpenSSL's error queue belongs to the thread, so leftovers from this connection would show up
    // in the next one's.
    ERR_clear_error();
}

} // namespace neugeut::host::testing

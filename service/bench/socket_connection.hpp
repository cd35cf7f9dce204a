// A keep-alive HTTP/1.1 client on a plain blocking socket, for the chat benchmarks that read an answer as
// it arrives; the demo account they sign in as, and the select they time.

#pragma once

#include "bench_support.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace neugeut::bench {

constexpr const char* DEMO_PASSWORD = "bench-demo-password";
constexpr int SELECT_SAMPLES = 1000;

inline void send_all(int fd, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send failed");
        sent += static_cast<std::size_t>(n);
    }
}

class Connection {
  public:
    explicit Connection(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(m_fd);
            throw std::runtime_error("connect failed");
        }
    }
    ~Connection() { close(m_fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return m_fd; }

    void send(const std::string& method, const std::string& target, const std::string& token,
              const std::string& body = {}) {
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + KEY +
                              "\r\nAuthorization: Bearer " + (token.empty() ? KEY : token) + "\r\n";
        if (!body.empty())
            request +=
                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        send_all(m_fd, request);
    }

    // Reads until the text has arrived.
    void read_until(const std::string& text) {
        while (m_buffer.find(text) == std::string::npos)
            more();
    }

    // Reads one whole answer, with a length or chunked, and answers its body (chunk framing left in).
    std::string read_answer() {
        read_until("\r\n\r\n");
        std::size_t head_end = m_buffer.find("\r\n\r\n") + 4;
        std::string head = m_buffer.substr(0, head_end);
        std::size_t length = 0;
        if (auto at = head.find("Content-Length: "); at != std::string::npos) {
            length = std::stoul(head.substr(at + 16));
            while (m_buffer.size() < head_end + length)
                more();
        } else {
            read_until("\r\n0\r\n\r\n");
            length = m_buffer.find("\r\n0\r\n\r\n", head_end) + 7 - head_end;
        }
        std::string body = m_buffer.substr(head_end, length);
        m_buffer.erase(0, head_end + length);
        if (head.compare(0, 12, "HTTP/1.1 200") != 0)
            throw std::runtime_error("request failed: " + head + body);
        return body;
    }

  protected:
    // Reads what has arrived into the buffer, waiting for at least a byte.
    void more() {
        char chunk[16384];
        ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            throw std::runtime_error("the connection closed");
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }

    int m_fd = -1;
    std::string m_buffer;
};

// Signs in as the demo account the service was started with; answers the access token.
inline std::string sign_in(int port) {
    Connection connection(port);
    connection.send("POST", "/auth/v1/token?grant_type=password", "",
                    std::string(R"({"email":"demo@neugeut.local","password":")") + DEMO_PASSWORD + "\"}");
    std::string body = connection.read_answer();
    const std::string key = "\"access_token\":\"";
    auto at = body.find(key);
    if (at == std::string::npos)
        throw std::runtime_error("no access_token in " + body.substr(0, 200));
    at += key.size();
    return body.substr(at, body.find('"', at) - at);
}

// Latencies in milliseconds of a typical select, the newest 50 ledger entries, on one keep-alive
// connection.
inline std::vector<double> select_latencies(int port, const std::string& token) {
    static const std::string target =
        "/rest/v1/ledger_entries?select=id,kind,amount_krw,category,memo,occurred_on,source"
        "&order=occurred_on.desc&limit=50";
    Connection connection(port);
    std::vector<double> samples;
    for (int i = 0; i < SELECT_SAMPLES; ++i) {
        auto start = Clock::now();
        connection.send("GET", target, token);
        connection.read_answer();
        samples.push_back(millis(Clock::now() - start));
    }
    return samples;
}

} // namespace neugeut::bench

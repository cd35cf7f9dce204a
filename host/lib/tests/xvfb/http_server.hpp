/*
 * Runs a small server on its own thread, so a test can load a page from a real origin while its
 * main thread does other work. The constructor has the socket listening and the port known before
 * the thread starts, so origin() can be used at once. The serving loop handles one connection at a
 * time: read once, count, answer, close. The destructor stops the loop before it closes the socket
 * the loop uses.
 */
#pragma once

// A loopback HTTP server for the tests of the real windows: answers every request with one page, allows
// any origin, and counts what it was asked.

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace neugeut::host::testing {

class HttpServer {
  public:
    explicit HttpServer(std::string body) : m_body(std::move(body)) {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is still 0 here, so the kernel picks a free port; getsockname below reads back
        // which one.
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 16);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~HttpServer() {
        m_thread.request_stop();
        m_thread.join();
        close(m_socket);
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int requests() const { return m_requests; }

  private:
    void serve(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            // The 50 ms limit lets the loop look at the stop token again when no client comes, so
            // the destructor's join is not held up by an idle socket.
            pollfd ready{m_socket, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0)
                continue;
            int client = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            char buffer[8192];
            // One read holds the whole request head of the small requests the tests make.
            if (read(client, buffer, sizeof buffer) > 0) {
                // Counted before the answer is written, so a client that has its answer is already
                // in requests().
                ++m_requests;
                const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                             "Access-Control-Allow-Origin: *\r\nConnection: close\r\n"
                                             "Content-Length: " +
                                             std::to_string(m_body.size()) + "\r\n\r\n" + m_body;
                (void)!write(client, response.data(), response.size());
            }
            close(client);
        }
    }

    std::string m_body;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<int> m_requests = 0;
    std::jthread m_thread;
};

} // namespace neugeut::host::testing

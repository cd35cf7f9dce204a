// Benchmark of the chat function on a model provider, against a fake provider in this process that
// speaks the chat-completions stream on a local socket:
//  - the time from the provider's chunk to the client's delta event (p50/p99), one stream at a time, a
//    chunk every 2 ms, beside the same chunks read straight from the provider: the difference is what the
//    service adds, the straight figures are what loopback and the machine's scheduling cost anyway;
//  - latency of a typical REST select (p50/p99), alone and while 50 chat streams from a fast provider
//    (a chunk every 5 ms, about what the quickest hosted models write) are open, and the service's CPU
//    time per chunk it passes on, which other work on the machine moves far less than latencies.
// The service runs on core 0; the fake provider writes from one thread and the 50 streams are read by
// one thread, so the benchmark's own wakeups stay few. Every loop is bounded.

#include "bench_support.hpp"
#include "socket_connection.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace neugeut::bench;

namespace {

constexpr int LATENCY_REPLIES = 20;
constexpr int LATENCY_CHUNKS = 100;
constexpr auto LATENCY_GAP = std::chrono::milliseconds(2);
constexpr int LOAD_CHUNKS = 300;
constexpr auto LOAD_GAP = std::chrono::milliseconds(5);
constexpr int STREAMS = 50;

std::string sse(const std::string& json) {
    return "data: " + json + "\n\n";
}

std::string content_chunk(const std::string& text) {
    return sse(
        R"({"id":"chatcmpl-bench","object":"chat.completion.chunk","model":"bench","choices":[{"index":0,"delta":{"content":")" +
        text + R"("},"finish_reason":null}]})");
}

std::string closing_chunks(int chunks) {
    return sse(R"({"id":"chatcmpl-bench","object":"chat.completion.chunk","model":"bench","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})") +
           sse(R"({"id":"chatcmpl-bench","object":"chat.completion.chunk","model":"bench","choices":[],"usage":{"prompt_tokens":900,"completion_tokens":)" +
               std::to_string(chunks) + "}}") +
           sse("[DONE]");
}

// Answers every POST with a streamed completion: a look tag, then one letter per chunk at a steady gap,
// then the stop, the usage and [DONE]. One thread writes every open stream's next chunk on each tick, so
// the fake adds few wakeups of its own to what is measured. In latency mode it notes when each letter
// left.
class FakeProvider {
  public:
    FakeProvider() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_fd, 128) != 0)
            throw std::runtime_error("the fake provider could not listen");
        socklen_t size = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { accept_loop(); });
        m_writer = std::thread([this] { write_loop(); });
    }
    ~FakeProvider() {
        m_stopping = true;
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_acceptor.join();
        m_writer.join();
        for (auto& stream : m_streams)
            close(stream.fd);
    }

    int port() const { return m_port; }
    // Set between measures, while no stream is open.
    void shape(int chunks, Clock::duration gap) {
        m_chunks = chunks;
        m_gap_us = std::chrono::duration_cast<std::chrono::microseconds>(gap).count();
    }
    // The send times of the letters of the one stream open now.
    void record(std::vector<Clock::time_point>* sent) { m_sent = sent; }
    // Letters written so far, over all streams.
    long long written() const { return m_written; }

  private:
    struct Stream {
        int fd;
        int next = 0;
    };

    void accept_loop() {
        while (!m_stopping) {
            int fd = accept(m_fd, nullptr, nullptr);
            if (fd < 0)
                continue;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (!read_request(fd)) {
                close(fd);
                continue;
            }
            send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n" +
                             content_chunk("[look:casual/default]"));
            std::lock_guard lock(m_mutex);
            m_streams.push_back(Stream{fd});
        }
    }

    static bool read_request(int fd) {
        std::string request;
        char buffer[16384];
        for (;;) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            request.append(buffer, static_cast<std::size_t>(n));
            auto head_end = request.find("\r\n\r\n");
            if (head_end == std::string::npos)
                continue;
            auto at = request.find("Content-Length: ");
            std::size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
            if (request.size() >= head_end + 4 + length)
                return true;
        }
    }

    void write_loop() {
        auto next = Clock::now();
        while (!m_stopping) {
            next += std::chrono::microseconds(m_gap_us.load());
            std::this_thread::sleep_until(next);
            std::lock_guard lock(m_mutex);
            int chunks = m_chunks;
            std::vector<Clock::time_point>* sent = m_sent;
            for (auto it = m_streams.begin(); it != m_streams.end();) {
                try {
                    std::string letter(1, static_cast<char>('a' + it->next % 26));
                    if (sent)
                        sent->push_back(Clock::now());
                    send_all(it->fd, content_chunk(letter));
                    ++m_written;
                    if (++it->next < chunks) {
                        ++it;
                        continue;
                    }
                    send_all(it->fd, closing_chunks(chunks));
                } catch (const std::exception&) {
                }
                close(it->fd);
                it = m_streams.erase(it);
            }
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor, m_writer;
    std::mutex m_mutex; // guards the open streams
    std::vector<Stream> m_streams;
    std::atomic<int> m_chunks{LATENCY_CHUNKS};
    std::atomic<long long> m_gap_us{2000};
    std::atomic<std::vector<Clock::time_point>*> m_sent{nullptr};
    std::atomic<long long> m_written{0};
};

// The service with the demo account on core 0, writing its chat replies with the provider at that port.
struct ProviderService {
    ProviderService(const std::string& binary, int provider_port)
        : data_dir("neugeut-provider-bench-" + std::to_string(getpid())),
          process({"taskset", "-c", "0", binary, "--port", "0", "--data-dir", data_dir.path, "--seed-demo",
                   "--demo-password", DEMO_PASSWORD, "--llm-url",
                   "http://127.0.0.1:" + std::to_string(provider_port) + "/v1", "--llm-model", "bench"}) {}
    int port() const { return process.port(); }

    TempDir data_dir; // removed after the service has stopped
    ServiceProcess process;
};

// A connection that also reads streamed answers as they arrive.
class StreamConnection : public Connection {
  public:
    using Connection::Connection;

    // Reads a chunked answer to its end; each time a delta event arrives, its arrival time is noted.
    std::string read_stream(std::vector<Clock::time_point>* deltas) {
        std::size_t scanned = 0;
        const std::string end = "\r\n0\r\n\r\n";
        while (m_buffer.find(end) == std::string::npos) {
            more();
            auto now = Clock::now();
            for (std::size_t at; (at = m_buffer.find("event: delta", scanned)) != std::string::npos;) {
                if (deltas)
                    deltas->push_back(now);
                scanned = at + 1;
            }
        }
        std::size_t stop = m_buffer.find(end) + end.size();
        std::string body = m_buffer.substr(0, stop);
        m_buffer.erase(0, stop);
        return body;
    }

    // Reads a provider's answer to its close; each letter's chunk (the ones after the look tag) is
    // timed as it arrives.
    void read_direct(std::vector<Clock::time_point>& letters) {
        const std::string marker = "\"content\":\"";
        std::size_t scanned = 0;
        int seen = 0;
        for (;;) {
            char chunk[16384];
            ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
            auto now = Clock::now();
            for (std::size_t at; (at = m_buffer.find(marker, scanned)) != std::string::npos;) {
                if (seen++ > 0)
                    letters.push_back(now);
                scanned = at + 1;
            }
        }
    }

    // One read of what has arrived; answers a whole chunked answer once its end is in.
    std::optional<std::string> take_stream() {
        more();
        const std::string end = "\r\n0\r\n\r\n";
        auto at = m_buffer.find(end);
        if (at == std::string::npos)
            return std::nullopt;
        std::string body = m_buffer.substr(0, at + end.size());
        m_buffer.erase(0, at + end.size());
        return body;
    }
};

const std::string CHAT = R"({"message":"오늘 하루 어땠는지 길게 말해 줘","client":"bench"})";

// Keeps STREAMS chat replies open from one thread: each connection asks again as soon as its reply ends.
class StreamDriver {
  public:
    StreamDriver(int port, std::string token) : m_port(port), m_token(std::move(token)) {
        m_thread = std::thread([this] { run(); });
    }
    ~StreamDriver() { stop(); }
    void stop() {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int finished() const { return m_finished; }
    int broken() const { return m_broken; }

  private:
    void run() {
        std::vector<std::unique_ptr<StreamConnection>> connections;
        std::vector<pollfd> fds;
        try {
            for (int s = 0; s < STREAMS; ++s) {
                connections.push_back(std::make_unique<StreamConnection>(m_port));
                connections.back()->send("POST", "/functions/v1/chat", m_token, CHAT);
                fds.push_back(pollfd{connections.back()->fd(), POLLIN, 0});
            }
            while (!m_stopping) {
                if (poll(fds.data(), fds.size(), 50) < 0)
                    throw std::runtime_error("poll failed");
                for (std::size_t i = 0; i < fds.size(); ++i) {
                    if (!(fds[i].revents & POLLIN))
                        continue;
                    auto body = connections[i]->take_stream();
                    if (!body)
                        continue;
                    if (body->find("event: done") == std::string::npos)
                        ++m_broken;
                    ++m_finished;
                    connections[i]->send("POST", "/functions/v1/chat", m_token, CHAT);
                }
            }
        } catch (const std::exception&) {
            ++m_broken;
        }
    }

    int m_port;
    std::string m_token;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_finished{0}, m_broken{0};
    std::thread m_thread;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: neugeut-provider-bench PATH_TO_neugeut-service\n";
        return 2;
    }
    int status = 0;
    try {
        FakeProvider provider;
        ProviderService service(argv[1], provider.port());
        std::vector<double> added, direct, alone, loaded;
        int finished = 0, broken = 0;
        double cpu_per_chunk_us = 0, chunks_per_second = 0;
        {
            std::string token = sign_in(service.port());

            // 1. One stream at a time: each letter's delta against the moment the provider sent it;
            //    beside it, the same stream read straight from the provider, which is what loopback
            //    and the machine's scheduling cost without the service.
            provider.shape(LATENCY_CHUNKS, LATENCY_GAP);
            StreamConnection connection(service.port());
            for (int r = 0; r < LATENCY_REPLIES; ++r) {
                std::vector<Clock::time_point> sent, received;
                provider.record(&sent);
                connection.send("POST", "/functions/v1/chat", token, CHAT);
                std::string body = connection.read_stream(&received);
                provider.record(nullptr);
                if (body.find("event: done") == std::string::npos || received.size() != sent.size())
                    throw std::runtime_error("a reply came back incomplete");
                for (std::size_t i = 0; i < sent.size(); ++i)
                    added.push_back(millis(received[i] - sent[i]));

                std::vector<Clock::time_point> sent_direct, received_direct;
                provider.record(&sent_direct);
                StreamConnection straight(provider.port());
                straight.send("POST", "/v1/chat/completions", "", CHAT);
                straight.read_direct(received_direct);
                provider.record(nullptr);
                if (received_direct.size() != sent_direct.size())
                    throw std::runtime_error("a direct stream came back incomplete");
                for (std::size_t i = 0; i < sent_direct.size(); ++i)
                    direct.push_back(millis(received_direct[i] - sent_direct[i]));
            }

            // 2. Selects alone, then while 50 streams from a fast provider are open; meanwhile the CPU
            //    time the service spends, against the chunks it passes on.
            provider.shape(LOAD_CHUNKS, LOAD_GAP);
            select_latencies(service.port(), token); // warms the caches
            alone = select_latencies(service.port(), token);
            StreamDriver streams(service.port(), token);
            // Every stream past its start, so the selects meet streams that are writing.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            double cpu_before = cpu_seconds(service.process.pid());
            long long chunks_before = provider.written();
            auto wall_before = Clock::now();
            loaded = select_latencies(service.port(), token);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            cpu_per_chunk_us = (cpu_seconds(service.process.pid()) - cpu_before) * 1e6 /
                               static_cast<double>(std::max(1LL, provider.written() - chunks_before));
            chunks_per_second = static_cast<double>(provider.written() - chunks_before) /
                                (millis(Clock::now() - wall_before) / 1000);
            streams.stop();
            finished = streams.finished();
            broken = streams.broken();
        }
        service.process.stop();

        std::printf("%-60s %12s %12s\n", "measure", "value", "goal");
        std::printf("%-60s %9.3f ms %12s\n", "provider chunk to client delta (p50)", percentile(added, 0.5),
                    "");
        std::printf("%-60s %9.3f ms %12s\n", "provider chunk to client delta (p99)", percentile(added, 0.99),
                    "< 2 ms");
        std::printf("%-60s %9.3f ms %12s\n", "the same chunk read straight from the provider (p50)",
                    percentile(direct, 0.5), "");
        std::printf("%-60s %9.3f ms %12s\n", "the same chunk read straight from the provider (p99)",
                    percentile(direct, 0.99), "");
        std::printf("%-60s %9.2f ms %12s\n", "select 50 rows, no streams open (p50)", percentile(alone, 0.5),
                    "");
        std::printf("%-60s %9.2f ms %12s\n", "select 50 rows, no streams open (p99)", percentile(alone, 0.99),
                    "");
        std::printf("%-60s %9.2f ms %12s\n", "select 50 rows, 50 provider streams open (p50)",
                    percentile(loaded, 0.5), "");
        std::printf("%-60s %9.2f ms %12s\n", "select 50 rows, 50 provider streams open (p99)",
                    percentile(loaded, 0.99), "");
        std::printf("%-60s %9.2fx %12s\n", "select p50 with streams / without",
                    percentile(loaded, 0.5) / percentile(alone, 0.5), "< 1.10x");
        std::printf("%-60s %9.1f us %12s\n", "service CPU per chunk passed on (50 streams)", cpu_per_chunk_us,
                    "");
        std::printf("%-60s %9.0f /s %12s\n", "chunks passed on per second (50 streams)", chunks_per_second,
                    "");
        std::printf("%-60s %9.1f %% %12s\n", "share of one core the 50 streams take",
                    cpu_per_chunk_us * chunks_per_second / 1e4, "");
        std::printf("%-60s %12d %12s\n", "provider streams completed meanwhile", finished, "");
        std::printf("%-60s %12d %12s\n", "provider streams broken", broken, "0");
        if (broken > 0)
            status = 1;
    } catch (const std::exception& failure) {
        std::cerr << "benchmark failed: " << failure.what() << '\n';
        status = 1;
    }
    return status;
}

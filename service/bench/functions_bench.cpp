// Benchmark of the chat function, figures side by side from one run:
//  - time from sending a chat message to the first delta event, with the reply pacing off;
//  - latency of a typical REST select (p50/p99), alone and while 100 chat streams are open at the
//    service's normal pace.
// The service runs on core 0; the clients are plain blocking sockets on loopback. Every loop is bounded.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* KEY = "sb_publishable_neugeut_local";
constexpr const char* DEMO_PASSWORD = "bench-demo-password";
constexpr int FIRST_DELTA_SAMPLES = 300;
constexpr int SELECT_SAMPLES = 1000;
constexpr int STREAMS = 100;

struct Service {
    pid_t pid = -1;
    int port = 0;
    std::string data_dir;

    // Starts a fresh service with the demo account on core 0 and waits for its ready line.
    static Service start(const std::string& binary, const std::string& pace_ms) {
        Service service;
        service.data_dir = std::filesystem::temp_directory_path() /
                           ("neugeut-functions-bench-" + std::to_string(getpid()) + "-" + pace_ms);
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe");
        service.pid = fork();
        if (service.pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execlp("taskset", "taskset", "-c", "0", binary.c_str(), "--port", "0", "--data-dir",
                   service.data_dir.c_str(), "--seed-demo", "--demo-password", DEMO_PASSWORD,
                   "--chat-pace-ms", pace_ms.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* lines = fdopen(out[0], "r");
        char line[512];
        while (fgets(line, sizeof line, lines))
            if (std::sscanf(line, "listening on http://127.0.0.1:%d", &service.port) == 1)
                return service;
        throw std::runtime_error("the service did not start");
    }

    void stop() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(data_dir);
    }
};

// One keep-alive HTTP/1.1 connection that can read an answer as it arrives.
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
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    ~Connection() { close(m_fd); }
    Connection(const Connection&) = delete;

    void send(const std::string& method, const std::string& target, const std::string& token,
              const std::string& body = {}) {
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + KEY +
                              "\r\nAuthorization: Bearer " + (token.empty() ? KEY : token) + "\r\n";
        if (!body.empty())
            request +=
                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        for (std::size_t sent = 0; sent < request.size();) {
            ssize_t n = ::send(m_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            sent += static_cast<std::size_t>(n);
        }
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

  private:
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

double millis_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

std::string json_field(const std::string& body, const std::string& name) {
    std::string key = "\"" + name + "\":\"";
    auto at = body.find(key);
    if (at == std::string::npos)
        throw std::runtime_error("no " + name + " in " + body.substr(0, 200));
    at += key.size();
    return body.substr(at, body.find('"', at) - at);
}

std::string sign_in(int port) {
    Connection connection(port);
    connection.send("POST", "/auth/v1/token?grant_type=password", "",
                    std::string(R"({"email":"demo@neugeut.local","password":")") + DEMO_PASSWORD + "\"}");
    return json_field(connection.read_answer(), "access_token");
}

const std::string SELECT =
    "/rest/v1/ledger_entries?select=id,kind,amount_krw,category,memo,occurred_on,source"
    "&order=occurred_on.desc&limit=50";

std::vector<double> select_latencies(int port, const std::string& token) {
    Connection connection(port);
    std::vector<double> samples;
    for (int i = 0; i < SELECT_SAMPLES; ++i) {
        auto start = Clock::now();
        connection.send("GET", SELECT, token);
        connection.read_answer();
        samples.push_back(millis_since(start));
    }
    return samples;
}

std::string chat_body(const std::string& message) {
    return R"({"message":")" + message + R"(","client":"bench"})";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: neugeut-functions-bench PATH_TO_neugeut-service\n";
        return 2;
    }
    int status = 0;
    try {
        // 1. Time to the first delta, pacing off, one keep-alive connection.
        Service unpaced = Service::start(argv[1], "0");
        std::vector<double> first_delta, whole_reply;
        try {
            std::string token = sign_in(unpaced.port);
            Connection connection(unpaced.port);
            for (int i = 0; i < FIRST_DELTA_SAMPLES; ++i) {
                auto start = Clock::now();
                connection.send("POST", "/functions/v1/chat", token, chat_body("오늘 뭐 봐?"));
                connection.read_until("event: delta");
                first_delta.push_back(millis_since(start));
                std::string body = connection.read_answer();
                whole_reply.push_back(millis_since(start));
                if (body.find("event: done") == std::string::npos)
                    throw std::runtime_error("a reply did not end with done");
            }
        } catch (...) {
            unpaced.stop();
            throw;
        }
        unpaced.stop();

        // 2. Selects alone, then while 100 streams are open at the normal pace.
        Service paced = Service::start(argv[1], "30");
        std::vector<double> alone, loaded;
        std::atomic<bool> stop{false};
        std::atomic<int> finished{0}, broken{0};
        std::vector<std::thread> streams;
        try {
            std::string token = sign_in(paced.port);
            select_latencies(paced.port, token); // warms the caches
            alone = select_latencies(paced.port, token);
            std::atomic<int> open{0};
            for (int s = 0; s < STREAMS; ++s)
                streams.emplace_back([&, port = paced.port] {
                    try {
                        Connection connection(port);
                        bool counted = false;
                        while (!stop) {
                            connection.send("POST", "/functions/v1/chat", token,
                                            chat_body("요즘 너무 피곤해"));
                            connection.read_until("event: delta");
                            if (!counted) {
                                counted = true;
                                ++open;
                            }
                            std::string body = connection.read_answer();
                            if (body.find("event: done") == std::string::npos)
                                ++broken;
                            ++finished;
                        }
                    } catch (const std::exception&) {
                        ++broken;
                    }
                });
            auto waited = Clock::now();
            while (open < STREAMS && broken == 0 && millis_since(waited) < 60000)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            loaded = select_latencies(paced.port, token);
        } catch (...) {
            stop = true;
            for (auto& t : streams)
                t.join();
            paced.stop();
            throw;
        }
        stop = true;
        for (auto& t : streams)
            t.join();
        paced.stop();

        std::printf("%-56s %12s %12s\n", "measure", "value", "goal");
        std::printf("%-56s %9.2f ms %12s\n", "chat: request to first delta, pacing off (p50)",
                    percentile(first_delta, 0.5), "< 20 ms");
        std::printf("%-56s %9.2f ms %12s\n", "chat: request to first delta, pacing off (p99)",
                    percentile(first_delta, 0.99), "< 20 ms");
        std::printf("%-56s %9.2f ms %12s\n", "chat: whole reply, pacing off (p50)",
                    percentile(whole_reply, 0.5), "");
        std::printf("%-56s %9.2f ms %12s\n", "select 50 rows, no streams open (p50)", percentile(alone, 0.5),
                    "");
        std::printf("%-56s %9.2f ms %12s\n", "select 50 rows, no streams open (p99)", percentile(alone, 0.99),
                    "");
        std::printf("%-56s %9.2f ms %12s\n", "select 50 rows, 100 chat streams open (p50)",
                    percentile(loaded, 0.5), "");
        std::printf("%-56s %9.2f ms %12s\n", "select 50 rows, 100 chat streams open (p99)",
                    percentile(loaded, 0.99), "");
        std::printf("%-56s %9.2fx %12s\n", "select p99 with streams / without",
                    percentile(loaded, 0.99) / percentile(alone, 0.99), "");
        std::printf("%-56s %12d %12s\n", "chat streams completed meanwhile", finished.load(), "");
        std::printf("%-56s %12d %12s\n", "chat streams broken", broken.load(), "0");
        if (broken > 0)
            status = 1;
    } catch (const std::exception& failure) {
        std::cerr << "benchmark failed: " << failure.what() << '\n';
        status = 1;
    }
    return status;
}

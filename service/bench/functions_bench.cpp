// Benchmark of the chat function, figures side by side from one run:
//  - time from sending a chat message to the first delta event, with the reply pacing off;
//  - latency of a typical REST select (p50/p99), alone and while 100 chat streams are open at the
//    service's normal pace.
// The service runs on core 0; the clients are plain blocking sockets on loopback. Every loop is bounded.

#include "bench_support.hpp"
#include "socket_connection.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace neugeut::bench;

namespace {

constexpr int FIRST_DELTA_SAMPLES = 300;
constexpr int STREAMS = 100;

double millis_since(Clock::time_point start) {
    return millis(Clock::now() - start);
}

// The service with the demo account on core 0, its reply pacing set, in a data directory of its own.
struct ChatService {
    ChatService(const std::string& binary, const std::string& pace_ms)
        : data_dir("neugeut-functions-bench-" + std::to_string(getpid()) + "-" + pace_ms),
          process({"taskset", "-c", "0", binary, "--port", "0", "--data-dir", data_dir.path, "--seed-demo",
                   "--demo-password", DEMO_PASSWORD, "--chat-pace-ms", pace_ms}) {}
    int port() const { return process.port(); }

    TempDir data_dir; // removed after the service has stopped
    ServiceProcess process;
};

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
        std::vector<double> first_delta, whole_reply;
        {
            ChatService unpaced(argv[1], "0");
            std::string token = sign_in(unpaced.port());
            Connection connection(unpaced.port());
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
        }

        // 2. Selects alone, then while 100 streams are open at the normal pace.
        ChatService paced(argv[1], "30");
        std::vector<double> alone, loaded;
        std::atomic<bool> stop{false};
        std::atomic<int> finished{0}, broken{0};
        std::vector<std::thread> streams;
        try {
            std::string token = sign_in(paced.port());
            select_latencies(paced.port(), token); // warms the caches
            alone = select_latencies(paced.port(), token);
            std::atomic<int> open{0};
            for (int s = 0; s < STREAMS; ++s)
                streams.emplace_back([&, port = paced.port()] {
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
            loaded = select_latencies(paced.port(), token);
        } catch (...) {
            stop = true;
            for (auto& t : streams)
                t.join();
            throw;
        }
        stop = true;
        for (auto& t : streams)
            t.join();
        paced.process.stop();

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

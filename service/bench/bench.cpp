// Benchmark of the local service, figures side by side from one run:
//  - the floor for any server on this machine: the same client exchanging the same bytes with a minimal
//    echo (one process on the service's core, one socket, no delay), which answers every request with a
//    copy of the service's own answer without reading it;
//  - a typical select (50 rows, one filter) in process on SQLite, and the same select as a keep-alive
//    HTTP round trip; what is left of the round trip once the floor and the query are taken away is the
//    service's own HTTP work;
//  - requests per second and latency with the server on one core and wrk on the other (4 connections);
//  - password sign-in latency (Argon2id, slow on purpose);
//  - what one heavy request costs another client: a reader's latency while a nested embed that would
//    multiply rows is refused, and while a 1 MB insert runs (and that insert's rows per second);
//  - the service's memory after 100,000 requests with distinct parameters.
// Loopback only; every loop is bounded.

#include "beast_connection.hpp"
#include "bench_support.hpp"
#include "db/sqlite.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace neugeut::bench;

namespace {

constexpr int SAMPLES = 3000;

double micros_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A figure of /proc/<pid>/status in KiB (VmRSS, VmHWM, RssAnon).
long memory_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Another client reading a small page over and over on its own connection while `heavy` runs; answers
// the latencies of its reads, in microseconds.
std::vector<double> reader_during(int port, const std::string& token, const std::function<void()>& heavy) {
    std::atomic<bool> done{false};
    std::vector<double> latencies;
    std::atomic<std::size_t> reads{0};
    std::string failure;
    std::thread reader([&] {
        try {
            Connection connection(port);
            while (!done) {
                auto start = Clock::now();
                auto response =
                    connection.send(bhttp::verb::get, "/rest/v1/instruments?select=id,symbol&limit=5", token);
                latencies.push_back(micros_since(start));
                ++reads;
                if (response.result_int() != 200)
                    throw std::runtime_error("reader failed: " + response.body());
            }
        } catch (const std::exception& error) {
            failure = error.what();
            done = true;
        }
    });
    // The reader is under way before the heavy request starts.
    while (!done && reads < 20)
        std::this_thread::yield();
    heavy();
    done = true;
    reader.join();
    if (!failure.empty())
        throw std::runtime_error(failure);
    return latencies;
}

// A server that does nothing but answer: every request head it reads (up to the blank line) gets `answer`
// back. On core 0, as the service is; the client is this process, as for the service.
class EchoProcess {
  public:
    explicit EchoProcess(std::string answer) {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the echo could not listen");
        m_port = ntohs(address.sin_port);
        m_pid = fork();
        if (m_pid == 0) {
            cpu_set_t core;
            CPU_ZERO(&core);
            CPU_SET(0, &core);
            sched_setaffinity(0, sizeof core, &core);
            int connection = accept(listener, nullptr, nullptr);
            int one = 1;
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string pending;
            char buffer[64 * 1024];
            for (;;) {
                ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0)
                    _exit(0);
                pending.append(buffer, static_cast<std::size_t>(n));
                for (auto end = pending.find("\r\n\r\n"); end != std::string::npos;
                     end = pending.find("\r\n\r\n")) {
                    pending.erase(0, end + 4);
                    for (std::size_t sent = 0; sent < answer.size();) {
                        ssize_t m = send(connection, answer.data() + sent, answer.size() - sent, 0);
                        if (m <= 0)
                            _exit(1);
                        sent += static_cast<std::size_t>(m);
                    }
                }
            }
        }
        close(listener);
    }
    EchoProcess(const EchoProcess&) = delete;
    EchoProcess& operator=(const EchoProcess&) = delete;
    ~EchoProcess() {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    int port() const { return m_port; }

  private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: neugeut-service-bench PATH_TO_neugeut-service\n";
        return 2;
    }
    int status = 0;
    try {
        TempDir data_dir("neugeut-bench-" + std::to_string(getpid()));
        // On core 0; wrk runs on core 1.
        ServiceProcess child({"taskset", "-c", "0", argv[1], "--port", "0", "--data-dir", data_dir.path});
        Connection connection(child.port());
        BenchUser user = prepare_user(connection);
        const std::string& token = user.token;
        const std::string& target = LEDGER_SELECT;

        // 1. The same select in process, the statement the service runs (the key, the columns asked for, in
        // the order of the key, a page of 50): prepared once, 50 rows stepped and read.
        auto db = neugeut::service::db::SqliteDatabase::open(data_dir.path + "/neugeut.db");
        std::vector<double> in_process;
        for (int i = 0; i < SAMPLES; ++i) {
            auto start = Clock::now();
            auto statement =
                (*db)->prepare("SELECT \"id\", \"id\", \"kind\", \"amount_krw\", \"category\", \"memo\", "
                               "\"occurred_on\", \"source\" FROM \"ledger_entries\" WHERE \"user_id\" = ? "
                               "AND \"kind\" = ? ORDER BY \"id\" LIMIT ? OFFSET ?");
            (*statement)->bind(1, user.id);
            (*statement)->bind(2, std::string("expense"));
            (*statement)->bind(3, std::int64_t{50});
            (*statement)->bind(4, std::int64_t{0});
            std::size_t bytes = 0;
            while (*(*statement)->step())
                for (int c = 1; c < 8; ++c)
                    bytes += (*statement)->text(c).size();
            in_process.push_back(micros_since(start));
            if (bytes == 0)
                throw std::runtime_error("no rows");
        }

        // 2. The same select over HTTP, one keep-alive connection, and the floor: the same client, request
        // and answer bytes against the echo; alternated in rounds so that the machine's other work weighs
        // on both alike.
        std::vector<double> round_trip;
        std::vector<double> floor;
        {
            std::ostringstream answer;
            answer << connection.send(bhttp::verb::get, target, token);
            EchoProcess echo(answer.str());
            Connection to_echo(echo.port());
            constexpr int ROUNDS = 6;
            for (int round = 0; round < ROUNDS; ++round) {
                for (int i = 0; i < SAMPLES / ROUNDS; ++i) {
                    auto start = Clock::now();
                    auto response = to_echo.send(bhttp::verb::get, target, token);
                    floor.push_back(micros_since(start));
                    if (response.result_int() != 200)
                        throw std::runtime_error("the echo answered wrong");
                }
                for (int i = 0; i < SAMPLES / ROUNDS; ++i) {
                    auto start = Clock::now();
                    auto response = connection.send(bhttp::verb::get, target, token);
                    round_trip.push_back(micros_since(start));
                    if (response.result_int() != 200)
                        throw std::runtime_error("select failed: " + response.body());
                }
            }
        }

        // 3. Throughput: wrk on core 1, 4 connections, 5 seconds.
        double cpu_before = cpu_seconds(child.pid());
        std::string wrk =
            run_command("taskset -c 1 wrk -t1 -c4 -d5s --latency -H 'apikey: " + std::string(KEY) +
                        "' -H 'Authorization: Bearer " + token +
                        "' 'http://127.0.0.1:" + std::to_string(child.port()) + target + "' 2>&1");
        double cpu_used = cpu_seconds(child.pid()) - cpu_before;
        std::smatch rate, p99, p50, count;
        std::regex_search(wrk, count, std::regex("(\\d+) requests in"));
        double served = count.size() > 1 ? std::stod(count[1]) : 0;
        std::regex_search(wrk, rate, std::regex("Requests/sec:\\s*([0-9.]+)"));
        std::regex_search(wrk, p50, std::regex("50%\\s*([0-9.]+\\w+)"));
        std::regex_search(wrk, p99, std::regex("99%\\s*([0-9.]+\\w+)"));

        // 4. Password sign-in.
        std::vector<double> sign_in;
        for (int i = 0; i < 15; ++i) {
            auto start = Clock::now();
            auto response = connection.send(bhttp::verb::post, "/auth/v1/token?grant_type=password", "",
                                            R"({"email":"bench@example.com","password":"bench-password"})");
            sign_in.push_back(micros_since(start) / 1000);
            if (response.result_int() != 200)
                throw std::runtime_error("sign-in failed: " + response.body());
        }

        // 5. A nested embed that would multiply rows (refused), and a 1 MB insert, each beside a reader.
        for (int instrument = 1; instrument <= 6; ++instrument)
            connection.send(bhttp::verb::post, "/functions/v1/invest-sync", token,
                            R"({"instrument_id":)" + std::to_string(instrument) + "}");
        int nested_status = 0;
        double nested_ms = 0;
        auto beside_nested = reader_during(child.port(), token, [&] {
            Connection heavy(child.port());
            auto start = Clock::now();
            auto response = heavy.send(
                bhttp::verb::get,
                "/rest/v1/instruments?select=*,candles_daily(*,instruments(*,candles_daily(*)))", token);
            nested_ms = micros_since(start) / 1000;
            nested_status = response.result_int();
        });
        std::string many_rows = "[";
        for (int i = 0; i < 340'000; ++i)
            many_rows += i ? ",{}" : "{}";
        many_rows += "]";
        double insert_ms = 0;
        auto beside_insert = reader_during(child.port(), token, [&] {
            Connection heavy(child.port());
            auto start = Clock::now();
            auto response = heavy.send(bhttp::verb::post, "/rest/v1/conversations", token, many_rows);
            insert_ms = micros_since(start) / 1000;
            if (response.result_int() != 201)
                throw std::runtime_error("insert failed: " + response.body());
        });
        long peak_after_heavy = memory_kib(child.pid(), "VmHWM");

        // 6. Memory after many requests with distinct parameters: pages and select lists.
        const std::array<std::string, 9> columns = {
            "id", "kind", "symbol", "name", "name_ko", "news_keywords", "currency", "market", "aliases"};
        auto distinct = [&](int n) {
            if (n % 2 == 0)
                return "/rest/v1/instruments?select=id&limit=1&offset=" + std::to_string(n);
            int shape = n / 2;
            return "/rest/v1/instruments?select=" + columns[shape % 9] + "," + columns[(shape / 9) % 9] +
                   "," + columns[(shape / 81) % 9] + "&limit=" + std::to_string(n);
        };
        constexpr int WARM = 10'000, DISTINCT = 100'000;
        for (int n = 0; n < WARM; ++n)
            connection.send(bhttp::verb::get, distinct(n), token);
        long anonymous_before = memory_kib(child.pid(), "RssAnon");
        for (int n = WARM; n < WARM + DISTINCT; ++n)
            if (connection.send(bhttp::verb::get, distinct(n), token).result_int() != 200)
                throw std::runtime_error("a distinct request failed: " + distinct(n));
        long anonymous_after = memory_kib(child.pid(), "RssAnon");

        double inside = percentile(in_process, 0.5), outside = percentile(round_trip, 0.5);
        double bottom = percentile(floor, 0.5);
        std::printf("%-52s %12s %12s\n", "measure", "value", "goal");
        std::printf("%-52s %10.1f us %12s\n", "loopback floor: echo of the same bytes (median)", bottom, "");
        std::printf("%-52s %10.1f us %12s\n", "select 50 rows, in process on SQLite (median)", inside, "");
        std::printf("%-52s %10.1f us %12s\n", "select 50 rows, HTTP keep-alive round trip (median)", outside,
                    "");
        std::printf("%-52s %10.1f us %12s\n", "select 50 rows, HTTP round trip (p99)",
                    percentile(round_trip, 0.99), "");
        std::printf("%-52s %10.1f us %12s\n", "HTTP work above the floor (round trip - floor - query)",
                    outside - bottom - inside, "<= 15 us");
        std::printf("%-52s %11.2fx %12s\n", "round trip / in process", outside / inside, "<= 3x");
        std::printf("%-52s %12s %12s\n", "requests/s, server on 1 core, wrk 4 connections",
                    rate.size() > 1 ? rate[1].str().c_str() : "n/a", ">= 20000");
        if (served > 0)
            std::printf("%-52s %10.1f us %12s\n", "server CPU time per request under that load",
                        cpu_used / served * 1e6, "<= 50 us");
        std::printf("%-52s %12s %12s\n", "latency under that load (p50)",
                    p50.size() > 1 ? p50[1].str().c_str() : "n/a", "");
        std::printf("%-52s %12s %12s\n", "latency under that load (p99)",
                    p99.size() > 1 ? p99[1].str().c_str() : "n/a", "<= 1ms");
        std::printf("%-52s %10.1f ms %12s\n", "password sign-in, Argon2id (median)", percentile(sign_in, 0.5),
                    "deliberate");
        std::printf("%-52s %7d, %.0f ms %12s\n", "nested embed multiplying rows: status, time", nested_status,
                    nested_ms, "4xx");
        std::printf("%-52s %10.2f ms %12s\n", "another reader beside it (p99)",
                    percentile(beside_nested, 0.99) / 1000, "< 5 ms");
        std::printf("%-52s %10.0f ms %12s\n", "insert of 340,000 rows in one 1 MB body", insert_ms, "");
        std::printf("%-52s %10.0f /s %12s\n", "... rows per second", 340'000 / (insert_ms / 1000),
                    ">= 200000");
        std::printf("%-52s %10.2f ms %12s\n", "another reader beside it (p99)",
                    percentile(beside_insert, 0.99) / 1000, "< 5 ms");
        std::printf("%-52s %10.2f ms %12s\n", "another reader beside it (max)",
                    *std::max_element(beside_insert.begin(), beside_insert.end()) / 1000, "");
        std::printf("%-52s %9.1f MB %12s\n", "service peak resident memory after both",
                    peak_after_heavy / 1024.0, "");
        std::printf("%-52s %9.1f MB %12s\n", "anonymous memory after 10,000 distinct requests",
                    anonymous_before / 1024.0, "");
        std::printf("%-52s %9.1f MB %12s\n", "... and after 100,000 more", anonymous_after / 1024.0, "flat");
    } catch (const std::exception& failure) {
        std::cerr << "benchmark failed: " << failure.what() << '\n';
        status = 1;
    }
    return status;
}

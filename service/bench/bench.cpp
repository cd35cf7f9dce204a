// Benchmark of the local service, figures side by side from one run:
//  - a typical select (50 rows, one filter) in process on SQLite, and the same select as a keep-alive
//    HTTP round trip;
//  - requests per second and latency with the server on one core and wrk on the other (4 connections);
//  - password sign-in latency (Argon2id, slow on purpose);
//  - what one heavy request costs another client: a reader's latency while a nested embed that would
//    multiply rows is refused, and while a 1 MB insert runs;
//  - the service's memory after 100,000 requests with distinct parameters.
// Loopback only; every loop is bounded.

#include "db/sqlite.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* KEY = "sb_publishable_neugeut_local";
constexpr int SAMPLES = 3000;

struct Child {
    pid_t pid = -1;
    int port = 0;
};

// Starts the service on core 0 and waits for its ready line.
Child start_service(const std::string& binary, const std::string& data_dir) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        execlp("taskset", "taskset", "-c", "0", binary.c_str(), "--port", "0", "--data-dir", data_dir.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    FILE* out = fdopen(pipe_fds[0], "r");
    char line[512];
    while (fgets(line, sizeof line, out)) {
        std::cmatch match;
        if (std::regex_search(line, match, std::regex("listening on http://[^:]+:(\\d+)")))
            return Child{pid, std::stoi(match[1])};
    }
    throw std::runtime_error("the service did not start");
}

class Connection {
  public:
    explicit Connection(int port) : m_socket(m_io) {
        m_socket.connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        m_socket.set_option(tcp::no_delay(true));
        // Room for a whole answer: Beast reads at most the buffer's free room per call, and a buffer that
        // starts empty stays at 512 bytes, so an 8 KiB answer took 17 system calls to read. A browser or
        // wrk reads it in one or two; the round trip should time the service, not this client's buffer.
        m_buffer.reserve(64 * 1024);
    }
    bhttp::response<bhttp::string_body> send(bhttp::verb verb, const std::string& target,
                                             const std::string& token, const std::string& body = {}) {
        bhttp::request<bhttp::string_body> request{verb, target, 11};
        request.set(bhttp::field::host, "127.0.0.1");
        request.set("apikey", KEY);
        request.set(bhttp::field::authorization, "Bearer " + (token.empty() ? std::string(KEY) : token));
        if (!body.empty()) {
            request.set(bhttp::field::content_type, "application/json");
            request.body() = body;
        }
        request.prepare_payload();
        bhttp::write(m_socket, request);
        bhttp::response<bhttp::string_body> response;
        bhttp::read(m_socket, m_buffer, response);
        return response;
    }

  private:
    asio::io_context m_io;
    tcp::socket m_socket;
    boost::beast::flat_buffer m_buffer;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// CPU time (user and system) the process has used so far, in seconds. Unlike wall time it does not grow
// while other programs on the machine have the core.
double cpu_seconds(pid_t pid) {
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return 0;
    char buffer[1024] = {};
    std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    std::string stat(buffer, length);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            user = std::stod(field);
        if (i == 15) {
            system = std::stod(field);
            break;
        }
    }
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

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

std::string run_command(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    pclose(pipe);
    return output;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: neugeut-service-bench PATH_TO_neugeut-service\n";
        return 2;
    }
    std::string data_dir =
        std::filesystem::temp_directory_path() / ("neugeut-bench-" + std::to_string(getpid()));
    Child child = start_service(argv[1], data_dir);
    int status = 0;
    try {
        Connection connection(child.port);
        // A user with 200 ledger entries, half of them expenses.
        auto signup = connection.send(bhttp::verb::post, "/auth/v1/signup", "",
                                      R"({"email":"bench@example.com","password":"bench-password"})");
        std::string token = nlohmann::json::parse(signup.body())["access_token"];
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < 200; ++i)
            rows.push_back({{"kind", i % 2 ? "income" : "expense"},
                            {"amount_krw", 1000 + i},
                            {"category", "식비"},
                            {"memo", "점심 " + std::to_string(i)},
                            {"occurred_on", "2025-03-01"}});
        connection.send(bhttp::verb::post, "/rest/v1/ledger_entries", token, rows.dump());
        const std::string target =
            "/rest/v1/ledger_entries?select=id,kind,amount_krw,category,memo,occurred_on,"
            "source&kind=eq.expense&limit=50";

        // 1. The same select in process: prepared once, 50 rows stepped and read.
        auto db = neugeut::service::db::SqliteDatabase::open(data_dir + "/neugeut.db");
        std::string user_id = nlohmann::json::parse(signup.body())["user"]["id"];
        std::vector<double> in_process;
        for (int i = 0; i < SAMPLES; ++i) {
            auto start = Clock::now();
            auto statement =
                (*db)->prepare("SELECT rowid, \"id\", \"kind\", \"amount_krw\", \"category\", \"memo\", "
                               "\"occurred_on\", \"source\" FROM \"ledger_entries\" WHERE \"user_id\" = ? "
                               "AND \"kind\" = ? ORDER BY rowid LIMIT 50");
            (*statement)->bind(1, user_id);
            (*statement)->bind(2, std::string("expense"));
            std::size_t bytes = 0;
            while (*(*statement)->step())
                for (int c = 1; c < 8; ++c)
                    bytes += (*statement)->text(c).size();
            in_process.push_back(micros_since(start));
            if (bytes == 0)
                throw std::runtime_error("no rows");
        }

        // 2. The same select over HTTP, one keep-alive connection.
        std::vector<double> round_trip;
        for (int i = 0; i < SAMPLES; ++i) {
            auto start = Clock::now();
            auto response = connection.send(bhttp::verb::get, target, token);
            round_trip.push_back(micros_since(start));
            if (response.result_int() != 200)
                throw std::runtime_error("select failed: " + response.body());
        }

        // 3. Throughput: wrk on core 1, 4 connections, 5 seconds.
        double cpu_before = cpu_seconds(child.pid);
        std::string wrk =
            run_command("taskset -c 1 wrk -t1 -c4 -d5s --latency -H 'apikey: " + std::string(KEY) +
                        "' -H 'Authorization: Bearer " + token +
                        "' 'http://127.0.0.1:" + std::to_string(child.port) + target + "' 2>&1");
        double cpu_used = cpu_seconds(child.pid) - cpu_before;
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
        auto beside_nested = reader_during(child.port, token, [&] {
            Connection heavy(child.port);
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
        auto beside_insert = reader_during(child.port, token, [&] {
            Connection heavy(child.port);
            auto start = Clock::now();
            auto response = heavy.send(bhttp::verb::post, "/rest/v1/conversations", token, many_rows);
            insert_ms = micros_since(start) / 1000;
            if (response.result_int() != 201)
                throw std::runtime_error("insert failed: " + response.body());
        });
        long peak_after_heavy = memory_kib(child.pid, "VmHWM");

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
        long anonymous_before = memory_kib(child.pid, "RssAnon");
        for (int n = WARM; n < WARM + DISTINCT; ++n)
            if (connection.send(bhttp::verb::get, distinct(n), token).result_int() != 200)
                throw std::runtime_error("a distinct request failed: " + distinct(n));
        long anonymous_after = memory_kib(child.pid, "RssAnon");

        double inside = median(in_process), outside = median(round_trip);
        std::printf("%-52s %12s %12s\n", "measure", "value", "goal");
        std::printf("%-52s %10.1f us %12s\n", "select 50 rows, in process on SQLite (median)", inside, "");
        std::printf("%-52s %10.1f us %12s\n", "select 50 rows, HTTP keep-alive round trip (median)", outside,
                    "");
        std::printf("%-52s %10.1f us %12s\n", "select 50 rows, HTTP round trip (p99)",
                    percentile(round_trip, 0.99), "");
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
        std::printf("%-52s %10.1f ms %12s\n", "password sign-in, Argon2id (median)", median(sign_in),
                    "deliberate");
        std::printf("%-52s %7d, %.0f ms %12s\n", "nested embed multiplying rows: status, time", nested_status,
                    nested_ms, "4xx");
        std::printf("%-52s %10.2f ms %12s\n", "another reader beside it (p99)",
                    percentile(beside_nested, 0.99) / 1000, "< 5 ms");
        std::printf("%-52s %10.0f ms %12s\n", "insert of 340,000 rows in one 1 MB body", insert_ms, "");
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
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    std::filesystem::remove_all(data_dir);
    return status;
}

// The service on its two storage engines side by side, from one run: a 50-row select as a keep-alive
// HTTP round trip (p50/p99) and requests per second under wrk (4 connections), on SQLite and on
// PostgreSQL over its local socket; then two instances on one PostgreSQL database against one instance
// (requests per second, wrk on each). The PostgreSQL server is the tests' own (tests/support/postgres.sh),
// in a temporary directory that is removed afterwards. Loopback only; every loop is bounded.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* KEY = "sb_publishable_neugeut_local";
constexpr int SAMPLES = 2000;
const std::string TARGET = "/rest/v1/ledger_entries?select=id,kind,amount_krw,category,memo,occurred_on,"
                           "source&kind=eq.expense&limit=50";

struct Child {
    pid_t pid = -1;
    int port = 0;
};

// Starts the service and waits for its ready line.
Child start_service(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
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

void stop(Child& child) {
    if (child.pid > 0) {
        kill(child.pid, SIGTERM);
        waitpid(child.pid, nullptr, 0);
        child.pid = -1;
    }
}

class Connection {
  public:
    explicit Connection(int port) : m_socket(m_io) {
        m_socket.connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        m_socket.set_option(tcp::no_delay(true));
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

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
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

// A user with 200 ledger entries, half of them expenses; answers the user's token.
std::string prepare_user(int port) {
    Connection connection(port);
    auto signup = connection.send(bhttp::verb::post, "/auth/v1/signup", "",
                                  R"({"email":"bench@example.com","password":"bench-password"})");
    if (signup.result_int() != 200)
        throw std::runtime_error("sign-up failed: " + signup.body());
    std::string token = nlohmann::json::parse(signup.body())["access_token"];
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 200; ++i)
        rows.push_back({{"kind", i % 2 ? "income" : "expense"},
                        {"amount_krw", 1000 + i},
                        {"category", "식비"},
                        {"memo", "점심 " + std::to_string(i)},
                        {"occurred_on", "2025-03-01"}});
    auto inserted = connection.send(bhttp::verb::post, "/rest/v1/ledger_entries", token, rows.dump());
    if (inserted.result_int() != 201)
        throw std::runtime_error("insert failed: " + inserted.body());
    return token;
}

struct Latency {
    double p50_us = 0, p99_us = 0;
};

Latency select_latency(int port, const std::string& token) {
    Connection connection(port);
    std::vector<double> samples;
    for (int i = 0; i < SAMPLES; ++i) {
        auto start = Clock::now();
        auto response = connection.send(bhttp::verb::get, TARGET, token);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (response.result_int() != 200)
            throw std::runtime_error("select failed: " + response.body());
    }
    return {percentile(samples, 0.5), percentile(samples, 0.99)};
}

// Requests per second of wrk on one service: 4 connections, 5 seconds.
double requests_per_second(int port, const std::string& token) {
    std::string wrk =
        run_command("wrk -t1 -c4 -d5s -H 'apikey: " + std::string(KEY) + "' -H 'Authorization: Bearer " +
                    token + "' 'http://127.0.0.1:" + std::to_string(port) + TARGET + "' 2>&1");
    std::smatch rate, errors;
    if (std::regex_search(wrk, errors, std::regex("Non-2xx or 3xx responses: (\\d+)")))
        throw std::runtime_error("wrk saw failures: " + wrk);
    std::regex_search(wrk, rate, std::regex("Requests/sec:\\s*([0-9.]+)"));
    return rate.size() > 1 ? std::stod(rate[1]) : 0;
}

void row(const std::string& what, const std::string& value, const std::string& goal = "") {
    std::printf("%-58s %14s %12s\n", what.c_str(), value.c_str(), goal.c_str());
}

std::string fixed(double value, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: neugeut-engines-bench PATH_TO_neugeut-service\n";
        return 2;
    }
    const std::string binary = argv[1];
    const std::string script = NEUGEUT_POSTGRES_SCRIPT;
    auto temp = std::filesystem::temp_directory_path();
    std::string data_dir = temp / ("neugeut-engines-bench-" + std::to_string(getpid()));
    std::string server_dir = temp / ("neugeut-engines-bench-pg-" + std::to_string(getpid()));
    std::filesystem::create_directories(data_dir);
    std::vector<Child> children;
    int status = 0;
    bool server_started = false;
    try {
        // SQLite.
        Child sqlite =
            start_service({binary, "--port", "0", "--data-dir", data_dir + "/sqlite", "--sample-data"});
        children.push_back(sqlite);
        std::string token = prepare_user(sqlite.port);
        Latency sqlite_latency = select_latency(sqlite.port, token);
        double sqlite_rate = requests_per_second(sqlite.port, token);
        stop(children.back());

        // PostgreSQL, migrated into its template by the script; a database cloned from it.
        server_started = true; // whatever the script got to is removed again below
        if (std::system(("'" + script + "' start '" + server_dir + "' '" + binary + "' >&2").c_str()) != 0)
            throw std::runtime_error("the PostgreSQL server did not start");
        if (std::system(("psql -X -q -h '" + server_dir +
                         "' -U postgres -d postgres -c 'CREATE DATABASE bench TEMPLATE neugeut_template'")
                            .c_str()) != 0)
            throw std::runtime_error("no database");
        std::string url = "postgresql:///bench?host=" + server_dir + "&user=neugeut_app";
        // Both instances share the data directory's token secret and one public address.
        std::vector<std::string> postgres_args = {
            binary,          "--port",         "0", "--data-dir",   data_dir + "/pg",
            "--sample-data", "--database-url", url, "--public-url", "http://neugeut.bench"};
        Child first = start_service(postgres_args);
        children.push_back(first);
        std::string pg_token = prepare_user(first.port);
        Latency pg_latency = select_latency(first.port, pg_token);
        double one_rate = requests_per_second(first.port, pg_token);
        Child second = start_service(postgres_args);
        children.push_back(second);
        auto on_first =
            std::async(std::launch::async, [&] { return requests_per_second(first.port, pg_token); });
        double on_second = requests_per_second(second.port, pg_token);
        double two_rate = on_first.get() + on_second;

        std::printf("%-58s %14s %12s\n", "measure", "value", "goal");
        row("select 50 rows over HTTP on SQLite (p50)", fixed(sqlite_latency.p50_us, "us"));
        row("select 50 rows over HTTP on SQLite (p99)", fixed(sqlite_latency.p99_us, "us"));
        row("select 50 rows over HTTP on PostgreSQL (p50)", fixed(pg_latency.p50_us, "us"));
        row("select 50 rows over HTTP on PostgreSQL (p99)", fixed(pg_latency.p99_us, "us"));
        row("requests/s on SQLite, wrk 4 connections", fixed(sqlite_rate, ""));
        row("requests/s on PostgreSQL, one instance", fixed(one_rate, ""));
        row("requests/s on PostgreSQL, two instances", fixed(two_rate, ""));
        row("two instances / one", fixed(two_rate / one_rate, "x"), ">= 1.7x");
    } catch (const std::exception& error) {
        std::cerr << "neugeut-engines-bench: " << error.what() << '\n';
        status = 1;
    }
    for (auto& child : children)
        stop(child);
    if (server_started)
        (void)std::system(("'" + script + "' stop '" + server_dir + "'").c_str());
    std::filesystem::remove_all(data_dir);
    return status;
}

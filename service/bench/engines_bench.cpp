// The service on its two storage engines side by side, from one run: a 50-row select as a keep-alive
// HTTP round trip (p50/p99) and requests per second under wrk (4 connections), on SQLite and on
// PostgreSQL over its local socket; then two instances on one PostgreSQL database against one instance
// (requests per second, wrk on each). The PostgreSQL server is the tests' own (tests/support/postgres.sh),
// in a temporary directory that is removed afterwards. Loopback only; every loop is bounded.

#include "beast_connection.hpp"
#include "bench_support.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

using namespace neugeut::bench;

namespace {

constexpr int SAMPLES = 2000;

// The user's token, after signing it up with its ledger entries.
std::string prepare_user(int port) {
    Connection connection(port);
    return neugeut::bench::prepare_user(connection).token;
}

struct Latency {
    double p50_us = 0, p99_us = 0;
};

Latency select_latency(int port, const std::string& token) {
    Connection connection(port);
    std::vector<double> samples;
    for (int i = 0; i < SAMPLES; ++i) {
        auto start = Clock::now();
        auto response = connection.send(bhttp::verb::get, LEDGER_SELECT, token);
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
                    token + "' 'http://127.0.0.1:" + std::to_string(port) + LEDGER_SELECT + "' 2>&1");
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
    TempDir data_dir("neugeut-engines-bench-" + std::to_string(getpid()));
    std::string server_dir = temp / ("neugeut-engines-bench-pg-" + std::to_string(getpid()));
    std::filesystem::create_directories(data_dir.path);
    int status = 0;
    bool server_started = false;
    try {
        // SQLite.
        ServiceProcess sqlite(
            {binary, "--port", "0", "--data-dir", data_dir.path + "/sqlite", "--sample-data"});
        std::string token = prepare_user(sqlite.port());
        Latency sqlite_latency = select_latency(sqlite.port(), token);
        double sqlite_rate = requests_per_second(sqlite.port(), token);
        sqlite.stop();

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
            binary,          "--port",         "0", "--data-dir",   data_dir.path + "/pg",
            "--sample-data", "--database-url", url, "--public-url", "http://neugeut.bench"};
        ServiceProcess first(postgres_args);
        std::string pg_token = prepare_user(first.port());
        Latency pg_latency = select_latency(first.port(), pg_token);
        double one_rate = requests_per_second(first.port(), pg_token);
        ServiceProcess second(postgres_args);
        auto on_first =
            std::async(std::launch::async, [&] { return requests_per_second(first.port(), pg_token); });
        double on_second = requests_per_second(second.port(), pg_token);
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
    if (server_started)
        (void)std::system(("'" + script + "' stop '" + server_dir + "'").c_str());
    return status;
}

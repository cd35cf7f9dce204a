// Benchmark of the local writer over the everyday-message table (tests/chat_table/cases.json): the share
// of messages it handles as the table expects, and its reply time per message (p50/p99) from reading the
// message to the whole reply with its records, on one fixed account. The stream's first delta is measured
// by neugeut-functions-bench.

#include "chat_table.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

using namespace neugeut::service;

namespace {

constexpr int ROUNDS = 20;

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

} // namespace

int main(int argc, char** argv) {
    try {
        auto cases = chat_table::load_cases(argc > 1 ? argv[1] : chat_table::default_table_path());
        chat_table::Fixture fixture;
        std::size_t handled = 0;
        std::vector<double> times;
        for (int round = 0; round < ROUNDS; ++round)
            for (const auto& c : cases) {
                auto verdict = fixture.run(c);
                times.push_back(verdict.millis);
                if (round > 0)
                    continue;
                if (verdict.handled)
                    ++handled;
                else if (argc > 2)
                    std::cout << "  missed: " << c.say << " — " << verdict.why << '\n';
            }
        std::printf("chat table: %zu of %zu messages handled (%.1f %%)\n", handled, cases.size(),
                    100.0 * static_cast<double>(handled) / static_cast<double>(cases.size()));
        std::printf("local writer reply over %zu replies: p50 %.3f ms, p99 %.3f ms\n", times.size(),
                    percentile(times, 0.50), percentile(times, 0.99));
    } catch (const std::exception& e) {
        std::cerr << "chat table bench: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

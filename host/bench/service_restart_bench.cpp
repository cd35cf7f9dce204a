// The local service back after a crash: the service the application runs, killed with SIGKILL again and
// again; from each kill to the first answer on its address, beside the same service's first start.

#include "core/local_service.hpp"
#include "linux/local_service.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace {

using namespace neugeut::host;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Asks the health address until the service answers it; the time it took.
double until_answered(int port, Clock::time_point since) {
    while (linux_system::probe(port, milliseconds(200)) != local_service::PortHolder::LocalService)
        std::this_thread::sleep_for(milliseconds(5));
    return ms_since(since);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    char pattern[] = "/tmp/neugeut-restart-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::filesystem::path folder = pattern;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<local_service::ServiceState> states;
    const auto port = linux_system::free_port().value();
    const auto first_start = Clock::now();
    std::vector<double> back;
    double cold = 0;
    {
        // A long enough calm between kills that the schedule restarts at once every time, as it would for
        // crashes that are rare; the crash loop's pauses are not what this measures.
        linux_system::LocalService service(
            local_service::plan(port, NEUGEUT_SERVICE_BIN, folder / "data"),
            [](std::string problem) { std::cerr << problem << std::endl; }, std::chrono::seconds(60),
            {.on_status =
                 [&](local_service::ServiceStatus status) {
                     std::lock_guard lock(mutex);
                     states.push_back(status.state);
                     changed.notify_all();
                 },
             .restarts = local_service::RestartSchedule({milliseconds(0)}, milliseconds(0))});
        if (!service.wait_until_settled(std::chrono::seconds(60)))
            return 1;
        cold = until_answered(port, first_start);
        for (int run = 0; run < runs; ++run) {
            const int child = service.child();
            const auto killed = Clock::now();
            ::kill(child, SIGKILL);
            // Waits for the end to be noticed first: the old process may still answer for an instant.
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return !states.empty() && states.back() == local_service::ServiceState::Away;
                });
            }
            back.push_back(until_answered(port, killed));
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return states.back() == local_service::ServiceState::Up; });
        }
    }
    std::filesystem::remove_all(folder);
    std::cout << "service first start to first answer: " << cold << " ms\n"
              << "kill -9 to first answer, median of " << runs << ": " << median(back) << " ms (max "
              << *std::max_element(back.begin(), back.end()) << " ms, goal <= 2000 ms); "
              << median(back) / cold << "x the first start\n";
    return 0;
}

// The desktop application as shipped (same shell, host, game watcher and bundled screens), which also
// reports when its main window first painted the screens: one line "first-paint <navigation start> <first
// paint>" (epoch milliseconds) on stdout after one with its content rules, then it runs on until it is
// ended. On SIGUSR1 it opens the mini window as well and says "mini-shown" once its page has loaded. The
// benchmark measures it from outside.

#include "bench_shell.hpp"
#include "core/host.hpp"
#include "gtk/driver.hpp"
#include "lol/watcher.hpp"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <glib-unix.h>
#include <iostream>
#include <unistd.h>

int main() {
    using namespace neugeut::host;
    auto fresh = bench::fresh_shell("neugeut-bench");
    if (!fresh) {
        std::cerr << fresh.error().message << std::endl;
        return 2;
    }
    // The benchmark serves Chromium the screens under the same content rules.
    std::cout << "content-security-policy " << fresh->content_security_policy << std::endl;
    auto& shell = *fresh->shell;
    const auto& directory = fresh->directory;
    // The start-up routine starts the game watcher, as in the application.
    Host host(shell, neugeut::lol::start_watcher);
    auto started = shell.start(host);
    if (!started || !gtk::driver::wait_for_page(shell, WindowLabel::Main, "app://localhost/")) {
        std::cerr << "the main window did not load" << std::endl;
        return 2;
    }
    auto painted = gtk::driver::evaluate(shell, WindowLabel::Main, R"JS(
        const entry = await new Promise((resolve) => {
            new PerformanceObserver((list) => {
                const paint = list.getEntriesByName('first-contentful-paint')[0];
                if (paint) resolve(paint);
            }).observe({ type: 'paint', buffered: true });
        });
        return [performance.timeOrigin, performance.timeOrigin + entry.startTime];)JS");
    if (!painted) {
        std::cerr << painted.error().message << std::endl;
        return 2;
    }
    // Epoch milliseconds of the start of the page's navigation and of its first contentful paint.
    const auto times = nlohmann::json::parse(*painted);
    std::cout << std::fixed << "first-paint " << times[0].get<double>() << " " << times[1].get<double>()
              << std::endl;
    // Runs like the application until the benchmark ends it, then leaves no data behind.
    static bool ended = false;
    static bool mini_asked = false;
    g_unix_signal_add(
        SIGTERM,
        [](gpointer) -> gboolean {
            ended = true;
            return G_SOURCE_REMOVE;
        },
        nullptr);
    g_unix_signal_add(
        SIGUSR1,
        [](gpointer) -> gboolean {
            mini_asked = true;
            return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk::driver::run_until([] { return ended || mini_asked; }, std::chrono::hours(1));
    if (!ended && mini_asked) {
        if (!host.show_window(WindowLabel::Mini) ||
            !gtk::driver::wait_for_page(shell, WindowLabel::Mini, "app://localhost/")) {
            std::cerr << "the mini window did not load" << std::endl;
            return 2;
        }
        std::cout << "mini-shown" << std::endl;
        gtk::driver::run_until([] { return ended; }, std::chrono::hours(1));
    }
    std::filesystem::remove_all(directory);
    return 0;
}

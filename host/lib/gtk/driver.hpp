#pragma once

// Drives the real windows from a program of our own: the tests under Xvfb and the benchmark. The shipped
// application never calls these.

#include "gtk/gtk_shell.hpp"

#include <chrono>
#include <filesystem>

namespace neugeut::host::gtk::driver {

using namespace std::chrono_literals;

// Runs the main loop until `done` answers true or the time is up; answers `done`'s last answer.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Waits until the window's page has finished loading at an address starting with `address_prefix`.
bool wait_for_page(GtkShell& shell, WindowLabel label, std::string_view address_prefix,
                   std::chrono::milliseconds timeout = 10s);

// Shows `html` in the window as if it had come from `base_address`, without a network.
void load_html(GtkShell& shell, WindowLabel label, const std::string& html, const std::string& base_address);

// Runs `body`, the body of an async function, in the page's own world of the window, and answers the
// JSON text of what it returns.
Result<std::string> evaluate(GtkShell& shell, WindowLabel label, std::string_view body,
                             std::chrono::milliseconds timeout = 10s);

// Writes what the window's web view shows as a PNG file.
Result<void> save_snapshot(GtkShell& shell, WindowLabel label, const std::filesystem::path& png,
                           std::chrono::milliseconds timeout = 10s);

// What the title bar's close button does.
void request_close(GtkShell& shell, WindowLabel label);
bool is_visible(GtkShell& shell, WindowLabel label);

} // namespace neugeut::host::gtk::driver

#pragma once

// Drives the real windows from a program of our own: the tests under Xvfb and the benchmark. The shipped
// application never calls these.

#include "gtk/gtk_shell.hpp"

#include <chrono>
#include <filesystem>

namespace neugeut::host::gtk::driver {

using namespace std::chrono_literals;

// How long a wait may take before it counts as failed. Generous on purpose: on a loaded machine a web
// process takes seconds to start. It only ends a wait for something that should happen, so a broken test
// fails instead of hanging; nothing waits for it to pass.
inline constexpr std::chrono::milliseconds WAIT_LIMIT = 30s;

// Runs the main loop until `done` answers true or the time is up; answers `done`'s last answer.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Waits until the window's page has finished loading at an address starting with `address_prefix`. Only
// for a window that has been asked for one page (the screen windows): where loads overlap, WebKit may leave
// the view's address empty or a later load unfinished, and PageLoads is the way to wait.
bool wait_for_page(GtkShell& shell, WindowLabel label, std::string_view address_prefix,
                   std::chrono::milliseconds timeout = WAIT_LIMIT);

// Waits until the shell has made its prepared window (GtkShellOptions::prepared_window) and that window's
// page has finished loading.
bool wait_for_prepared_window(GtkShell& shell, std::chrono::milliseconds timeout = WAIT_LIMIT);

// The loads of one window's web view, counted from the moment this is made. While it exists, a load that
// fails leaves the view as it was: WebKit, or the window, would otherwise load an error page some time after
// the failure is reported, over whatever page was asked for in the meantime.
//
// Make it in the same turn of the main loop as the window (right after the call that opened it): a load
// can end only while the loop runs, so then none ends unseen.
class PageLoads {
  public:
    PageLoads(GtkShell& shell, WindowLabel label);
    ~PageLoads();
    PageLoads(const PageLoads&) = delete;
    PageLoads& operator=(const PageLoads&) = delete;

    // Runs the loop until `count` loads have ended (failed or finished) and none is in progress.
    bool wait_until_ended(int count, std::chrono::milliseconds timeout = WAIT_LIMIT);

    // Shows `html` as if it had come from `base_address`, without a network, and waits until it has loaded.
    // Fails when another load is still in progress: wait for it to end first, so nothing can replace this.
    Result<void> show_html(const std::string& html, const std::string& base_address,
                           std::chrono::milliseconds timeout = WAIT_LIMIT);

  private:
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* address, GError* error,
                                   gpointer self) noexcept;

    // Held, so the counts can still be read after the window has gone.
    GObjectPtr<WebKitWebView> m_view;
    // Whose own page for failed loads is held back; only compared, never used.
    gpointer m_window = nullptr;
    int m_ended = 0;
    std::string m_last_failure;
};

// Runs `body`, the body of an async function, in the page's own world of the window, and answers the
// JSON text of what it returns.
Result<std::string> evaluate(GtkShell& shell, WindowLabel label, std::string_view body,
                             std::chrono::milliseconds timeout = WAIT_LIMIT);

// Writes what the window's web view shows as a PNG file.
Result<void> save_snapshot(GtkShell& shell, WindowLabel label, const std::filesystem::path& png,
                           std::chrono::milliseconds timeout = WAIT_LIMIT);

// What the title bar's close button does.
void request_close(GtkShell& shell, WindowLabel label);
bool is_visible(GtkShell& shell, WindowLabel label);

} // namespace neugeut::host::gtk::driver

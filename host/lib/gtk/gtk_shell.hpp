#pragma once

// The window shell on GTK 3 and WebKitGTK. All of its work runs on the main thread; other threads reach
// it only through main_thread().

#include "gtk/gobject.hpp"
#include "gtk/gtk_shortcuts.hpp"
#include "gtk/gtk_tray.hpp"
#include "gtk/gtk_window.hpp"
#include "gtk/interaction.hpp"
#include "gtk/rendering.hpp"
#include "platform/shell.hpp"

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace neugeut::host::gtk {

// Single: a second launch shows the running application instead. Independent: no negotiation with other
// instances (test and benchmark programs, which run beside each other).
enum class Instances { Single, Independent };

struct GtkShellOptions {
    std::string application_id;
    Instances instances = Instances::Single;
    // Where the web views keep local storage and caches; the screens' storage survives restarts here.
    std::filesystem::path data_dir;
    std::filesystem::path cache_dir;
    std::string content_security_policy;
    ShortcutMechanism shortcuts = ShortcutMechanism::ForTheDisplay;
    // A window the application is likely to be asked for later (the assistant window): made hidden, its
    // page loaded, a moment after the first window's page has loaded, so that asking for it only shows it.
    // Without one, every window is made when it is asked for.
    std::optional<WindowSpec> prepared_window = std::nullopt;

    // The shipped application: its identifier, and directories under the user's data and cache folders.
    static GtkShellOptions for_user(std::string content_security_policy);
};

class GtkMainThread final : public MainThread {
  public:
    ~GtkMainThread() override;
    void post(std::function<void()> task) override;

  private:
    static gboolean run_posted(gpointer self) noexcept;

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    guint m_source = 0;
};

class GtkShell final : public Shell, WindowSystem, Opener, ProcessControl {
  public:
    // Fails when there is no display to open.
    static Result<std::unique_ptr<GtkShell>> create(GtkShellOptions options);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    WindowSystem& windows() override { return *this; }
    Opener& opener() override { return *this; }
    ProcessControl& process() override { return *this; }
    MainThread& main_thread() override { return m_main_thread; }
    Tray& tray() override { return m_tray; }
    GlobalShortcuts& shortcuts() override { return m_shortcuts; }
    std::string version() const override;
    Result<int> run(ShellHandler& handler) override;

    Result<Window*> create(const WindowSpec& spec) override;
    Window* find(WindowLabel label) override { return window(label); }
    Result<void> open(const std::string& address) override;
    void restart() override;
    Result<void> quit(int exit_code) override;
    [[noreturn]] void end_now(int exit_code) override;

    // With single instances: claims the application's name, or asks the running instance to show itself
    // and answers false. start() does this first unless it was done; the application does it before it
    // starts anything a second launch must not (its local service).
    bool claim_instance();
    // Builds the application and runs the start-up routine without entering the loop; run() does this
    // first. Answers false when another instance is running and was asked to show itself instead.
    Result<bool> start(ShellHandler& handler);
    // The content rules of the screens' pages, when they depend on what was decided after the shell was
    // made (where the local service listens); before the first window.
    void use_content_security_policy(std::string policy) {
        m_options.content_security_policy = std::move(policy);
    }
    // Whether the loop ended because the application asked to start again.
    bool restart_requested() const { return m_restart; }
    // The exit code the loop ends with, once something asked it to end.
    std::optional<int> quit_requested() const {
        return m_quitting ? std::optional<int>(m_exit_code) : std::nullopt;
    }

    GtkShellWindow* window(WindowLabel label);
    // The window made ahead of being asked for, while it is still hidden and not one of the windows.
    GtkShellWindow* prepared_window() const { return m_prepared.get(); }
    ShellHandler& handler() { return *m_handler; }
    const GtkShellOptions& options() const { return m_options; }
    Rendering rendering() const { return m_rendering; }
    // Called by a window whose toplevel is being destroyed.
    void forget_window(WindowLabel label);
    // The user's action being handled now (a shortcut press, a tray click), for the window manager.
    const Interaction& interaction() const { return m_interaction; }
    GtkTray& gtk_tray() { return m_tray; }

  private:
    GtkShell(GtkShellOptions options, Rendering rendering);
    // A web context keeping its storage and caches in `folder` of the data and cache directories.
    // `memory`: how its web processes release memory; null leaves WebKit's own settings.
    GObjectPtr<WebKitWebContext> context_storing_under(const char* folder,
                                                       WebKitMemoryPressureSettings* memory = nullptr) const;
    WebKitWebContext* screens_context();
    WebKitWebContext* external_context();

    // Makes the prepared window once the first screen window's page has loaded and the loop is idle.
    void prepare_after_first_load();
    static void on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
    static gboolean on_prepare(gpointer self) noexcept;
    WebKitWebView* screens_view_to_share();
    // A window for `spec` in its kind's context, a screen window in the screens' shared web process.
    std::unique_ptr<GtkShellWindow> new_window(const WindowSpec& spec, Presence presence);

    // Hands one user action to the handler, with what the desktop said about it.
    void deliver(const Interaction& interaction, const std::function<void(ShellHandler&)>& call);

    static void on_activate(GApplication* application, gpointer self) noexcept;
    static void on_screens_request(WebKitURISchemeRequest* request, gpointer self) noexcept;

    GtkShellOptions m_options;
    Rendering m_rendering;
    GtkMainThread m_main_thread;
    GObjectPtr<GApplication> m_application;
    GObjectPtr<WebKitWebContext> m_screens_context;
    GObjectPtr<WebKitWebContext> m_external_context;
    std::map<WindowLabel, std::unique_ptr<GtkShellWindow>> m_windows;
    // Made ahead and hidden; not one of the windows until it is asked for.
    std::unique_ptr<GtkShellWindow> m_prepared;
    GObjectPtr<WebKitWebView> m_first_view;
    guint m_prepare_source = 0;
    GtkTray m_tray;
    GtkShortcuts m_shortcuts;
    Interaction m_interaction;
    ShellHandler* m_handler = nullptr;
    bool m_built = false;
    std::optional<bool> m_first_instance;
    bool m_quitting = false;
    bool m_restart = false;
    int m_exit_code = 0;
};

// Replaces this process with a fresh start of `program` (the same program unless an update switched it),
// with the same arguments. Answers only if that failed.
Result<void> start_again(char** argv, const std::filesystem::path& program = "/proc/self/exe");

} // namespace neugeut::host::gtk

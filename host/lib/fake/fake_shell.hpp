#pragma once

// A window shell without a display, for tests: it records every call as one line of text and fails any
// call whose line starts with a text it was told to fail. It keeps the state the rules read back: which
// windows are shown, minimised and focused.

#include "fake/call_log.hpp"
#include "platform/shell.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace neugeut::host::fake {

class FakeShell;

class FakeWindow final : public Window {
  public:
    FakeWindow(FakeShell& shell, WindowSpec spec) : m_shell(shell), m_spec(std::move(spec)) {}

    WindowLabel label() const override { return m_spec.label; }
    Result<void> navigate(const std::string& address) override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> unminimize() override;
    Result<void> focus() override;
    Result<bool> is_visible() override;
    Result<bool> has_focus() override;
    void send_event(std::string_view name, std::string_view payload_json) override;
    void show_error(std::string_view message) override;

    const WindowSpec& spec() const { return m_spec; }
    const std::string& address() const { return m_spec.address; }
    bool visible() const { return m_visible; }
    bool minimized() const { return m_minimized; }
    // What the title bar's minimise button does; the window loses the focus.
    void minimize();

  private:
    Result<void> record(std::string_view operation, std::string_view detail = {});

    FakeShell& m_shell;
    WindowSpec m_spec;
    bool m_visible = true;
    bool m_minimized = false;
};

class FakeShell final : public Shell,
                        WindowSystem,
                        Opener,
                        ProcessControl,
                        MainThread,
                        Tray,
                        GlobalShortcuts {
  public:
    WindowSystem& windows() override { return *this; }
    Opener& opener() override { return *this; }
    ProcessControl& process() override { return *this; }
    MainThread& main_thread() override { return *this; }
    Tray& tray() override { return *this; }
    GlobalShortcuts& shortcuts() override { return *this; }
    std::string version() const override { return "9.8.7"; }
    // Builds through `handler` and runs the start-up routine; the "loop" ends at once with the exit code
    // set by quit (0 by default).
    Result<int> run(ShellHandler& handler) override;

    Result<Window*> create(const WindowSpec& spec) override;
    Window* find(WindowLabel label) override;
    Result<void> open(const std::string& address) override;
    void restart() override;
    Result<void> quit(int exit_code) override;
    // Records the call and returns: a test cannot watch a process end.
    void end_now(int exit_code) override;
    void post(std::function<void()> task) override;
    Result<TrayHost> build(const TraySpec& spec) override;
    // Answers at once: registered, or the failure asked for with fail("register").
    void register_shortcut(const Shortcut& shortcut, std::function<void(Result<void>)> registered) override;

    // Test controls.
    void fail(std::string call_prefix) { m_log.fail(std::move(call_prefix)); }
    Result<void> record(std::string call) { return m_log.record(std::move(call)); }
    std::vector<std::string> take_calls() { return m_log.take(); }
    FakeWindow* window(WindowLabel label);
    // What the user's close button does: asks the handler, then destroys the window if it may close.
    void request_close(ShellHandler& handler, WindowLabel label);
    // Runs the posted tasks, as the main loop would.
    void run_posted();
    // Waits until `done` answers true, running tasks as other threads post them; false when time is up.
    bool run_posted_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // The events each window received, as "name payload".
    std::vector<std::string> events(WindowLabel label) const;
    // The window with the keyboard focus, if it is one of ours.
    std::optional<WindowLabel> focused() const { return m_focused; }
    // The user moved to another application's window.
    void focus_elsewhere() { m_focused.reset(); }
    // What the next tray build finds on the desktop.
    void set_tray_host(TrayHost host) { m_tray_host = host; }
    const std::optional<TraySpec>& tray_spec() const { return m_tray; }

  private:
    friend class FakeWindow;

    CallLog m_log;
    std::map<WindowLabel, std::unique_ptr<FakeWindow>> m_windows;
    std::map<WindowLabel, std::vector<std::string>> m_events;
    mutable std::mutex m_posted_mutex;
    std::condition_variable m_posted_signal;
    std::deque<std::function<void()>> m_posted;
    int m_exit_code = 0;
    std::optional<WindowLabel> m_focused;
    TrayHost m_tray_host = TrayHost::Found;
    std::optional<TraySpec> m_tray;
};

} // namespace neugeut::host::fake

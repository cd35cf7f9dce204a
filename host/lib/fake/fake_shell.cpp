/*
 * Plays the window shell in memory. Most calls first write their line to the shell's shared log
 * and, if the test asked that line to fail, return before changing any state, so a failed call
 * leaves windows, focus and exit code as they were. Windows reach back into the shell for the log,
 * the single focus and their events. Tasks posted from other threads wait in a locked queue until
 * the test runs them.
 */
#include "fake/fake_shell.hpp"

namespace neugeut::host::fake {

// The line is operation, label, then detail, so a test can fail an operation for every window
// ("show") or for one, by adding its label to the prefix.
Result<void> FakeWindow::record(std::string_view operation, std::string_view detail) {
    std::string call = std::string(operation) + " " + std::string(label_name(m_spec.label));
    if (!detail.empty())
        call += " " + std::string(detail);
    return m_shell.record(std::move(call));
}

Result<void> FakeWindow::navigate(const std::string& address) {
    NEUGEUT_TRY(record("navigate", address));
    m_spec.address = address;
    return {};
}

Result<void> FakeWindow::show() {
    NEUGEUT_TRY(record("show"));
    m_visible = true;
    return {};
}

Result<void> FakeWindow::hide() {
    NEUGEUT_TRY(record("hide"));
    m_visible = false;
    // Only the window that holds the focus gives it up; hiding another one leaves the focus alone.
    if (m_shell.m_focused == m_spec.label)
        m_shell.m_focused.reset();
    return {};
}

Result<void> FakeWindow::unminimize() {
    NEUGEUT_TRY(record("unminimize"));
    m_minimized = false;
    return {};
}

Result<void> FakeWindow::focus() {
    NEUGEUT_TRY(record("focus"));
    // Focusing a hidden window succeeds and is recorded but moves nothing, so callers have to show
    // it first.
    if (m_visible)
        m_shell.m_focused = m_spec.label;
    return {};
}

Result<bool> FakeWindow::is_visible() {
    NEUGEUT_TRY(record("is_visible"));
    return m_visible;
}

Result<bool> FakeWindow::has_focus() {
    NEUGEUT_TRY(record("has_focus"));
    return m_shell.m_focused == m_spec.label;
}

// A user's action, so it is not recorded and cannot fail; the window still counts as visible.
void FakeWindow::minimize() {
    m_minimized = true;
    if (m_shell.m_focused == m_spec.label)
        m_shell.m_focused.reset();
}

void FakeWindow::send_event(std::string_view name, std::string_view payload_json) {
    m_shell.m_events[m_spec.label].push_back(std::string(name) + " " + std::string(payload_json));
}

void FakeWindow::show_error(std::string_view message) {
    (void)record("error", message);
}

Result<int> FakeShell::run(ShellHandler& handler) {
    // A failure in build skips the start-up routine. A quit made during either step sets the code
    // returned below.
    NEUGEUT_TRY(handler.build());
    NEUGEUT_TRY(handler.started());
    return m_exit_code;
}

Result<Window*> FakeShell::create(const WindowSpec& spec) {
    NEUGEUT_TRY(record("create " + std::string(label_name(spec.label)) + " " + spec.address));
    auto& slot = m_windows[spec.label];
    // A second create for the same label destroys the earlier window, so pointers to that one must
    // not be kept.
    slot = std::make_unique<FakeWindow>(*this, spec);
    m_focused = spec.label;
    return static_cast<Window*>(slot.get());
}

Window* FakeShell::find(WindowLabel label) {
    return window(label);
}

FakeWindow* FakeShell::window(WindowLabel label) {
    auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : found->second.get();
}

Result<void> FakeShell::open(const std::string& address) {
    return record("open " + address);
}

void FakeShell::restart() {
    (void)record("restart");
}

Result<void> FakeShell::quit(int exit_code) {
    NEUGEUT_TRY(record("quit " + std::to_string(exit_code)));
    m_exit_code = exit_code;
    return {};
}

void FakeShell::end_now(int exit_code) {
    (void)record("end_now " + std::to_string(exit_code));
    // Set even when the record fails, unlike in quit, because this call has no way to report a
    // failure.
    m_exit_code = exit_code;
}

Result<TrayHost> FakeShell::build(const TraySpec& spec) {
    NEUGEUT_TRY(record("tray " + spec.id));
    m_tray = spec;
    return m_tray_host;
}

void FakeShell::register_shortcut(const Shortcut& shortcut, std::function<void(Result<void>)> registered) {
    // The callback runs before this function returns, so callers must be ready for the answer by
    // then.
    registered(record("register " + display_text(shortcut)));
}

void FakeShell::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_posted_mutex);
        m_posted.push_back(std::move(task));
    }
    m_posted_signal.notify_all();
}

bool FakeShell::run_posted_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        run_posted();
        if (done())
            return true;
        std::unique_lock lock(m_posted_mutex);
        // The predicate looks at the queue before sleeping, so a task posted since the last drain
        // is not missed. `done` is asked again only after a post or once the deadline passes; a
        // change made without posting is noticed only then.
        if (!m_posted_signal.wait_until(lock, deadline, [&] { return !m_posted.empty(); }))
            return done();
    }
}

void FakeShell::run_posted() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_posted_mutex);
            if (m_posted.empty())
                return;
            task = std::move(m_posted.front());
            m_posted.pop_front();
        }
        // Run with the lock released, so a task may post another; that one runs in this same
        // drain.
        task();
    }
}

void FakeShell::request_close(ShellHandler& handler, WindowLabel label) {
    if (handler.close_requested(label) == CloseAction::Close) {
        // Frees the window; its received events stay readable.
        m_windows.erase(label);
        if (m_focused == label)
            m_focused.reset();
    }
}

std::vector<std::string> FakeShell::events(WindowLabel label) const {
    auto found = m_events.find(label);
    return found == m_events.end() ? std::vector<std::string>{} : found->second;
}

} // namespace neugeut::host::fake

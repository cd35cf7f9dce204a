#pragma once

// The host's rules: start-up in its fixed order, the window set, the close handler, the tray and the
// assistant shortcut, the bridge's commands and the event emitter, written against the window shell's
// interfaces.

#include "core/commands.hpp"
#include "core/updater.hpp"
#include "lol/event_emitter.hpp"
#include "lol/lol_state.hpp"
#include "platform/shell.hpp"

#include <atomic>
#include <iosfwd>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace neugeut::host {

// Sent to the assistant window each time it is shown again, with its label.
inline constexpr std::string_view WINDOW_SHOWN_EVENT = "window-shown";

inline constexpr std::string_view START_FAILURE = "느긋살이 앱을 실행하지 못했어요";

class Host final : public ShellHandler, public lol::EventEmitter {
  public:
    // `start_watcher` may be empty: the application then runs without a game watcher. Without an
    // `updater` the update commands answer that this build has none; it must outlive the host.
    // `service_address` is the local service's address when the host runs one (see Commands).
    Host(Shell& shell, lol::WatcherStarter start_watcher, updates::Updater* updater = nullptr,
         std::optional<std::string> service_address = std::nullopt);
    ~Host() override;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Starts the application and runs it until it quits; answers the process's exit code. A failed start
    // is one line on `error_output`, and so is each failure nobody else would see (see report_to).
    int run(std::ostream& error_output);
    // Where the failures nobody can see go (a shortcut the desktop refused, a missing tray), one line each;
    // the process's error output unless told otherwise. For programs that start the shell themselves.
    void report_to(std::ostream& error_output) { m_error_output = &error_output; }

    // Shows a screen window, creating it the first time, restored and focused.
    Result<Window*> show_window(WindowLabel label);

    const lol::LolState& lol_state() const { return m_lol_state; }
    Commands& commands() { return m_commands; }

    Result<void> build() override;
    Result<void> started() override;
    void activated_again() override;
    CloseAction close_requested(WindowLabel label) override;
    void tray_icon_event(const TrayIconEvent& event) override;
    void tray_menu_item(std::string_view id) override;
    void shortcut_event(const Shortcut& shortcut, KeyState state) override;
    void bridge_call(WindowLabel label, std::string_view page_address, std::string_view message,
                     BridgeReply reply) override;
    // The same for the commands that answer at once.
    std::string bridge_message(WindowLabel label, std::string_view page_address, std::string_view message);
    std::string bridge_app_info() override;

    // The local service went away, came back or was given up on; from any thread. The screens follow it
    // (the event `service-status`); giving up is also one line on the error output.
    void service_status_changed(local_service::ServiceStatus status);
    // Shows a problem over the main window and writes it as one line on the error output; from any thread.
    void report_problem(std::string message);

    // Sends the event to every screen window, from any thread; delivered on the main thread in the order
    // emitted.
    void emit(std::string_view event, std::string payload_json) override;

  private:
    // Shows or puts away the assistant window, as the tray's item and the shortcut do.
    void toggle_mini_window();
    // Runs `work` on a thread of its own and answers the page with its result on the main thread.
    void in_background(std::function<Result<nlohmann::ordered_json>(std::stop_token)> work,
                       BridgeReply reply);
    void stop_background_work();

    struct BackgroundTask {
        std::jthread thread;
        std::atomic<bool> done = false;
    };

    Shell& m_shell;
    lol::LolState m_lol_state;
    ServiceStatusCell m_service_status;
    Commands m_commands;
    lol::WatcherStarter m_start_watcher;
    std::ostream* m_error_output;
    updates::Updater* m_updater = nullptr;
    std::mutex m_tasks_mutex;
    std::list<std::unique_ptr<BackgroundTask>> m_tasks;
    // Tasks already posted to the main thread check it, so none runs after the host is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Declared last so it stops first, while the state and the emitter it uses still exist.
    std::jthread m_watcher;
};

// Where the local service's reports go, from its own thread: the service starts before the host that shows
// them exists (the host needs the service's address). Problems reported before then are kept for the
// host; a status before then is dropped, since the host asks for the current one when it starts.
class ServiceReports {
  public:
    void problem(std::string message);
    void status(local_service::ServiceStatus status);
    // From now on the reports go to `host`, the problems kept so far first; `nullptr` stops them.
    void send_to(Host* host);

  private:
    std::mutex m_mutex;
    Host* m_host = nullptr;
    std::vector<std::string> m_early_problems;
};

} // namespace neugeut::host

#include "core/host.hpp"

#include "core/app_identity.hpp"
#include "core/bridge.hpp"
#include "core/tray.hpp"
#include "core/window_set.hpp"

#include <iostream>

namespace neugeut::host {

namespace {

// A host made without an update channel at all (tests, tools) answers update calls with this.
constexpr const char* NO_UPDATER = "이 빌드에는 업데이트 기능이 없어요";

// A message from a window and page that may call the host, read as a call.
Result<bridge::Call> checked_call(WindowLabel label, std::string_view page_address,
                                  std::string_view message) {
    NEUGEUT_TRY(bridge::check_window(label));
    NEUGEUT_TRY(bridge::check_page(page_address));
    return bridge::parse_call(message);
}

} // namespace

Host::Host(Shell& shell, lol::WatcherStarter start_watcher, updates::Updater* updater,
           std::optional<std::string> service_address)
    : m_shell(shell),
      m_commands(shell, m_lol_state,
                 updater != nullptr ? updater->settings().running_version : std::string(identity::VERSION),
                 updater != nullptr ? updater->why_no_self_update() : std::optional<std::string>(NO_UPDATER),
                 std::move(service_address), &m_service_status),
      m_start_watcher(std::move(start_watcher)), m_error_output(&std::cerr), m_updater(updater) {}

Host::~Host() {
    *m_alive = false;
    stop_background_work();
}

void Host::stop_background_work() {
    std::list<std::unique_ptr<BackgroundTask>> tasks;
    {
        std::lock_guard lock(m_tasks_mutex);
        tasks.swap(m_tasks);
    }
    // A download in flight gives up when asked; each thread is joined as its task goes.
    for (auto& task : tasks)
        task->thread.request_stop();
}

int Host::run(std::ostream& error_output) {
    report_to(error_output);
    // 1. The opener, the process facility and the global shortcut facility belong to the shell, which
    //    exists before the host; this object is the one handler of every shortcut event.
    // 2-4. This object is the command handler, holds LolState (idle), and is the start-up routine and the
    //      close handler the shell calls.
    // 5. Build the application, which creates `main`, then run the event loop.
    auto exit_code = m_shell.run(*this);
    if (!exit_code) {
        error_output << START_FAILURE << ": " << exit_code.error().message << std::endl;
        return 1;
    }
    return *exit_code;
}

Result<void> Host::build() {
    NEUGEUT_TRY(m_shell.windows().create(window_set::main_window()));
    return {};
}

Result<void> Host::started() {
    // 1. The update facility is the updater handed in; it reads its settings only when a check runs, so
    //    nothing of it can fail here.
    // 2. The tray. A desktop without a notification area is no reason to refuse to start: say so.
    if (NEUGEUT_TRY(m_shell.tray().build(tray::tray_spec())) == TrayHost::Missing)
        *m_error_output << tray::NO_TRAY_LINE << std::endl;
    // 3. The game watcher, in the background until the process ends.
    if (m_start_watcher)
        m_watcher = m_start_watcher(m_lol_state, *this);
    // 4. The assistant shortcut. Without it the application runs on; the tray menu still opens the window.
    m_shell.shortcuts().register_shortcut(
        tray::assistant_shortcut(), [this, alive = m_alive](Result<void> done) {
            if (*alive && !done)
                *m_error_output << tray::shortcut_failure_line(done.error().message) << std::endl;
        });
    return {};
}

void Host::activated_again() {
    (void)show_window(WindowLabel::Main);
}

Result<Window*> Host::show_window(WindowLabel label) {
    auto& windows = m_shell.windows();
    if (auto* window = windows.find(label)) {
        (void)window->show();
        (void)window->unminimize();
        (void)window->focus();
        return window;
    }
    switch (label) {
    case WindowLabel::Main:
        return windows.create(window_set::main_window());
    case WindowLabel::Mini:
        return windows.create(window_set::mini_window());
    case WindowLabel::Video:
        break;
    }
    return fail(std::string("영상 창은 영상 주소로만 열 수 있어요"));
}

CloseAction Host::close_requested(WindowLabel label) {
    // 1. The video window closes and is destroyed.
    if (label == WindowLabel::Video)
        return CloseAction::Close;
    // 2. The screen windows only hide, keeping their screens' state; a failure to hide changes nothing.
    if (auto* window = m_shell.windows().find(label))
        (void)window->hide();
    return CloseAction::KeepOpen;
}

void Host::tray_icon_event(const TrayIconEvent& event) {
    // A left click, once the button is up again; every other event is the system's (the right button's
    // menu) or nobody's.
    if (event.kind == TrayIconEventKind::Click && event.button == MouseButton::Left &&
        event.state == ButtonState::Up)
        tray::recall_main_window(m_shell.windows());
}

void Host::tray_menu_item(std::string_view id) {
    if (id == tray::ITEM_OPEN) {
        tray::recall_main_window(m_shell.windows());
    } else if (id == tray::ITEM_MINI) {
        toggle_mini_window();
    } else if (id == tray::ITEM_QUIT) {
        // Hidden windows or not, the user asked to end: if the loop cannot be asked, end without it.
        if (!m_shell.process().quit(0))
            m_shell.process().end_now(0);
    }
}

void Host::shortcut_event(const Shortcut& shortcut, KeyState state) {
    if (state == KeyState::Pressed && shortcut == tray::assistant_shortcut())
        toggle_mini_window();
}

void Host::toggle_mini_window() {
    auto& windows = m_shell.windows();
    // A window shown again keeps its page, and WebKit does not always tell that page it is visible again;
    // the screens put the keyboard in the field they are called up for. A window made just now focuses
    // its field as its page starts.
    if (auto toggled = tray::toggle_mini_window(windows); toggled && *toggled == tray::MiniToggled::Shown) {
        if (auto* mini = windows.find(WindowLabel::Mini))
            mini->send_event(WINDOW_SHOWN_EVENT, nlohmann::json({{"label", "mini"}}).dump());
    }
}

void Host::bridge_call(WindowLabel label, std::string_view page_address, std::string_view message,
                       BridgeReply reply) {
    auto call = checked_call(label, page_address, message);
    if (!call) {
        reply(bridge::reply(fail(call.error())));
        return;
    }
    if (!call->command.starts_with("updater.")) {
        reply(bridge::reply(m_commands.call(call->command, call->args)));
        return;
    }
    if (m_updater == nullptr) {
        reply(bridge::reply(fail(std::string(NO_UPDATER))));
        return;
    }
    auto* updater = m_updater;
    auto args = std::move(call->args);
    if (call->command == "updater.check") {
        in_background([updater, args](std::stop_token stop) { return updater->check(args, stop); },
                      std::move(reply));
        return;
    }
    if (call->command == "updater.download_and_install") {
        auto channel = updates::Updater::channel_of(args);
        if (!channel) {
            reply(bridge::reply(fail(channel.error())));
            return;
        }
        // Progress goes only to the window that asked, on the channel it named.
        updates::EventSink send = [this, alive = m_alive, label,
                                   event = "updater://" + *channel](nlohmann::ordered_json payload) {
            m_shell.main_thread().post([this, alive, label, event, text = payload.dump()] {
                if (!*alive)
                    return;
                if (auto* window = m_shell.windows().find(label))
                    window->send_event(event, text);
            });
        };
        in_background(
            [updater, args, send = std::move(send)](std::stop_token stop) -> Result<nlohmann::ordered_json> {
                NEUGEUT_TRY(updater->download_and_install(args, send, stop));
                return nlohmann::ordered_json(nullptr);
            },
            std::move(reply));
        return;
    }
    reply(bridge::reply(m_commands.call(call->command, call->args)));
}

void Host::in_background(std::function<Result<nlohmann::ordered_json>(std::stop_token)> work,
                         BridgeReply reply) {
    std::lock_guard lock(m_tasks_mutex);
    // Finished tasks are joined here, a moment after their last step.
    std::erase_if(m_tasks, [](const auto& task) { return task->done.load(); });
    auto task = std::make_unique<BackgroundTask>();
    auto* done = &task->done;
    task->thread = std::jthread([this, alive = m_alive, done, work = std::move(work),
                                 reply = std::move(reply)](std::stop_token stop) {
        std::string answer;
        try {
            answer = bridge::reply(work(stop));
        } catch (const std::exception& error) {
            answer = bridge::reply(fail(std::string("명령을 처리하지 못했어요: ") + error.what()));
        }
        m_shell.main_thread().post([alive, reply, answer = std::move(answer)] {
            if (*alive)
                reply(answer);
        });
        done->store(true);
    });
    m_tasks.push_back(std::move(task));
}

std::string Host::bridge_message(WindowLabel label, std::string_view page_address, std::string_view message) {
    auto answer = [&]() -> Result<nlohmann::ordered_json> {
        auto call = NEUGEUT_TRY(checked_call(label, page_address, message));
        return m_commands.call(call.command, call.args);
    }();
    return bridge::reply(answer);
}

std::string Host::bridge_app_info() {
    return m_commands.app_info().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Host::service_status_changed(local_service::ServiceStatus status) {
    if (!m_service_status.store(status))
        return;
    if (status.state == local_service::ServiceState::Stopped) {
        m_shell.main_thread().post([this, alive = m_alive, line = status.message] {
            if (*alive)
                *m_error_output << line << std::endl;
        });
    }
    emit(local_service::STATUS_EVENT, status.to_json().dump());
}

void Host::report_problem(std::string message) {
    m_shell.main_thread().post([this, alive = m_alive, message = std::move(message)] {
        if (!*alive)
            return;
        *m_error_output << message << std::endl;
        if (auto* main = m_shell.windows().find(WindowLabel::Main))
            main->show_error(message);
    });
}

void Host::emit(std::string_view event, std::string payload_json) {
    m_shell.main_thread().post(
        [this, alive = m_alive, event = std::string(event), payload = std::move(payload_json)] {
            if (!*alive)
                return;
            for (auto label : {WindowLabel::Main, WindowLabel::Mini}) {
                if (auto* window = m_shell.windows().find(label))
                    window->send_event(event, payload);
            }
        });
}

void ServiceReports::problem(std::string message) {
    std::lock_guard lock(m_mutex);
    if (m_host)
        m_host->report_problem(std::move(message));
    else
        m_early_problems.push_back(std::move(message));
}

void ServiceReports::status(local_service::ServiceStatus status) {
    std::lock_guard lock(m_mutex);
    if (m_host)
        m_host->service_status_changed(std::move(status));
}

void ServiceReports::send_to(Host* host) {
    std::lock_guard lock(m_mutex);
    m_host = host;
    if (!m_host)
        return;
    for (auto& message : m_early_problems)
        m_host->report_problem(std::move(message));
    m_early_problems.clear();
}

} // namespace neugeut::host

#include "core/host.hpp"

#include "core/bridge.hpp"
#include "core/window_set.hpp"

#include <ostream>

namespace neugeut::host {

Host::Host(Shell& shell, lol::WatcherStarter start_watcher)
    : m_shell(shell), m_commands(shell, m_lol_state), m_start_watcher(std::move(start_watcher)) {}

Host::~Host() {
    *m_alive = false;
}

int Host::run(std::ostream& error_output) {
    // 1. The opener and the process facility belong to the shell, which exists before the host.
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
    // FIXME: the update facility and the tray are set up here, first, and a failure of either aborts the
    // start; the assistant shortcut is registered last, and its failure is only reported.
    if (m_start_watcher)
        m_watcher = m_start_watcher(m_lol_state, *this);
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

std::string Host::bridge_message(WindowLabel label, std::string_view page_address, std::string_view message) {
    auto answer = [&]() -> Result<nlohmann::ordered_json> {
        NEUGEUT_TRY(bridge::check_window(label));
        NEUGEUT_TRY(bridge::check_page(page_address));
        auto call = NEUGEUT_TRY(bridge::parse_call(message));
        return m_commands.call(call.command, call.args);
    }();
    return bridge::reply(answer);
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

} // namespace neugeut::host

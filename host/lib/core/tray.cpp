#include "core/tray.hpp"

#include "core/window_set.hpp"

namespace neugeut::host::tray {

Shortcut assistant_shortcut() {
    return {.modifiers = modifier::CONTROL | modifier::SHIFT, .key = "Space"};
}

TraySpec tray_spec() {
    return {
        .id = "main",
        .tooltip = "느긋살이",
        .menu =
            {
                {std::string(ITEM_OPEN), "느긋살이 열기"},
                {std::string(ITEM_MINI), "비서 창 열기 (" + display_text(assistant_shortcut()) + ")"},
                {std::string(ITEM_QUIT), "끝내기"},
            },
        .menu_on_left_click = MenuOnLeftClick::Off,
    };
}

std::string shortcut_failure_line(std::string_view reason) {
    return display_text(assistant_shortcut()) +
           " 단축키를 등록하지 못했어요 (트레이 메뉴로 열 수 있어요): " + std::string(reason);
}

void recall_main_window(WindowSystem& windows) {
    auto* main = windows.find(WindowLabel::Main);
    if (!main)
        return;
    (void)main->show();
    (void)main->unminimize();
    (void)main->focus();
}

Result<MiniToggled> toggle_mini_window(WindowSystem& windows) {
    auto* mini = windows.find(WindowLabel::Mini);
    if (!mini) {
        // A new window is visible and focused at once.
        NEUGEUT_TRY(windows.create(window_set::mini_window()));
        return MiniToggled::Created;
    }
    // 1. A visible window that has the focus is put away.
    if (NEUGEUT_TRY(mini->is_visible()) && NEUGEUT_TRY(mini->has_focus())) {
        NEUGEUT_TRY(mini->hide());
        return MiniToggled::PutAway;
    }
    // 2. A hidden one, or one the user has left for another window, comes to the front.
    NEUGEUT_TRY(mini->show());
    NEUGEUT_TRY(mini->focus());
    return MiniToggled::Shown;
}

} // namespace neugeut::host::tray

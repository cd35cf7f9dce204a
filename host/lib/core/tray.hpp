#pragma once

// The tray icon with its menu, the assistant shortcut, and the two window operations behind them: the
// main-window recall and the mini toggle. None of them keeps state of its own: every decision reads the
// windows as they are now.

#include "platform/shell.hpp"

namespace neugeut::host::tray {

inline constexpr std::string_view ITEM_OPEN = "open";
inline constexpr std::string_view ITEM_MINI = "mini";
inline constexpr std::string_view ITEM_QUIT = "quit";

// Control and Shift held with the Space key: calls up the assistant window from anywhere.
Shortcut assistant_shortcut();

TraySpec tray_spec();

// The one line on the error output when the desktop would not give the application the shortcut.
std::string shortcut_failure_line(std::string_view reason);

// The one line on the error output when the desktop shows no tray icons at all: closing the windows then
// leaves the application running out of sight, and starting it again is the way back.
inline constexpr std::string_view NO_TRAY_LINE =
    "알림 영역(트레이)을 찾지 못해 트레이 아이콘 없이 실행해요: 창을 닫은 뒤에는 앱을 다시 실행하면 열려요";

// Shows `main`, restores it if minimised and gives it the focus; each step runs even when the one before
// failed, and failures are not reported.
void recall_main_window(WindowSystem& windows);

// What a press of the assistant shortcut did to the assistant window.
enum class MiniToggled { Created, PutAway, Shown };

// Brings the assistant window `mini` to the front, or puts it away when it already has the focus; creates
// it the first time. Never restores a minimised assistant window.
Result<MiniToggled> toggle_mini_window(WindowSystem& windows);

} // namespace neugeut::host::tray

#pragma once

// The three windows the host knows, with their titles, sizes and behaviour.

#include "platform/shell.hpp"

namespace neugeut::host::window_set {

// Every screen window shows the same page from one origin, so the windows share local storage; the
// screens tell the windows apart by the label the bridge gives them.
inline constexpr std::string_view SCREENS_ORIGIN = "app://localhost";
inline constexpr std::string_view SCREENS_ADDRESS = "app://localhost/";

WindowSpec main_window();
WindowSpec mini_window();
WindowSpec video_window(std::string address);

} // namespace neugeut::host::window_set

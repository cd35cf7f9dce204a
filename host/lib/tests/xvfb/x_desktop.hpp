#pragma once

// The rest of the X11 desktop around the host in its tests: other clients, the tray manager, the keyboard
// and the screen, read and driven through the X server itself.

#include "gtk/gtk_window.hpp"

#include <filesystem>
#include <memory>
#include <vector>

namespace neugeut::host::testing {

// Waits until an XEmbed tray manager owns the system tray selection of the screen.
bool wait_for_tray_manager(std::chrono::milliseconds timeout);

// Another X client holding a passive grab of a key combination on the root window.
class ForeignKeyGrab {
  public:
    // `keys` in xdotool's spelling of the modifiers: control, shift; `key` a keysym name.
    ForeignKeyGrab(bool control, bool shift, const char* key);
    ~ForeignKeyGrab();
    ForeignKeyGrab(const ForeignKeyGrab&) = delete;
    ForeignKeyGrab& operator=(const ForeignKeyGrab&) = delete;

    bool holds() const { return m_holds; }
    // Whether the server has sent this client a press of the combination (everything sent so far).
    bool received_press();

  private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    bool m_holds = false;
};

// The sizes of the icon pictures a window carries for the desktop (_NET_WM_ICON), as "WxH".
std::vector<std::string> icon_sizes_of(gtk::GtkShellWindow& window);
// The window's class hint as "instance class".
std::string window_class_of(gtk::GtkShellWindow& window);

// Whether `upper` is in front of `lower` on the screen.
bool stacked_above(gtk::GtkShellWindow& upper, gtk::GtkShellWindow& lower);

// Waits until everything the X server has sent so far has been handled.
void settle_display();

// What the X server's screen shows, as a PNG file.
bool save_screen(const std::filesystem::path& png);

} // namespace neugeut::host::testing

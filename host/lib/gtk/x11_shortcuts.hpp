#pragma once

// Global shortcuts on X11: a passive grab of the key combination on the root window, whatever lock keys
// (Caps Lock, Num Lock) are on. The X server refuses the grab while another client holds the same one.

#include "gtk/interaction.hpp"
#include "platform/shell.hpp"

#include <gdk/gdk.h>
#include <vector>

namespace neugeut::host::gtk {

using ShortcutHandler = std::function<void(const Shortcut&, KeyState, const Interaction&)>;

class X11Shortcuts {
  public:
    X11Shortcuts(GdkDisplay* display, ShortcutHandler handler);
    ~X11Shortcuts();
    X11Shortcuts(const X11Shortcuts&) = delete;
    X11Shortcuts& operator=(const X11Shortcuts&) = delete;

    Result<void> grab(const Shortcut& shortcut);

  private:
    struct Grab {
        Shortcut shortcut;
        unsigned keycode = 0;
        unsigned modifiers = 0;
        // Held down now: the key's repeats while it is held are not new presses.
        bool pressed = false;
    };

    Result<void> grab_keys(Grab& grab);
    void ungrab_keys(const Grab& grab);
    void regrab_all();

    static GdkFilterReturn on_event(GdkXEvent* event, GdkEvent*, gpointer self) noexcept;
    static void on_keys_changed(GdkKeymap*, gpointer self) noexcept;

    GdkDisplay* m_display;
    ShortcutHandler m_handler;
    std::vector<Grab> m_grabs;
};

} // namespace neugeut::host::gtk

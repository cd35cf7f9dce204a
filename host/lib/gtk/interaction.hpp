#pragma once

// What the desktop told us about the user's action that set a window operation going: window managers
// decide from it whether a window may take the focus.

#include <glib.h>
#include <string>

namespace neugeut::host::gtk {

struct Interaction {
    // The X server time of the key press or click; 0 when the action came without one.
    guint32 time = 0;
    // An activation token handed over with the action (Wayland); empty when there is none.
    std::string activation_token;
};

} // namespace neugeut::host::gtk

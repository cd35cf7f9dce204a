#pragma once

// What only the X server can answer about a window. Kept apart from the shell's code: the X11 headers
// define macros (None, Status, Bool) that clash with other headers.

#include <gdk/gdk.h>

namespace neugeut::host::gtk {

bool is_x11_window(GdkWindow* window);

// Whether the X server sends this toplevel's keyboard input to it now. GTK's own idea of the focus (the
// window's is-active) turns false while another client holds a keyboard grab, as during the global
// shortcut's own key press; the server's input focus does not.
bool x11_has_input_focus(GdkWindow* toplevel);

// The X server's current time, for focus requests made without a user event to date them: a window
// manager refuses focus requests that look older than the last one.
guint32 x11_server_time(GdkWindow* window);

} // namespace neugeut::host::gtk

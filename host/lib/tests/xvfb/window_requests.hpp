#pragma once

#include "gtk/gtk_window.hpp"

namespace neugeut::host::testing {

// What a window asks of the window manager, read back from the X server.
struct WindowRequests {
    Size size;
    Size min_size;
    bool on_top = false;
    bool centred = false;
};

WindowRequests requests_of(gtk::GtkShellWindow& window);

// How many different colours the window shows on the X server's screen (not in WebKit's own snapshot):
// one for a window left blank.
size_t colours_on_screen(gtk::GtkShellWindow& window);

} // namespace neugeut::host::testing

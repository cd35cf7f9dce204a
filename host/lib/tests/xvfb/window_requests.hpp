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

} // namespace neugeut::host::testing

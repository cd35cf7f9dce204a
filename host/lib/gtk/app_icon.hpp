#pragma once

// The application icon, bundled into the binary: on every window (and so in the task switcher), in the
// tray, and by name where the desktop has it installed.

#include "gtk/gobject.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string>
#include <vector>

namespace neugeut::host::gtk {

// The name the installed icon goes by in the desktop's icon theme; the desktop entry names it too.
std::string app_icon_name();

// The icon in each bundled size, smallest first. Empty only if the bundle is broken.
const std::vector<GObjectPtr<GdkPixbuf>>& app_icon_pictures();

// The bundled size closest to `size` pixels, at least as large where one is.
GdkPixbuf* app_icon_picture(int size);

// Makes the icon every window of this process shows.
void use_app_icon_for_windows();

// One picture as ARGB32 in network byte order, straight (not premultiplied) alpha: the tray protocol's
// pixel format.
std::vector<unsigned char> argb32_big_endian(GdkPixbuf* picture);

} // namespace neugeut::host::gtk

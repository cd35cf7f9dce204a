// Kept apart from the tests: the X11 headers define macros (None, Success, Bool) that clash with theirs.

#include "tests/xvfb/window_requests.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdlib>
#include <gdk/gdkx.h>
#include <set>

namespace neugeut::host::testing {

// Reads back what a shown window looks like from the display side, so tests can compare it with
// what was asked for. One function gathers size, minimum size, on-top state and centring from GTK
// and from the window's X properties. The other counts the distinct colours in its pixels. The
// first needs a realized window, since it uses the GdkWindow unchecked; the second returns 0 when
// there is none.
WindowRequests requests_of(gtk::GtkShellWindow& window) {
    WindowRequests requests;
    gtk_window_get_size(window.gtk_window(), &requests.size.width, &requests.size.height);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
    Display* display = GDK_WINDOW_XDISPLAY(gdk);
    const ::Window id = GDK_WINDOW_XID(gdk);
    XSizeHints hints{};
    long supplied = 0;
    // XGetWMNormalHints also succeeds for hints without a minimum, so the PMinSize flag decides;
    // otherwise min_size keeps its default.
    if (XGetWMNormalHints(display, id, &hints, &supplied) && (hints.flags & PMinSize))
        requests.min_size = {hints.min_width, hints.min_height};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    if (XGetWindowProperty(display, id, state, 0, 64, False, XA_ATOM, &type, &format, &count, &remaining,
                           &data) == Success &&
        data) {
        // Xlib returns 32-bit property items as longs, the width of Atom, so the cast gives one
        // atom per item.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        requests.on_top = std::find(atoms, atoms + count, above) != atoms + count;
        XFree(data);
    }
    int x = 0;
    int y = 0;
    gtk_window_get_position(window.gtk_window(), &x, &y);
    GdkScreen* screen = gtk_window_get_screen(window.gtk_window());
    const int centre_x = (gdk_screen_get_width(screen) - requests.size.width) / 2;
    const int centre_y = (gdk_screen_get_height(screen) - requests.size.height) / 2;
    // One pixel of slack absorbs rounding: on a 1280 wide screen a 400 wide window centres at 440,
    // and 439 to 441 pass.
    requests.centred = std::abs(x - centre_x) <= 1 && std::abs(y - centre_y) <= 1;
    return requests;
}

size_t colours_on_screen(gtk::GtkShellWindow& window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
    if (!gdk)
        return 0;
    gtk::GObjectPtr<GdkPixbuf> pixels(
        gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk)));
    if (!pixels)
        return 0;
    const int channels = gdk_pixbuf_get_n_channels(pixels.get());
    const int stride = gdk_pixbuf_get_rowstride(pixels.get());
    const guchar* data = gdk_pixbuf_read_pixels(pixels.get());
    std::set<uint32_t> colours;
    for (int y = 0; y < gdk_pixbuf_get_height(pixels.get()); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(pixels.get()); ++x) {
            // Rows may end in padding, so the row offset comes from the stride, not from width
            // times channels.
            const guchar* pixel = data + y * stride + x * channels;
            // Packs red, green and blue into one key and ignores alpha: 255, 128, 0 becomes
            // 0xFF8000.
            colours.insert(uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2]);
        }
    }
    return colours.size();
}

} // namespace neugeut::host::testing

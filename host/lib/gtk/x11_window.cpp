/*
 * Answers questions about a GDK window by asking the X server directly; the focus check climbs
 * from the focused window through its parents until it meets the toplevel or reaches the root.
 */
#include "gtk/x11_window.hpp"

#include <gdk/gdkx.h>

namespace neugeut::host::gtk {

bool is_x11_window(GdkWindow* window) {
    return GDK_IS_X11_WINDOW(window);
}

bool x11_has_input_focus(GdkWindow* toplevel) {
    GdkDisplay* gdk_display = gdk_window_get_display(toplevel);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const ::Window ours = GDK_WINDOW_XID(toplevel);
    ::Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    bool found = false;
    // A focused window of another client may be destroyed before XQueryTree asks about it. The
    // trap keeps that X error from ending the process; the query then returns zero and the loop
    // stops.
    gdk_x11_display_error_trap_push(gdk_display);
    // The focus may sit on the toplevel or on a window inside it (GDK keeps a small one for the focus).
    for (int depth = 0; focus != None && focus != PointerRoot && depth < 16; ++depth) {
        if (focus == ours) {
            found = true;
            break;
        }
        ::Window root = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (parent == root)
            break;
        focus = parent;
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return found;
}

guint32 x11_server_time(GdkWindow* window) {
    return gdk_x11_get_server_time(window);
}

} // namespace neugeut::host::gtk

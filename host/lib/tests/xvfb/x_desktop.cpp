// Kept apart from the tests: the X11 headers define macros (None, Success, Bool) that clash with theirs.

#include "tests/xvfb/x_desktop.hpp"

#include "gtk/driver.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace neugeut::host::testing {

namespace {

// Lets tests observe and disturb the X desktop around the host: wait for a tray manager, hold a
// key combination as a rival client, read window properties and stacking, and capture the screen.
// Most of it talks over GDK's own X connection, so GTK must be initialised first; the tray wait
// does that itself. The key grab opens a separate connection, because the X server refuses a grab
// only when another client holds it. Functions that take a window need it realized.
Display* gdk_x_display() {
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// Each X screen has its own tray selection, so screen 0 gives _NET_SYSTEM_TRAY_S0.
Atom tray_selection(Display* display) {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    return XInternAtom(display, name.c_str(), False);
}

// A tray manager announces itself with a MANAGER message to the root window.
GdkFilterReturn on_root_message(GdkXEvent* native, GdkEvent*, gpointer announced) {
    const auto* event = static_cast<XEvent*>(native);
    // MANAGER is used for other selections too, so the second data item, the claimed selection,
    // must also match.
    if (event->type == ClientMessage &&
        event->xclient.message_type == XInternAtom(event->xclient.display, "MANAGER", False) &&
        static_cast<Atom>(event->xclient.data.l[1]) == tray_selection(event->xclient.display))
        *static_cast<bool*>(announced) = true;
    return GDK_FILTER_CONTINUE;
}

} // namespace

bool wait_for_tray_manager(std::chrono::milliseconds timeout) {
    // A test may call this before the host has started GTK, and without a display connection there
    // is no root window to watch.
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    GdkWindow* root = gdk_get_default_root_window();
    // ORs the new mask into the current one, because setting it alone would drop the events GDK
    // already selected on the root.
    gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
    bool announced = false;
    gdk_window_add_filter(root, on_root_message, &announced);
    // Listening first, then looking: a manager that came in between is seen either way.
    XSync(gdk_x_display(), False);
    const bool found = gtk::driver::run_until(
        [&] {
            return announced || XGetSelectionOwner(gdk_x_display(), tray_selection(gdk_x_display())) != None;
        },
        timeout);
    // The filter holds a pointer to a local variable, so it must go before returning; removal
    // needs the same function and data pair.
    gdk_window_remove_filter(root, on_root_message, &announced);
    return found;
}

struct ForeignKeyGrab::Connection {
    Display* display = nullptr;
    KeyCode keycode = 0;
    unsigned modifiers = 0;
};

// Opens its own connection and grabs the key on the root window. If the display cannot be opened
// it returns early, before m_holds is set, and the destructor has nothing to close.
ForeignKeyGrab::ForeignKeyGrab(bool control, bool shift, const char* key)
    : m_connection(std::make_unique<Connection>()) {
    auto& c = *m_connection;
    c.display = XOpenDisplay(nullptr);
    if (!c.display)
        return;
    c.keycode = XKeysymToKeycode(c.display, XStringToKeysym(key));
    // A grab matches the exact modifier state, so control plus shift does not fire while another
    // modifier, such as a lock key, is also on.
    c.modifiers = (control ? ControlMask : 0) | (shift ? ShiftMask : 0);
    XGrabKey(c.display, c.keycode, c.modifiers, DefaultRootWindow(c.display), False, GrabModeAsync,
             GrabModeAsync);
    // Waits until the server has processed the grab, so a client that asks for the combination
    // afterwards comes second.
    XSync(c.display, False);
    m_holds = true;
}

ForeignKeyGrab::~ForeignKeyGrab() {
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

// Does not wait for a future press: the sync brings in events the server has already sent, then
// the queue is read up to the first matching press. Events read on the way are discarded, so a
// press is reported once.
bool ForeignKeyGrab::received_press() {
    auto& c = *m_connection;
    XSync(c.display, False);
    while (XPending(c.display)) {
        XEvent event;
        XNextEvent(c.display, &event);
        if (event.type == KeyPress && event.xkey.keycode == c.keycode)
            return true;
    }
    return false;
}

std::vector<std::string> icon_sizes_of(gtk::GtkShellWindow& window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
    Display* display = GDK_WINDOW_XDISPLAY(gdk);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> sizes;
    if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk), XInternAtom(display, "_NET_WM_ICON", False), 0,
                           1 << 24, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) != Success ||
        !data)
        return sizes;
    // Width, height, then that many pixels; again for each picture. Xlib hands 32-bit items as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    // With 32x32 and 64x64 pictures the headers sit at 0 and 1026 (2 + 1024), and the walk ends at
    // 5124. The condition keeps both header items inside the data.
    for (unsigned long at = 0; at + 2 <= count;) {
        const unsigned long width = items[at];
        const unsigned long height = items[at + 1];
        sizes.push_back(std::to_string(width) + "x" + std::to_string(height));
        at += 2 + width * height;
    }
    XFree(data);
    return sizes;
}

std::string window_class_of(gtk::GtkShellWindow& window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
    XClassHint hint{};
    if (!XGetClassHint(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &hint))
        return "";
    std::string text =
        std::string(hint.res_name ? hint.res_name : "") + " " + (hint.res_class ? hint.res_class : "");
    // Xlib allocates both strings for the caller, so they are freed once copied into text.
    XFree(hint.res_name);
    XFree(hint.res_class);
    return text;
}

bool stacked_above(gtk::GtkShellWindow& upper, gtk::GtkShellWindow& lower) {
    Display* display = gdk_x_display();
    const auto id = [](gtk::GtkShellWindow& window) {
        return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window.gtk_window())));
    };
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    // Bottom first. Without a window manager the toplevels are the root's own children.
    int upper_at = -1;
    // A window not among the root's children keeps -1, and the final test is then false whichever
    // one is missing. With upper at 5 and lower at 3 it is true.
    int lower_at = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == id(upper))
            upper_at = int(i);
        if (children[i] == id(lower))
            lower_at = int(i);
    }
    if (children)
        XFree(children);
    return upper_at > lower_at && lower_at >= 0;
}

// The round trip makes the server finish earlier requests and keeps the resulting events queued;
// the loop then dispatches what is ready without blocking.
void settle_display() {
    XSync(gdk_x_display(), False);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

bool save_screen(const std::filesystem::path& png) {
    GdkWindow* root = gdk_get_default_root_window();
    gtk::GObjectPtr<GdkPixbuf> pixels(
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
    // A failed capture gives a null pixbuf, so nothing is written and the result is false.
    return pixels && gdk_pixbuf_save(pixels.get(), png.c_str(), "png", nullptr, nullptr);
}

} // namespace neugeut::host::testing

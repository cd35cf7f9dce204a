#include "gtk/x11_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cctype>
#include <gdk/gdkx.h>

namespace neugeut::host::gtk {

namespace {

// The modifiers a shortcut is made of; the others (the lock keys among them) do not change which
// shortcut a key press is.
constexpr unsigned MEANINGFUL = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

unsigned x_modifiers(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & modifier::CONTROL)
        mask |= ControlMask;
    if (modifiers & modifier::SHIFT)
        mask |= ShiftMask;
    if (modifiers & modifier::ALT)
        mask |= Mod1Mask;
    if (modifiers & modifier::SUPER)
        mask |= Mod4Mask;
    return mask;
}

// The key's symbol from its shown name: "Space" is the keysym "space", "F1" is "F1".
KeySym keysym_of(const std::string& name) {
    KeySym symbol = XStringToKeysym(name.c_str());
    if (symbol == NoSymbol) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        symbol = XStringToKeysym(lower.c_str());
    }
    return symbol;
}

// The combinations of lock keys a grab must also cover, or the shortcut would stop working while Caps Lock
// or Num Lock is on.
std::vector<unsigned> lock_combinations(Display* display) {
    const unsigned num_lock = XkbKeysymToModifiers(display, XK_Num_Lock);
    std::vector<unsigned> combinations{0, LockMask};
    if (num_lock && num_lock != LockMask) {
        combinations.push_back(num_lock);
        combinations.push_back(num_lock | LockMask);
    }
    return combinations;
}

std::string grab_error(int code) {
    if (code == BadAccess)
        return "다른 프로그램이 이미 이 키 조합을 쓰고 있어요";
    return "X 서버가 키 조합을 받아 주지 않았어요 (X 오류 " + std::to_string(code) + ")";
}

} // namespace

X11Shortcuts::X11Shortcuts(GdkDisplay* display, ShortcutHandler handler)
    : m_display(display), m_handler(std::move(handler)) {
    gdk_window_add_filter(gdk_get_default_root_window(), &X11Shortcuts::on_event, this);
    g_signal_connect(gdk_keymap_get_for_display(display), "keys-changed",
                     G_CALLBACK(&X11Shortcuts::on_keys_changed), this);
}

X11Shortcuts::~X11Shortcuts() {
    g_signal_handlers_disconnect_by_data(gdk_keymap_get_for_display(m_display), this);
    gdk_window_remove_filter(gdk_get_default_root_window(), &X11Shortcuts::on_event, this);
    for (const auto& grab : m_grabs)
        ungrab_keys(grab);
    gdk_display_flush(m_display);
}

Result<void> X11Shortcuts::grab(const Shortcut& shortcut) {
    Grab grab{
        .shortcut = shortcut, .keycode = 0, .modifiers = x_modifiers(shortcut.modifiers), .pressed = false};
    NEUGEUT_TRY(grab_keys(grab));
    m_grabs.push_back(grab);
    return {};
}

Result<void> X11Shortcuts::grab_keys(Grab& grab) {
    Display* display = GDK_DISPLAY_XDISPLAY(m_display);
    const KeySym symbol = keysym_of(grab.shortcut.key);
    const KeyCode keycode = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (keycode == 0)
        return fail("키보드에 " + grab.shortcut.key + " 키가 없어요");
    grab.keycode = keycode;
    const ::Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
    gdk_x11_display_error_trap_push(m_display);
    for (unsigned locks : lock_combinations(display))
        XGrabKey(display, keycode, grab.modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    // Waits for the server's answer to every grab.
    if (const int error = gdk_x11_display_error_trap_pop(m_display)) {
        // A part of the grabs may have been given: hand them back rather than hold half a shortcut.
        ungrab_keys(grab);
        return fail(grab_error(error));
    }
    return {};
}

void X11Shortcuts::ungrab_keys(const Grab& grab) {
    if (grab.keycode == 0)
        return;
    Display* display = GDK_DISPLAY_XDISPLAY(m_display);
    const ::Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
    gdk_x11_display_error_trap_push(m_display);
    for (unsigned locks : lock_combinations(display))
        XUngrabKey(display, grab.keycode, grab.modifiers | locks, root);
    gdk_x11_display_error_trap_pop_ignored(m_display);
}

void X11Shortcuts::regrab_all() {
    for (auto& grab : m_grabs) {
        ungrab_keys(grab);
        grab.pressed = false;
        // The keyboard changed under a shortcut the desktop had already given us; if another client took
        // it meanwhile, there is nobody to tell but the shortcut's silence.
        (void)grab_keys(grab);
    }
}

GdkFilterReturn X11Shortcuts::on_event(GdkXEvent* native, GdkEvent*, gpointer self) noexcept {
    auto* shortcuts = static_cast<X11Shortcuts*>(self);
    const auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease)
        return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = event->xkey;
    for (auto& grab : shortcuts->m_grabs) {
        if (key.keycode != grab.keycode)
            continue;
        const bool press = event->type == KeyPress;
        if (press && (key.state & MEANINGFUL) != grab.modifiers)
            continue;
        // The release ends the press whatever modifiers are still held by then.
        if (!press && !grab.pressed)
            continue;
        // GDK asks the server for detectable auto-repeat, so a held key repeats as presses alone.
        if (press && grab.pressed)
            return GDK_FILTER_REMOVE;
        grab.pressed = press;
        try {
            shortcuts->m_handler(grab.shortcut, press ? KeyState::Pressed : KeyState::Released,
                                 {.time = static_cast<guint32>(key.time), .activation_token = {}});
        } catch (...) {
        }
        return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
}

void X11Shortcuts::on_keys_changed(GdkKeymap*, gpointer self) noexcept {
    try {
        static_cast<X11Shortcuts*>(self)->regrab_all();
    } catch (...) {
    }
}

} // namespace neugeut::host::gtk

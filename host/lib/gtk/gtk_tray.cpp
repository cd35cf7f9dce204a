#include "gtk/gtk_tray.hpp"

#include "core/app_identity.hpp"
#include "gtk/app_icon.hpp"

#include <gdk/gdkx.h>

namespace neugeut::host::gtk {

namespace {

// Whether an X11 tray (an XEmbed system tray manager) runs on the display's screen.
bool xembed_tray_present(GdkDisplay* display) {
    if (!GDK_IS_X11_DISPLAY(display))
        return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
    return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != 0;
}

MouseButton button_of(guint button) {
    switch (button) {
    case GDK_BUTTON_SECONDARY:
        return MouseButton::Right;
    case GDK_BUTTON_MIDDLE:
        return MouseButton::Middle;
    default:
        return MouseButton::Left;
    }
}

} // namespace

GtkTray::~GtkTray() {
    m_item.reset();
    if (m_status_icon) {
        g_signal_handlers_disconnect_by_data(m_status_icon.get(), this);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_status_icon_set_visible(m_status_icon.get(), FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    m_status_icon.reset();
    if (m_menu) {
        gtk_widget_destroy(m_menu);
        g_object_unref(m_menu);
    }
}

Result<TrayHost> GtkTray::build(const TraySpec& spec) {
    build_menu(spec);
    GdkDisplay* display = gdk_display_get_default();
    bool watcher = false;
    // Without a session bus there is no StatusNotifierItem tray; the XEmbed icon is all there can be.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        GObjectPtr<GDBusConnection> owned(bus);
        watcher = StatusNotifierItem::watcher_present(bus);
        auto events = m_events;
        events.context_menu = [this] { show_menu_at_pointer(nullptr); };
        m_item =
            NEUGEUT_TRY(StatusNotifierItem::create(bus, spec, std::move(events), [this](bool registered) {
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                if (m_status_icon)
                    gtk_status_icon_set_visible(m_status_icon.get(), !registered);
                G_GNUC_END_IGNORE_DEPRECATIONS
            }));
    }
    // XEmbed trays exist only on X11. The icon also waits for one that starts later.
    const bool xembed = xembed_tray_present(display);
    if (GDK_IS_X11_DISPLAY(display))
        build_status_icon(spec, !watcher);
    return watcher || xembed ? TrayHost::Found : TrayHost::Missing;
}

void GtkTray::build_menu(const TraySpec& spec) {
    m_menu = gtk_menu_new();
    g_object_ref_sink(m_menu);
    for (const auto& entry : spec.menu) {
        // A plain label: no mnemonic and no accelerator.
        GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
        g_object_set_data_full(G_OBJECT(item), "neugeut-id", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(&GtkTray::on_menu_item), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
    }
    gtk_widget_show_all(m_menu);
}

void GtkTray::build_status_icon(const TraySpec& spec, bool visible) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    m_status_icon.reset(gtk_status_icon_new());
    auto* icon = m_status_icon.get();
    // The application's window icon; without one the icon shows no picture rather than none at all.
    if (GdkPixbuf* picture = app_icon_picture(64))
        gtk_status_icon_set_from_pixbuf(icon, picture);
    gtk_status_icon_set_name(icon, std::string(identity::IDENTIFIER).c_str());
    gtk_status_icon_set_title(icon, spec.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(icon, spec.tooltip.c_str());
    gtk_status_icon_set_visible(icon, visible);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // The status icon's own reactions (activate on press, its menu signal) are replaced by ours, which
    // tell press from release.
    g_signal_connect(icon, "button-press-event", G_CALLBACK(&GtkTray::on_button_press), this);
    g_signal_connect(icon, "button-release-event", G_CALLBACK(&GtkTray::on_button_release), this);
}

void GtkTray::show_menu_at_pointer(const GdkEvent* trigger) {
    if (m_menu)
        gtk_menu_popup_at_pointer(GTK_MENU(m_menu), trigger);
}

gboolean GtkTray::on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) noexcept {
    auto* tray = static_cast<GtkTray*>(self);
    try {
        const auto kind =
            event->type == GDK_BUTTON_PRESS ? TrayIconEventKind::Click : TrayIconEventKind::DoubleClick;
        if (tray->m_events.icon)
            tray->m_events.icon({kind, button_of(event->button), ButtonState::Down},
                                {.time = event->time, .activation_token = {}});
        // The right button opens the menu, as every tray does; the left one never does.
        if (event->type == GDK_BUTTON_PRESS &&
            gdk_event_triggers_context_menu(reinterpret_cast<GdkEvent*>(event)))
            tray->show_menu_at_pointer(reinterpret_cast<GdkEvent*>(event));
    } catch (...) {
    }
    return TRUE;
}

gboolean GtkTray::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) noexcept {
    auto* tray = static_cast<GtkTray*>(self);
    try {
        if (tray->m_events.icon)
            tray->m_events.icon({TrayIconEventKind::Click, button_of(event->button), ButtonState::Up},
                                {.time = event->time, .activation_token = {}});
    } catch (...) {
    }
    return TRUE;
}

void GtkTray::on_menu_item(GtkMenuItem* item, gpointer self) noexcept {
    auto* tray = static_cast<GtkTray*>(self);
    try {
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "neugeut-id"));
        if (id && tray->m_events.menu_item)
            tray->m_events.menu_item(id, {.time = gtk_get_current_event_time(), .activation_token = {}});
    } catch (...) {
    }
}

} // namespace neugeut::host::gtk

/*
 * Chooses the mechanism at each registration and builds its object on first use, so later
 * shortcuts share it; a key grab reports its result before returning, while the portal takes over
 * the callback.
 */
#include "gtk/gtk_shortcuts.hpp"

#include <gdk/gdkx.h>

namespace neugeut::host::gtk {

void GtkShortcuts::register_shortcut(const Shortcut& shortcut, std::function<void(Result<void>)> registered) {
    GdkDisplay* display = gdk_display_get_default();
    if (m_mechanism == ShortcutMechanism::ForTheDisplay && GDK_IS_X11_DISPLAY(display)) {
        if (!m_x11)
            m_x11 = std::make_unique<X11Shortcuts>(display, m_handler);
        registered(m_x11->grab(shortcut));
        return;
    }
    if (!m_portal) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // Failing here leaves m_portal empty, so the next registration tries the bus again.
        if (!bus) {
            GErrorPtr failed(error);
            registered(fail(std::string("데스크톱의 세션 버스에 연결할 수 없어요: ") + failed->message));
            return;
        }
        // The bus call returned a reference; this drops it when the block ends.
        GObjectPtr<GDBusConnection> owned(bus);
        m_portal = std::make_unique<PortalShortcuts>(bus, m_application_id, m_handler);
    }
    m_portal->bind(shortcut, std::move(registered));
}

} // namespace neugeut::host::gtk

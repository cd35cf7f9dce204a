#pragma once

// The tray icon over the StatusNotifierItem protocol on the session bus, the tray of today's desktops (KDE,
// GNOME with the AppIndicator extension, XFCE, Cinnamon, waybar): an item that is not a menu, so that a
// left click arrives as Activate, with its menu exported over the dbusmenu protocol. It registers with the
// desktop's StatusNotifierWatcher whenever one is on the bus, again after the panel restarts.

#include "gtk/gobject.hpp"
#include "gtk/interaction.hpp"
#include "platform/shell.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>

namespace neugeut::host::gtk {

struct TrayEvents {
    std::function<void(const TrayIconEvent&, const Interaction&)> icon;
    std::function<void(std::string_view id, const Interaction&)> menu_item;
    // For a desktop that asks the item to show its own menu.
    std::function<void()> context_menu;
};

class StatusNotifierItem {
  public:
    inline static constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
    inline static constexpr const char* ITEM_PATH = "/StatusNotifierItem";
    inline static constexpr const char* MENU_PATH = "/MenuBar";

    // `registered_changed` says whether a watcher has the item now.
    static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* bus, const TraySpec& spec,
                                                              TrayEvents events,
                                                              std::function<void(bool)> registered_changed);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Whether a watcher owns its name on the bus right now.
    static bool watcher_present(GDBusConnection* bus);
    const std::string& bus_name() const { return m_bus_name; }

  private:
    StatusNotifierItem(GDBusConnection* bus, const TraySpec& spec, TrayEvents events,
                       std::function<void(bool)> registered_changed);
    Result<void> export_item();
    void build_menu();
    void set_registered(bool registered);
    GVariant* property(const char* name) const;

    static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                               const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self) noexcept;
    static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                     const char* interface, const char* name, GError** error,
                                     gpointer self) noexcept;
    static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner,
                                    gpointer self) noexcept;
    static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self) noexcept;
    static void on_registered(GObject* bus, GAsyncResult* result, gpointer data) noexcept;
    static void on_menu_item(DbusmenuMenuitem* item, guint timestamp, gpointer self) noexcept;

    GObjectPtr<GDBusConnection> m_bus;
    TraySpec m_spec;
    TrayEvents m_events;
    std::function<void(bool)> m_registered_changed;
    std::string m_bus_name;
    std::string m_icon_name;
    guint m_object = 0;
    guint m_name = 0;
    guint m_watch = 0;
    bool m_registered = false;
    // Registration calls still under way hold this; they land nowhere once the item is gone.
    std::shared_ptr<StatusNotifierItem*> m_self;
    GObjectPtr<DbusmenuServer> m_menu;
    GObjectPtr<DbusmenuMenuitem> m_menu_root;
    std::string m_activation_token;
};

} // namespace neugeut::host::gtk

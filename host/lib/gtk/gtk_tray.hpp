#pragma once

// The tray on Linux: a StatusNotifierItem where the desktop has a watcher for one, and otherwise an XEmbed
// icon (GTK's status icon) for the older X11 trays, with the same clicks and menu. The XEmbed icon stands
// aside whenever a watcher has the item, and comes back if the watcher goes away (a panel restarting).

#include "gtk/status_notifier.hpp"

#include <gtk/gtk.h>

namespace neugeut::host::gtk {

class GtkTray final : public Tray {
  public:
    explicit GtkTray(TrayEvents events) : m_events(std::move(events)) {}
    ~GtkTray() override;
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

    Result<TrayHost> build(const TraySpec& spec) override;

    // For the programs that drive the real shell.
    GtkStatusIcon* status_icon() const { return m_status_icon.get(); }
    GtkMenu* menu() const { return m_menu ? GTK_MENU(m_menu) : nullptr; }
    StatusNotifierItem* status_notifier() const { return m_item.get(); }

  private:
    void build_menu(const TraySpec& spec);
    void build_status_icon(const TraySpec& spec, bool visible);
    void show_menu_at_pointer(const GdkEvent* trigger);

    static gboolean on_button_press(GtkStatusIcon* icon, GdkEventButton* event, gpointer self) noexcept;
    static gboolean on_button_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer self) noexcept;
    static void on_menu_item(GtkMenuItem* item, gpointer self) noexcept;

    TrayEvents m_events;
    std::unique_ptr<StatusNotifierItem> m_item;
    GObjectPtr<GtkStatusIcon> m_status_icon;
    // A floating widget taken over by this object (ref_sink), destroyed with it.
    GtkWidget* m_menu = nullptr;
};

} // namespace neugeut::host::gtk

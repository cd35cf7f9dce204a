#pragma once

// The desktop's side of the tray protocols, as a panel speaks them: a StatusNotifierWatcher that items
// register with, and a host that reads an item's properties and its dbusmenu menu and clicks them.

#include "tests/xvfb/bus_peer.hpp"

#include <optional>
#include <vector>

namespace neugeut::host::testing {

struct MenuEntry {
    int id = 0;
    std::string label;
    bool enabled = true;
    bool visible = true;
    // The item's keyboard accelerator, if it has one.
    bool has_shortcut = false;
};

struct RegisteredItem {
    // What the item sent (its bus name, or an object path), and who sent it.
    std::string service;
    std::string sender;
};

class StatusNotifierWatcher : public BusPeer {
  public:
    // Takes the watcher's name and exports the watcher; check ready().
    StatusNotifierWatcher();
    ~StatusNotifierWatcher() override;

    bool ready() const { return m_ready; }
    // Waits for the next item to register.
    std::optional<RegisteredItem> wait_for_item(std::chrono::milliseconds timeout = 10s);
    const std::vector<RegisteredItem>& items() const { return m_items; }

    // An item's property on its StatusNotifierItem object.
    Result<VariantPtr> item_property(const RegisteredItem& item, const std::string& name);
    Result<void> item_call(const RegisteredItem& item, const std::string& method, GVariant* parameters);

    // The item's menu, its top level in order, read the way a panel reads it: once the menu is there.
    Result<std::vector<MenuEntry>> menu(const RegisteredItem& item);
    // A click on a menu entry, with the X server time of the click.
    Result<void> click(const RegisteredItem& item, int entry_id, guint32 timestamp = 0);

  private:
    Result<std::string> menu_path(const RegisteredItem& item);
    static void on_method_call(GDBusConnection*, const char* sender, const char*, const char*,
                               const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                     const char* name, GError**, gpointer self);

    bool m_ready = false;
    guint m_object = 0;
    guint m_layout_signals = 0;
    std::vector<RegisteredItem> m_items;
    size_t m_items_seen = 0;
    // "sender path" of every menu that said its layout changed.
    std::vector<std::string> m_layouts_updated;
};

} // namespace neugeut::host::testing

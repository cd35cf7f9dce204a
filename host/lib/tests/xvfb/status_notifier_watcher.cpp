/*
 * Plays the watcher and panel side of the StatusNotifierItem protocol over D-Bus, so a test can
 * see tray items register and then read and click their menus. GLib callbacks append registrations
 * to m_items and menu announcements to m_layouts_updated. A test takes an item from wait_for_item
 * and passes it back to the other methods, which derive the bus name and object path to call from
 * it. Reading a menu also falls back on the recorded announcements when the first attempt fails.
 */
#include "tests/xvfb/status_notifier_watcher.hpp"

#include "gtk/driver.hpp"

#include <algorithm>

namespace neugeut::host::testing {

namespace {

constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr const char* DBUSMENU = "com.canonical.dbusmenu";

constexpr const char* WATCHER_XML = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";

// The item's bus name, whichever form it registered in.
std::string item_destination(const RegisteredItem& item) {
    // A leading slash means the item gave only an object path, so its sender is the address. With
    // service "/a/Item" from ":1.42" the pair is ":1.42" and "/a/Item"; with service "org.a.Item"
    // it is "org.a.Item" and "/StatusNotifierItem".
    return item.service.starts_with("/") ? item.sender : item.service;
}

std::string item_path(const RegisteredItem& item) {
    return item.service.starts_with("/") ? item.service : "/StatusNotifierItem";
}

} // namespace

StatusNotifierWatcher::StatusNotifierWatcher() {
    if (!connected())
        return;
    // Panels hear of layout changes from any menu; the first one tells that a menu is there to read.
    m_layout_signals = g_dbus_connection_signal_subscribe(
        bus(), nullptr, DBUSMENU, "LayoutUpdated", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char* sender, const char* path, const char*, const char*, GVariant*,
           gpointer self) {
            // The sender arrives as a unique bus name such as ":1.42". menu() builds the same
            // "sender path" string to search for, so the two formats must stay identical.
            static_cast<StatusNotifierWatcher*>(self)->m_layouts_updated.push_back(std::string(sender) + " " +
                                                                                   path);
        },
        this, nullptr);
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
    // The empty third slot is the property setter, which is not needed because the XML declares
    // every property read-only.
    static const GDBusInterfaceVTable table = {
        &StatusNotifierWatcher::on_method_call, &StatusNotifierWatcher::on_get_property, nullptr, {}};
    m_object = g_dbus_connection_register_object(bus(), "/StatusNotifierWatcher",
                                                 g_dbus_node_info_lookup_interface(node, WATCHER), &table,
                                                 this, nullptr, nullptr);
    // The name is claimed last, so a client that sees it appear finds the object already exported.
    m_ready = m_object && own_name(WATCHER);
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
    // Both registrations hold a raw pointer to this object, so they must end before it does. An id
    // of 0 means there is nothing to undo.
    if (m_object)
        g_dbus_connection_unregister_object(bus(), m_object);
    if (m_layout_signals)
        g_dbus_connection_signal_unsubscribe(bus(), m_layout_signals);
}

void StatusNotifierWatcher::on_method_call(GDBusConnection* connection, const char* sender, const char*,
                                           const char*, const char* method, GVariant* parameters,
                                           GDBusMethodInvocation* invocation, gpointer self) {
    auto* watcher = static_cast<StatusNotifierWatcher*>(self);
    const char* service = nullptr;
    // Both declared methods take one string, so this format fits either. The "&" borrows the text
    // from parameters, and nothing has to be freed.
    g_variant_get(parameters, "(&s)", &service);
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
        watcher->m_items.push_back({service, sender});
        g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", WATCHER,
                                      "StatusNotifierItemRegistered", g_variant_new("(s)", service), nullptr);
    }
    // Host registrations change nothing here but still get this empty reply, or their caller would
    // wait until it timed out.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusNotifierWatcher::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                                 const char* name, GError**, gpointer self) {
    auto* watcher = static_cast<StatusNotifierWatcher*>(self);
    const std::string_view wanted = name;
    if (wanted == "RegisteredStatusNotifierItems") {
        GVariantBuilder items;
        // Naming the type up front keeps the array valid when no item has registered.
        g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
        for (const auto& item : watcher->m_items)
            g_variant_builder_add(&items, "s", item.service.c_str());
        return g_variant_builder_end(&items);
    }
    // The answer is true even if no host ever registered, for items that check for a host first.
    if (wanted == "IsStatusNotifierHostRegistered")
        return g_variant_new_boolean(TRUE);
    return g_variant_new_int32(0);
}

std::optional<RegisteredItem> StatusNotifierWatcher::wait_for_item(std::chrono::milliseconds timeout) {
    // m_items_seen is the index of the next item to hand out. If two items register during one
    // wait, this call returns index 0 and the next returns index 1. A repeated registration counts
    // as a new item.
    if (!gtk::driver::run_until([&] { return m_items.size() > m_items_seen; }, timeout))
        return std::nullopt;
    return m_items[m_items_seen++];
}

Result<VariantPtr> StatusNotifierWatcher::item_property(const RegisteredItem& item, const std::string& name) {
    return property(item_destination(item), item_path(item), "org.kde.StatusNotifierItem", name);
}

Result<void> StatusNotifierWatcher::item_call(const RegisteredItem& item, const std::string& method,
                                              GVariant* parameters) {
    NEUGEUT_TRY(
        call(item_destination(item), item_path(item), "org.kde.StatusNotifierItem", method, parameters));
    return {};
}

Result<std::string> StatusNotifierWatcher::menu_path(const RegisteredItem& item) {
    auto menu = NEUGEUT_TRY(item_property(item, "Menu"));
    // g_variant_get_string would accept a plain string too, so the type has to be checked
    // separately.
    if (!g_variant_is_of_type(menu.get(), G_VARIANT_TYPE_OBJECT_PATH))
        return fail(std::string("Menu is not an object path"));
    return std::string(g_variant_get_string(menu.get(), nullptr));
}

Result<std::vector<MenuEntry>> StatusNotifierWatcher::menu(const RegisteredItem& item) {
    const auto path = NEUGEUT_TRY(menu_path(item));
    const auto destination = item_destination(item);
    auto get_layout = [&] {
        // Parent 0 is the menu's root, depth -1 sets no limit, and the empty name list asks for
        // all properties.
        return call(destination, path, DBUSMENU, "GetLayout",
                    g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    };
    auto layout = get_layout();
    if (!layout) {
        // An item may register before its menu is on the bus; the menu says so when it gets there.
        auto owner_answer =
            NEUGEUT_TRY(call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetNameOwner", g_variant_new("(s)", destination.c_str())));
        const char* unique = nullptr;
        g_variant_get(owner_answer.get(), "(&s)", &unique);
        // The item may have registered under a well-known name while signals carry the unique one,
        // hence the lookup. If "org.a.Item" belongs to ":1.42", the key is ":1.42 /Menu" for a
        // menu at "/Menu".
        const std::string announced = std::string(unique) + " " + path;
        if (!gtk::driver::run_until(
                [&] {
                    // The whole history is searched, so an announcement that came before this wait
                    // counts too.
                    return std::find(m_layouts_updated.begin(), m_layouts_updated.end(), announced) !=
                           m_layouts_updated.end();
                },
                10s))
            return fail("the menu never came: " + layout.error().message);
        layout = get_layout();
    }
    auto answer = NEUGEUT_TRY(std::move(layout));
    guint32 revision = 0;
    gint32 root_id = 0;
    GVariant* root_properties = nullptr;
    GVariant* children = nullptr;
    // Each "@" hands back a new reference, which the owners below release.
    g_variant_get(answer.get(), "(u(i@a{sv}@av))", &revision, &root_id, &root_properties, &children);
    VariantPtr root_owner(root_properties);
    VariantPtr children_owner(children);
    std::vector<MenuEntry> entries;
    GVariantIter iter;
    g_variant_iter_init(&iter, children);
    while (GVariant* boxed = g_variant_iter_next_value(&iter)) {
        VariantPtr boxed_owner(boxed);
        // The children are an array of variants, so each one must be unboxed before its fields can
        // be read. Only the first level becomes entries; grandchildren are fetched but not
        // followed.
        VariantPtr child(g_variant_get_variant(boxed));
        gint32 id = 0;
        GVariant* properties = nullptr;
        GVariant* grandchildren = nullptr;
        g_variant_get(child.get(), "(i@a{sv}@av)", &id, &properties, &grandchildren);
        VariantPtr properties_owner(properties);
        VariantPtr grandchildren_owner(grandchildren);
        MenuEntry entry;
        entry.id = id;
        const char* label = nullptr;
        if (g_variant_lookup(properties, "label", "&s", &label))
            entry.label = label;
        // GLib writes a whole gboolean, which is an int, so a bool must not be passed here. When a
        // property is absent the entry keeps its default.
        gboolean flag = TRUE;
        if (g_variant_lookup(properties, "enabled", "b", &flag))
            entry.enabled = flag;
        if (g_variant_lookup(properties, "visible", "b", &flag))
            entry.visible = flag;
        // No type is demanded because only the presence of a shortcut matters.
        VariantPtr shortcut(g_variant_lookup_value(properties, "shortcut", nullptr));
        entry.has_shortcut = shortcut != nullptr;
        entries.push_back(entry);
    }
    return entries;
}

// entry_id is the id of an entry from menu(). Unlike menu(), this does not wait for a menu that is
// not there yet, but returns the error.
Result<void> StatusNotifierWatcher::click(const RegisteredItem& item, int entry_id, guint32 timestamp) {
    const auto path = NEUGEUT_TRY(menu_path(item));
    NEUGEUT_TRY(call(item_destination(item), path, DBUSMENU, "Event",
                     g_variant_new("(isvu)", entry_id, "clicked", g_variant_new_int32(0), timestamp)));
    return {};
}

} // namespace neugeut::host::testing

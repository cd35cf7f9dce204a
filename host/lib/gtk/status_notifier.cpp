/*
 * Puts a tray icon on the session bus as an object that panels read and call, and passes their
 * clicks on to the handlers in TrayEvents. Creation exports the object, builds the dbusmenu tree,
 * claims a bus name and then watches for the tray's watcher, in that order. When a watcher
 * appears, the item registers with it asynchronously, and the outcome goes through one state
 * change that tells the owner. GLib's callbacks carry a plain pointer to the item, so the
 * destructor detaches them, while registration calls still under way share a pointer cell that it
 * sets to null.
 */
#include "gtk/status_notifier.hpp"

#include "gtk/app_icon.hpp"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <unistd.h>

namespace neugeut::host::gtk {

namespace {

constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";

// GDBus checks calls and property reads against this description before they reach the handlers
// below. The types given here must therefore match the values property() builds.
constexpr const char* ITEM_XML = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

GDBusInterfaceInfo* item_interface() {
    // Parsed on the first call and then kept for the life of the process, because the interface
    // returned below belongs to this node. Text that does not parse gives null, which
    // export_item() turns into an error.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(ITEM_XML, nullptr);
    return node ? g_dbus_node_info_lookup_interface(node, ITEM_INTERFACE) : nullptr;
}

// The icon in the two sizes panels draw it at, as the protocol's pixel arrays.
GVariant* icon_pixmaps() {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    for (int size : {32, 64}) {
        GdkPixbuf* picture = app_icon_picture(size);
        // A size that is missing or comes in another width is left out, so the result may hold two
        // pictures, one or none. An empty array is still a valid value for the property.
        if (!picture || gdk_pixbuf_get_width(picture) != size)
            continue;
        const auto argb = argb32_big_endian(picture);
        // The "@ay" takes a ready-made value for the bytes. That value holds a copy of them, so
        // `argb` may go at the end of this round.
        g_variant_builder_add(&pixmaps, "(ii@ay)", gdk_pixbuf_get_width(picture),
                              gdk_pixbuf_get_height(picture),
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    }
    return g_variant_builder_end(&pixmaps);
}

GVariant* no_pixmaps() {
    // An array without children cannot show what its elements are, so the element type is spelled
    // out.
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// Several items of one process (a restart of the shell in the same process) each need a name of their own.
int next_item_number() {
    static int number = 0;
    // Counts from 1, so process 4711 names its first item org.kde.StatusNotifierItem-4711-1 and
    // the next one org.kde.StatusNotifierItem-4711-2.
    return ++number;
}

} // namespace

Result<std::unique_ptr<StatusNotifierItem>>
StatusNotifierItem::create(GDBusConnection* bus, const TraySpec& spec, TrayEvents events,
                           std::function<void(bool)> registered_changed) {
    std::unique_ptr<StatusNotifierItem> item(
        new StatusNotifierItem(bus, spec, std::move(events), std::move(registered_changed)));
    // On failure the item is destroyed on the way out, and its destructor takes back whatever had
    // been exported by then.
    NEUGEUT_TRY(item->export_item());
    return item;
}

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, const TraySpec& spec, TrayEvents events,
                                       std::function<void(bool)> registered_changed)
    : m_bus(G_DBUS_CONNECTION(g_object_ref(bus))), m_spec(spec), m_events(std::move(events)),
      m_registered_changed(std::move(registered_changed)),
      m_bus_name("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                 std::to_string(next_item_number())),
      m_self(std::make_shared<StatusNotifierItem*>(this)) {
    // Panels look the name up in the icon theme first and fall back to the pictures; a name the theme does
    // not have (a copy that is not installed) would leave some of them with no icon at all.
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), app_icon_name().c_str()))
        m_icon_name = app_icon_name();
}

StatusNotifierItem::~StatusNotifierItem() {
    *m_self = nullptr;
    // An identifier of 0 means that step was never reached, so this also cleans up an item whose
    // export stopped halfway.
    if (m_watch)
        g_bus_unwatch_name(m_watch);
    if (m_name)
        g_bus_unown_name(m_name);
    if (m_object)
        g_dbus_connection_unregister_object(m_bus.get(), m_object);
    // Menu items are reference counted and may outlive this object if someone else still holds
    // them. Their click handlers point at `this`, so they are cut off before the references are
    // dropped.
    if (m_menu_root) {
        GList* children = dbusmenu_menuitem_get_children(m_menu_root.get());
        for (GList* child = children; child; child = child->next)
            g_signal_handlers_disconnect_by_data(child->data, this);
    }
    m_menu.reset();
    m_menu_root.reset();
    // Waits until messages still queued on the connection have been written out.
    g_dbus_connection_flush_sync(m_bus.get(), nullptr, nullptr);
}

bool StatusNotifierItem::watcher_present(GDBusConnection* bus) {
    // The question goes to the bus itself, so it can be answered when no watcher runs. The call
    // blocks for up to 5000 ms, and a failed call counts as no watcher.
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", WATCHER), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!answer)
        return false;
    gboolean owned = FALSE;
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
    return owned;
}

Result<void> StatusNotifierItem::export_item() {
    auto* interface = item_interface();
    if (!interface)
        return fail(std::string("트레이 아이콘의 설명을 읽지 못했어요"));
    // The empty third entry is the property setter, which is not needed because the description
    // declares its properties read-only.
    static const GDBusInterfaceVTable table = {
        &StatusNotifierItem::on_method_call, &StatusNotifierItem::on_get_property, nullptr, {}};
    GError* error = nullptr;
    // The object keeps `this` without a reference or a clean-up function, so it has to be
    // unregistered before the item is freed.
    m_object =
        g_dbus_connection_register_object(m_bus.get(), ITEM_PATH, interface, &table, this, nullptr, &error);
    if (!m_object) {
        GErrorPtr failed(error);
        return fail(std::string("트레이 아이콘을 만들지 못했어요: ") + failed->message);
    }
    // Built before the name is claimed, so that a panel that follows the Menu property finds
    // something at that path.
    build_menu();
    // The name first: a watcher that hears of the item looks it up by this name.
    m_name =
        g_bus_own_name_on_connection(m_bus.get(), m_bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                     nullptr, nullptr, nullptr, nullptr);
    // Also reports a watcher that is already running, so the first registration and those after a
    // panel restart take the same path.
    m_watch = g_bus_watch_name_on_connection(m_bus.get(), WATCHER, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             &StatusNotifierItem::on_watcher_appeared,
                                             &StatusNotifierItem::on_watcher_vanished, this, nullptr);
    return {};
}

void StatusNotifierItem::build_menu() {
    m_menu_root.reset(dbusmenu_menuitem_new());
    // The root itself is not shown; this marks it as having children to display, and the entries
    // below are those children.
    dbusmenu_menuitem_property_set(m_menu_root.get(), DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                   DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
    for (const auto& entry : m_spec.menu) {
        // This reference ends with the loop round; the root takes its own when the entry is
        // appended.
        GObjectPtr<DbusmenuMenuitem> item(dbusmenu_menuitem_new());
        dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
        dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
        dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
        // The item's own identifier travels with it, so a click finds its meaning without a lookup table.
        g_object_set_data_full(G_OBJECT(item.get()), "neugeut-id", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(&StatusNotifierItem::on_menu_item), this);
        dbusmenu_menuitem_child_append(m_menu_root.get(), item.get());
    }
    m_menu.reset(dbusmenu_server_new(MENU_PATH));
    dbusmenu_server_set_root(m_menu.get(), m_menu_root.get());
}

void StatusNotifierItem::set_registered(bool registered) {
    // Only changes are reported. The state starts as false, so a start without a watcher stays
    // silent; a later registration reports true, and the watcher's disappearance then reports
    // false.
    if (m_registered == registered)
        return;
    m_registered = registered;
    if (m_registered_changed)
        m_registered_changed(registered);
}

// Builds a fresh value for each read and hands it to the caller. Null stands for a name not
// handled here, which on_get_property() turns into a D-Bus error.
GVariant* StatusNotifierItem::property(const char* name) const {
    const std::string_view wanted = name;
    if (wanted == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (wanted == "Id")
        return g_variant_new_string(app_icon_name().c_str());
    if (wanted == "Title")
        return g_variant_new_string(m_spec.tooltip.c_str());
    if (wanted == "Status")
        return g_variant_new_string("Active");
    if (wanted == "WindowId")
        return g_variant_new_int32(0);
    if (wanted == "IconName")
        return g_variant_new_string(m_icon_name.c_str());
    if (wanted == "IconPixmap")
        return icon_pixmaps();
    if (wanted == "OverlayIconPixmap" || wanted == "AttentionIconPixmap")
        return no_pixmaps();
    if (wanted == "IconThemePath" || wanted == "OverlayIconName" || wanted == "AttentionIconName" ||
        wanted == "AttentionMovieName")
        return g_variant_new_string("");
    // The four parts are icon name, pictures, title and longer text; the last stays empty because
    // the spec has a single line of text.
    if (wanted == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", m_icon_name.c_str(), no_pixmaps(), m_spec.tooltip.c_str(), "");
    // True tells the panel to open the menu on a left click rather than send Activate.
    if (wanted == "ItemIsMenu")
        return g_variant_new_boolean(m_spec.menu_on_left_click == MenuOnLeftClick::Open);
    if (wanted == "Menu")
        return g_variant_new_object_path(MENU_PATH);
    return nullptr;
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                        const char* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer self) noexcept {
    auto* item = static_cast<StatusNotifierItem*>(self);
    // The methods declared in the description return nothing, so the same empty reply fits them
    // all. Scroll gets this reply and sets off no event.
    const std::string_view name = method;
    // Answer first: the caller (the panel) must not wait on whatever the click sets going.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // An exception must not pass through GLib's C code, and leaving a noexcept function would end
    // the process, so whatever a handler throws stops here.
    try {
        // The token comes in a call of its own ahead of the click it belongs to, so it is stored
        // until the next call takes it. With the token "abc" followed by two Activate calls, the
        // first click carries "abc" and the second an empty token.
        if (name == "ProvideXdgActivationToken") {
            const char* token = nullptr;
            g_variant_get(parameters, "(&s)", &token);
            item->m_activation_token = token ? token : "";
            return;
        }
        // Panels send these once the button is up again; they carry no time of their own.
        Interaction interaction{.time = 0, .activation_token = std::exchange(item->m_activation_token, {})};
        if (name == "Activate" && item->m_events.icon)
            item->m_events.icon({TrayIconEventKind::Click, MouseButton::Left, ButtonState::Up}, interaction);
        else if (name == "SecondaryActivate" && item->m_events.icon)
            item->m_events.icon({TrayIconEventKind::Click, MouseButton::Middle, ButtonState::Up},
                                interaction);
        else if (name == "ContextMenu") {
            // The click and the request for the menu are two separate events, with the click
            // reported first.
            if (item->m_events.icon)
                item->m_events.icon({TrayIconEventKind::Click, MouseButton::Right, ButtonState::Up},
                                    interaction);
            if (item->m_events.context_menu)
                item->m_events.context_menu();
        }
    } catch (...) {
    }
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                              const char* name, GError** error, gpointer self) noexcept {
    try {
        if (auto* value = static_cast<StatusNotifierItem*>(self)->property(name))
            return value;
    } catch (...) {
    }
    // GDBus expects an error to be set whenever null is returned. A property that threw while
    // being built ends up here too.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", name);
    return nullptr;
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection* bus, const char*, const char*,
                                             gpointer self) noexcept {
    auto* item = static_cast<StatusNotifierItem*>(self);
    // Does not wait for the answer. The heap copy of `m_self` keeps the shared cell alive until
    // on_registered() runs, even if the item is destroyed before that.
    g_dbus_connection_call(bus, WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", item->m_bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, &StatusNotifierItem::on_registered,
                           new std::shared_ptr<StatusNotifierItem*>(item->m_self));
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) noexcept {
    try {
        // The watch itself stays in place, so a watcher that comes back leads to a new
        // registration.
        static_cast<StatusNotifierItem*>(self)->set_registered(false);
    } catch (...) {
    }
}

void StatusNotifierItem::on_registered(GObject* bus, GAsyncResult* result, gpointer data) noexcept {
    // Takes back the copy made for the call, so it is freed on return whether or not the item
    // still exists.
    std::unique_ptr<std::shared_ptr<StatusNotifierItem*>> self(
        static_cast<std::shared_ptr<StatusNotifierItem*>*>(data));
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    GErrorPtr failed(error);
    if (answer)
        g_variant_unref(answer);
    try {
        // The two stars go through the owning pointer and the shared cell to the item, which is
        // null once the destructor has run. `answer` has been released by now and is only compared
        // with null: a refused or failed call counts as not registered.
        if (auto* item = **self)
            item->set_registered(answer != nullptr);
    } catch (...) {
    }
}

void StatusNotifierItem::on_menu_item(DbusmenuMenuitem* menu_item, guint timestamp, gpointer self) noexcept {
    auto* item = static_cast<StatusNotifierItem*>(self);
    try {
        // The string belongs to the menu item and is only borrowed for the call. Unlike clicks on
        // the icon, a menu click brings a time of its own, which is passed on.
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(menu_item), "neugeut-id"));
        if (id && item->m_events.menu_item)
            item->m_events.menu_item(id, {.time = timestamp, .activation_token = {}});
    } catch (...) {
    }
}

} // namespace neugeut::host::gtk

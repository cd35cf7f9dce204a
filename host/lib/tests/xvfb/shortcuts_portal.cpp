/*
 * Plays the portal's side of the global shortcuts conversation on the test's bus. A method call is
 * answered in two steps: the reply carries a request path, then a Response signal on that path
 * carries the result. CreateSession stores the session path that later Activated and Deactivated
 * signals name, and BindShortcuts records what was asked for and sets the flag wait_for_binding
 * watches. A test therefore needs a session before it calls activate or deactivate.
 */
#include "tests/xvfb/shortcuts_portal.hpp"

#include "gtk/driver.hpp"

#include <algorithm>

namespace neugeut::host::testing {

namespace {

constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts";

// GLib checks incoming calls against this description, so on_method_call sees only the two methods
// listed here, with arguments of these types.
constexpr const char* PORTAL_XML = R"XML(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/><arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)XML";

// The part of an object path a portal makes from the caller's unique name.
std::string sender_part(const char* sender) {
    // A unique name starts with a colon, which is skipped: ":1.42" becomes "1_42".
    std::string part = sender + 1;
    std::replace(part.begin(), part.end(), '.', '_');
    return part;
}

// "&s" only borrows the text from the variant; the returned string is a copy, so it may outlive
// options. A key that is absent or holds another type gives an empty string.
std::string option(GVariant* options, const char* key) {
    const char* value = nullptr;
    return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

} // namespace

ShortcutsPortal::ShortcutsPortal(guint32 bind_response) : m_bind_response(bind_response) {
    if (!connected())
        return;
    // Parsed once and kept for the whole process, shared by every instance.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(PORTAL_XML, nullptr);
    static const GDBusInterfaceVTable table = {
        &ShortcutsPortal::on_method_call, &ShortcutsPortal::on_get_property, nullptr, {}};
    m_object = g_dbus_connection_register_object(bus(), PORTAL_PATH,
                                                 g_dbus_node_info_lookup_interface(node, SHORTCUTS), &table,
                                                 this, nullptr, nullptr);
    // The name is asked for only once the object is registered, so a client that finds the name
    // also finds the interface behind it.
    m_ready = m_object && own_name("org.freedesktop.portal.Desktop");
}

ShortcutsPortal::~ShortcutsPortal() {
    if (m_object)
        g_dbus_connection_unregister_object(bus(), m_object);
}

void ShortcutsPortal::respond(const char* sender, GVariant* options, guint32 response, GVariant* results) {
    // Must come out the same as the path returned from the method call, since the caller listens
    // there. Sender ":1.42" with handle_token "t1" gives
    // /org/freedesktop/portal/desktop/request/1_42/t1.
    const std::string request =
        std::string(PORTAL_PATH) + "/request/" + sender_part(sender) + "/" + option(options, "handle_token");
    // Sent to the caller alone, not broadcast. "@a{sv}" takes over the floating results, so
    // callers must not release them.
    g_dbus_connection_emit_signal(bus(), sender, request.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(u@a{sv})", response, results), nullptr);
}

void ShortcutsPortal::on_method_call(GDBusConnection*, const char* sender, const char*, const char*,
                                     const char* method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation, gpointer self) {
    auto* portal = static_cast<ShortcutsPortal*>(self);
    const std::string_view name = method;
    GVariantDict results;
    g_variant_dict_init(&results, nullptr);
    if (name == "CreateSession") {
        VariantPtr options(g_variant_get_child_value(parameters, 0));
        portal->m_session = std::string(PORTAL_PATH) + "/session/" + sender_part(sender) + "/" +
                            option(options.get(), "session_handle_token");
        const std::string request = std::string(PORTAL_PATH) + "/request/" + sender_part(sender) + "/" +
                                    option(options.get(), "handle_token");
        // The reply goes out before the Response signal, so the caller learns the request path
        // first.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        g_variant_dict_insert(&results, "session_handle", "s", portal->m_session.c_str());
        portal->respond(sender, options.get(), 0, g_variant_dict_end(&results));
        return;
    }
    // BindShortcuts
    const char* session = nullptr;
    GVariant* shortcuts = nullptr;
    const char* parent = nullptr;
    GVariant* raw_options = nullptr;
    // The "&" values borrow from parameters, while the "@" values are new references, which the
    // two VariantPtr below take over.
    g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, &parent, &raw_options);
    VariantPtr shortcuts_owner(shortcuts);
    VariantPtr options(raw_options);
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        // Recorded whatever m_bind_response says, so bound() also lists shortcuts whose bind is
        // answered as cancelled or failed. A further bind adds to the list.
        portal->m_bound.push_back(
            {id, option(properties, "description"), option(properties, "preferred_trigger")});
        // Each step of the iterator hands out a new reference to properties; the strings were
        // copied above.
        g_variant_unref(properties);
    }
    const std::string request = std::string(PORTAL_PATH) + "/request/" + sender_part(sender) + "/" +
                                option(options.get(), "handle_token");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    portal->respond(sender, options.get(), portal->m_bind_response, g_variant_dict_end(&results));
    // Set last, so a finished wait means the Response was already emitted.
    portal->m_bind_answered = true;
}

GVariant* ShortcutsPortal::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                           const char*, GError**, gpointer) {
    // The version is the interface's only property, so the name needs no check.
    return g_variant_new_uint32(1);
}

bool ShortcutsPortal::wait_for_binding(std::chrono::milliseconds timeout) {
    // The flag is never reset, so this tells of the first bind only, whichever response it got.
    return gtk::driver::run_until([&] { return m_bind_answered; }, timeout);
}

void ShortcutsPortal::emit(const char* signal, const std::string& id) {
    GVariantDict options;
    g_variant_dict_init(&options, nullptr);
    // No destination, so the signal is broadcast. "o" accepts only a valid object path, which
    // m_session holds once CreateSession has run. The guint64 cast matters because "t" reads a
    // 64-bit value from the variable arguments.
    g_dbus_connection_emit_signal(
        bus(), nullptr, PORTAL_PATH, SHORTCUTS, signal,
        g_variant_new("(ost@a{sv})", m_session.c_str(), id.c_str(), guint64(0), g_variant_dict_end(&options)),
        nullptr);
}

void ShortcutsPortal::activate(const std::string& id) {
    emit("Activated", id);
}

void ShortcutsPortal::deactivate(const std::string& id) {
    emit("Deactivated", id);
}

} // namespace neugeut::host::testing

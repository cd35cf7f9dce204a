/*
 * Gives a test its own connection to the session bus, for owning names and for calling the host.
 * Blocking calls go to the bus alone; call() sends asynchronously and runs the main loop until a
 * callback fills a shared slot, and property() is built on it. Without a bus the connection stays
 * null, so connected() has to be checked before the other methods are used.
 */
#include "tests/xvfb/bus_peer.hpp"

#include "gtk/driver.hpp"

namespace neugeut::host::testing {

BusPeer::BusPeer() {
    gtk::GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!address)
        return;
    // Connecting by address gives a separate connection, where g_bus_get_sync would hand out the
    // one shared by the process.
    m_bus.reset(g_dbus_connection_new_for_address_sync(
        address.get(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    if (m_bus)
        g_dbus_connection_set_exit_on_close(m_bus.get(), FALSE);
}

BusPeer::~BusPeer() {
    if (m_bus)
        g_dbus_connection_close_sync(m_bus.get(), nullptr, nullptr);
}

// True only for a newly taken name. Since queueing is off, a name held by another peer fails at
// once, and one this connection already owns answers 4, which is false as well.
bool BusPeer::own_name(const std::string& name) {
    // A call to the bus itself, which never waits on the host.
    GVariant* answer = g_dbus_connection_call_sync(
        m_bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!answer)
        return false;
    guint32 result = 0;
    g_variant_get(answer, "(u)", &result);
    g_variant_unref(answer);
    return result == 1; // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
}

namespace {

// An empty `result` means no answer yet; a failed call fills it with an error.
struct Pending {
    std::optional<Result<VariantPtr>> result;
};

} // namespace

Result<VariantPtr> BusPeer::call(const std::string& destination, const std::string& path,
                                 const std::string& interface, const std::string& method,
                                 GVariant* parameters, std::chrono::milliseconds timeout) {
    // Shared with the callback, which may still run after this function has given up waiting and
    // then needs a live slot to write to.
    auto pending = std::make_shared<Pending>();
    g_dbus_connection_call(
        m_bus.get(), destination.c_str(), path.c_str(), interface.c_str(), method.c_str(), parameters,
        nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<int>(timeout.count()), nullptr,
        [](GObject* bus, GAsyncResult* result, gpointer data) {
            // Takes over the heap-allocated pointer passed as user data, so it is freed on both
            // paths.
            std::unique_ptr<std::shared_ptr<Pending>> owner(static_cast<std::shared_ptr<Pending>*>(data));
            GError* error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
            if (answer) {
                (*owner)->result = VariantPtr(answer);
            } else {
                gtk::GErrorPtr failed(error);
                // Null for errors raised locally, such as a timeout; the text then starts with ":
                // ".
                gtk::GCharPtr remote(g_dbus_error_get_remote_error(failed.get()));
                (*owner)->result = fail(std::string(remote ? remote.get() : "") + ": " + failed->message);
            }
        },
        new std::shared_ptr<Pending>(pending));
    // The extra second lets the bus call's own timeout report first: with 10 s, the loop runs for
    // up to 11.
    if (!gtk::driver::run_until([&] { return pending->result.has_value(); }, timeout + 1s))
        return fail(method + " got no answer");
    return std::move(*pending->result);
}

Result<VariantPtr> BusPeer::property(const std::string& destination, const std::string& path,
                                     const std::string& interface, const std::string& name) {
    auto answer = NEUGEUT_TRY(call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", interface.c_str(), name.c_str())));
    GVariant* value = nullptr;
    // The reply is a tuple around a variant. Unpacking yields the inner value with its own
    // reference, so it outlives `answer`.
    g_variant_get(answer.get(), "(v)", &value);
    return VariantPtr(value);
}

} // namespace neugeut::host::testing

/*
 * Registers global shortcuts through the desktop portal on D-Bus and passes their presses and
 * releases to a handler. Binding runs as a chain in which each step starts from the answer to the
 * one before: a probe for the portal, a session, then the shortcut itself. The last two go through
 * a shared request routine that turns the portal's Request and Response pair into one completion
 * callback. Answers can arrive after the object is gone, so they check a shared cell holding its
 * address, which the destructor sets to null. A shortcut's id ties the two directions together: it
 * is sent when binding and looked up again when a signal arrives.
 */
#include "gtk/portal_shortcuts.hpp"

#include <algorithm>
#include <cctype>

namespace neugeut::host::gtk {

namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* REQUEST = "org.freedesktop.portal.Request";

// One Request under way: the Response it waits for, and who asked.
struct PendingRequest {
    // Points to the owner's shared cell, not to the owner: the cell outlives it and reads null
    // once it is destroyed.
    std::shared_ptr<PortalShortcuts*> owner;
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    // The variant is only lent for the length of the call; whatever is needed later must be copied
    // out of it.
    std::function<void(Result<GVariant*>)> done;
    bool finished = false;

    // A request can end by its Response or by the method call failing. The first to come settles
    // it, and a second does nothing. The subscription is dropped even when the owner is gone; only
    // the callback is skipped then.
    void finish(Result<GVariant*> result) {
        if (finished)
            return;
        finished = true;
        if (subscription)
            g_dbus_connection_signal_unsubscribe(bus, std::exchange(subscription, 0));
        if (*owner)
            done(std::move(result));
    }
};

std::string response_error(guint32 code) {
    if (code == 1)
        return "단축키 등록이 취소됐어요";
    return "데스크톱이 단축키를 등록하지 못했어요";
}

// The id must come out the same each time for the same shortcut, as it is both what the portal
// sends back and the key in m_bound.
std::string shortcut_id(const Shortcut& shortcut) {
    std::string id = display_text(shortcut);
    // Taken as unsigned char because tolower is undefined for negative values, which the bytes of
    // non-ASCII text can be.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    return id;
}

// A callback's owned state, deleted when GLib is done with it.
template <typename T> void delete_data(gpointer data) {
    // T is itself a shared_ptr here, so this gives up one share of the request, not the request
    // outright.
    delete static_cast<T*>(data);
}

} // namespace

PortalShortcuts::PortalShortcuts(GDBusConnection* bus, std::string application_id, ShortcutHandler handler)
    : m_bus(G_DBUS_CONNECTION(g_object_ref(bus))), m_application_id(std::move(application_id)),
      m_handler(std::move(handler)), m_self(std::make_shared<PortalShortcuts*>(this)) {
    // Presses and releases come as signals of the portal object; only our own sessions count.
    m_signals = g_dbus_connection_signal_subscribe(m_bus.get(), PORTAL, SHORTCUTS, nullptr, PORTAL_PATH,
                                                   nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                   &PortalShortcuts::on_shortcut_signal, this, nullptr);
}

// The cell is cleared first, so that an answer still on its way finds no owner to call.
PortalShortcuts::~PortalShortcuts() {
    *m_self = nullptr;
    g_dbus_connection_signal_unsubscribe(m_bus.get(), m_signals);
    if (!m_session.empty())
        g_dbus_connection_call(m_bus.get(), PORTAL, m_session.c_str(), "org.freedesktop.portal.Session",
                               "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                               nullptr);
    // The Close call is only queued until now; flushing sends it even if the program exits right
    // after.
    g_dbus_connection_flush_sync(m_bus.get(), nullptr, nullptr);
}

// Modifiers come in a fixed order, whatever the shortcut: control and super with "A" give
// "CTRL+LOGO+a".
std::string PortalShortcuts::preferred_trigger(const Shortcut& shortcut) {
    std::string trigger;
    if (shortcut.modifiers & modifier::CONTROL)
        trigger += "CTRL+";
    if (shortcut.modifiers & modifier::SHIFT)
        trigger += "SHIFT+";
    if (shortcut.modifiers & modifier::ALT)
        trigger += "ALT+";
    if (shortcut.modifiers & modifier::SUPER)
        trigger += "LOGO+";
    // The key as its keysym name: "Space" is "space", "A" is "a", "F1" stays.
    std::string key = shortcut.key;
    if (key == "Space" || key.size() == 1)
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return trigger + key;
}

// Requests and sessions draw on the same counter, so no token repeats within this object. Letters
// and digits only, since the token becomes part of an object path.
std::string PortalShortcuts::next_token() {
    return "neugeut" + std::to_string(++m_tokens);
}

// Sends one portal method and calls `done` at most once with its outcome. Uses up both arguments:
// `options` must be an open dictionary builder and is closed here, and the parameters are released
// once their fields are copied over.
void PortalShortcuts::request(const char* method, GVariant* parameters_without_options,
                              GVariantBuilder* options, Step done) {
    const std::string token = next_token();
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // The Request object's path is known before the call, so its Response cannot come unheard.
    std::string sender = g_dbus_connection_get_unique_name(m_bus.get());
    // The unique name ":1.42" becomes "1_42", so token "neugeut3" gives a path ending in
    // "/request/1_42/neugeut3".
    sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string path = std::string(PORTAL_PATH) + "/request/" + sender + "/" + token;

    auto* pending = new PendingRequest{m_self, m_bus.get(), 0, std::move(done), false};
    auto shared = std::shared_ptr<PendingRequest>(pending);
    pending->subscription = g_dbus_connection_signal_subscribe(
        m_bus.get(), PORTAL, REQUEST, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
           gpointer data) noexcept {
            // A copy, because finishing unsubscribes, and GLib may then delete the share held for
            // this callback.
            auto request = *static_cast<std::shared_ptr<PendingRequest>*>(data);
            try {
                guint32 code = 2;
                GVariant* results = nullptr;
                g_variant_get(parameters, "(u@a{sv})", &code, &results);
                if (code == 0)
                    request->finish(results);
                else
                    request->finish(fail(response_error(code)));
                if (results)
                    g_variant_unref(results);
            } catch (...) {
            }
        },
        new std::shared_ptr<PendingRequest>(shared), &delete_data<std::shared_ptr<PendingRequest>>);

    // Build the parameters: the method's own, then the options dictionary.
    GVariantBuilder parameters;
    // A tuple cannot be extended, so it is built anew: "()" becomes "(a{sv})", and "(oa(sa{sv})s)"
    // becomes "(oa(sa{sv})sa{sv})".
    g_variant_builder_init(&parameters, G_VARIANT_TYPE_TUPLE);
    GVariantIter fields;
    g_variant_iter_init(&fields, parameters_without_options);
    while (GVariant* field = g_variant_iter_next_value(&fields)) {
        g_variant_builder_add_value(&parameters, field);
        g_variant_unref(field);
    }
    g_variant_builder_add_value(&parameters, g_variant_builder_end(options));
    g_variant_unref(g_variant_ref_sink(parameters_without_options));

    g_dbus_connection_call(
        m_bus.get(), PORTAL, PORTAL_PATH, SHORTCUTS, method, g_variant_builder_end(&parameters),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* bus, GAsyncResult* result, gpointer data) noexcept {
            std::unique_ptr<std::shared_ptr<PendingRequest>> request(
                static_cast<std::shared_ptr<PendingRequest>*>(data));
            GError* error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
            GErrorPtr failed(error);
            // An answer only says that the portal took the request; the outcome comes with the
            // Response, whose subscription keeps the request alive. After an error no Response is
            // to be expected, so the request ends here.
            if (answer) {
                g_variant_unref(answer);
                return;
            }
            try {
                (*request)->finish(
                    fail("데스크톱이 단축키를 등록하지 못했어요: " + std::string(failed->message)));
            } catch (...) {
            }
        },
        new std::shared_ptr<PendingRequest>(shared));
}

// Returns at once; `registered` hears the outcome later, or nothing if this object is destroyed
// first. The steps are written last to first because each lambda captures the one that follows it,
// and they capture by value because they run after this call has returned.
void PortalShortcuts::bind(const Shortcut& shortcut, std::function<void(Result<void>)> registered) {
    // Newer portals learn a program's identity this way when it does not run in a sandbox; older ones do
    // not have the call, and that changes nothing.
    if (!std::exchange(m_announced, true))
        g_dbus_connection_call(m_bus.get(), PORTAL, PORTAL_PATH, "org.freedesktop.host.portal.Registry",
                               "Register",
                               g_variant_new("(s@a{sv})", m_application_id.c_str(),
                                             g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    auto self = m_self;
    // Shared, since any of the three steps may be the one that reports.
    auto registered_shared = std::make_shared<std::function<void(Result<void>)>>(std::move(registered));
    // 3. Bind the shortcut in the session; the desktop may ask the user first.
    auto bind_in_session = [this, self, shortcut, registered_shared] {
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string("비서 창 열기"));
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                              g_variant_new_string(preferred_trigger(shortcut).c_str()));
        g_variant_builder_add(&shortcuts, "(s@a{sv})", shortcut_id(shortcut).c_str(),
                              g_variant_builder_end(&properties));
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        request("BindShortcuts",
                g_variant_new("(o@a(sa{sv})s)", m_session.c_str(), g_variant_builder_end(&shortcuts), ""),
                &options, [this, self, shortcut, registered_shared](Result<GVariant*> bound) {
                    if (!bound) {
                        (*registered_shared)(fail(bound.error().message));
                        return;
                    }
                    // Recorded only once the desktop has agreed, so signals for a refused shortcut
                    // find no entry.
                    m_bound[shortcut_id(shortcut)] = shortcut;
                    (*registered_shared)({});
                });
    };
    // 2. A session of our own, once.
    auto create_session = [this, self, bind_in_session, registered_shared] {
        // A later shortcut joins the session that is already open.
        if (!m_session.empty()) {
            bind_in_session();
            return;
        }
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(next_token().c_str()));
        request("CreateSession", g_variant_new("()"), &options,
                [this, bind_in_session, registered_shared](Result<GVariant*> created) {
                    // The handle is accepted as a string or as an object path. It stays null if
                    // the answer has neither, which counts as a failure even though the request
                    // succeeded.
                    const char* session = nullptr;
                    if (created)
                        g_variant_lookup(*created, "session_handle", "&s", &session) ||
                            g_variant_lookup(*created, "session_handle", "&o", &session);
                    if (!created || !session) {
                        (*registered_shared)(fail(created ? "데스크톱이 단축키 세션을 열어 주지 않았어요"
                                                          : created.error().message));
                        return;
                    }
                    // Copied, as the text belongs to the answer, which is released after this
                    // callback.
                    m_session = session;
                    bind_in_session();
                });
    };
    // 1. Is there a portal with global shortcuts at all?
    struct Probe {
        std::shared_ptr<PortalShortcuts*> owner;
        std::function<void()> next;
        std::shared_ptr<std::function<void(Result<void>)>> registered;
    };
    // Only whether the version can be read matters; its value is not looked at.
    g_dbus_connection_call(
        m_bus.get(), PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", SHORTCUTS, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr,
        [](GObject* bus, GAsyncResult* result, gpointer data) noexcept {
            std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
            GError* error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
            GErrorPtr failed(error);
            if (answer)
                g_variant_unref(answer);
            // The next step uses the object directly, so this check has to come before it.
            if (!*probe->owner)
                return;
            try {
                if (answer)
                    probe->next();
                else
                    (*probe->registered)(fail(std::string("이 데스크톱은 전역 단축키를 지원하지 않아요 (") +
                                              failed->message + ")"));
            } catch (...) {
            }
        },
        new Probe{self, create_session, registered_shared});
}

void PortalShortcuts::on_shortcut_signal(GDBusConnection*, const char*, const char*, const char*,
                                         const char* signal, GVariant* parameters, gpointer self) noexcept {
    auto* shortcuts = static_cast<PortalShortcuts*>(self);
    const std::string_view name = signal;
    if (name != "Activated" && name != "Deactivated")
        return;
    // Checked first because unpacking a variant with a format that does not match its type is an
    // error in GLib.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
        return;
    try {
        const char* session = nullptr;
        const char* id = nullptr;
        guint64 timestamp = 0;
        GVariant* options = nullptr;
        // The session and id point into the signal's parameters, while the options are a reference
        // of our own to release. The timestamp is not passed on: the interaction's time stays 0,
        // as for an action that came without one.
        g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
        Interaction interaction;
        const char* token = nullptr;
        if (g_variant_lookup(options, "activation_token", "&s", &token))
            interaction.activation_token = token;
        // The token was copied into the interaction above; the borrowed text may go with the
        // options.
        g_variant_unref(options);
        if (shortcuts->m_session != session)
            return;
        auto bound = shortcuts->m_bound.find(id);
        if (bound == shortcuts->m_bound.end())
            return;
        // The name can only be one of two by now, so anything but "Activated" is a release.
        shortcuts->m_handler(bound->second, name == "Activated" ? KeyState::Pressed : KeyState::Released,
                             interaction);
    } catch (...) {
    }
}

} // namespace neugeut::host::gtk

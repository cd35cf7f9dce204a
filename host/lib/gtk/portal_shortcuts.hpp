#pragma once

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), the way a Wayland
// compositor lends them out: the application asks for a combination in a session, the desktop binds it
// (possibly after asking the user, who may pick another key), then reports its presses and releases.

#include "gtk/gobject.hpp"
#include "gtk/x11_shortcuts.hpp"

#include <gio/gio.h>
#include <map>

namespace neugeut::host::gtk {

class PortalShortcuts {
  public:
    PortalShortcuts(GDBusConnection* bus, std::string application_id, ShortcutHandler handler);
    ~PortalShortcuts();
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    // `registered` runs once the portal has answered: after the user has confirmed, or at once when there
    // is no portal to ask.
    void bind(const Shortcut& shortcut, std::function<void(Result<void>)> registered);

    // The trigger text the portal is asked for ("CTRL+SHIFT+space"), in the shortcuts specification's form.
    static std::string preferred_trigger(const Shortcut& shortcut);

  private:
    struct Binding;
    using Step = std::function<void(Result<GVariant*>)>;

    // Calls a portal method that answers through a Request object, and runs `done` with the Response's
    // results (owned by the caller of `done` for the length of the call).
    void request(const char* method, GVariant* parameters_without_options, GVariantBuilder* options,
                 Step done);
    std::string next_token();

    static void on_shortcut_signal(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* signal, GVariant* parameters,
                                   gpointer self) noexcept;

    GObjectPtr<GDBusConnection> m_bus;
    std::string m_application_id;
    ShortcutHandler m_handler;
    guint m_signals = 0;
    int m_tokens = 0;
    bool m_announced = false;
    // Shortcut identifiers in the portal's session → the shortcut they stand for.
    std::string m_session;
    std::map<std::string, Shortcut> m_bound;
    // Calls still under way hold this; they land nowhere once this object is gone.
    std::shared_ptr<PortalShortcuts*> m_self;
};

} // namespace neugeut::host::gtk

#pragma once

// Global shortcuts on Linux: a key grab on X11; on Wayland, where no client may grab keys, the desktop
// portal's global shortcuts, where the compositor offers them.

#include "gtk/portal_shortcuts.hpp"
#include "gtk/x11_shortcuts.hpp"

#include <memory>

namespace neugeut::host::gtk {

// ForTheDisplay: the key grab on X11, the portal elsewhere. DesktopPortal: the portal always (tests of the
// portal path run on X11).
enum class ShortcutMechanism { ForTheDisplay, DesktopPortal };

class GtkShortcuts final : public GlobalShortcuts {
  public:
    GtkShortcuts(ShortcutMechanism mechanism, std::string application_id, ShortcutHandler handler)
        : m_mechanism(mechanism), m_application_id(std::move(application_id)), m_handler(std::move(handler)) {
    }

    void register_shortcut(const Shortcut& shortcut, std::function<void(Result<void>)> registered) override;

  private:
    ShortcutMechanism m_mechanism;
    std::string m_application_id;
    ShortcutHandler m_handler;
    std::unique_ptr<X11Shortcuts> m_x11;
    std::unique_ptr<PortalShortcuts> m_portal;
};

} // namespace neugeut::host::gtk

#pragma once

// The desktop portal's global shortcuts interface, as a compositor's portal offers it: sessions, bound
// shortcuts with the trigger the application prefers, and Activated / Deactivated signals for presses and
// releases.

#include "tests/xvfb/bus_peer.hpp"

#include <vector>

namespace neugeut::host::testing {

struct BoundShortcut {
    std::string id;
    std::string description;
    std::string preferred_trigger;
};

class ShortcutsPortal : public BusPeer {
  public:
    // `bind_response`: what the portal answers a bind (0 bound, 1 the user cancelled, 2 failed).
    explicit ShortcutsPortal(guint32 bind_response = 0);
    ~ShortcutsPortal() override;

    bool ready() const { return m_ready; }
    // Waits until the application has bound its shortcuts.
    bool wait_for_binding(std::chrono::milliseconds timeout = 10s);
    const std::vector<BoundShortcut>& bound() const { return m_bound; }
    // The user pressed / released the shortcut.
    void activate(const std::string& id);
    void deactivate(const std::string& id);

  private:
    void respond(const char* sender, GVariant* options, guint32 response, GVariant* results);
    void emit(const char* signal, const std::string& id);
    static void on_method_call(GDBusConnection*, const char* sender, const char*, const char*,
                               const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                     const char* name, GError**, gpointer self);

    guint32 m_bind_response;
    bool m_ready = false;
    bool m_bind_answered = false;
    guint m_object = 0;
    std::string m_session;
    std::vector<BoundShortcut> m_bound;
};

} // namespace neugeut::host::testing

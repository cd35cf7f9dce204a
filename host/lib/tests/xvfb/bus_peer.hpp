#pragma once

// A peer of the host on the test's private session bus, on a connection of its own. Everything it does
// waits by running the main loop, which the host under test shares: a call to the host must never block
// the loop that answers it.

#include "gtk/gobject.hpp"
#include "neugeut/result.hpp"

#include <chrono>
#include <gio/gio.h>
#include <string>

namespace neugeut::host::testing {

using namespace std::chrono_literals;

// Owns a GVariant reference.
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

class BusPeer {
  public:
    BusPeer();
    virtual ~BusPeer();
    BusPeer(const BusPeer&) = delete;
    BusPeer& operator=(const BusPeer&) = delete;

    GDBusConnection* bus() const { return m_bus.get(); }
    bool connected() const { return m_bus != nullptr; }

    // Takes a well-known name, waiting for the bus to say it is ours.
    bool own_name(const std::string& name);
    // Calls a method and waits for its answer (the reply's tuple) or its error message.
    Result<VariantPtr> call(const std::string& destination, const std::string& path,
                            const std::string& interface, const std::string& method, GVariant* parameters,
                            std::chrono::milliseconds timeout = 10s);
    Result<VariantPtr> property(const std::string& destination, const std::string& path,
                                const std::string& interface, const std::string& name);

  private:
    gtk::GObjectPtr<GDBusConnection> m_bus;
};

} // namespace neugeut::host::testing

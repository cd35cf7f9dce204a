#include "gtk/screen_assets.hpp"

#include <gio/gio.h>
#include <string>

extern "C" GResource* neugeut_screens_get_resource(void);

namespace neugeut::host::gtk {

std::optional<std::span<const std::byte>> BundledScreens::find(std::string_view path) const {
    static constexpr std::string_view PREFIX = "/app/neugeut/desktop/screens/";
    const std::string resource_path = std::string(PREFIX) + std::string(path);
    GBytes* bytes = g_resource_lookup_data(neugeut_screens_get_resource(), resource_path.c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return std::nullopt;
    // The bundle is uncompressed and lives in the binary, so the data outlives the GBytes that points
    // at it.
    gsize size = 0;
    const auto* data = static_cast<const std::byte*>(g_bytes_get_data(bytes, &size));
    g_bytes_unref(bytes);
    return std::span(data, size);
}

} // namespace neugeut::host::gtk

#include "gtk/rendering.hpp"

#include <glib.h>
#include <string_view>
#include <system_error>

namespace neugeut::host::gtk {

namespace {

bool forced_to_software() {
    const char* value = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    return value && *value && std::string_view(value) != "0";
}

bool has_entry_starting_with(const std::filesystem::path& folder, std::string_view prefix) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with(prefix))
            return true;
    }
    return false;
}

} // namespace

Rendering detect_rendering(const std::filesystem::path& devices) {
    if (forced_to_software())
        return Rendering::Software;
    // Mesa's drivers for graphics cards open a render node; NVIDIA's own driver opens its own device.
    if (has_entry_starting_with(devices / "dri", "renderD") || has_entry_starting_with(devices, "nvidia"))
        return Rendering::Hardware;
    return Rendering::Software;
}

void prepare_toolkit(Rendering rendering) {
    if (rendering == Rendering::Hardware)
        return;
    // 1. GDK would load the OpenGL driver when it opens the display, only to choose a window visual.
    g_setenv("GDK_GL", "disable", FALSE);
    // 2. WebKit would create an EGL display to see whether pages can hand it GPU buffers.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // 3. WebKit would create an EGL display to ask which render node the web processes should use. There
    //    is none; naming no device at all answers the question without asking the driver.
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", FALSE);
}

} // namespace neugeut::host::gtk

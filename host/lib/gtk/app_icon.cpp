/*
 * Decodes the PNG icons compiled into the binary and hands them out as pixbufs owned by one list
 * for the whole process. The list is built on the first request and then kept until exit, so
 * callers only borrow: the picker returns a pointer into it, and the windows' default icons are
 * the same objects. The pixel converter does not use the list and works on whichever pixbuf it is
 * given.
 */
#include "gtk/app_icon.hpp"

#include "core/app_identity.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

extern "C" GResource* neugeut_icons_get_resource(void);

namespace neugeut::host::gtk {

std::string app_icon_name() {
    return std::string(identity::IDENTIFIER);
}

namespace {

std::vector<GObjectPtr<GdkPixbuf>> load_pictures() {
    std::vector<GObjectPtr<GdkPixbuf>> pictures;
    for (int size : {32, 64, 128, 256}) {
        const std::string path = "/app/neugeut/desktop/icon/icon-" + std::to_string(size) + ".png";
        GBytes* bytes = g_resource_lookup_data(neugeut_icons_get_resource(), path.c_str(),
                                               G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        // A size that is missing or cannot be decoded is skipped, so the list may be shorter but
        // stays in ascending order.
        if (!bytes)
            continue;
        // The stream keeps its own reference to the bytes, so ours can go at once.
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
        if (auto* picture = gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr))
            pictures.emplace_back(picture);
    }
    return pictures;
}

} // namespace

const std::vector<GObjectPtr<GdkPixbuf>>& app_icon_pictures() {
    static const auto pictures = load_pictures();
    return pictures;
}

GdkPixbuf* app_icon_picture(int size) {
    const auto& pictures = app_icon_pictures();
    // Relies on the ascending order: 48 gives the 64 picture, while 300 finds none and falls back
    // to the last, 256.
    for (const auto& picture : pictures) {
        if (gdk_pixbuf_get_width(picture.get()) >= size)
            return picture.get();
    }
    return pictures.empty() ? nullptr : pictures.back().get();
}

void use_app_icon_for_windows() {
    GList* list = nullptr;
    for (const auto& picture : app_icon_pictures())
        list = g_list_append(list, picture.get());
    // GTK takes its own references; no list at all leaves the windows without an icon rather than failing.
    if (list)
        gtk_window_set_default_icon_list(list);
    // Frees the list nodes only; the pictures still belong to the static vector.
    g_list_free(list);
}

std::vector<unsigned char> argb32_big_endian(GdkPixbuf* picture) {
    const int width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const bool alpha = gdk_pixbuf_get_has_alpha(picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    std::vector<unsigned char> argb;
    argb.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are stepped by the stride because they may be padded: three RGB pixels take 9
            // bytes, but the next row may start at 12.
            const guchar* pixel = pixels + y * stride + x * channels;
            argb.push_back(alpha ? pixel[3] : 0xff);
            argb.push_back(pixel[0]);
            argb.push_back(pixel[1]);
            argb.push_back(pixel[2]);
        }
    }
    return argb;
}

} // namespace neugeut::host::gtk

#include "gtk/offline_page.hpp"

#include <gio/gio.h>
#include <string_view>

extern "C" GResource* neugeut_screens_get_resource(void);

namespace neugeut::host::gtk {

namespace {

// The centred message of the screens' single-message screens, in their tokens (the sheet the screens'
// build writes goes in front). Reloading a page WebKit put in place of a failed one loads the address
// that failed, so the button needs no address of its own.
constexpr std::string_view PAGE_HEAD = R"HTML(<!doctype html>
<html lang="ko">
<head>
<meta charset="utf-8">
<title>영상을 불러오지 못했어요</title>
<style>
)HTML";

constexpr std::string_view PAGE_STYLE_AND_BODY = R"HTML(*, *::before, *::after { box-sizing: border-box; }
html { height: 100%; }
body { min-height: 100%; margin: 0; }
body {
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: var(--space-sm);
  padding: var(--space-xl);
  background: var(--color-bg);
  color: var(--color-text);
  font-family: Pretendard, system-ui, sans-serif;
  letter-spacing: -0.01em;
  text-align: center;
  -webkit-user-select: none;
  user-select: none;
}
img { width: 128px; height: 128px; object-fit: contain; }
h1 { margin: var(--space-md) 0 0; font-size: 24px; font-weight: 700; }
p { margin: 0; color: var(--color-text-secondary); line-height: 1.5; }
button {
  height: 48px;
  margin-top: var(--space-lg);
  padding: 0 var(--space-lg);
  border: 0;
  border-radius: var(--radius-lg);
  background: var(--color-primary);
  color: var(--color-on-primary);
  font: inherit;
  font-size: 16px;
  font-weight: 600;
  letter-spacing: inherit;
  cursor: pointer;
}
button:hover:not(:disabled) { background: var(--color-primary-pressed); }
button:disabled { opacity: 0.4; cursor: default; }
</style>
</head>
<body>
)HTML";

constexpr std::string_view PAGE_AFTER_PICTURE = R"HTML(<h1>영상을 불러오지 못했어요</h1>
<p>인터넷에 연결되어 있지 않거나 유튜브에 접속할 수 없어요.<br>연결을 확인하고 다시 시도해 주세요.</p>
<button type="button" id="again">다시 시도</button>
<script>
document.getElementById('again').addEventListener('click', (event) => {
  event.currentTarget.disabled = true;
  event.currentTarget.textContent = '잠깐만…';
  location.reload();
});
</script>
</body>
</html>
)HTML";

constexpr const char* SCREENS = "/app/neugeut/desktop/screens/";

// A file of the screens' build, as bytes; empty when the bundle has no such file.
std::string screens_file(const std::string& name) {
    GBytes* bytes = g_resource_lookup_data(neugeut_screens_get_resource(), (SCREENS + name).c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string file(data, size);
    g_bytes_unref(bytes);
    return file;
}

// The mascot the screens show when something failed, inline: the video window cannot load the
// application's own files. Empty if the screens' bundle has no such picture.
std::string failed_mascot_data_address() {
    const std::string assets = std::string(SCREENS) + "assets/";
    char** names = g_resource_enumerate_children(neugeut_screens_get_resource(), assets.c_str(),
                                                 G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    std::string address;
    for (char** name = names; name && *name && address.empty(); ++name) {
        const std::string_view file(*name);
        // The build names the picture with a hash of its content.
        if (!file.starts_with("casual_doomed-") || !file.ends_with(".webp"))
            continue;
        const std::string picture = screens_file("assets/" + std::string(file));
        if (picture.empty())
            continue;
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(picture.data()), picture.size());
        address = std::string("data:image/webp;base64,") + encoded;
        g_free(encoded);
    }
    g_strfreev(names);
    return address;
}

std::string build_page() {
    std::string page(PAGE_HEAD);
    page += screens_file("tokens.css");
    page += PAGE_STYLE_AND_BODY;
    if (const auto picture = failed_mascot_data_address(); !picture.empty())
        page += "<img src=\"" + picture + "\" alt=\"\">\n";
    page += PAGE_AFTER_PICTURE;
    return page;
}

} // namespace

const std::string& offline_page_html() {
    static const std::string page = build_page();
    return page;
}

} // namespace neugeut::host::gtk

#include "gtk/offline_page.hpp"

#include <gio/gio.h>
#include <string_view>

extern "C" GResource* neugeut_screens_get_resource(void);

namespace neugeut::host::gtk {

namespace {

// The screens' tokens this page uses, under the screens' own names, and the centred message of their
// single-message screens. Reloading a page WebKit put in place of a failed one loads the address that
// failed, so the button needs no address of its own.
constexpr std::string_view PAGE_BEFORE_PICTURE = R"HTML(<!doctype html>
<html lang="ko">
<head>
<meta charset="utf-8">
<title>영상을 불러오지 못했어요</title>
<style>
:root {
  --color-primary: #2563c9;
  --color-primary-pressed: #2257ad;
  --color-on-primary: #f6f0e7;
  --color-text: #18263b;
  --color-text-secondary: #565f6b;
  --color-bg: #f6f0e7;
  --space-sm: 12px;
  --space-md: 16px;
  --space-lg: 20px;
  --space-xl: 24px;
  --radius-lg: 16px;
}
*, *::before, *::after { box-sizing: border-box; }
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

// The mascot the screens show when something failed, inline: the video window cannot load the
// application's own files. Empty if the screens' bundle has no such picture.
std::string failed_mascot_data_address() {
    static constexpr const char* ASSETS = "/app/neugeut/desktop/screens/assets/";
    GResource* screens = neugeut_screens_get_resource();
    char** names = g_resource_enumerate_children(screens, ASSETS, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    std::string address;
    for (char** name = names; name && *name && address.empty(); ++name) {
        const std::string_view file(*name);
        // The build names the picture with a hash of its content.
        if (!file.starts_with("casual_doomed-") || !file.ends_with(".webp"))
            continue;
        GBytes* bytes = g_resource_lookup_data(screens, (std::string(ASSETS) + *name).c_str(),
                                               G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        if (!bytes)
            continue;
        gsize size = 0;
        const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes, &size));
        gchar* encoded = g_base64_encode(data, size);
        address = std::string("data:image/webp;base64,") + encoded;
        g_free(encoded);
        g_bytes_unref(bytes);
    }
    g_strfreev(names);
    return address;
}

std::string build_page() {
    std::string page(PAGE_BEFORE_PICTURE);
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

#pragma once

// What the video window shows when its page cannot be reached (no network, or the site does not answer):
// the application's own page in Korean, in the screens' colours, with a button that tries the address
// again. WebKit's own page would say it in English.

#include <string>

namespace neugeut::host::gtk {

// A whole HTML document that needs nothing from the network; the same text on every call.
const std::string& offline_page_html();

} // namespace neugeut::host::gtk

#pragma once

// The scripts that put the bridge into the top frame of a screen page before the page's own scripts run.
//
// The host's message handler lives in a script world of its own, which the page cannot see: only the
// relay script injected into that world, in the top frame, can post to it. The page's object
// `window.__neugeut` talks to the relay through DOM events on the top document, which only scripts of the
// application's own origin can reach (the content rules load no other frame, and a frame of another
// origin cannot touch this document). So what the host receives came from the top frame of a screen
// window or from the application's own scripts, whatever a page says about itself.

#include <string>
#include <string_view>

namespace neugeut::host::gtk {

inline constexpr const char* BRIDGE_WORLD = "neugeut-bridge";
inline constexpr const char* BRIDGE_HANDLER = "neugeut";

// Defines `window.__neugeut` {label, appInfo, invoke, listen} in the page's world; `app_info_json` is
// what the command `app_info` answers, there before the page's scripts run.
std::string page_bridge_script(std::string_view label, std::string_view app_info_json);
// Relays calls from the page to the host and events from the host to the page, in the bridge's world.
std::string relay_script();
// Called by the host in the bridge's world with the argument `detail` (the event as JSON text).
extern const char* const DISPATCH_EVENT_BODY;

} // namespace neugeut::host::gtk

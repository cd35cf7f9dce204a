/*
 * Builds the bridge's two scripts as text, each wrapped in a function that leaves at once on a
 * foreign page. A call travels from `invoke` as a `neugeut:call` event to the relay, which posts
 * it to the host and returns the answer as `neugeut:reply` under the same id. Host events reach
 * the page's listeners as `neugeut:event`. Every event detail is JSON text, and the listeners drop
 * details of another type.
 */
#include "gtk/bridge_scripts.hpp"

#include <nlohmann/json.hpp>

namespace neugeut::host::gtk {

namespace {

// Both scripts stand down anywhere but on the application's own pages.
constexpr std::string_view GUARD = R"JS(
  if (location.protocol !== 'app:' || location.host !== 'localhost') return;
)JS";

// Needs `label` and `appInfo` from the prelude. Ids count up from 1, so replies may arrive in any
// order, and one with an unknown or already answered id is ignored. Handlers run over a copy of
// the set, so one may unsubscribe during delivery, and one that throws does not stop the rest.
// `listen` wraps the handler anew each time: registering it twice calls it twice, and each
// returned function removes only its own entry.
constexpr std::string_view PAGE_SCRIPT = R"JS(
  const pending = new Map();
  const listeners = new Map();
  let lastId = 0;
  document.addEventListener('neugeut:reply', (event) => {
    if (typeof event.detail !== 'string') return;
    const { id, reply } = JSON.parse(event.detail);
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (reply.ok) call.resolve(reply.value ?? null);
    else call.reject(reply.error);
  });
  document.addEventListener('neugeut:event', (event) => {
    if (typeof event.detail !== 'string') return;
    const { name, payload } = JSON.parse(event.detail);
    for (const handler of [...(listeners.get(name) ?? [])]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  });
  const bridge = Object.freeze({
    label,
    appInfo,
    invoke(command, args = {}) {
      return new Promise((resolve, reject) => {
        const id = ++lastId;
        const detail = JSON.stringify({ id, command, args });
        pending.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent('neugeut:call', { detail }));
      });
    },
    listen(name, handler) {
      const entry = (payload) => handler(payload);
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(entry);
      return () => listeners.get(name)?.delete(entry);
    },
  });
  Object.defineProperty(window, '__neugeut', { value: bridge, enumerable: false, configurable: false, writable: false });
)JS";

// The id is read before posting because the answer needs it; text that does not parse is dropped
// without a reply. A rejected post is turned into an `ok: false` reply, so the page's promise is
// rejected instead of left pending.
constexpr std::string_view RELAY_SCRIPT = R"JS(
  const host = window.webkit.messageHandlers.neugeut;
  const answer = (id, reply) =>
    document.dispatchEvent(new CustomEvent('neugeut:reply', { detail: JSON.stringify({ id, reply }) }));
  document.addEventListener('neugeut:call', (event) => {
    if (typeof event.detail !== 'string') return;
    let id;
    try {
      ({ id } = JSON.parse(event.detail));
    } catch {
      return;
    }
    host.postMessage(event.detail).then(
      (reply) => answer(id, JSON.parse(reply)),
      (error) => answer(id, { ok: false, error: String(error?.message ?? error) }),
    );
  });
)JS";

// The guard's `return` is legal only inside a function, which also keeps the prelude's constants
// out of the global scope.
std::string wrapped(std::string_view prelude, std::string_view body) {
    return "(() => {\n  'use strict';" + std::string(GUARD) + std::string(prelude) + std::string(body) +
           "})();\n";
}

} // namespace

// The app info is encoded a second time, as a string literal the page parses: {"a":1} becomes
// JSON.parse("{\"a\":1}"). Invalid UTF-8 in it is replaced instead of throwing.
std::string page_bridge_script(std::string_view label, std::string_view app_info_json) {
    return wrapped(
        "  const label = " + nlohmann::json(label).dump() + ";\n" +
            "  const appInfo = Object.freeze(JSON.parse(" +
            nlohmann::json(app_info_json).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
            "));\n",
        PAGE_SCRIPT);
}

std::string relay_script() {
    return wrapped("", RELAY_SCRIPT);
}

// A function body, not a whole script: the event text comes in as an argument, so it needs no
// escaping into source.
const char* const DISPATCH_EVENT_BODY =
    "document.dispatchEvent(new CustomEvent('neugeut:event', { detail }));";

} // namespace neugeut::host::gtk

/*
 * Turns asynchronous GTK and WebKit work into blocking calls by running the default main loop
 * until a condition holds or a timer fires. Page waits poll the view's address and loading state,
 * PageLoads counts load ends from signals, and scripts and snapshots wait for a callback to fill a
 * shared result; all of them end in `run_until`. Since the loop turns inside these calls, other
 * handlers of the program can run, and windows can open or close, before they return.
 */
#include "gtk/driver.hpp"

#include <cairo.h>
#include <functional>
#include <optional>

namespace neugeut::host::gtk::driver {

namespace {

// Looked up at each use because the signal's id exists only once the web view class is
// initialised, which a live view guarantees.
guint load_failed_signal() {
    return g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW);
}

// Matching on the data as well as the signal picks out the window's own handler and leaves the one
// PageLoads connects with `this` running.
constexpr auto BY_SIGNAL_AND_DATA = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);

} // namespace

// The condition is tested before the loop first turns, so one that already holds returns without
// dispatching anything. It is tested again after each turn, so a condition met in the same turn as
// the timeout still answers true.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    bool timed_out = false;
    // The timer also wakes the blocking iteration below; in an idle loop nothing else would end
    // the wait.
    guint timer = g_timeout_add(
        static_cast<guint>(timeout.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    bool finished = done();
    while (!finished && !timed_out) {
        g_main_context_iteration(nullptr, TRUE);
        finished = done();
    }
    // A timer that fired has already removed itself. One still pending must go, because it points
    // at a local of this call.
    if (!timed_out)
        g_source_remove(timer);
    return finished;
}

bool wait_for_page(GtkShell& shell, WindowLabel label, std::string_view address_prefix,
                   std::chrono::milliseconds timeout) {
    return run_until(
        [&] {
            // Looked up afresh on each check, since the window may appear or vanish while the loop
            // runs.
            auto* window = shell.window(label);
            if (!window)
                return false;
            // The address is null before a first load, when the view is not loading either, so the
            // loading state alone would pass too early.
            const char* address = webkit_web_view_get_uri(window->web_view());
            return address && std::string_view(address).starts_with(address_prefix) &&
                   !webkit_web_view_is_loading(window->web_view());
        },
        timeout);
}

bool wait_for_prepared_window(GtkShell& shell, std::chrono::milliseconds timeout) {
    return run_until(
        [&] {
            auto* window = shell.prepared_window();
            if (!window)
                return false;
            const char* address = webkit_web_view_get_uri(window->web_view());
            return address && std::string_view(address) == window->spec().address &&
                   !webkit_web_view_is_loading(window->web_view());
        },
        timeout);
}

// Without a window the object stays inert: `m_view` is null, waits answer false and `show_html`
// fails.
PageLoads::PageLoads(GtkShell& shell, WindowLabel label) {
    auto* window = shell.window(label);
    if (!window)
        return;
    m_view.reset(WEBKIT_WEB_VIEW(g_object_ref(window->web_view())));
    g_signal_connect(m_view.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view.get(), "load-failed", G_CALLBACK(on_load_failed), this);
    // The window's own page for a failed load would be one more load, some time after the failure.
    m_window = window;
    // Blocks are counted, so this one needs exactly one unblock, made in the destructor.
    g_signal_handlers_block_matched(m_view.get(), BY_SIGNAL_AND_DATA, load_failed_signal(), 0, nullptr,
                                    nullptr, m_window);
}

PageLoads::~PageLoads() {
    if (!m_view)
        return;
    // The view can outlive this object, so handlers carrying `this` must be gone before it is.
    g_signal_handlers_disconnect_by_data(m_view.get(), this);
    g_signal_handlers_unblock_matched(m_view.get(), BY_SIGNAL_AND_DATA, load_failed_signal(), 0, nullptr,
                                      nullptr, m_window);
}

void PageLoads::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept {
    // A failed load ends here too, right after its failure.
    if (event == WEBKIT_LOAD_FINISHED)
        ++static_cast<PageLoads*>(self)->m_ended;
}

gboolean PageLoads::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error,
                                   gpointer self) noexcept {
    // Stored before the finish event of the same load raises `m_ended`, so whoever sees the new
    // count can already read the failure.
    static_cast<PageLoads*>(self)->m_last_failure =
        std::string(address ? address : "") + ": " + error->message;
    // Handled: no error page.
    return TRUE;
}

// `count` is a total since construction, not since the last wait: after one ended load, the next
// is waited for with 2.
bool PageLoads::wait_until_ended(int count, std::chrono::milliseconds timeout) {
    return m_view &&
           run_until([&] { return m_ended >= count && !webkit_web_view_is_loading(m_view.get()); }, timeout);
}

Result<void> PageLoads::show_html(const std::string& html, const std::string& base_address,
                                  std::chrono::milliseconds timeout) {
    if (!m_view)
        return fail("no window to show the page in");
    if (webkit_web_view_is_loading(m_view.get()))
        return fail("another load is still in progress");
    // Taken before the load starts: with 2 loads ended so far, the wait below is for the third.
    // Clearing the old failure keeps it from being blamed on this load.
    const int ended = m_ended;
    m_last_failure.clear();
    webkit_web_view_load_html(m_view.get(), html.c_str(), base_address.c_str());
    if (!wait_until_ended(ended + 1, timeout))
        return fail("the page from memory did not load in time");
    if (!m_last_failure.empty())
        return fail("the page from memory failed to load: " + m_last_failure);
    // A load that ended without failure may still have been a different page. The texts are
    // compared exactly, so `base_address` must be spelled as the view reports it.
    const char* address = webkit_web_view_get_uri(m_view.get());
    if (!address || address != base_address)
        return fail(std::string("the view shows ") + (address ? address : "nothing") + " instead");
    return {};
}

namespace {

// `result` stays empty until the callback has run, which tells "no answer yet" apart from an
// answer that is a failure.
template <typename T> struct Pending {
    std::optional<Result<T>> result;
    std::function<Result<T>(GObject*, GAsyncResult*)> finish;
};

// `data` is the heap-allocated shared pointer made in `wait_for`; taking it into a unique pointer
// frees it after this single callback.
template <typename T> void finish_pending(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Pending<T>>> owned(static_cast<std::shared_ptr<Pending<T>>*>(data));
    (*owned)->result = (*owned)->finish(source, result);
}

// Starts an asynchronous call and runs the loop until it has finished. The call's state is shared with
// its callback, so a call that finishes after we stopped waiting still has somewhere to land.
template <typename T>
Result<T> wait_for(const std::function<void(GAsyncReadyCallback, gpointer)>& start,
                   std::function<Result<T>(GObject*, GAsyncResult*)> finish,
                   std::chrono::milliseconds timeout, const std::string& what) {
    // `start` runs before this function returns, so it may capture by reference. `finish` may run
    // after a timeout, when the caller's frame is gone, so it must own what it uses, as the
    // snapshot's copied path does.
    auto pending = std::make_shared<Pending<T>>();
    pending->finish = std::move(finish);
    start(&finish_pending<T>, new std::shared_ptr<Pending<T>>(pending));
    if (!run_until([&] { return pending->result.has_value(); }, timeout))
        return fail(what + " timed out");
    return std::move(*pending->result);
}

} // namespace

Result<std::string> evaluate(GtkShell& shell, WindowLabel label, std::string_view body,
                             std::chrono::milliseconds timeout) {
    auto* window = shell.window(label);
    if (!window)
        return fail("no window " + std::string(label_name(label)));
    // A string view need not end in a null, but the length -1 below tells WebKit to look for one.
    const std::string code(body);
    return wait_for<std::string>(
        [&](GAsyncReadyCallback done, gpointer data) {
            webkit_web_view_call_async_javascript_function(window->web_view(), code.c_str(), -1, nullptr,
                                                           nullptr, nullptr, nullptr, done, data);
        },
        [](GObject* view, GAsyncResult* result) -> Result<std::string> {
            GError* error = nullptr;
            GObjectPtr<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
            if (!value) {
                GErrorPtr failed(error);
                return fail(std::string("script failed: ") + failed->message);
            }
            // A value without a JSON form, such as that of a body that returns nothing, gives null
            // here and is answered as the text "undefined".
            GCharPtr json(jsc_value_to_json(value.get(), 0));
            return std::string(json ? json.get() : "undefined");
        },
        timeout, "script " + code);
}

Result<void> save_snapshot(GtkShell& shell, WindowLabel label, const std::filesystem::path& png,
                           std::chrono::milliseconds timeout) {
    auto* window = shell.window(label);
    if (!window)
        return fail("no window " + std::string(label_name(label)));
    return wait_for<void>(
        [&](GAsyncReadyCallback done, gpointer data) {
            webkit_web_view_get_snapshot(window->web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                         WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, done, data);
        },
        [path = png.string()](GObject* view, GAsyncResult* result) -> Result<void> {
            GError* error = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (!surface) {
                GErrorPtr failed(error);
                return fail(std::string("snapshot failed: ") + failed->message);
            }
            auto status = cairo_surface_write_to_png(surface, path.c_str());
            // Released before the status is checked, so a failed write frees the surface too.
            cairo_surface_destroy(surface);
            if (status != CAIRO_STATUS_SUCCESS)
                return fail(std::string("cannot write PNG: ") + cairo_status_to_string(status));
            return {};
        },
        timeout, "snapshot");
}

// GTK sends the close request from the main loop, so nothing has happened yet on return; the
// caller has to run the loop to see the effect.
void request_close(GtkShell& shell, WindowLabel label) {
    if (auto* window = shell.window(label))
        gtk_window_close(window->gtk_window());
}

// Reads the widget's visible flag, so a window covered by others still counts as visible; a
// missing window does not.
bool is_visible(GtkShell& shell, WindowLabel label) {
    auto* window = shell.window(label);
    return window && gtk_widget_get_visible(GTK_WIDGET(window->gtk_window()));
}

} // namespace neugeut::host::gtk::driver

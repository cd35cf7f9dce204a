#include "gtk/driver.hpp"

#include <cairo.h>
#include <optional>

namespace neugeut::host::gtk::driver {

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    bool timed_out = false;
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
    if (!timed_out)
        g_source_remove(timer);
    return finished;
}

bool wait_for_page(GtkShell& shell, WindowLabel label, std::string_view address_prefix,
                   std::chrono::milliseconds timeout) {
    return run_until(
        [&] {
            auto* window = shell.window(label);
            if (!window)
                return false;
            const char* address = webkit_web_view_get_uri(window->web_view());
            return address && std::string_view(address).starts_with(address_prefix) &&
                   !webkit_web_view_is_loading(window->web_view());
        },
        timeout);
}

void load_html(GtkShell& shell, WindowLabel label, const std::string& html, const std::string& base_address) {
    if (auto* window = shell.window(label))
        webkit_web_view_load_html(window->web_view(), html.c_str(), base_address.c_str());
}

Result<std::string> evaluate(GtkShell& shell, WindowLabel label, std::string_view body,
                             std::chrono::milliseconds timeout) {
    auto* window = shell.window(label);
    if (!window)
        return fail("no window " + std::string(label_name(label)));
    struct Outcome {
        std::optional<Result<std::string>> result;
    };
    auto outcome = std::make_shared<Outcome>();
    auto* keep = new std::shared_ptr<Outcome>(outcome);
    const std::string code(body);
    webkit_web_view_call_async_javascript_function(
        window->web_view(), code.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Outcome>> owned(static_cast<std::shared_ptr<Outcome>*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (!value) {
                GErrorPtr failed(error);
                (*owned)->result = fail(std::string("script failed: ") + failed->message);
                return;
            }
            GObjectPtr<JSCValue> held(value);
            GCharPtr json(jsc_value_to_json(value, 0));
            (*owned)->result = std::string(json ? json.get() : "undefined");
        },
        keep);
    if (!run_until([&] { return outcome->result.has_value(); }, timeout))
        return fail("script timed out: " + code);
    return *outcome->result;
}

Result<void> save_snapshot(GtkShell& shell, WindowLabel label, const std::filesystem::path& png,
                           std::chrono::milliseconds timeout) {
    auto* window = shell.window(label);
    if (!window)
        return fail("no window " + std::string(label_name(label)));
    struct Outcome {
        std::optional<Result<void>> result;
        std::string path;
    };
    auto outcome = std::make_shared<Outcome>();
    outcome->path = png.string();
    webkit_web_view_get_snapshot(
        window->web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Outcome>> owned(static_cast<std::shared_ptr<Outcome>*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (!surface) {
                GErrorPtr failed(error);
                (*owned)->result = fail(std::string("snapshot failed: ") + failed->message);
                return;
            }
            auto status = cairo_surface_write_to_png(surface, (*owned)->path.c_str());
            cairo_surface_destroy(surface);
            if (status != CAIRO_STATUS_SUCCESS)
                (*owned)->result = fail(std::string("cannot write PNG: ") + cairo_status_to_string(status));
            else
                (*owned)->result = Result<void>();
        },
        new std::shared_ptr<Outcome>(outcome));
    if (!run_until([&] { return outcome->result.has_value(); }, timeout))
        return fail(std::string("snapshot timed out"));
    return *outcome->result;
}

void request_close(GtkShell& shell, WindowLabel label) {
    if (auto* window = shell.window(label))
        gtk_window_close(window->gtk_window());
}

bool is_visible(GtkShell& shell, WindowLabel label) {
    auto* window = shell.window(label);
    return window && gtk_widget_get_visible(GTK_WIDGET(window->gtk_window()));
}

} // namespace neugeut::host::gtk::driver

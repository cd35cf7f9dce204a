#include "gtk/gtk_window.hpp"

#include "core/address_rules.hpp"
#include "core/navigation.hpp"
#include "gtk/bridge_scripts.hpp"
#include "gtk/gtk_shell.hpp"
#include "gtk/offline_page.hpp"
#include "gtk/x11_window.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

namespace neugeut::host::gtk {

namespace {

// A boxed type, not a GObject; the content manager keeps its own reference.
struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

GObjectPtr<WebKitSettings> settings_for(PageKind page_kind, Rendering rendering) {
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    // Composited drawing through a software OpenGL driver is slower than WebKit drawing the page itself,
    // and under Xvfb it shows nothing at all.
    if (rendering == Rendering::Software)
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (page_kind == PageKind::Screens) {
        // One page that never leaves: nothing to keep for going back, and no swipe to leave it.
        webkit_settings_set_enable_page_cache(settings.get(), FALSE);
        webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    }
    return settings;
}

// The screens are one application, not a web page: their menu keeps editing and copying, and drops going
// back, reloading, opening things in new windows and downloading.
bool is_kept_in_screens_menu(WebKitContextMenuAction action) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        return true;
    default:
        return false;
    }
}

gboolean on_screens_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*,
                                 gpointer) noexcept {
    bool previous_was_separator = true;
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
        auto* item = webkit_context_menu_get_item_at_position(menu, i);
        const auto action = webkit_context_menu_item_get_stock_action(item);
        const bool separator = webkit_context_menu_item_is_separator(item);
        if (!is_kept_in_screens_menu(action) || (separator && previous_was_separator)) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        previous_was_separator = separator;
        ++i;
    }
    if (const auto count = webkit_context_menu_get_n_items(menu); count > 0) {
        auto* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        if (webkit_context_menu_item_is_separator(last))
            webkit_context_menu_remove(menu, last);
    }
    // Nothing left to offer: no menu at all.
    return webkit_context_menu_get_n_items(menu) == 0;
}

} // namespace

GtkShellWindow::GtkShellWindow(GtkShell& shell, const WindowSpec& spec, WebKitWebContext* context,
                               WebKitWebView* process_of, Presence presence)
    : m_shell(shell), m_spec(spec), m_content(webkit_user_content_manager_new()) {
    if (spec.page_kind == PageKind::Screens)
        add_bridge(m_content.get());
    auto settings = settings_for(spec.page_kind, shell.rendering());
    // The view keeps its own content manager (its bridge knows which window it is) and settings even when
    // it shares another view's web process. A related view brings its context along: WebKit refuses
    // both at once with a critical warning.
    m_view = process_of != nullptr
                 ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", process_of,
                                                "user-content-manager", m_content.get(), "settings",
                                                settings.get(), nullptr))
                 : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                "user-content-manager", m_content.get(), "settings",
                                                settings.get(), nullptr));

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(m_window);
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, spec.size.width, spec.size.height);
    GdkGeometry minimum{};
    minimum.min_width = spec.min_size.width;
    minimum.min_height = spec.min_size.height;
    gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
    if (spec.placement == Placement::Centred)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(window, spec.stacking == Stacking::AlwaysOnTop);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));

    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    if (spec.page_kind == PageKind::Screens)
        g_signal_connect(m_view, "context-menu", G_CALLBACK(on_screens_context_menu), nullptr);
    else
        g_signal_connect(m_view, "load-failed", G_CALLBACK(on_load_failed), this);

    webkit_web_view_load_uri(m_view, spec.address.c_str());
    gtk_widget_show(GTK_WIDGET(m_view));
    if (presence == Presence::Shown)
        reveal();
}

void GtkShellWindow::reveal() {
    gtk_widget_show_all(m_window);
    // Keys go to the page from the start.
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
    gtk_window_present(gtk_window());
}

GtkShellWindow::~GtkShellWindow() {
    g_signal_handlers_disconnect_by_data(m_content.get(), this);
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        g_signal_handlers_disconnect_by_data(m_view, this);
        gtk_widget_destroy(m_window);
    }
}

void GtkShellWindow::add_bridge(WebKitUserContentManager* content) {
    // Connect before registering, so that no message can arrive unhandled.
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + BRIDGE_HANDLER).c_str(),
                     G_CALLBACK(on_bridge_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, BRIDGE_HANDLER,
                                                                           BRIDGE_WORLD);
    static const char* const ONLY_OWN_PAGES[] = {"app://localhost/*", nullptr};
    const auto page_script =
        page_bridge_script(label_name(m_spec.label), m_shell.handler().bridge_app_info());
    UserScriptPtr page(webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ONLY_OWN_PAGES,
                                              nullptr));
    const auto relay = relay_script();
    UserScriptPtr relay_in_world(webkit_user_script_new_for_world(
        relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        BRIDGE_WORLD, ONLY_OWN_PAGES, nullptr));
    webkit_user_content_manager_add_script(content, page.get());
    webkit_user_content_manager_add_script(content, relay_in_world.get());
}

Result<void> GtkShellWindow::navigate(const std::string& address) {
    webkit_web_view_load_uri(m_view, address.c_str());
    return {};
}

Result<void> GtkShellWindow::show() {
    gtk_widget_show(m_window);
    return {};
}

Result<void> GtkShellWindow::hide() {
    gtk_widget_hide(m_window);
    return {};
}

Result<void> GtkShellWindow::unminimize() {
    gtk_window_deiconify(gtk_window());
    return {};
}

Result<void> GtkShellWindow::focus() {
    const auto& interaction = m_shell.interaction();
    // Wayland lets a window take the focus only with a token from the user's action.
    if (!interaction.activation_token.empty())
        gtk_window_set_startup_id(gtk_window(), interaction.activation_token.c_str());
    guint32 time = interaction.time;
    GdkWindow* toplevel = gtk_widget_get_window(m_window);
    if (time == GDK_CURRENT_TIME && toplevel && is_x11_window(toplevel))
        time = x11_server_time(toplevel);
    gtk_window_present_with_time(gtk_window(), time);
    return {};
}

Result<bool> GtkShellWindow::is_visible() {
    return static_cast<bool>(gtk_widget_get_visible(m_window));
}

Result<bool> GtkShellWindow::has_focus() {
    if (!gtk_widget_get_visible(m_window))
        return false;
    GdkWindow* toplevel = gtk_widget_get_window(m_window);
    if (toplevel && is_x11_window(toplevel))
        return x11_has_input_focus(toplevel);
    return static_cast<bool>(gtk_window_is_active(gtk_window()));
}

void GtkShellWindow::send_event(std::string_view name, std::string_view payload_json) {
    if (m_spec.page_kind != PageKind::Screens)
        return;
    const char* page = webkit_web_view_get_uri(m_view);
    if (!page || !std::string_view(page).starts_with("app://localhost/"))
        return;
    // The payload is JSON the host made; the event travels as one text argument, never spliced into code.
    const std::string detail =
        "{\"name\":" + nlohmann::json(name).dump() + ",\"payload\":" + std::string(payload_json) + "}";
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "detail", "s", detail.c_str());
    webkit_web_view_call_async_javascript_function(m_view, DISPATCH_EVENT_BODY, -1,
                                                   g_variant_dict_end(&arguments), BRIDGE_WORLD, nullptr,
                                                   nullptr, nullptr, nullptr);
}

void GtkShellWindow::show_error(std::string_view message) {
    if (!m_window)
        return;
    const std::string text(message);
    auto* dialog = gtk_message_dialog_new(gtk_window(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_CLOSE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), m_spec.title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept {
    auto* window = static_cast<GtkShellWindow*>(self);
    try {
        return window->m_shell.handler().close_requested(window->m_spec.label) == CloseAction::KeepOpen;
    } catch (...) {
        // Losing a screen window to an error would lose its screens; keep it.
        return window->m_spec.label != WindowLabel::Video;
    }
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) noexcept {
    auto* window = static_cast<GtkShellWindow*>(self);
    window->m_window = nullptr;
    g_signal_handlers_disconnect_by_data(window->m_view, window);
    window->m_shell.forget_window(window->m_spec.label);
}

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) noexcept {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* window = static_cast<GtkShellWindow*>(self);
    try {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const auto initiator =
            webkit_navigation_action_is_user_gesture(action) ? Initiator::User : Initiator::Page;
        const auto target =
            type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? Target::NewWindow : Target::SameWindow;
        switch (decide_navigation(window->m_spec.page_kind, address ? address : "", initiator, target)) {
        case NavigationDecision::Allow:
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationDecision::OpenOutside:
            // What the opener gets is the checked form of the address, never the page's own text.
            if (auto checked = check_openable_address(address))
                (void)window->m_shell.opener().open(*checked);
            break;
        case NavigationDecision::Refuse:
            break;
        }
    } catch (...) {
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean GtkShellWindow::on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* address, GError* error,
                                        gpointer) noexcept {
    // Stopped on purpose (another address asked for, a navigation refused): nothing failed to show.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    try {
        // In place of the failed address, so that going back skips it; the page's own address is the one
        // that failed too (not about:blank), so that reloading it tries that again.
        webkit_web_view_load_alternate_html(view, offline_page_html().c_str(), address, address);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

void GtkShellWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                               gpointer) noexcept {
    webkit_web_view_reload(view);
}

namespace {

// The page's promise, held until the host answers: at once for most commands, later for those that run in
// the background. An answer that never comes still settles the promise when the last copy goes.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() {
        if (m_reply != nullptr)
            answer(R"({"ok":false,"error":"명령을 처리하지 못했어요"})");
        g_object_unref(m_context);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(const std::string& text) {
        if (m_reply == nullptr)
            return;
        GObjectPtr<JSCValue> value(jsc_value_new_string(m_context, text.c_str()));
        webkit_script_message_reply_return_value(m_reply, value.get());
        webkit_script_message_reply_unref(std::exchange(m_reply, nullptr));
    }

  private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

} // namespace

gboolean GtkShellWindow::on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                                           WebKitScriptMessageReply* reply, gpointer self) noexcept {
    auto* window = static_cast<GtkShellWindow*>(self);
    try {
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
        GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : g_strdup(""));
        const char* page = webkit_web_view_get_uri(window->m_view);
        window->m_shell.handler().bridge_call(
            window->m_spec.label, page ? page : "", text.get(),
            [pending](const std::string& answer) { pending->answer(answer); });
    } catch (...) {
        // The pending reply, if it was made, settles the page's promise with a failure as it goes.
    }
    return TRUE;
}

} // namespace neugeut::host::gtk

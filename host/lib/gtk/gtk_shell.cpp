#include "gtk/gtk_shell.hpp"

#include "core/app_identity.hpp"
#include "core/assets.hpp"
#include "core/window_set.hpp"
#include "gtk/app_icon.hpp"
#include "gtk/screen_assets.hpp"

#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace neugeut::host::gtk {

namespace {

using MemoryPressurePtr =
    std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)>;

// By default a web process measures itself against the machine's memory (up to 3 GB) and releases
// nothing until it is resident in a third of that. Over a long session of page changes and chats the
// screens' process then grows by hundreds of MiB of garbage and caches that its script heap does not
// count and collects only now and then. Measured against 500 MB of resident memory (which counts the
// shared libraries: a settled main window with every page visited is about 300 MB of it), it releases
// its caches from 300 MB and collects its garbage at once from 400 MB. The kill threshold stays unset:
// a window is never taken away for its memory.
MemoryPressurePtr screens_memory_pressure() {
    MemoryPressurePtr settings(webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free);
    webkit_memory_pressure_settings_set_memory_limit(settings.get(), 500);
    // The strict one first: the conservative threshold must stay below it, whose default is 0.5.
    webkit_memory_pressure_settings_set_strict_threshold(settings.get(), 0.8);
    webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), 0.6);
    webkit_memory_pressure_settings_set_poll_interval(settings.get(), 10);
    return settings;
}

} // namespace

GtkShellOptions GtkShellOptions::for_user(std::string content_security_policy) {
    const std::string identifier(identity::IDENTIFIER);
    return {
        .application_id = identifier,
        .instances = Instances::Single,
        .data_dir = std::filesystem::path(g_get_user_data_dir()) / identifier,
        .cache_dir = std::filesystem::path(g_get_user_cache_dir()) / identifier,
        .content_security_policy = std::move(content_security_policy),
        .prepared_window = window_set::mini_window(),
    };
}

GtkMainThread::~GtkMainThread() {
    std::lock_guard lock(m_mutex);
    m_tasks.clear();
    if (m_source != 0)
        g_source_remove(m_source);
}

void GtkMainThread::post(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    // One idle source drains the whole queue, so tasks run in the order they were posted.
    if (m_source == 0)
        m_source = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkMainThread::run_posted, this, nullptr);
}

gboolean GtkMainThread::run_posted(gpointer self) noexcept {
    auto* main_thread = static_cast<GtkMainThread*>(self);
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(main_thread->m_mutex);
        tasks.swap(main_thread->m_tasks);
        main_thread->m_source = 0;
    }
    for (auto& task : tasks) {
        try {
            task();
        } catch (...) {
            // One failed task must not take the others, or the loop, with it.
        }
    }
    return G_SOURCE_REMOVE;
}

Result<std::unique_ptr<GtkShell>> GtkShell::create(GtkShellOptions options) {
    const auto rendering = detect_rendering();
    prepare_toolkit(rendering);
    // The windows' class (X11) and application id (Wayland) come from the program's name: the desktop
    // matches them to the desktop entry, to show the application's name and icon in the task switcher.
    if (!g_get_prgname())
        g_set_prgname(options.application_id.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return fail(std::string("화면(디스플레이)에 연결할 수 없어요 (DISPLAY=") + (display ? display : "") +
                    ")");
    }
    // GTK's start makes the class the capitalised program name; the desktop entry names it as it is.
    gdk_set_program_class(options.application_id.c_str());
    return std::unique_ptr<GtkShell>(new GtkShell(std::move(options), rendering));
}

GtkShell::GtkShell(GtkShellOptions options, Rendering rendering)
    : m_options(std::move(options)), m_rendering(rendering),
      m_tray(TrayEvents{
          .icon =
              [this](const TrayIconEvent& event, const Interaction& interaction) {
                  deliver(interaction, [&](ShellHandler& handler) { handler.tray_icon_event(event); });
              },
          .menu_item =
              [this](std::string_view id, const Interaction& interaction) {
                  deliver(interaction, [&](ShellHandler& handler) { handler.tray_menu_item(id); });
              },
          .context_menu = {},
      }),
      m_shortcuts(m_options.shortcuts, m_options.application_id,
                  [this](const Shortcut& shortcut, KeyState state, const Interaction& interaction) {
                      deliver(interaction,
                              [&](ShellHandler& handler) { handler.shortcut_event(shortcut, state); });
                  }) {
    use_app_icon_for_windows();
}

GtkShell::~GtkShell() {
    if (m_prepare_source != 0)
        g_source_remove(m_prepare_source);
    if (m_first_view)
        g_signal_handlers_disconnect_by_data(m_first_view.get(), this);
    m_first_view.reset();
    m_prepared.reset();
    m_windows.clear();
    m_external_context.reset();
    m_screens_context.reset();
    if (m_application)
        g_signal_handlers_disconnect_by_data(m_application.get(), this);
    m_application.reset();
}

std::string GtkShell::version() const {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
           "." + std::to_string(webkit_get_micro_version());
}

bool GtkShell::claim_instance() {
    if (m_first_instance)
        return *m_first_instance;
    m_first_instance = true;
    if (m_options.instances != Instances::Single)
        return true;
    m_application.reset(g_application_new(m_options.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GError* error = nullptr;
    if (!g_application_register(m_application.get(), nullptr, &error)) {
        // Without a session bus there is no other instance to find; run as the only one.
        GErrorPtr ignored(error);
        return true;
    }
    if (g_application_get_is_remote(m_application.get())) {
        g_application_activate(m_application.get());
        if (auto* bus = g_application_get_dbus_connection(m_application.get()))
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        m_first_instance = false;
        return false;
    }
    // Another launch's activation waits for the loop; it reaches the handler once the application is built.
    g_signal_connect(m_application.get(), "activate", G_CALLBACK(on_activate), this);
    return true;
}

Result<bool> GtkShell::start(ShellHandler& handler) {
    m_handler = &handler;
    if (!claim_instance())
        return false;
    screens_context();
    NEUGEUT_TRY(handler.build());
    m_built = true;
    if (m_options.prepared_window)
        prepare_after_first_load();
    NEUGEUT_TRY(handler.started());
    return true;
}

Result<int> GtkShell::run(ShellHandler& handler) {
    if (!NEUGEUT_TRY(start(handler)))
        return 0;
    while (!m_quitting)
        g_main_context_iteration(nullptr, TRUE);
    return m_exit_code;
}

Result<void> GtkShell::quit(int exit_code) {
    // The windows go at once; tearing down the web views waits for the loop to end.
    for (auto& [label, window] : m_windows)
        (void)window->hide();
    m_exit_code = exit_code;
    m_quitting = true;
    g_main_context_wakeup(nullptr);
    return {};
}

void GtkShell::end_now(int exit_code) {
    // The windows and their web processes, the tray icon and the key grabs go with their connections;
    // what is still queued for the display and the bus is sent first.
    m_prepared.reset();
    m_windows.clear();
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    gdk_display_flush(gdk_display_get_default());
    std::_Exit(exit_code);
}

void GtkShell::deliver(const Interaction& interaction, const std::function<void(ShellHandler&)>& call) {
    if (!m_handler || !m_built)
        return;
    const auto previous = std::exchange(m_interaction, interaction);
    call(*m_handler);
    m_interaction = previous;
}

void GtkShell::restart() {
    m_restart = true;
    (void)quit(0);
}

GObjectPtr<WebKitWebContext> GtkShell::context_storing_under(const char* folder,
                                                             WebKitMemoryPressureSettings* memory) const {
    const auto data = m_options.data_dir / folder;
    const auto cache = m_options.cache_dir / folder;
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    if (!memory)
        return GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(manager.get()));
    return GObjectPtr<WebKitWebContext>(
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                        "memory-pressure-settings", memory, nullptr)));
}

WebKitWebContext* GtkShell::screens_context() {
    if (m_screens_context)
        return m_screens_context.get();
    m_screens_context = context_storing_under("screens", screens_memory_pressure().get());
    auto* context = m_screens_context.get();
    // The pages come from memory; a browser-sized cache would only hold copies of them.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, "app", &GtkShell::on_screens_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    return context;
}

WebKitWebContext* GtkShell::external_context() {
    if (m_external_context)
        return m_external_context.get();
    // Web pages get storage of their own, apart from the screens' and out of reach of the app: scheme.
    m_external_context = context_storing_under("web");
    return m_external_context.get();
}

// The screen windows show one application from one origin: a second web process for the mini window
// would load the same engine and libraries again, about 100 MiB more while both exist. They share the
// first one's process instead (one crash then reloads both, which the windows already handle).
WebKitWebView* GtkShell::screens_view_to_share() {
    WebKitWebView* process_of = nullptr;
    for (const auto& [label, open] : m_windows) {
        if (open->page_kind() == PageKind::Screens)
            process_of = open->web_view();
    }
    return process_of;
}

Result<Window*> GtkShell::create(const WindowSpec& spec) {
    if (m_windows.contains(spec.label))
        return fail("창이 이미 있어요: " + std::string(label_name(spec.label)));
    std::unique_ptr<GtkShellWindow> window;
    if (m_prepared && m_prepared->spec() == spec) {
        window = std::move(m_prepared);
        window->reveal();
    } else {
        window = new_window(spec, Presence::Shown);
    }
    auto* created = window.get();
    m_windows[spec.label] = std::move(window);
    return static_cast<Window*>(created);
}

std::unique_ptr<GtkShellWindow> GtkShell::new_window(const WindowSpec& spec, Presence presence) {
    auto* context = spec.page_kind == PageKind::Screens ? screens_context() : external_context();
    auto* process_of = spec.page_kind == PageKind::Screens ? screens_view_to_share() : nullptr;
    return std::make_unique<GtkShellWindow>(*this, spec, context, process_of, presence);
}

void GtkShell::prepare_after_first_load() {
    auto* first = screens_view_to_share();
    if (!first)
        return;
    m_first_view.reset(WEBKIT_WEB_VIEW(g_object_ref(first)));
    g_signal_connect(first, "load-changed", G_CALLBACK(on_first_load_changed), this);
}

void GtkShell::on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept {
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    auto* shell = static_cast<GtkShell*>(self);
    g_signal_handlers_disconnect_by_data(view, shell);
    shell->m_first_view.reset();
    // The first page goes on to fetch its data and draw it: the prepared window's page waits until that
    // has had its time, and then only for a moment when the loop has nothing else to do.
    constexpr guint AFTER_FIRST_LOAD_MS = 2000;
    shell->m_prepare_source =
        g_timeout_add_full(G_PRIORITY_LOW, AFTER_FIRST_LOAD_MS, &GtkShell::on_prepare, shell, nullptr);
}

gboolean GtkShell::on_prepare(gpointer self) noexcept {
    auto* shell = static_cast<GtkShell*>(self);
    shell->m_prepare_source = 0;
    try {
        const auto& spec = *shell->m_options.prepared_window;
        // Asked for before it was ready: it was made then, the usual way.
        if (shell->m_windows.contains(spec.label) || shell->m_quitting)
            return G_SOURCE_REMOVE;
        shell->m_prepared = shell->new_window(spec, Presence::Hidden);
    } catch (...) {
        // Not prepared: it is made when asked for.
    }
    return G_SOURCE_REMOVE;
}

GtkShellWindow* GtkShell::window(WindowLabel label) {
    auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : found->second.get();
}

void GtkShell::forget_window(WindowLabel label) {
    m_windows.erase(label);
}

Result<void> GtkShell::open(const std::string& address) {
    auto* main = window(WindowLabel::Main);
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(main ? main->gtk_window() : nullptr, address.c_str(), GDK_CURRENT_TIME,
                                &error)) {
        GErrorPtr owned(error);
        return fail(std::string("주소를 열지 못했어요: ") + (owned ? owned->message : "알 수 없는 오류"));
    }
    return {};
}

void GtkShell::on_activate(GApplication*, gpointer self) noexcept {
    auto* shell = static_cast<GtkShell*>(self);
    try {
        if (shell->m_built)
            shell->m_handler->activated_again();
    } catch (...) {
    }
}

void GtkShell::on_screens_request(WebKitURISchemeRequest* request, gpointer self) noexcept {
    auto* shell = static_cast<GtkShell*>(self);
    try {
        static const BundledScreens screens;
        const std::string_view address = webkit_uri_scheme_request_get_uri(request);
        const char* path = webkit_uri_scheme_request_get_path(request);
        // One origin only: an app: address with any other host finds nothing.
        const bool own_origin = address.starts_with(std::string(window_set::SCREENS_ORIGIN) + "/");
        const auto& policy = shell->m_options.content_security_policy;
        auto response = own_origin && path ? serve_asset(screens, path, policy) : asset_not_found(policy);

        GBytes* bytes = g_bytes_new_static(response.body.data(), response.body.size());
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
        GObjectPtr<WebKitURISchemeResponse> answer(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
        webkit_uri_scheme_response_set_status(answer.get(), response.status, nullptr);
        webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : response.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
        webkit_uri_scheme_request_finish_with_response(request, answer.get());
    } catch (...) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "화면 파일을 읽지 못했어요");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
}

Result<void> start_again(char** argv, const std::filesystem::path& program) {
    // The web views' helper processes of this run end as their connections close; collect them, so they do
    // not stay behind as zombies of the fresh start, which does not know them.
    for (int attempt = 0; attempt < 200; ++attempt) {
        pid_t ended = waitpid(-1, nullptr, WNOHANG);
        if (ended < 0)
            break;
        if (ended == 0)
            g_usleep(10'000);
    }
    execv(program.c_str(), argv);
    return fail(std::string("다시 시작하지 못했어요: ") + g_strerror(errno));
}

} // namespace neugeut::host::gtk

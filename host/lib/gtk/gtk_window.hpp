#pragma once

#include "gtk/gobject.hpp"
#include "platform/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace neugeut::host::gtk {

class GtkShell;

// Shown: on the screen and focused as it is made. Hidden: made with its page loading, and on the screen
// only once revealed (a window prepared before it is asked for).
enum class Presence { Shown, Hidden };

// One top-level window holding one web view. Screen windows get the bridge; external pages get none.
class GtkShellWindow final : public Window {
  public:
    // `process_of`: a view whose web process this window's view joins instead of starting its own (null:
    // a process of its own).
    GtkShellWindow(GtkShell& shell, const WindowSpec& spec, WebKitWebContext* context,
                   WebKitWebView* process_of = nullptr, Presence presence = Presence::Shown);
    ~GtkShellWindow() override;
    GtkShellWindow(const GtkShellWindow&) = delete;
    GtkShellWindow& operator=(const GtkShellWindow&) = delete;

    // Puts a window made hidden on the screen for the first time, as a new window would appear.
    void reveal();

    WindowLabel label() const override { return m_spec.label; }
    const WindowSpec& spec() const { return m_spec; }
    Result<void> navigate(const std::string& address) override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> unminimize() override;
    Result<void> focus() override;
    Result<bool> is_visible() override;
    Result<bool> has_focus() override;
    void send_event(std::string_view name, std::string_view payload_json) override;
    void show_error(std::string_view message) override;

    GtkWindow* gtk_window() const { return GTK_WINDOW(m_window); }
    WebKitWebView* web_view() const { return m_view; }
    PageKind page_kind() const { return m_spec.page_kind; }

  private:
    void add_bridge(WebKitUserContentManager* content);

    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self) noexcept;
    static void on_destroy(GtkWidget* widget, gpointer self) noexcept;
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) noexcept;
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* address, GError* error,
                                   gpointer self) noexcept;
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self) noexcept;
    static gboolean on_bridge_message(WebKitUserContentManager* content, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self) noexcept;

    GtkShell& m_shell;
    WindowSpec m_spec;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    GObjectPtr<WebKitUserContentManager> m_content;
};

} // namespace neugeut::host::gtk

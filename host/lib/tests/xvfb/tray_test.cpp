// The tray and the assistant shortcut of the real host, against real peers: a StatusNotifierWatcher and a
// desktop portal on the test's private session bus, Debian's XEmbed tray (trayer), and key presses and
// clicks made by xdotool through the X server.

#include "core/content_rules.hpp"
#include "core/host.hpp"
#include "core/tray.hpp"
#include "core/window_set.hpp"
#include "gtk/driver.hpp"
#include "tests/xvfb/child_process.hpp"
#include "tests/xvfb/shortcuts_portal.hpp"
#include "tests/xvfb/status_notifier_watcher.hpp"
#include "tests/xvfb/window_requests.hpp"
#include "tests/xvfb/x_desktop.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sstream>

namespace neugeut::host {
namespace {

using namespace std::chrono_literals;
using gtk::GtkShell;
namespace driver = gtk::driver;
using testing::VariantPtr;

const std::filesystem::path OUTPUT_DIR = NEUGEUT_TEST_OUTPUT_DIR;

std::filesystem::path fresh_directory() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto path = OUTPUT_DIR / "data" / (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// The host on the real shell, started the way the application starts it, with the lines it reports kept.
struct TrayHost {
    std::filesystem::path directory = fresh_directory();
    std::ostringstream errors;
    std::unique_ptr<GtkShell> shell;
    std::unique_ptr<Host> host;

    explicit TrayHost(gtk::ShortcutMechanism shortcuts = gtk::ShortcutMechanism::ForTheDisplay) {
        auto created = GtkShell::create({
            .application_id = "app.neugeut.desktop.tests",
            .instances = gtk::Instances::Independent,
            .data_dir = directory / "data",
            .cache_dir = directory / "cache",
            .content_security_policy = *content_security_policy("http://127.0.0.1:9"),
            .shortcuts = shortcuts,
        });
        if (!created) {
            ADD_FAILURE() << created.error().message;
            return;
        }
        shell = std::move(*created);
        host = std::make_unique<Host>(*shell, lol::WatcherStarter{});
        host->report_to(errors);
        auto started = shell->start(*host);
        EXPECT_TRUE(started && *started);
    }
    ~TrayHost() {
        host.reset();
        shell.reset();
    }

    gtk::GtkShellWindow* window(WindowLabel label) { return shell->window(label); }
    bool visible(WindowLabel label) { return driver::is_visible(*shell, label); }
    bool focused(WindowLabel label) {
        auto* found = window(label);
        return found && found->has_focus().value_or(false);
    }
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        return driver::run_until(done, timeout);
    }
    // Closes the main window with its close button and waits until it is gone from the screen.
    void close_main() {
        driver::request_close(*shell, WindowLabel::Main);
        EXPECT_TRUE(wait_until([&] { return !visible(WindowLabel::Main); }));
    }
};

std::string string_of(const VariantPtr& value) {
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)
               ? g_variant_get_string(value.get(), nullptr)
               : "(not a string)";
}

// The icon pictures an item offers, as "WxH" with the alpha of a corner and of the centre.
std::vector<std::string> pixmaps_of(const VariantPtr& value) {
    std::vector<std::string> found;
    GVariantIter iter;
    g_variant_iter_init(&iter, value.get());
    gint32 width = 0;
    gint32 height = 0;
    GVariant* data = nullptr;
    while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &data)) {
        gsize size = 0;
        const auto* bytes = static_cast<const guchar*>(g_variant_get_fixed_array(data, &size, 1));
        std::string entry = std::to_string(width) + "x" + std::to_string(height);
        if (size == gsize(width) * height * 4) {
            // ARGB in network byte order: the alpha is each pixel's first byte.
            const gsize centre = (gsize(height / 2) * width + width / 2) * 4;
            entry += " corner " + std::to_string(bytes[0]) + " centre " + std::to_string(bytes[centre]);
        } else {
            entry += " with " + std::to_string(size) + " bytes";
        }
        found.push_back(entry);
        g_variant_unref(data);
    }
    return found;
}

TEST(TrayOverStatusNotifier, RegistersShowsItsMenuRecallsTogglesAndQuits) {
    testing::StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.ready());
    TrayHost running;
    ASSERT_TRUE(running.shell);
    auto item = watcher.wait_for_item();
    ASSERT_TRUE(item) << "the item never registered";
    EXPECT_TRUE(item->service.starts_with("org.kde.StatusNotifierItem-")) << item->service;

    // What the panel shows: a tooltip, the pictures, and a click that is not the menu.
    const struct {
        const char* property;
        const char* expected;
    } texts[] = {{"Title", "느긋살이"},
                 {"Status", "Active"},
                 {"Category", "ApplicationStatus"},
                 {"Id", "app.neugeut.desktop"}};
    for (const auto& t : texts) {
        auto value = watcher.item_property(*item, t.property);
        ASSERT_TRUE(value) << value.error().message;
        EXPECT_EQ(string_of(*value), t.expected) << t.property;
    }
    auto is_menu = watcher.item_property(*item, "ItemIsMenu");
    ASSERT_TRUE(is_menu);
    EXPECT_FALSE(g_variant_get_boolean(is_menu->get()));
    auto tooltip = watcher.item_property(*item, "ToolTip");
    ASSERT_TRUE(tooltip);
    const char* tooltip_title = nullptr;
    g_variant_get_child(tooltip->get(), 2, "&s", &tooltip_title);
    EXPECT_STREQ(tooltip_title, "느긋살이");
    auto pixmaps = watcher.item_property(*item, "IconPixmap");
    ASSERT_TRUE(pixmaps);
    EXPECT_EQ(pixmaps_of(*pixmaps),
              (std::vector<std::string>{"32x32 corner 0 centre 255", "64x64 corner 0 centre 255"}));

    auto menu = watcher.menu(*item);
    ASSERT_TRUE(menu) << menu.error().message;
    ASSERT_EQ(menu->size(), 3u);
    const char* labels[] = {"느긋살이 열기", "비서 창 열기 (Ctrl+Shift+Space)", "끝내기"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*menu)[i].label, labels[i]);
        EXPECT_TRUE((*menu)[i].enabled && (*menu)[i].visible);
        EXPECT_FALSE((*menu)[i].has_shortcut);
    }

    // A left click brings the closed main window back, in front and focused; the middle button does not.
    running.close_main();
    ASSERT_TRUE(watcher.item_call(*item, "SecondaryActivate", g_variant_new("(ii)", 10, 10)));
    EXPECT_FALSE(running.visible(WindowLabel::Main));
    ASSERT_TRUE(watcher.item_call(*item, "Activate", g_variant_new("(ii)", 10, 10)));
    EXPECT_TRUE(running.wait_until([&] { return running.focused(WindowLabel::Main); }));
    EXPECT_TRUE(running.visible(WindowLabel::Main));

    // The assistant item opens the mini window: its size, on top of the others, focused.
    ASSERT_TRUE(watcher.click(*item, (*menu)[1].id));
    ASSERT_TRUE(running.wait_until([&] { return running.focused(WindowLabel::Mini); }));
    const auto requests = testing::requests_of(*running.window(WindowLabel::Mini));
    EXPECT_EQ(requests.size, window_set::mini_window().size);
    EXPECT_TRUE(requests.on_top);
    EXPECT_TRUE(requests.centred);

    // Quitting ends the loop with 0, every window gone from the screen at once.
    ASSERT_TRUE(watcher.click(*item, (*menu)[2].id));
    EXPECT_TRUE(running.wait_until([&] { return running.shell->quit_requested().has_value(); }));
    EXPECT_EQ(running.shell->quit_requested(), 0);
    EXPECT_FALSE(running.visible(WindowLabel::Main));
    EXPECT_FALSE(running.visible(WindowLabel::Mini));
    EXPECT_EQ(running.errors.str(), "");
}

TEST(TrayOverStatusNotifier, NamesTheIconWhereTheDesktopHasItInstalled) {
    // An icon theme with the application's icon, as the package installs it.
    const auto share = OUTPUT_DIR / "share-with-the-icon";
    std::filesystem::remove_all(share);
    const auto apps = share / "icons" / "hicolor" / "64x64" / "apps";
    std::filesystem::create_directories(apps);
    std::filesystem::copy_file(std::filesystem::path(NEUGEUT_ICON_DIR) / "icon-64.png",
                               apps / "app.neugeut.desktop.png");
    const char* system = g_getenv("XDG_DATA_DIRS");
    g_setenv("XDG_DATA_DIRS",
             (share.string() + ":" + (system ? system : "/usr/local/share:/usr/share")).c_str(), TRUE);

    testing::StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.ready());
    TrayHost running;
    auto item = watcher.wait_for_item();
    ASSERT_TRUE(item);
    auto name = watcher.item_property(*item, "IconName");
    ASSERT_TRUE(name);
    EXPECT_EQ(string_of(*name), "app.neugeut.desktop");
}

TEST(TrayOverStatusNotifier, ComesBackWhenThePanelRestarts) {
    TrayHost running;
    ASSERT_TRUE(running.shell);
    // No panel yet: the line says so, and the application runs on.
    EXPECT_EQ(running.errors.str(), std::string(tray::NO_TRAY_LINE) + "\n");
    for (int start = 0; start < 2; ++start) {
        testing::StatusNotifierWatcher watcher;
        ASSERT_TRUE(watcher.ready());
        auto item = watcher.wait_for_item();
        ASSERT_TRUE(item) << "start " << start;
        auto menu = watcher.menu(*item);
        ASSERT_TRUE(menu) << menu.error().message;
        EXPECT_EQ(menu->size(), 3u);
    }
}

TEST(TrayOverXEmbed, WithoutAWatcherTheXEmbedIconTakesClicksAndOpensItsMenu) {
    testing::ChildProcess trayer({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                  "--height", "32", "--SetDockType", "true", "--transparent", "false"});
    ASSERT_TRUE(trayer.started());
    ASSERT_TRUE(testing::wait_for_tray_manager(20s)) << "trayer never took the tray";
    TrayHost running;
    ASSERT_TRUE(running.shell);
    EXPECT_EQ(running.errors.str(), "");
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* icon = running.shell->gtk_tray().status_icon();
    ASSERT_NE(icon, nullptr);
    GdkRectangle area{};
    ASSERT_TRUE(running.wait_until(
        [&] {
            return gtk_status_icon_is_embedded(icon) &&
                   gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr) && area.width > 4;
        },
        20s))
        << "the icon never showed in the tray";
    G_GNUC_END_IGNORE_DEPRECATIONS
    const auto x = std::to_string(area.x + area.width / 2);
    const auto y = std::to_string(area.y + area.height / 2);

    running.close_main();
    // The right button opens the menu and leaves the window closed.
    ASSERT_TRUE(testing::xdotool({"mousemove", x, y, "click", "3"}));
    auto* menu = GTK_WIDGET(running.shell->gtk_tray().menu());
    EXPECT_TRUE(running.wait_until([&] { return gtk_widget_get_mapped(menu); }));
    EXPECT_FALSE(running.visible(WindowLabel::Main));
    ASSERT_TRUE(testing::xdotool({"key", "Escape"}));
    EXPECT_TRUE(running.wait_until([&] { return !gtk_widget_get_mapped(menu); }));

    // The left button brings the main window back, focused.
    ASSERT_TRUE(testing::xdotool({"mousemove", x, y, "click", "1"}));
    EXPECT_TRUE(running.wait_until([&] { return running.focused(WindowLabel::Main); }));
}

// One press of the assistant shortcut, as the keyboard would make it.
bool press_shortcut() {
    return testing::xdotool({"key", "ctrl+shift+space"});
}

TEST(AssistantShortcut, PressesCreateHideAndShowTheMiniWindowAndFocusItWhenElsewhere) {
    TrayHost running;
    ASSERT_TRUE(running.shell);
    ASSERT_TRUE(press_shortcut());
    // This desktop has no tray; the line says so, and nothing about the shortcut.
    EXPECT_EQ(running.errors.str(), std::string(tray::NO_TRAY_LINE) + "\n");
    ASSERT_TRUE(running.wait_until([&] { return running.focused(WindowLabel::Mini); })) << "the first press";
    ASSERT_TRUE(driver::wait_for_page(*running.shell, WindowLabel::Mini, "app://localhost/"));
    ASSERT_TRUE(
        driver::evaluate(*running.shell, WindowLabel::Mini, "window.kept = 'as it was'; return null;"));

    // Each press is a press and a release; only the press counts, so each one toggles once.
    ASSERT_TRUE(press_shortcut());
    EXPECT_TRUE(running.wait_until([&] { return !running.visible(WindowLabel::Mini); }))
        << "the second press";
    ASSERT_TRUE(press_shortcut());
    EXPECT_TRUE(running.wait_until([&] { return running.focused(WindowLabel::Mini); })) << "the third press";
    EXPECT_EQ(driver::evaluate(*running.shell, WindowLabel::Mini, "return window.kept;").value_or(""),
              R"("as it was")");

    // Visible, but the user went to the main window: the press brings it to the front instead.
    auto& main = *running.window(WindowLabel::Main);
    auto& mini = *running.window(WindowLabel::Mini);
    tray::recall_main_window(running.shell->windows());
    ASSERT_TRUE(running.wait_until([&] { return running.focused(WindowLabel::Main); }));
    EXPECT_TRUE(testing::stacked_above(main, mini));
    ASSERT_TRUE(press_shortcut());
    EXPECT_TRUE(running.wait_until([&] { return running.focused(WindowLabel::Mini); }));
    EXPECT_TRUE(running.visible(WindowLabel::Mini));
    EXPECT_TRUE(testing::stacked_above(mini, main));
    // The assistant window over the main window, both drawn with their own typeface.
    ASSERT_TRUE(
        driver::evaluate(*running.shell, WindowLabel::Mini, "await document.fonts.ready; return null;"));
    EXPECT_TRUE(running.wait_until([&] { return testing::colours_on_screen(mini) > 2; }))
        << "the assistant window stayed blank";
    EXPECT_TRUE(testing::stacked_above(mini, main));
    EXPECT_TRUE(testing::save_screen(OUTPUT_DIR / "desktop-mini-over-main.png"));
}

TEST(AssistantShortcut, TakenByAnotherClientTheHostSaysSoAndTheTrayStillOpensTheMiniWindow) {
    testing::ForeignKeyGrab other(true, true, "space");
    ASSERT_TRUE(other.holds());
    testing::StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.ready());
    TrayHost running;
    ASSERT_TRUE(running.shell);
    EXPECT_EQ(running.errors.str(),
              "Ctrl+Shift+Space 단축키를 등록하지 못했어요 (트레이 메뉴로 열 수 있어요): "
              "다른 프로그램이 이미 이 키 조합을 쓰고 있어요\n");

    // The combination goes to the client that holds it.
    ASSERT_TRUE(press_shortcut());
    EXPECT_TRUE(other.received_press());
    testing::settle_display();
    EXPECT_EQ(running.window(WindowLabel::Mini), nullptr);

    auto item = watcher.wait_for_item();
    ASSERT_TRUE(item);
    auto menu = watcher.menu(*item);
    ASSERT_TRUE(menu && menu->size() == 3);
    ASSERT_TRUE(watcher.click(*item, (*menu)[1].id));
    EXPECT_TRUE(running.wait_until([&] { return running.focused(WindowLabel::Mini); }));
}

TEST(AssistantShortcutOverThePortal, BindsTheCombinationAndTogglesOnActivation) {
    testing::ShortcutsPortal portal;
    ASSERT_TRUE(portal.ready());
    TrayHost running(gtk::ShortcutMechanism::DesktopPortal);
    ASSERT_TRUE(running.shell);
    ASSERT_TRUE(portal.wait_for_binding());
    ASSERT_EQ(portal.bound().size(), 1u);
    EXPECT_EQ(portal.bound()[0].id, "ctrl+shift+space");
    EXPECT_EQ(portal.bound()[0].description, "비서 창 열기");
    EXPECT_EQ(portal.bound()[0].preferred_trigger, "CTRL+SHIFT+space");

    // Another shortcut of nobody we know, then ours: only ours toggles.
    portal.activate("someone-else");
    portal.activate("ctrl+shift+space");
    ASSERT_TRUE(running.wait_until([&] { return running.focused(WindowLabel::Mini); }));
    portal.deactivate("ctrl+shift+space");
    portal.activate("ctrl+shift+space");
    EXPECT_TRUE(running.wait_until([&] { return !running.visible(WindowLabel::Mini); }));
    // Only the missing tray is worth a line here.
    EXPECT_EQ(running.errors.str(), std::string(tray::NO_TRAY_LINE) + "\n");
}

TEST(AssistantShortcutOverThePortal, WithoutAPortalOrWhenTheUserDeclinesTheHostSaysSo) {
    const struct {
        std::optional<guint32> bind_response;
        const char* reason;
    } cases[] = {
        {std::nullopt, "이 데스크톱은 전역 단축키를 지원하지 않아요 ("},
        {1u, "단축키 등록이 취소됐어요"},
        {2u, "데스크톱이 단축키를 등록하지 못했어요"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<testing::ShortcutsPortal> portal;
        if (c.bind_response) {
            portal = std::make_unique<testing::ShortcutsPortal>(*c.bind_response);
            ASSERT_TRUE(portal->ready());
        }
        TrayHost running(gtk::ShortcutMechanism::DesktopPortal);
        ASSERT_TRUE(running.shell);
        const std::string expected =
            "Ctrl+Shift+Space 단축키를 등록하지 못했어요 (트레이 메뉴로 열 수 있어요): " +
            std::string(c.reason);
        // The tray line comes first: this bus has no watcher.
        EXPECT_TRUE(running.wait_until([&] {
            return running.errors.str().find(expected) != std::string::npos;
        })) << running.errors.str();
    }
}

// The shipped program, started as a user starts it: its tray item quits it with exit code 0.
TEST(Application, QuitsFromItsTrayWithExitCodeZero) {
    testing::StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.ready());
    const auto home = fresh_directory();
    testing::ChildProcess application({NEUGEUT_DESKTOP_BIN},
                                      {"XDG_DATA_HOME=" + (home / "data").string(),
                                       "XDG_CACHE_HOME=" + (home / "cache").string(),
                                       "XDG_CONFIG_HOME=" + (home / "config").string()});
    ASSERT_TRUE(application.started());
    auto item = watcher.wait_for_item(30s);
    ASSERT_TRUE(item) << "the application's item never registered";
    auto menu = watcher.menu(*item);
    ASSERT_TRUE(menu && menu->size() == 3);
    EXPECT_EQ((*menu)[2].label, "끝내기");
    ASSERT_TRUE(watcher.click(*item, (*menu)[2].id));
    EXPECT_EQ(application.wait_for_exit(30s), 0);
}

// A second launch hands over to the running application before it starts anything: it starts no local
// service of its own. Both launches are a copy of the program beside a stand-in service that counts its
// starts.
TEST(Application, ASecondLaunchHandsOverBeforeStartingAService) {
    testing::StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.ready());
    const auto home = fresh_directory();
    const auto bin = home / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(NEUGEUT_DESKTOP_BIN, bin / "neugeut-desktop");
    const auto starts = home / "service-starts";
    std::ofstream(bin / "neugeut-service")
        << "#!/bin/sh\necho \"$@\" >> '" << starts.string()
        << "'\necho listening on http://127.0.0.1:1\nwhile :; do sleep 0.05; done\n";
    std::filesystem::permissions(bin / "neugeut-service", std::filesystem::perms::owner_all);
    const auto count_starts = [&] {
        std::ifstream file(starts);
        return std::count(std::istreambuf_iterator<char>(file), {}, '\n');
    };
    const auto launch = [&](const std::string& name) {
        return std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{(bin / "neugeut-desktop").string()},
            std::vector<std::string>{"XDG_DATA_HOME=" + (home / name / "data").string(),
                                     "XDG_CACHE_HOME=" + (home / name / "cache").string(),
                                     "XDG_CONFIG_HOME=" + (home / name / "config").string()});
    };
    auto first = launch("first");
    ASSERT_TRUE(first->started());
    // The item registers in the start-up routine, after the service was started (or found answering).
    ASSERT_TRUE(watcher.wait_for_item(30s)) << "the application's item never registered";
    const auto before = count_starts();
    EXPECT_LE(before, 1);

    auto second = launch("second");
    ASSERT_TRUE(second->started());
    EXPECT_EQ(second->wait_for_exit(30s), 0);
    EXPECT_EQ(count_starts(), before) << "the second launch started a service";
    EXPECT_FALSE(std::filesystem::exists(home / "second" / "data" / "neugeut"));
    EXPECT_TRUE(first->running());
}

} // namespace
} // namespace neugeut::host

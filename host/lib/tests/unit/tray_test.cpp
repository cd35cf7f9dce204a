/*
 * Drives Host and the tray functions through a FakeShell that records each shell call as a line of
 * text, and compares those lines with the expected order. Tray clicks, menu items and shortcut
 * events go in through Host, and the window's visibility, focus and events are read back from the
 * shell. Most tests first discard the calls made during setup with take_calls, so that the
 * comparison covers only the action under test. The startup tests call run instead and also check
 * its exit code and the error text.
 */
#include "core/host.hpp"
#include "core/tray.hpp"
#include "core/window_set.hpp"
#include "fake/fake_shell.hpp"
#include "tests/unit/print_spec.hpp"

#include <gtest/gtest.h>
#include <sstream>

namespace neugeut::host {
namespace {

using Calls = std::vector<std::string>;

// A host whose application is built (`main` exists, shown and focused), with the calls so far forgotten.
struct Built {
    // The host is constructed with a reference to the shell, so the shell has to be declared
    // first: members are initialised in this order and destroyed in reverse.
    fake::FakeShell shell;
    Host host{shell, {}};

    Built() {
        // An EXPECT is needed here because the ASSERT macros return from the enclosing function,
        // which a constructor does not permit.
        EXPECT_TRUE(host.build());
        shell.take_calls();
    }
};

// Both the tray click and the open menu item are held to this list. Whole lists are compared, so a
// missing, extra or swapped call fails the test.
const Calls RECALL = {"show main", "unminimize main", "focus main"};

TEST(TrayIcon, OnlyALeftClickOnReleaseRecallsTheMainWindow) {
    using enum TrayIconEventKind;
    using enum MouseButton;
    using enum ButtonState;
    const struct {
        TrayIconEvent event;
        bool recalls;
    } cases[] = {
        {{Click, Left, Up}, true},          {{Click, Left, Down}, false}, {{Click, Right, Up}, false},
        {{Click, Right, Down}, false},      {{Click, Middle, Up}, false}, {{DoubleClick, Left, Up}, false},
        {{DoubleClick, Left, Down}, false}, {{Enter, Left, Up}, false},   {{Move, Left, Up}, false},
        {{Leave, Left, Up}, false},
    };
    for (const auto& c : cases) {
        Built f;
        // Closing hides the main window but keeps it, so finding it visible at the end can only
        // come from the click.
        f.shell.request_close(f.host, WindowLabel::Main);
        f.shell.take_calls();
        f.host.tray_icon_event(c.event);
        SCOPED_TRACE(::testing::Message()
                     << int(c.event.kind) << " " << int(c.event.button) << " " << int(c.event.state));
        EXPECT_EQ(f.shell.take_calls(), c.recalls ? RECALL : Calls{});
        EXPECT_EQ(f.shell.window(WindowLabel::Main)->visible(), c.recalls);
    }
}

TEST(MainWindowRecall, ShowsRestoresAndFocusesWhateverFails) {
    // The failing text names the call the fake shell is told to fail, and such a call is recorded
    // with a (failed) suffix. The steps after it are still expected, so recall must not return at
    // the first error.
    const struct {
        const char* failing;
        Calls calls;
    } cases[] = {
        {nullptr, RECALL},
        {"show main", {"show main (failed)", "unminimize main", "focus main"}},
        {"unminimize main", {"show main", "unminimize main (failed)", "focus main"}},
        {"focus main", {"show main", "unminimize main", "focus main (failed)"}},
    };
    for (const auto& c : cases) {
        Built f;
        // Minimising before closing leaves the window both minimised and hidden, the state in
        // which all three recall steps have something to do.
        f.shell.window(WindowLabel::Main)->minimize();
        f.shell.request_close(f.host, WindowLabel::Main);
        f.shell.take_calls();
        if (c.failing)
            f.shell.fail(c.failing);
        f.host.tray_menu_item("open");
        EXPECT_EQ(f.shell.take_calls(), c.calls) << (c.failing ? c.failing : "nothing fails");
    }
    // The main window restored, shown and focused, from minimised and hidden.
    Built f;
    auto* main = f.shell.window(WindowLabel::Main);
    main->minimize();
    f.shell.request_close(f.host, WindowLabel::Main);
    // Here recall is called directly and judged by the window's final state, where the table above
    // judged the order of calls.
    tray::recall_main_window(f.shell.windows());
    EXPECT_TRUE(main->visible());
    EXPECT_FALSE(main->minimized());
    EXPECT_EQ(f.shell.focused(), WindowLabel::Main);
}

TEST(MainWindowRecall, DoesNothingWithoutAMainWindow) {
    // The host is never built, so there is no main window. Both ways into recall, the menu item
    // and the left click, have to cope with that and make no shell call.
    fake::FakeShell shell;
    Host host(shell, {});
    host.tray_menu_item("open");
    host.tray_icon_event({TrayIconEventKind::Click, MouseButton::Left, ButtonState::Up});
    EXPECT_EQ(shell.take_calls(), Calls{});
}

// The states the assistant window can be in when the toggle runs.
enum class Mini { Missing, VisibleFocused, VisibleUnfocused, Hidden, Minimised };

// Reaches the wanted state by ordinary operations: the toggle creates the window visible and
// focused, and the switch changes it from there. Missing returns before anything is created, and
// VisibleFocused needs no further step. A failed ASSERT leaves only this helper, not the test that
// called it.
void arrange(Built& f, Mini state) {
    if (state == Mini::Missing)
        return;
    ASSERT_TRUE(tray::toggle_mini_window(f.shell.windows()));
    auto* mini = f.shell.window(WindowLabel::Mini);
    switch (state) {
    case Mini::VisibleUnfocused:
        f.shell.focus_elsewhere();
        break;
    case Mini::Hidden:
        f.shell.request_close(f.host, WindowLabel::Mini);
        break;
    case Mini::Minimised:
        mini->minimize();
        break;
    default:
        break;
    }
    // The calls used to reach the state are dropped, so the test sees those of its own toggle
    // alone.
    f.shell.take_calls();
}

TEST(MiniToggle, FollowsTheWindowsStateAndStopsAtTheFirstFailure) {
    const std::string created = "create mini app://localhost/";
    // A row ends its call list at the first failed call, and the last two flags describe what that
    // leaves behind. With focus mini failing on a hidden window, show mini has already run, so the
    // window is visible but not focused. Focus is queried only for a visible window, which is why
    // the hidden rows go from is_visible straight to show.
    const struct {
        Mini state;
        const char* failing;
        Calls calls;
        bool fails;
        bool visible_after;
        bool focused_after;
    } cases[] = {
        {Mini::Missing, nullptr, {created}, false, true, true},
        {Mini::Missing, "create mini", {created + " (failed)"}, true, false, false},
        {Mini::VisibleFocused,
         nullptr,
         {"is_visible mini", "has_focus mini", "hide mini"},
         false,
         false,
         false},
        {Mini::VisibleUnfocused,
         nullptr,
         {"is_visible mini", "has_focus mini", "show mini", "focus mini"},
         false,
         true,
         true},
        {Mini::Hidden, nullptr, {"is_visible mini", "show mini", "focus mini"}, false, true, true},
        // Shown and focused again, but never restored from the taskbar by the toggle itself.
        {Mini::Minimised,
         nullptr,
         {"is_visible mini", "has_focus mini", "show mini", "focus mini"},
         false,
         true,
         true},
        {Mini::VisibleFocused, "is_visible mini", {"is_visible mini (failed)"}, true, true, true},
        {Mini::VisibleFocused,
         "has_focus mini",
         {"is_visible mini", "has_focus mini (failed)"},
         true,
         true,
         true},
        {Mini::VisibleFocused,
         "hide mini",
         {"is_visible mini", "has_focus mini", "hide mini (failed)"},
         true,
         true,
         true},
        {Mini::Hidden, "show mini", {"is_visible mini", "show mini (failed)"}, true, false, false},
        {Mini::Hidden,
         "focus mini",
         {"is_visible mini", "show mini", "focus mini (failed)"},
         true,
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "state " << int(c.state) << ", failing " << (c.failing ? c.failing : "nothing"));
        Built f;
        arrange(f, c.state);
        const bool was_minimised = c.state == Mini::Minimised;
        // The failure is set up after arrange because arrange runs the toggle too and would
        // otherwise hit it first.
        if (c.failing)
            f.shell.fail(c.failing);
        auto toggled = tray::toggle_mini_window(f.shell.windows());
        EXPECT_EQ(!toggled, c.fails);
        EXPECT_EQ(f.shell.take_calls(), c.calls);
        // There is no window when its creation failed, so the null check makes that row count as
        // not visible.
        auto* mini = f.shell.window(WindowLabel::Mini);
        EXPECT_EQ(mini && mini->visible(), c.visible_after);
        EXPECT_EQ(f.shell.focused() == WindowLabel::Mini, c.focused_after);
        if (mini) {
            // The toggle must neither minimise nor restore, so the flag has to be the same as
            // before it ran.
            EXPECT_EQ(mini->minimized(), was_minimised);
        }
    }
}

TEST(MiniToggle, ThreePressesCreateHideAndShowTheSameWindow) {
    Built f;
    // The presses go through the host's shortcut handling and not directly to the toggle, so the
    // matching of the shortcut is covered as well.
    const auto pressed = [&] { f.host.shortcut_event(tray::assistant_shortcut(), KeyState::Pressed); };
    pressed();
    auto* mini = f.shell.window(WindowLabel::Mini);
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(mini->spec(), window_set::mini_window());
    pressed();
    EXPECT_FALSE(mini->visible());
    pressed();
    // An equal pointer shows that the second press only hid the window: the third press brought
    // back the same one instead of creating another.
    EXPECT_EQ(f.shell.window(WindowLabel::Mini), mini);
    EXPECT_TRUE(mini->visible());
    EXPECT_EQ(f.shell.focused(), WindowLabel::Mini);
    // The third press asks is_visible but not has_focus, since a hidden window has to be shown
    // whatever its focus.
    EXPECT_EQ(f.shell.take_calls(),
              (Calls{"create mini app://localhost/", "is_visible mini", "has_focus mini", "hide mini",
                     "is_visible mini", "show mini", "focus mini"}));
    // Only the window shown again hears it (a new one focuses its field as its page starts).
    EXPECT_EQ(f.shell.events(WindowLabel::Mini),
              std::vector<std::string>{R"(window-shown {"label":"mini"})"});
}

TEST(Shortcut, OnlyAPressOfExactlyTheAssistantShortcutTogglesTheMiniWindow) {
    using namespace modifier;
    // Modifiers must match exactly, not merely include the required ones: CONTROL | SHIFT | ALT
    // contains both required bits and still must not toggle. Releasing the right keys does nothing
    // either, so one press and release toggles once.
    const struct {
        Shortcut shortcut;
        KeyState state;
        bool toggles;
    } cases[] = {
        {{CONTROL | SHIFT, "Space"}, KeyState::Pressed, true},
        {{CONTROL | SHIFT, "Space"}, KeyState::Released, false},
        {{CONTROL, "Space"}, KeyState::Pressed, false},
        {{SHIFT, "Space"}, KeyState::Pressed, false},
        {{CONTROL | SHIFT | ALT, "Space"}, KeyState::Pressed, false},
        {{CONTROL | SHIFT | SUPER, "Space"}, KeyState::Pressed, false},
        {{CONTROL | SHIFT, "A"}, KeyState::Pressed, false},
    };
    for (const auto& c : cases) {
        Built f;
        f.host.shortcut_event(c.shortcut, c.state);
        // A built host has no assistant window yet, so its existence after the event tells whether
        // the toggle ran.
        EXPECT_EQ(f.shell.window(WindowLabel::Mini) != nullptr, c.toggles) << display_text(c.shortcut);
    }
}

TEST(TrayMenu, RunsItsThreeItemsAndIgnoresAnyOtherId) {
    {
        Built f;
        f.host.tray_menu_item("mini");
        EXPECT_EQ(f.shell.take_calls(), Calls{"create mini app://localhost/"});
        // A failed toggle is nobody's business but the toggle's.
        f.shell.focus_elsewhere();
        // With focus elsewhere the visible window takes the show path. The failed show ends the
        // toggle, so no focus mini call follows, and the menu handler reports nothing to its
        // caller.
        f.shell.fail("show mini");
        f.host.tray_menu_item("mini");
        EXPECT_EQ(f.shell.take_calls(), (Calls{"is_visible mini", "has_focus mini", "show mini (failed)"}));
    }
    // Ids are compared as whole, case-sensitive strings: a capital letter, a trailing space or a
    // newline makes an id unknown, and an unknown id makes no shell call.
    for (const char* id : {"", "Open", "open ", "MINI", "끝내기", "quit\n", "close"}) {
        Built f;
        f.host.tray_menu_item(id);
        EXPECT_EQ(f.shell.take_calls(), Calls{}) << id;
    }
}

TEST(TrayMenu, QuitEndsWithCodeZeroEvenWhenTheLoopCannotBeAsked) {
    {
        Built f;
        // With the main window hidden first, this shows that quitting does not depend on a visible
        // window.
        f.shell.request_close(f.host, WindowLabel::Main);
        f.shell.take_calls();
        f.host.tray_menu_item("quit");
        EXPECT_EQ(f.shell.take_calls(), Calls{"quit 0"});
    }
    Built f;
    f.shell.fail("quit");
    f.host.tray_menu_item("quit");
    // If the loop refuses the quit request, the host falls back to end_now with the same exit
    // code. The fake only records that call, so the test process carries on.
    EXPECT_EQ(f.shell.take_calls(), (Calls{"quit 0 (failed)", "end_now 0"}));
}

TEST(Startup, BuildsTheTrayThenRegistersTheShortcut) {
    fake::FakeShell shell;
    Host host(shell, {});
    std::ostringstream errors;
    EXPECT_EQ(host.run(errors), 0);
    EXPECT_EQ(errors.str(), "");
    // The main window comes first, then the tray, then the shortcut; the tests for failed startups
    // below rely on this order.
    EXPECT_EQ(shell.take_calls(),
              (Calls{"create main app://localhost/", "tray main", "register Ctrl+Shift+Space"}));
    EXPECT_EQ(shell.tray_spec(), (TraySpec{
                                     .id = "main",
                                     .tooltip = "느긋살이",
                                     .menu = {{"open", "느긋살이 열기"},
                                              {"mini", "비서 창 열기 (Ctrl+Shift+Space)"},
                                              {"quit", "끝내기"}},
                                     .menu_on_left_click = MenuOnLeftClick::Off,
                                 }));
}

TEST(Startup, ARefusedShortcutIsOneLineAndTheTrayStillOpensTheMiniWindow) {
    fake::FakeShell shell;
    bool watcher_started = false;
    // The host's second argument is the function that starts the watcher. This one only sets a
    // flag and returns an empty thread, so there is nothing to join.
    Host host(shell, [&](lol::LolState&, lol::EventEmitter&) {
        watcher_started = true;
        return std::jthread();
    });
    // The short text also matches the longer call, as the expected message shows: it names
    // register Ctrl+Shift+Space.
    shell.fail("register");
    std::ostringstream errors;
    EXPECT_EQ(host.run(errors), 0);
    EXPECT_EQ(errors.str(), "Ctrl+Shift+Space 단축키를 등록하지 못했어요 (트레이 메뉴로 열 수 있어요): "
                            "fake failure: register Ctrl+Shift+Space\n");
    EXPECT_TRUE(watcher_started);
    host.tray_menu_item("mini");
    EXPECT_NE(shell.window(WindowLabel::Mini), nullptr);
}

TEST(Startup, WithoutANotificationAreaTheApplicationStartsAndSaysSo) {
    fake::FakeShell shell;
    shell.set_tray_host(TrayHost::Missing);
    Host host(shell, {});
    std::ostringstream errors;
    EXPECT_EQ(host.run(errors), 0);
    EXPECT_EQ(errors.str(), std::string(tray::NO_TRAY_LINE) + "\n");
    // Reaching the shortcut registration shows that a missing notification area costs one error
    // line and does not cut the start short.
    EXPECT_EQ(shell.take_calls().back(), "register Ctrl+Shift+Space");
}

TEST(Startup, AFailedTrayAbortsTheStartBeforeTheWatcherAndTheShortcut) {
    fake::FakeShell shell;
    bool watcher_started = false;
    Host host(shell, [&](lol::LolState&, lol::EventEmitter&) {
        watcher_started = true;
        return std::jthread();
    });
    shell.fail("tray");
    std::ostringstream errors;
    // Unlike a refused shortcut or a missing notification area, a tray that fails to build is
    // fatal: run returns 1, and neither the watcher nor the shortcut is reached.
    EXPECT_EQ(host.run(errors), 1);
    EXPECT_EQ(errors.str(), "느긋살이 앱을 실행하지 못했어요: fake failure: tray main\n");
    EXPECT_FALSE(watcher_started);
    EXPECT_EQ(shell.take_calls(), (Calls{"create main app://localhost/", "tray main (failed)"}));
}

TEST(Shortcut, DisplayText) {
    using namespace modifier;
    // Modifiers are printed in a fixed order, whatever order they were combined in: SUPER | ALT |
    // SHIFT | CONTROL still reads Ctrl+Shift+Alt+Super. Without modifiers only the key is left,
    // with no leading plus sign.
    const struct {
        Shortcut shortcut;
        const char* text;
    } cases[] = {
        {tray::assistant_shortcut(), "Ctrl+Shift+Space"},
        {{SUPER | ALT | SHIFT | CONTROL, "F1"}, "Ctrl+Shift+Alt+Super+F1"},
        {{0, "A"}, "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_text(c.shortcut), c.text);
}

} // namespace
} // namespace neugeut::host

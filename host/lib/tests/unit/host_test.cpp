/*
 * Drives a Host through startup, window handling, events and bridge messages over a fake shell,
 * whose log of calls and per-window events the tests compare. Building creates the main window,
 * the tray and the shortcut; Mini and Video appear when first asked for. Events travel from the
 * emitting thread into the shell's posted work and reach the pages when run_posted is called.
 * Bridge messages are answered at once as JSON text, errors included. In each test the shell is
 * declared before the host, because the host refers to it until its own destruction.
 */
#include "core/host.hpp"
#include "core/window_set.hpp"
#include "fake/fake_shell.hpp"
#include "tests/unit/print_spec.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <sstream>

namespace neugeut::host {
namespace {

using Calls = std::vector<std::string>;

TEST(Startup, BuildsMainThenStartsTheWatcherOnce) {
    fake::FakeShell shell;
    // These are declared before `host`, so they outlive the watcher's callbacks. They are atomic
    // because the watcher runs on its own thread.
    std::atomic<int> starts = 0;
    std::atomic<bool> stopped = false;
    lol::LolState* seen_state = nullptr;
    Host host(shell, [&](lol::LolState& state, lol::EventEmitter&) {
        ++starts;
        seen_state = &state;
        return std::jthread([&](std::stop_token stop) {
            // Runs until asked to stop. A jthread asks for that and joins when destroyed, so its
            // owner can shut down without waiting forever.
            while (!stop.stop_requested())
                std::this_thread::yield();
            stopped = true;
        });
    });
    std::ostringstream errors;
    EXPECT_EQ(host.run(errors), 0);
    EXPECT_EQ(errors.str(), "");
    // The main window comes first, then the tray that belongs to it, then the global shortcut.
    EXPECT_EQ(shell.take_calls(),
              (Calls{"create main app://localhost/", "tray main", "register Ctrl+Shift+Space"}));
    EXPECT_EQ(starts, 1);
    // The watcher gets the host's own state object, not a copy, so what it writes is what
    // `lol_status` can read.
    EXPECT_EQ(seen_state, &host.lol_state());

    EXPECT_EQ(shell.window(WindowLabel::Main)->spec(), window_set::main_window());
}

TEST(Startup, AFailedBuildIsOneLineOnTheErrorOutput) {
    fake::FakeShell shell;
    bool watcher_started = false;
    Host host(shell, [&](lol::LolState&, lol::EventEmitter&) {
        watcher_started = true;
        return std::jthread();
    });
    shell.fail("create main");
    std::ostringstream errors;
    EXPECT_EQ(host.run(errors), 1);
    EXPECT_EQ(errors.str(), "느긋살이 앱을 실행하지 못했어요: fake failure: create main app://localhost/\n");
    // The watcher must wait for a successful build; a failed one ends the run with exit code 1 and
    // no thread started.
    EXPECT_FALSE(watcher_started);
}

// What the window set promises whatever its sizes: the screens (and with them the bridge) only in the
// two screen windows, outside pages only in the video window, the assistant above other windows, and no
// window opening smaller than its own minimum.
TEST(Windows, TheSetKeepsTheScreensApartFromOutsidePages) {
    for (const auto& spec : {window_set::main_window(), window_set::mini_window(),
                             window_set::video_window("https://www.youtube.com/")}) {
        // Both sides are truth values, so this checks two ways at once: a video window showing the
        // screens fails, and so does a screen window showing an outside page.
        EXPECT_EQ(spec.page_kind == PageKind::Screens, spec.label != WindowLabel::Video)
            << label_name(spec.label);
        if (spec.page_kind == PageKind::Screens) {
            EXPECT_EQ(spec.address, "app://localhost/") << label_name(spec.label);
        }
        EXPECT_GE(spec.size.width, spec.min_size.width) << label_name(spec.label);
        EXPECT_GE(spec.size.height, spec.min_size.height) << label_name(spec.label);
    }
    EXPECT_EQ(window_set::mini_window().stacking, Stacking::AlwaysOnTop);
}

TEST(Windows, CloseHidesScreenWindowsAndDestroysTheVideoWindow) {
    fake::FakeShell shell;
    Host host(shell, {});
    ASSERT_TRUE(host.build());
    ASSERT_TRUE(host.show_window(WindowLabel::Mini));
    ASSERT_TRUE(host.commands().call("open_video", {{"url", "https://youtube.com/"}}));
    shell.take_calls();

    // For the screen windows closing means hiding, so their page and its state are still there
    // when they return.
    shell.request_close(host, WindowLabel::Main);
    shell.fail("hide mini"); // a failed hide still keeps the window
    shell.request_close(host, WindowLabel::Mini);
    shell.request_close(host, WindowLabel::Video);

    // Destroying the video window leaves no line in the log, so its absence is checked through the
    // null pointer below.
    EXPECT_EQ(shell.take_calls(), (Calls{"hide main", "hide mini (failed)"}));
    ASSERT_NE(shell.window(WindowLabel::Main), nullptr);
    // Visibility is checked for Main alone, because the hide of Mini was made to fail.
    EXPECT_FALSE(shell.window(WindowLabel::Main)->visible());
    EXPECT_NE(shell.window(WindowLabel::Mini), nullptr);
    EXPECT_EQ(shell.window(WindowLabel::Video), nullptr);
}

TEST(Windows, ShowWindowCreatesMiniOnceThenRestoresIt) {
    fake::FakeShell shell;
    Host host(shell, {});
    ASSERT_TRUE(host.build());
    auto mini = host.show_window(WindowLabel::Mini);
    ASSERT_TRUE(mini);
    EXPECT_EQ(shell.window(WindowLabel::Mini)->spec(), window_set::mini_window());

    shell.request_close(host, WindowLabel::Mini);
    shell.take_calls();
    auto again = host.show_window(WindowLabel::Mini);
    ASSERT_TRUE(again);
    // The answers are equal and no `create mini` is logged, so the hidden window was brought back
    // and not replaced.
    EXPECT_EQ(*again, *mini);
    EXPECT_EQ(shell.take_calls(), (Calls{"show mini", "unminimize mini", "focus mini"}));

    // Launching the application again brings `main` back.
    shell.request_close(host, WindowLabel::Main);
    // Main was hidden by the close just before, so it can be visible again only through this call.
    host.activated_again();
    EXPECT_TRUE(shell.window(WindowLabel::Main)->visible());
}

TEST(Events, ReachEveryScreenWindowInOrderFromAnyThread) {
    fake::FakeShell shell;
    Host host(shell, {});
    ASSERT_TRUE(host.build());
    ASSERT_TRUE(host.show_window(WindowLabel::Mini));
    ASSERT_TRUE(host.commands().call("open_video", {{"url", "https://youtube.com/"}}));

    std::thread watcher([&] {
        for (int i = 0; i < 100; ++i)
            host.emit("lol-status", std::to_string(i));
    });
    // Joining first means all 100 events are posted before the checks, so the empty list below
    // can't be a matter of timing.
    watcher.join();
    // Nothing reaches a page until the main thread runs the work.
    EXPECT_TRUE(shell.events(WindowLabel::Main).empty());
    shell.run_posted();

    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i)
        expected.push_back("lol-status " + std::to_string(i));
    EXPECT_EQ(shell.events(WindowLabel::Main), expected);
    EXPECT_EQ(shell.events(WindowLabel::Mini), expected);
    // The video window holds an outside page, which must not receive the application's events.
    EXPECT_TRUE(shell.events(WindowLabel::Video).empty());
}

TEST(Events, WorkPostedBeforeTheHostWentAwayDoesNothing) {
    fake::FakeShell shell;
    {
        Host host(shell, {});
        ASSERT_TRUE(host.build());
        // Leaves work waiting in the shell that was posted by a host about to be destroyed.
        host.emit("lol-status", "{}");
    }
    // The work still runs, but must notice that its host is gone before touching it. Main's event
    // list stays empty.
    shell.run_posted();
    EXPECT_TRUE(shell.events(WindowLabel::Main).empty());
}

TEST(Bridge, ChecksTheSenderAndTheMessageBeforeAnyCommand) {
    fake::FakeShell shell;
    Host host(shell, {});
    ASSERT_TRUE(host.build());
    const std::string app_info = R"({"id":1,"command":"app_info","args":{}})";
    const std::string answer =
        R"({"ok":true,"value":{"name":"느긋살이","version":"0.1.1","shellVersion":"9.8.7","os":"linux","updates":"이 빌드에는 업데이트 기능이 없어요","serviceUrl":null}})";
    const struct {
        WindowLabel label;
        const char* page;
        std::string message;
        std::string reply;
    } cases[] = {
        {WindowLabel::Main, "app://localhost/", app_info, answer},
        {WindowLabel::Mini, "app://localhost/oauth/consent?x=1", app_info, answer},
        {WindowLabel::Main, "app://localhost/", R"({"command":"lol_status"})",
         R"({"ok":true,"value":{"kind":"idle"}})"},
        {WindowLabel::Video, "app://localhost/", app_info,
         R"({"ok":false,"error":"이 창에서는 앱 명령을 쓸 수 없어요"})"},
        {WindowLabel::Main, "https://evil.example/", app_info,
         R"({"ok":false,"error":"앱 화면이 아닌 페이지에서는 앱 명령을 쓸 수 없어요"})"},
        {WindowLabel::Main, "app://localhost.evil/", app_info,
         R"({"ok":false,"error":"앱 화면이 아닌 페이지에서는 앱 명령을 쓸 수 없어요"})"},
        {WindowLabel::Main, "app://localhost/", "not json",
         R"({"ok":false,"error":"명령 형식이 이상해요: JSON 객체가 아니에요"})"},
        {WindowLabel::Main, "app://localhost/", R"({"command":7})",
         R"({"ok":false,"error":"명령 형식이 이상해요: 명령 이름이 없어요"})"},
        {WindowLabel::Main, "app://localhost/", R"({"command":"open_video","args":[1]})",
         R"({"ok":false,"error":"명령 형식이 이상해요: 인자가 객체가 아니에요"})"},
        {WindowLabel::Main, "app://localhost/", R"({"command":"nope"})",
         R"({"ok":false,"error":"알 수 없는 명령이에요: nope"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host.bridge_message(c.label, c.page, c.message), c.reply)
            << c.message << " from " << c.page;
    // Just the line from building is there, so the `open_video` message with a list for `args` was
    // turned down before it could create a window.
    EXPECT_EQ(shell.take_calls(), Calls{"create main app://localhost/"});
}

} // namespace
} // namespace neugeut::host

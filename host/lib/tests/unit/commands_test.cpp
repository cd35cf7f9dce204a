/*
 * Calls application commands on a Host built over a fake shell and checks both the answers and the
 * trace left in the shell. The fake logs each window operation as a line of text, can be told to
 * fail the operations that start with a given text, and holds posted work until run_posted. Tests
 * therefore empty the log after setting up, act, and compare what was logged since. The last two
 * tests follow reports about the local service, first sent straight to the host and then through
 * ServiceReports, which may outlive it.
 */
#include "core/host.hpp"
#include "core/window_set.hpp"
#include "fake/fake_shell.hpp"
#include "tests/unit/print_spec.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace neugeut::host {
namespace {

using Calls = std::vector<std::string>;

struct Fixture {
    // Declared before `host`, which keeps a reference to it: members are destroyed in reverse
    // order, so the shell outlives the host.
    fake::FakeShell shell;
    Host host{shell, {}};

    Fixture() {
        EXPECT_TRUE(host.build());
        // Drops what building logged, so a test sees just the calls it caused.
        shell.take_calls();
    }
    Result<nlohmann::ordered_json> call(std::string_view command,
                                        nlohmann::json args = nlohmann::json::object()) {
        // Goes straight to the commands, past the sender and message checks that bridge_message
        // makes.
        return host.commands().call(command, args);
    }
};

TEST(OpenVideo, RefusedAddressesTouchNoWindow) {
    Fixture f;
    ASSERT_TRUE(f.call("open_video", {{"url", "https://www.youtube.com/watch?v=1"}}));
    // Minimized on purpose: a refused call that still brought the window forward would restore it
    // and fail the last check.
    f.shell.window(WindowLabel::Video)->minimize();
    f.shell.take_calls();

    const struct {
        nlohmann::json args;
        const char* error;
    } cases[] = {
        {{{"url", "http://www.youtube.com/watch?v=2"}}, "유튜브 주소만 열 수 있어요"},
        {{{"url", "https://a.www.youtube.com/"}}, "유튜브 주소만 열 수 있어요"},
        {{{"url", "abc"}}, nullptr},
        {{{"url", 42}}, nullptr},
        {nlohmann::json::object(), nullptr},
    };
    // A null `error` marks text that fails to parse, where the reason after the prefix is the
    // parser's and isn't compared. A `url` that is a number or absent is answered the same way as
    // unreadable text.
    for (const auto& c : cases) {
        auto answer = f.call("open_video", c.args);
        ASSERT_FALSE(answer) << c.args;
        if (c.error)
            EXPECT_EQ(answer.error().message, c.error);
        else
            EXPECT_TRUE(answer.error().message.starts_with("주소가 이상해요: ")) << answer.error().message;
    }
    EXPECT_EQ(f.shell.take_calls(), Calls{});
    EXPECT_EQ(f.shell.window(WindowLabel::Video)->address(), "https://www.youtube.com/watch?v=1");
    EXPECT_TRUE(f.shell.window(WindowLabel::Video)->minimized());
}

TEST(OpenVideo, CreatesThenReusesNavigatesAndRestores) {
    Fixture f;
    auto first = f.call("open_video", {{"url", "https://www.youtube.com/results?search_query=a"}});
    ASSERT_TRUE(first);
    // Success carries no data, so the answer is a JSON null.
    EXPECT_EQ(*first, nullptr);
    EXPECT_EQ(f.shell.take_calls(), Calls{"create video https://www.youtube.com/results?search_query=a"});
    EXPECT_EQ(f.shell.window(WindowLabel::Video)->spec(),
              window_set::video_window("https://www.youtube.com/results?search_query=a"));

    auto* video = f.shell.window(WindowLabel::Video);
    video->minimize();
    ASSERT_TRUE(f.call("open_video", {{"url", "https://m.youtube.com/watch?v=2"}}));
    // Navigation comes first, then the window is shown, restored and focused. The extra
    // parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(f.shell.take_calls(), (Calls{"navigate video https://m.youtube.com/watch?v=2", "show video",
                                           "unminimize video", "focus video"}));
    // The same pointer means the window was reused, not destroyed and created again.
    EXPECT_EQ(f.shell.window(WindowLabel::Video), video);
    EXPECT_FALSE(video->minimized());

    // Closing destroys it; the next call creates it again at its default size.
    f.shell.request_close(f.host, WindowLabel::Video);
    EXPECT_EQ(f.shell.window(WindowLabel::Video), nullptr);
    ASSERT_TRUE(f.call("open_video", {{"url", "https://youtube.com/watch?v=3"}}));
    EXPECT_EQ(f.shell.take_calls(), Calls{"create video https://youtube.com/watch?v=3"});
}

TEST(OpenVideo, WindowSystemFailures) {
    Fixture f;
    // Matches by the start of the logged text, so it also catches the call with the address behind
    // it. The error then names the full call.
    f.shell.fail("create video");
    auto created = f.call("open_video", {{"url", "https://youtube.com/"}});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, "fake failure: create video https://youtube.com/");

    // A second shell is used because the failure set on the first would stop the video window from
    // being created.
    fake::FakeShell shell;
    Host host(shell, {});
    ASSERT_TRUE(host.commands().call("open_video", {{"url", "https://youtube.com/1"}}));
    // Bringing the window forward is best effort; navigating is what the call is for.
    shell.fail("show");
    shell.fail("focus");
    EXPECT_TRUE(host.commands().call("open_video", {{"url", "https://youtube.com/2"}}));
    shell.fail("navigate");
    auto navigated = host.commands().call("open_video", {{"url", "https://youtube.com/3"}});
    ASSERT_FALSE(navigated);
    EXPECT_EQ(navigated.error().message, "fake failure: navigate video https://youtube.com/3");
}

TEST(Commands, AppInfoAndLolStatusAnswers) {
    Fixture f;
    auto info = f.call("app_info");
    ASSERT_TRUE(info);
    // A host without an update channel says so, for the screens to tell the user calmly.
    EXPECT_EQ(
        info->dump(),
        R"({"name":"느긋살이","version":"0.1.1","shellVersion":"9.8.7","os":"linux","updates":"이 빌드에는 업데이트 기능이 없어요","serviceUrl":null})");
    auto status = f.call("lol_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->dump(), R"({"kind":"idle"})");

    auto unknown = f.call("updater.check");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "알 수 없는 명령이에요: updater.check");
    EXPECT_EQ(f.shell.take_calls(), Calls{});
}

TEST(Commands, OpenerOpensOnlyAllowedAddressesWithTheDefaultProgram) {
    Fixture f;
    EXPECT_TRUE(f.call("opener.open", {{"url", "https://example.com/"}}));
    // A null `with` counts as not given; a program name is refused even when the address itself is
    // fine.
    EXPECT_TRUE(f.call("opener.open", {{"url", "mailto:a@example.com"}, {"with", nullptr}}));
    EXPECT_FALSE(f.call("opener.open", {{"url", "file:///etc/passwd"}}));
    auto with = f.call("opener.open", {{"url", "https://example.com/"}, {"with", "/bin/sh"}});
    ASSERT_FALSE(with);
    EXPECT_EQ(with.error().message, "주소는 기본 프로그램으로만 열 수 있어요");
    // The two refused calls left no trace, so neither reached the shell.
    EXPECT_EQ(f.shell.take_calls(), (Calls{"open https://example.com/", "open mailto:a@example.com"}));

    f.shell.fail("open");
    auto failed = f.call("opener.open", {{"url", "https://example.com/x"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "fake failure: open https://example.com/x");

    ASSERT_TRUE(f.call("process.restart"));
    EXPECT_EQ(f.shell.take_calls().back(), "restart");
}

// The host that runs the local service says where, and follows its outages for the screens: every change
// is an event to both screen windows, `service_status` answers the last one, and giving up is also a line.
TEST(Commands, TheLocalServiceAddressAndStatus) {
    fake::FakeShell shell;
    std::ostringstream errors;
    // The null third argument leaves the host without an update channel; the fourth is the service
    // address that app_info passes on.
    Host host(shell, {}, nullptr, "http://127.0.0.1:40123");
    host.report_to(errors);
    ASSERT_TRUE(host.build());
    // Building creates just the main window, so Mini has to be opened before events can reach it.
    ASSERT_TRUE(host.show_window(WindowLabel::Mini));
    EXPECT_EQ(nlohmann::json::parse(host.bridge_app_info())["serviceUrl"], "http://127.0.0.1:40123");
    EXPECT_EQ(host.commands().call("app_info", {})->at("serviceUrl"), "http://127.0.0.1:40123");
    // Before any report has arrived the service counts as up.
    EXPECT_EQ(host.commands().call("service_status", {})->dump(), R"({"state":"up","message":null})");

    using local_service::ServiceState;
    const std::string gave_up = local_service::crash_loop_message("신호 9");
    host.service_status_changed({ServiceState::Away, {}});
    host.service_status_changed({ServiceState::Away, {}}); // the same again is no news
    host.service_status_changed({ServiceState::Up, {}});
    host.service_status_changed({ServiceState::Away, {}});
    EXPECT_EQ(host.commands().call("service_status", {})->dump(), R"({"state":"away","message":null})");
    host.service_status_changed({ServiceState::Stopped, gave_up});
    // Events wait as posted work, so the pages see none of the reports until this runs.
    shell.run_posted();
    // Five reports give four events, because the second Away equals the first. `gave_up` is pasted
    // into the JSON as it is, which works while it has no quotes or backslashes to escape.
    const std::vector<std::string> expected = {
        R"(service-status {"state":"away","message":null})",
        R"(service-status {"state":"up","message":null})",
        R"(service-status {"state":"away","message":null})",
        R"(service-status {"state":"stopped","message":")" + gave_up + R"("})",
    };
    EXPECT_EQ(shell.events(WindowLabel::Main), expected);
    EXPECT_EQ(shell.events(WindowLabel::Mini), expected);
    EXPECT_EQ(errors.str(), gave_up + "\n");
    EXPECT_EQ(host.commands().call("service_status", {})->at("message"), gave_up);
}

// The service starts before the host exists: a problem it reports meanwhile reaches the host once the
// reports are sent there, a status meanwhile is dropped (the screens ask for the current one), and after the
// host is gone nothing goes anywhere.
TEST(Commands, ServiceReportsWaitForTheHost) {
    fake::FakeShell shell;
    std::ostringstream errors;
    ServiceReports reports;
    reports.problem("로컬 서비스를 시작하지 못했어요: 먼저");
    // Were this kept, `service_status` below would answer `away`; it answers `up`.
    reports.status({local_service::ServiceState::Away, {}});
    {
        Host host(shell, {}, nullptr, "http://127.0.0.1:40123");
        host.report_to(errors);
        ASSERT_TRUE(host.build());
        // The problem reported earlier is delivered from here on, ahead of the later one, as the
        // order of the two lines shows.
        reports.send_to(&host);
        reports.problem("로컬 서비스를 시작하지 못했어요: 나중");
        shell.run_posted();
        EXPECT_EQ(errors.str(),
                  "로컬 서비스를 시작하지 못했어요: 먼저\n로컬 서비스를 시작하지 못했어요: 나중\n");
        EXPECT_EQ(host.commands().call("service_status", {})->dump(), R"({"state":"up","message":null})");
        // Must come before the host is destroyed, since `reports` lives longer and would otherwise
        // keep pointing at it.
        reports.send_to(nullptr);
    }
    reports.problem("아무도 듣지 않아요");
    reports.status({local_service::ServiceState::Away, {}});
}

} // namespace
} // namespace neugeut::host

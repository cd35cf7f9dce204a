// The real host on GTK and WebKitGTK, driven through its windows under Xvfb.

#include "core/content_rules.hpp"
#include "core/host.hpp"
#include "core/window_set.hpp"
#include "gtk/driver.hpp"
#include "tests/xvfb/http_server.hpp"

#include "tests/xvfb/window_requests.hpp"
#include "tests/xvfb/x_desktop.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace neugeut::host {
namespace {

using namespace std::chrono_literals;
using gtk::GtkShell;
namespace driver = gtk::driver;

const std::filesystem::path OUTPUT_DIR = NEUGEUT_TEST_OUTPUT_DIR;

// An empty data directory for the running test, named after it. It is emptied at the start rather than
// removed at the end: the web views' helper processes may still be writing to it as the test ends.
struct FreshDirectory {
    std::filesystem::path path;

    FreshDirectory() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path = OUTPUT_DIR / "data" / (std::string(test->test_suite_name()) + "." + test->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
};

// One host on the real shell, with its own data directory and two loopback servers: `backend`, which the
// content rules allow, and `stranger`, which they do not.
struct RunningHost {
    testing::HttpServer backend{"backend"};
    testing::HttpServer stranger{"stranger"};
    std::unique_ptr<GtkShell> shell;
    std::unique_ptr<Host> host;

    explicit RunningHost(const std::filesystem::path& directory,
                         std::optional<WindowSpec> prepared_window = std::nullopt) {
        auto policy = content_security_policy(backend.origin());
        EXPECT_TRUE(policy);
        auto created = GtkShell::create({
            .application_id = "app.neugeut.desktop.tests",
            .instances = gtk::Instances::Independent,
            .data_dir = directory / "data",
            .cache_dir = directory / "cache",
            .content_security_policy = *policy,
            .prepared_window = std::move(prepared_window),
        });
        if (!created) {
            ADD_FAILURE() << created.error().message;
            return;
        }
        shell = std::move(*created);
        host = std::make_unique<Host>(*shell, lol::WatcherStarter{});
        auto started = shell->start(*host);
        EXPECT_TRUE(started && *started);
        EXPECT_TRUE(driver::wait_for_page(*shell, WindowLabel::Main, "app://localhost/"));
    }
    ~RunningHost() {
        host.reset();
        shell.reset();
    }

    // Runs `body` in the page and answers the page's own JSON text of the result (the way back to the
    // host does not keep the order of an object's keys).
    std::string eval(WindowLabel label, std::string_view body) {
        const std::string wrapped =
            "return JSON.stringify(await (async () => {\n" + std::string(body) + "\n})()) ?? 'undefined';";
        auto answer = driver::evaluate(*shell, label, wrapped);
        EXPECT_TRUE(answer) << answer.error().message;
        return answer ? nlohmann::json::parse(*answer).get<std::string>() : "";
    }
    Window& open_mini() {
        auto mini = host->show_window(WindowLabel::Mini);
        EXPECT_TRUE(mini);
        EXPECT_TRUE(driver::wait_for_page(*shell, WindowLabel::Mini, "app://localhost/"));
        return **mini;
    }
};

class HostWindows : public ::testing::Test {
  protected:
    FreshDirectory directory;
    RunningHost running{directory.path};
    std::string eval(WindowLabel label, std::string_view body) { return running.eval(label, body); }
};

TEST_F(HostWindows, MainShowsTheScreensWithTheBridgeAndTheContentRules) {
    auto* main = running.shell->window(WindowLabel::Main);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(driver::is_visible(*running.shell, WindowLabel::Main));
    EXPECT_STREQ(gtk_window_get_title(main->gtk_window()), "느긋살이");
    EXPECT_EQ(eval(WindowLabel::Main, "return [location.href, window.__neugeut.label, document.title];"),
              R"(["app://localhost/","main","느긋살이"])");
    // The screens' own scripts ran and drew into the page.
    EXPECT_EQ(eval(WindowLabel::Main, R"JS(
        const root = document.getElementById('root');
        await new Promise((resolve) => {
            const observer = new MutationObserver(() => root.childElementCount && resolve());
            observer.observe(root, { childList: true });
            if (root.childElementCount) resolve();
        });
        return root.childElementCount > 0;)JS"),
              "true");
    // Every answer from the application's scheme carries the content rules, a missing file included.
    const auto policy = *content_security_policy(running.backend.origin());
    EXPECT_EQ(eval(WindowLabel::Main, R"JS(
        const page = await fetch('/');
        const missing = await fetch('/assets/missing.js');
        return [page.status, page.headers.get('content-security-policy'),
                missing.status, missing.headers.get('content-security-policy')];)JS"),
              nlohmann::json({200, policy, 404, policy}).dump());
    // Style sheets are served so that the page accepts them.
    EXPECT_EQ(eval(WindowLabel::Main, R"JS(
        return [...document.styleSheets].every((sheet) => sheet.cssRules.length > 0);)JS"),
              "true");
    ASSERT_TRUE(driver::save_snapshot(*running.shell, WindowLabel::Main, OUTPUT_DIR / "main-window.png"));
}

// Without a graphics card the screens are drawn by WebKit itself, and no OpenGL driver is loaded into the
// host just to find that out (Mesa's software one brings LLVM: a quarter of a second and 25 MiB).
TEST_F(HostWindows, WithoutAGraphicsCardTheScreensReachTheScreenWithNoOpenGLDriverLoaded) {
    if (running.shell->rendering() != gtk::Rendering::Software)
        GTEST_SKIP() << "this machine has a graphics card";
    auto* main = running.shell->window(WindowLabel::Main);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(driver::run_until([&] { return testing::colours_on_screen(*main) > 2; }, 10s))
        << "the main window stayed blank on the screen";
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> drivers;
    for (std::string line; std::getline(maps, line);) {
        for (const char* driver : {"swrast_dri", "libLLVM", "libGLX_mesa", "libEGL_mesa"}) {
            if (line.find(driver) != std::string::npos)
                drivers.insert(line.substr(line.rfind(' ') + 1));
        }
    }
    EXPECT_EQ(drivers, std::set<std::string>{});
}

TEST_F(HostWindows, WindowsAskForTheirSizesMinimumsPlacesAndStacking) {
    running.open_mini();
    ASSERT_TRUE(running.host->commands().call("open_video", {{"url", "https://youtube.com/"}}));
    for (const auto& spec :
         {window_set::main_window(), window_set::mini_window(), window_set::video_window({})}) {
        auto* window = running.shell->window(spec.label);
        ASSERT_NE(window, nullptr);
        const auto requests = testing::requests_of(*window);
        EXPECT_EQ(requests.size, spec.size) << label_name(spec.label);
        EXPECT_EQ(requests.min_size, spec.min_size) << label_name(spec.label);
        EXPECT_EQ(requests.on_top, spec.stacking == Stacking::AlwaysOnTop) << label_name(spec.label);
        EXPECT_EQ(requests.centred, spec.placement == Placement::Centred) << label_name(spec.label);
    }
}

// The desktop shows the application's icon and name for each window in the task switcher: the windows
// carry the icon in every bundled size and the class the desktop entry names.
TEST_F(HostWindows, EveryWindowCarriesTheApplicationIconAndItsClass) {
    running.open_mini();
    ASSERT_TRUE(running.host->commands().call("open_video", {{"url", "https://youtube.com/"}}));
    for (auto label : {WindowLabel::Main, WindowLabel::Mini, WindowLabel::Video}) {
        auto* window = running.shell->window(label);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(testing::icon_sizes_of(*window),
                  (std::vector<std::string>{"32x32", "64x64", "128x128", "256x256"}))
            << label_name(label);
        EXPECT_EQ(testing::window_class_of(*window), "app.neugeut.desktop.tests app.neugeut.desktop.tests")
            << label_name(label);
    }
}

TEST_F(HostWindows, CommandsAnswerInBothScreenWindows) {
    running.open_mini();
    const auto app_info = nlohmann::ordered_json{{"name", "느긋살이"},
                                                 {"version", "0.1.1"},
                                                 {"shellVersion", running.shell->version()},
                                                 {"os", "linux"},
                                                 {"updates", "이 빌드에는 업데이트 기능이 없어요"},
                                                 {"serviceUrl", nullptr}};
    for (auto label : {WindowLabel::Main, WindowLabel::Mini}) {
        EXPECT_EQ(eval(label, "return window.__neugeut.label;"), nlohmann::json(label_name(label)).dump());
        EXPECT_EQ(eval(label, "return await window.__neugeut.invoke('app_info');"), app_info.dump());
        // The same, there before the page's own scripts ran.
        EXPECT_EQ(eval(label, "return window.__neugeut.appInfo;"), app_info.dump());
        EXPECT_EQ(eval(label, "return await window.__neugeut.invoke('lol_status');"), R"({"kind":"idle"})");
    }
    // Errors reject with the host's message text itself.
    EXPECT_EQ(eval(WindowLabel::Main, R"JS(
        try { await window.__neugeut.invoke('open_video', { url: 'http://www.youtube.com/' }); }
        catch (error) { return error; })JS"),
              R"("유튜브 주소만 열 수 있어요")");
    EXPECT_EQ(eval(WindowLabel::Main, R"JS(
        try { await window.__neugeut.invoke('no_such_command'); } catch (error) { return error; })JS"),
              R"("알 수 없는 명령이에요: no_such_command")");
    // The page's world cannot reach the host's handler, nor replace the bridge.
    EXPECT_EQ(eval(WindowLabel::Main, R"JS(
        window.__neugeut = { label: 'mini' };
        return [typeof window.webkit?.messageHandlers?.neugeut, window.__neugeut.label];)JS"),
              R"(["undefined","main"])");
    ASSERT_TRUE(driver::save_snapshot(*running.shell, WindowLabel::Mini, OUTPUT_DIR / "mini-window.png"));
}

TEST_F(HostWindows, PagesReachOnlyTheBackendAndStayOnTheirOrigin) {
    const auto answer = eval(WindowLabel::Main, R"JS(
        const violations = [];
        document.addEventListener('securitypolicyviolation', (event) => violations.push(event.effectiveDirective));
        const allowed = await (await fetch(')JS" + running.backend.origin() +
                                                    R"JS(/rest')).text();
        let blocked = 'reached';
        try { await fetch(')JS" + running.stranger.origin() +
                                                    R"JS(/steal'); } catch (error) { blocked = error.name; }
        await new Promise((resolve) => setTimeout(resolve, 0));
        return { allowed, blocked, violations };)JS");
    EXPECT_EQ(answer, R"({"allowed":"backend","blocked":"TypeError","violations":["connect-src"]})");
    EXPECT_EQ(running.backend.requests(), 1);

    // A page cannot take its window elsewhere or open windows of its own.
    eval(WindowLabel::Main, "window.open('" + running.stranger.origin() + "/popup'); location.href = '" +
                                running.stranger.origin() + "/away'; return null;");
    EXPECT_FALSE(driver::run_until([&] { return running.stranger.requests() > 0; }, 500ms));
    EXPECT_EQ(eval(WindowLabel::Main, "return location.href;"), R"("app://localhost/")");
    EXPECT_EQ(running.shell->window(WindowLabel::Video), nullptr);
}

TEST_F(HostWindows, ScreenWindowsShareLocalStorageAndReceiveEventsInOrder) {
    running.open_mini();
    eval(WindowLabel::Main, "localStorage.setItem('neugeut.shared', 'from main'); return null;");
    EXPECT_EQ(eval(WindowLabel::Mini, "return localStorage.getItem('neugeut.shared');"), R"("from main")");

    // The markers say when the events before them have all arrived.
    const std::string listen = R"JS(
        window.received = [];
        window.markers = [];
        const waiting = [];
        window.stopStatus = window.__neugeut.listen('lol-status', (payload) => window.received.push(payload.n));
        window.__neugeut.listen('marker', (payload) => {
            window.markers.push(payload);
            waiting.forEach((check) => check());
        });
        window.untilMarkers = (count) => new Promise((resolve) => {
            const check = () => window.markers.length >= count && resolve();
            waiting.push(check);
            check();
        });
        return null;)JS";
    eval(WindowLabel::Main, listen);
    eval(WindowLabel::Mini, listen);

    std::thread watcher([&] {
        for (int n = 0; n < 20; ++n)
            running.host->emit("lol-status", nlohmann::json{{"n", n}}.dump());
        running.host->emit("marker", "1");
    });
    watcher.join();
    auto expected = nlohmann::json::array();
    for (int n = 0; n < 20; ++n)
        expected.push_back(n);
    for (auto label : {WindowLabel::Main, WindowLabel::Mini}) {
        EXPECT_EQ(eval(label, R"JS(
            await window.untilMarkers(1);
            return window.received;)JS"),
                  expected.dump());
    }

    // After unlisten, events no longer reach that handler; the marker shows the later event arrived.
    eval(WindowLabel::Main, "window.stopStatus(); return null;");
    running.host->emit("lol-status", R"({"n":99})");
    running.host->emit("marker", "2");
    EXPECT_EQ(eval(WindowLabel::Main, R"JS(
        await window.untilMarkers(2);
        return [window.received.length, window.markers];)JS"),
              "[20,[1,2]]");
}

// The web processes this test process has started and that are still running.
int running_web_processes() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        const auto name_start = line.find('(') + 1;
        const auto name = line.substr(name_start, line.rfind(')') - name_start);
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && state != 'Z' && name.starts_with("WebKitWebProces"))
            ++count;
    }
    return count;
}

TEST_F(HostWindows, ScreenWindowsShareOneWebProcessAndTheVideoWindowHasItsOwn) {
    EXPECT_EQ(running_web_processes(), 1);
    running.open_mini();
    EXPECT_EQ(running_web_processes(), 1);
    EXPECT_EQ(eval(WindowLabel::Mini, "return window.__neugeut.label;"), R"("mini")");
    EXPECT_EQ(eval(WindowLabel::Main, "return window.__neugeut.label;"), R"("main")");

    ASSERT_TRUE(
        running.host->commands().call("open_video", {{"url", "https://www.youtube.com/watch?v=test"}}));
    driver::PageLoads video(*running.shell, WindowLabel::Video);
    // There is no network here: the address fails to load, and the window gets a page from memory.
    ASSERT_TRUE(video.wait_until_ended(1));
    auto shown = video.show_html("<!doctype html><p>video</p>", "https://www.youtube.com/watch?v=test");
    ASSERT_TRUE(shown) << shown.error().message;
    EXPECT_EQ(running_web_processes(), 2);
}

TEST_F(HostWindows, TheVideoWindowHostsNoBridgeAndIsDestroyedOnClose) {
    // Opened from the host's side, so that the window's loads are followed from its first one on.
    ASSERT_TRUE(running.host->commands().call(
        "open_video", {{"url", "https://www.youtube.com/results?search_query=%EC%95%84%EB%A6%AC"}}));
    driver::PageLoads loads(*running.shell, WindowLabel::Video);
    auto* video = running.shell->window(WindowLabel::Video);
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(gtk_window_get_title(video->gtk_window()), window_set::video_window({}).title.c_str());
    EXPECT_TRUE(driver::is_visible(*running.shell, WindowLabel::Video));
    // There is no network here: YouTube's addresses fail to load.
    ASSERT_TRUE(loads.wait_until_ended(1));

    // The screens' next video goes to the same window.
    EXPECT_EQ(eval(WindowLabel::Main, R"JS(
        return await window.__neugeut.invoke('open_video', { url: 'https://www.youtube.com/watch?v=next' });)JS"),
              "null");
    EXPECT_EQ(running.shell->window(WindowLabel::Video), video);
    ASSERT_TRUE(loads.wait_until_ended(2));

    // A YouTube page from memory, for what a page there can reach.
    auto shown = loads.show_html("<!doctype html><p>video</p>", "https://www.youtube.com/watch?v=test");
    ASSERT_TRUE(shown) << shown.error().message;
    EXPECT_EQ(eval(WindowLabel::Video, R"JS(
        let screens = 'reached';
        try { await fetch('app://localhost/'); } catch (error) { screens = error.name; }
        return [typeof window.__neugeut, typeof window.webkit?.messageHandlers?.neugeut, screens,
                localStorage.getItem('neugeut.shared')];)JS"),
              R"(["undefined","undefined","TypeError",null])");

    driver::request_close(*running.shell, WindowLabel::Video);
    EXPECT_TRUE(driver::run_until([&] { return running.shell->window(WindowLabel::Video) == nullptr; }, 5s));
}

// An address on this machine where nothing listens: the connection is refused at once.
std::string refusing_address() {
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/watch?v=test";
}

TEST_F(HostWindows, AVideoThatCannotBeReachedShowsTheApplicationsOwnPageWhoseButtonTriesAgain) {
    // Refused, and a server that answers without TLS (it counts the attempts).
    const std::string refused = refusing_address();
    std::string not_tls = running.stranger.origin() + "/watch?v=test";
    not_tls.replace(0, 4, "https");
    auto created = running.shell->create(window_set::video_window(refused));
    ASSERT_TRUE(created) << created.error().message;
    auto* view = running.shell->window(WindowLabel::Video)->web_view();
    // Shown and settled, in a page that has not been marked yet.
    const auto offline_page_shown = [&] {
        return driver::run_until(
            [&] {
                if (webkit_web_view_is_loading(view))
                    return false;
                auto shown = driver::evaluate(*running.shell, WindowLabel::Video,
                                              "return [document.title, typeof window.marker];", 5s);
                return shown && *shown == R"(["영상을 불러오지 못했어요","undefined"])";
            },
            driver::WAIT_LIMIT);
    };

    for (const auto& address : {refused, not_tls}) {
        SCOPED_TRACE(address);
        if (address != refused) {
            ASSERT_TRUE((*created)->navigate(address));
        }
        ASSERT_TRUE(offline_page_shown());
        // Korean only, the screens' mascot and tokens, and the address that failed kept for trying again.
        EXPECT_EQ(eval(WindowLabel::Video, R"JS(
            const picture = document.querySelector('img');
            await picture.decode();
            return [document.documentElement.lang, document.querySelector('h1').textContent,
                    document.querySelector('button').textContent, /[A-Za-z]/.test(document.body.innerText),
                    picture.naturalWidth > 0,
                    /^#[0-9a-f]{6}$/.test(getComputedStyle(document.documentElement).getPropertyValue('--color-primary').trim()),
                    location.href];)JS"),
                  nlohmann::json({"ko", "영상을 불러오지 못했어요", "다시 시도", false, true, true, address})
                      .dump());
    }
    ASSERT_TRUE(driver::save_snapshot(*running.shell, WindowLabel::Video, OUTPUT_DIR / "video-offline.png"));

    // The button goes to the address again: the server is asked once more, and a new page says so.
    const int asked = running.stranger.requests();
    eval(WindowLabel::Video,
         "window.marker = 'old page'; document.getElementById('again').click(); return null;");
    EXPECT_TRUE(driver::run_until([&] { return running.stranger.requests() > asked; }, driver::WAIT_LIMIT));
    EXPECT_TRUE(offline_page_shown());
}

TEST_F(HostWindows, ClosingAScreenWindowHidesItAndKeepsItsPage) {
    running.open_mini();
    for (auto label : {WindowLabel::Main, WindowLabel::Mini}) {
        eval(label, "window.kept = 'still here'; return null;");
        driver::request_close(*running.shell, label);
        EXPECT_TRUE(driver::run_until([&] { return !driver::is_visible(*running.shell, label); }, 5s));
        ASSERT_NE(running.shell->window(label), nullptr);
    }
    // The host runs on with both hidden, and showing a window brings back its page as it was.
    EXPECT_TRUE(running.host->show_window(WindowLabel::Main));
    EXPECT_TRUE(driver::is_visible(*running.shell, WindowLabel::Main));
    EXPECT_EQ(eval(WindowLabel::Main, "return window.kept;"), R"("still here")");
    EXPECT_EQ(eval(WindowLabel::Main, "return await window.__neugeut.invoke('lol_status');"),
              R"({"kind":"idle"})");
}

// As the application runs: the assistant window made hidden ahead of the first toggle (in the screens' one
// web process), which then shows it with its page already there.
TEST(HostPreparedWindow, TheFirstMiniToggleShowsTheWindowPreparedAheadWithItsPageLoaded) {
    FreshDirectory directory;
    RunningHost running(directory.path, window_set::mini_window());
    ASSERT_TRUE(driver::wait_for_prepared_window(*running.shell));
    auto* prepared = running.shell->prepared_window();
    EXPECT_EQ(running.shell->window(WindowLabel::Mini), nullptr);
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(prepared->gtk_window())));
    EXPECT_EQ(running_web_processes(), 1);

    running.host->tray_menu_item("mini");
    EXPECT_EQ(running.shell->window(WindowLabel::Mini), prepared);
    EXPECT_EQ(running.shell->prepared_window(), nullptr);
    EXPECT_TRUE(driver::is_visible(*running.shell, WindowLabel::Mini));
    EXPECT_FALSE(webkit_web_view_is_loading(prepared->web_view()));
    EXPECT_EQ(running.eval(WindowLabel::Mini, "return [window.__neugeut.label, location.href];"),
              R"(["mini","app://localhost/"])");
    EXPECT_EQ(running_web_processes(), 1);
    // Drawn on the screen, not only loaded.
    EXPECT_TRUE(driver::run_until([&] { return testing::colours_on_screen(*prepared) > 2; }, 10s));
}

TEST(HostRestart, LocalStorageSurvivesARestart) {
    FreshDirectory directory;
    {
        RunningHost first(directory.path);
        first.eval(WindowLabel::Main, "localStorage.setItem('neugeut.mini', 'kept'); return null;");
    }
    RunningHost second(directory.path);
    EXPECT_EQ(second.eval(WindowLabel::Main, "return localStorage.getItem('neugeut.mini');"), R"("kept")");
}

} // namespace
} // namespace neugeut::host

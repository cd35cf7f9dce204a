// The screens bundled into the host, signed in against a fresh local service that the host runs as the
// application does: the port it prefers is held by another program, so the service listens elsewhere and
// the screens learn where from the host. The sidebar's version line shows what the host's `app_info`
// answers, the game page follows the game status the host publishes, the user updates the installed
// application from the screens, and a killed service comes back under a signed-in page.

#include "core/content_rules.hpp"
#include "core/host.hpp"
#include "core/local_service.hpp"
#include "core/updater.hpp"
#include "gtk/driver.hpp"
#include "linux/local_service.hpp"
#include "linux/update_system.hpp"
#include "lol/watcher.hpp"
#include "tests/update/update_server.hpp"

#include <fstream>
#include <functional>
#include <iostream>
#include <memory>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace neugeut::host {
namespace {

using namespace std::chrono_literals;
using gtk::GtkShell;
namespace driver = gtk::driver;

const std::filesystem::path OUTPUT_DIR = NEUGEUT_TEST_OUTPUT_DIR;

// Another program's plain listener on a loopback port of its own, for as long as it lives: it accepts
// connections and never answers.
class PlainListener {
  public:
    PlainListener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, 8) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~PlainListener() { close(m_fd); }
    PlainListener(const PlainListener&) = delete;
    PlainListener& operator=(const PlainListener&) = delete;
    int port = 0;

  private:
    int m_fd = -1;
};

// Runs the service binary with `args`; with `ready_line` set, waits until it prints a line starting
// with it and leaves it running, otherwise waits for it to finish.
class ServiceProcess {
  public:
    ServiceProcess(const std::vector<std::string>& args, const std::string& ready_line) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> all{NEUGEUT_SERVICE_BIN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
        if (m_pid > 0 && !ready_line.empty())
            m_ready = wait_for_line(ready_line, 30s);
    }
    ~ServiceProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }

    bool ready() const { return m_ready; }
    const std::string& output() const { return m_output; }

    // Waits for a one-shot command to end; answers its exit status.
    int finish() {
        int status = 0;
        while (read_some(5s)) {
        }
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    bool read_some(std::chrono::milliseconds timeout) {
        pollfd poll_fd{m_out, POLLIN, 0};
        if (poll(&poll_fd, 1, static_cast<int>(timeout.count())) <= 0)
            return false;
        char buffer[4096];
        ssize_t count = read(m_out, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        m_output.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    bool wait_for_line(const std::string& start, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_output.starts_with(start) || m_output.find("\n" + start) != std::string::npos)
                return true;
            if (!read_some(100ms) && waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
        }
        return false;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    bool m_ready = false;
    std::string m_output;
};

std::filesystem::path fresh_directory(const std::string& name) {
    auto path = OUTPUT_DIR / "data" / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// `until(ready)` in every script: settles with what `ready()` gives once it is truthy, checked again at each
// change of the page, so a busy machine only makes it later (the driver's own limit still ends a stuck
// script).
constexpr std::string_view UNTIL = R"JS(
const until = (ready) => new Promise((resolve) => {
    const observer = new MutationObserver(() => check());
    const check = () => {
        const found = ready();
        if (!found) return;
        observer.disconnect();
        resolve(found);
    };
    observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    check();
});
)JS";

std::string eval_in(GtkShell& shell, WindowLabel label, std::string_view body) {
    const std::string wrapped = "return JSON.stringify(await (async () => {\n" + std::string(UNTIL) +
                                std::string(body) + "\n})()) ?? 'undefined';";
    auto answer = driver::evaluate(shell, label, wrapped);
    EXPECT_TRUE(answer) << answer.error().message;
    return answer ? nlohmann::json::parse(*answer).get<std::string>() : "";
}

std::string eval(GtkShell& shell, std::string_view body) {
    return eval_in(shell, WindowLabel::Main, body);
}

// How the host runs the service in a test: the program (the service, or a stand-in in front of it) and
// the restart schedule.
struct ServiceSetup {
    std::filesystem::path program = NEUGEUT_SERVICE_BIN;
    local_service::RestartSchedule restarts;
};

// A fresh local service run by the host's supervisor, which finds the port it prefers held by another
// program, and the real windows with a host made by `make_host` for the service's address, signed in as a
// new onboarded account: the main layout is on screen.
struct SignedIn {
    std::filesystem::path directory;
    std::string address;
    std::unique_ptr<GtkShell> shell;
    std::unique_ptr<Host> host;
    ServiceReports reports;
    // Declared last, so it stops first, while the host it reports to still exists.
    std::unique_ptr<linux_system::LocalService> service;
};

using HostMaker = std::function<std::unique_ptr<Host>(GtkShell&, const std::string& service_address)>;

void sign_in(SignedIn& run, const std::string& name, const HostMaker& make_host, ServiceSetup setup = {}) {
    run.directory = fresh_directory(name);
    const auto& directory = run.directory;
    // Whatever port the application would prefer, another program holds this one: the host must not
    // depend on it.
    PlainListener other_program;
    ASSERT_GT(other_program.port, 0);
    auto plan = local_service::plan(other_program.port, setup.program, directory / "service");
    plan.arguments.insert(plan.arguments.end(), {"--publishable-key", NEUGEUT_PUBLISHABLE_KEY});
    auto failure = std::make_shared<std::string>();
    run.service = std::make_unique<linux_system::LocalService>(
        plan, [failure](std::string problem) { *failure = problem; }, 30s,
        linux_system::Supervision{
            .on_status =
                [&run](local_service::ServiceStatus status) { run.reports.status(std::move(status)); },
            .restarts = std::move(setup.restarts)});
    ASSERT_TRUE(run.service->wait_until_settled(30s)) << "the local service could not start: " << *failure;
    ASSERT_NE(run.service->port(), other_program.port);
    run.address = run.service->address();

    auto policy = content_security_policy(run.address);
    ASSERT_TRUE(policy);
    auto created = GtkShell::create({
        .application_id = "app.neugeut.desktop.screens-tests",
        .instances = gtk::Instances::Independent,
        .data_dir = directory / "data",
        .cache_dir = directory / "cache",
        .content_security_policy = *policy,
    });
    ASSERT_TRUE(created) << created.error().message;
    run.shell = std::move(*created);
    auto& shell = *run.shell;
    run.host = make_host(shell, run.address);
    run.reports.send_to(run.host.get());
    auto started = shell.start(*run.host);
    ASSERT_TRUE(started && *started);
    ASSERT_TRUE(driver::wait_for_page(shell, WindowLabel::Main, "app://localhost/"));
    // A new account signed up as the screens' client would, its session stored where that client
    // keeps it, so the next start of the screens is signed in.
    const std::string email = "host-" + std::to_string(getpid()) + "@example.com";
    const std::string signed_up =
        eval(shell, R"JS(
        const answer = await fetch(')JS" +
                        run.address + R"JS(/auth/v1/signup', {
            method: 'POST',
            headers: { apikey: ')JS" +
                        NEUGEUT_PUBLISHABLE_KEY +
                        R"JS(', 'Content-Type': 'application/json' },
            body: JSON.stringify({ email: ')JS" +
                        email + R"JS(', password: 'secret123' }),
        });
        const session = await answer.json();
        session.expires_at ??= Math.floor(Date.now() / 1000) + session.expires_in;
        localStorage.setItem('sb-' + new URL(')JS" +
                        run.address +
                        R"JS(').hostname.split('.')[0] + '-auth-token', JSON.stringify(session));
        return answer.status;)JS");
    ASSERT_EQ(signed_up, "200");
    ServiceProcess onboard({"--data-dir", (directory / "service").string(), "--mark-onboarded", email}, "");
    ASSERT_EQ(onboard.finish(), 0) << onboard.output();

    // Start the screens again, once the first page has its typeface: a reload while its pieces are still
    // loading leaves those pieces failed in the reloaded page (WebKit keeps the cancelled loads), and the
    // typeface test below would count them.
    // Laid out first, so that every piece its text needs is asked for before the wait.
    eval(shell, "document.body.getBoundingClientRect(); await document.fonts.ready; return null;");
    driver::PageLoads loads(shell, WindowLabel::Main);
    eval(shell, "setTimeout(() => location.reload(), 0); return null;");
    ASSERT_TRUE(loads.wait_until_ended(1));
}

TEST(ScreensInHost, TheSidebarShowsTheVersionLineFromAppInfo) {
    SignedIn run;
    sign_in(run, "ScreensInHost", [](GtkShell& shell, const std::string& address) {
        return std::make_unique<Host>(shell, lol::WatcherStarter{}, nullptr, address);
    });
    if (::testing::Test::HasFatalFailure())
        return;
    auto& shell = *run.shell;
    const std::string line = eval(shell, R"JS(
        await new Promise((resolve) => {
            const drawn = () => document.querySelector('.sidebar__version') && resolve();
            new MutationObserver(drawn).observe(document.body, { childList: true, subtree: true });
            drawn();
        });
        const line = document.querySelector('.sidebar__version');
        const sidebar = document.querySelector('aside.sidebar');
        return line && [line.firstElementChild.textContent, line.firstElementChild.title,
                        sidebar.lastElementChild === line, line.lastElementChild.textContent];)JS");
    EXPECT_EQ(line, nlohmann::json(
                        {"느긋살이 v0.1.1 · linux", "WebKitGTK " + shell.version(), true, "업데이트 확인"})
                        .dump());
    // The typeface comes in pieces by Unicode range: the page loads only those its text needs, and the
    // content rules let every one of them in.
    const std::string fonts = eval(shell, R"JS(
        // Laid out first, so that every piece the text needs is asked for before the wait.
        document.body.getBoundingClientRect();
        await document.fonts.ready;
        const faces = [...document.fonts].filter((face) => face.family.replaceAll('"', '') === 'Pretendard');
        const count = (status) => faces.filter((face) => face.status === status).length;
        return [count('loaded') > 0, count('loaded') < faces.length / 4, count('error')];)JS");
    EXPECT_EQ(fonts, "[true,true,0]");
    ASSERT_TRUE(driver::save_snapshot(shell, WindowLabel::Main, OUTPUT_DIR / "main-layout-in-host.png"));
}

// The game page in the main window shows the status the host publishes: idle while no game runs, then
// a detection sent as the game watcher sends it, which switches the page to that champion.
TEST(ScreensInHost, TheGamePageFollowsTheStatusTheHostPublishes) {
    lol::LolState* state = nullptr;
    lol::EventEmitter* emitter = nullptr;
    SignedIn run;
    sign_in(run, "GamePage", [&](GtkShell& shell, const std::string& address) {
        // No watcher runs: the status stays idle, as with no game client, until the test publishes one.
        return std::make_unique<Host>(
            shell,
            [&](lol::LolState& s, lol::EventEmitter& e) {
                state = &s;
                emitter = &e;
                return std::jthread{};
            },
            nullptr, address);
    });
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(state && emitter);
    auto& shell = *run.shell;
    const std::string idle = eval(shell, R"JS(
        await until(() => document.querySelector('nav[aria-label="페이지"] button'));
        [...document.querySelectorAll('nav[aria-label="페이지"] button')].find((b) => b.textContent === '게임').click();
        await until(() => document.querySelector('.game__live') && document.querySelector('.game__picker input[placeholder^="챔피언 이름"]'));
        return document.querySelector('.game__live')?.textContent ?? null;)JS");
    EXPECT_EQ(idle, nlohmann::json("게임이 시작되면(로딩이 끝나면) 내 챔피언으로 자동으로 바뀌어요").dump());

    lol::publish(*state, *emitter, lol::GameStatus::detected("MonkeyKing", "Wukong", "KIWI"), std::cerr);
    const std::string detected = eval(shell, R"JS(
        await until(() => document.querySelector('.game__live.is-on'));
        return [document.querySelector('.game__live')?.textContent, document.querySelector('.game__picked strong')?.textContent];)JS");
    EXPECT_EQ(detected, nlohmann::json({"게임에서 오공 감지 · 모드 KIWI", "오공"}).dump());
    ASSERT_TRUE(driver::save_snapshot(shell, WindowLabel::Main, OUTPUT_DIR / "game-page-in-host.png"));
}

// Version 0.1.1 installed as a bundle in a temporary home; the maker's update host (HTTPS, a test authority
// only this program trusts) offers 0.2.0, signed by the minisign tool. The user checks and updates from the
// screens; the host installs 0.2.0 beside 0.1.1, switches `current` and restarts into it.
TEST(ScreensInHost, TheUserUpdatesToASignedNewerVersion) {
    namespace fs = std::filesystem;
    const auto home = fresh_directory("Update-home");
    const auto root = home / "neugeut-desktop";
    auto write = [](const fs::path& path, const std::string& text, bool program = false) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        if (program)
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    };
    // 0.1.1, installed as install.sh lays it out.
    write(root / "versions/0.1.1/bundle.json",
          R"({"kind":"bundle","version":"0.1.1","platform":"linux-x86_64"})");
    write(root / "versions/0.1.1/bin/neugeut-desktop", "#!/bin/sh\necho 0.1.1 > \"$1\"\n", true);
    fs::create_directory_symlink("versions/0.1.1", root / "current");
    // 0.2.0, as scripts/package makes it: one top folder in a .tar.gz, signed.
    const auto work = home / "release";
    const auto top = work / "neugeut-desktop-0.2.0-linux-x86_64";
    write(top / "bundle.json",
          R"({"kind":"bundle","name":"neugeut-desktop","version":"0.2.0","platform":"linux-x86_64"})");
    write(top / "bin/neugeut-desktop", "#!/bin/sh\necho 0.2.0 > \"$1\"\n", true);
    write(top / "share/filler", std::string(3 * 1024 * 1024, 'f'));
    testing::run_or_throw(
        "cd '" + work.string() + "' && minisign -G -W -p maker.pub -s maker.key && tar -czf b.tar.gz " +
        top.filename().string() + " && minisign -S -s maker.key -m b.tar.gz -t 'neugeut-desktop 0.2.0'");
    testing::TestAuthority authority;
    testing::UpdateServer server(authority);
    std::ifstream archive(work / "b.tar.gz", std::ios::binary);
    server.serve("/b.tar.gz", std::string(std::istreambuf_iterator<char>(archive), {}));
    const auto signature = testing::run_or_throw("base64 -w0 '" + (work / "b.tar.gz.minisig").string() + "'");
    server.serve(
        "/latest.json",
        nlohmann::json(
            {{"version", "0.2.0"},
             {"notes", "가계부가 빨라졌어요"},
             {"pub_date", "2026-12-01T09:00:00Z"},
             {"platforms", {{"linux-x86_64", {{"url", server.url("/b.tar.gz")}, {"signature", signature}}}}}})
            .dump());

    linux_system::LinuxUpdateSystem system(
        {.program = root / "current/bin/neugeut-desktop", .test_authorities = authority.authority()});
    updates::Updater updater(
        {.manifest_url = server.url("/latest.json"),
         .public_key = testing::run_or_throw("base64 -w0 '" + (work / "maker.pub").string() + "'"),
         .running_version = "0.1.1"},
        system);
    SignedIn run;
    sign_in(run, "Update", [&](GtkShell& shell, const std::string& address) {
        return std::make_unique<Host>(shell, lol::WatcherStarter{}, &updater, address);
    });
    if (::testing::Test::HasFatalFailure())
        return;
    auto& shell = *run.shell;

    const std::string offered = eval(shell, R"JS(
        const button = await until(() => document.querySelector('.update-button'));
        button.click();
        const banner = await until(() => document.querySelector('.update-banner[role="status"]'));
        return [button.textContent, banner && banner.querySelector('.update-banner__text').textContent];)JS");
    EXPECT_EQ(offered,
              nlohmann::json({"새 버전 있음",
                              "새 버전 v0.2.0이 있어요 · 가계부가 빨라졌어요. 받으면 앱이 잠깐 꺼졌다 "
                              "다시 켜져요"})
                  .dump());
    ASSERT_TRUE(driver::save_snapshot(shell, WindowLabel::Main, OUTPUT_DIR / "update-offered.png"));

    // The page keeps what the banner said while it downloaded, to look at afterwards.
    eval(shell, R"JS(
        window.seen = [];
        new MutationObserver(() => {
            const text = document.querySelector('.update-banner')?.textContent;
            if (text && window.seen.at(-1) !== text) window.seen.push(text);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
        [...document.querySelectorAll('.update-banner button')].find((b) => b.textContent === '지금 업데이트').click();
        return null;)JS");
    ASSERT_TRUE(driver::run_until([&] { return shell.restart_requested(); }, 60s))
        << eval(shell, "return window.seen;");
    const auto seen = nlohmann::json::parse(eval(shell, "return window.seen;"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "v0.2.0 받는 중… · 끝나면 다시 켜져요");
    EXPECT_EQ(seen.back(), "v0.2.0 받는 중 100% · 끝나면 다시 켜져요");

    // 0.2.0 is current, 0.1.1 stays for going back, nothing else was left behind.
    EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.2.0");
    std::vector<std::string> versions;
    for (const auto& entry : fs::directory_iterator(root / "versions"))
        versions.push_back(entry.path().filename().string());
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (std::vector<std::string>{"0.1.1", "0.2.0"}));
    // The restart starts the current version.
    const auto program = updates::restart_program(system.running_copy());
    ASSERT_TRUE(program);
    const auto started = home / "started";
    testing::run_or_throw("'" + program->string() + "' '" + started.string() + "'");
    std::ifstream started_file(started);
    std::string version;
    started_file >> version;
    EXPECT_EQ(version, "0.2.0");
}

// A stand-in in front of the service: the first start runs it; each later one first does `later`.
std::filesystem::path service_after_first_run(const std::filesystem::path& directory,
                                              const std::string& later) {
    const auto path = directory / "service-stand-in";
    const auto runs = directory / "runs";
    std::ofstream(path) << "#!/bin/sh\nif [ -e '" << runs.string() << "' ]; then\n"
                        << later << "\nfi\necho run >> '" << runs.string() << "'\nexec '"
                        << NEUGEUT_SERVICE_BIN << "' \"$@\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Collects in the page every service status the host sends and every text of the service notice.
constexpr const char* WATCH_THE_SERVICE = R"JS(
    window.statuses = [];
    window.__neugeut.listen('service-status', (status) => window.statuses.push(status.state));
    // What the notice said, from now on: nothing, as the service is up.
    window.notices = [document.querySelector('.service-notice')?.textContent ?? null];
    new MutationObserver(() => {
        const text = document.querySelector('.service-notice')?.textContent ?? null;
        if (window.notices.at(-1) !== text) window.notices.push(text);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    return null;)JS";

std::string wait_in_page(GtkShell& shell, const std::string& condition, const std::string& answer) {
    return eval(shell, "await until(() => " + condition + ");\nreturn " + answer + ";");
}

// kill -9 of the service under a signed-in page: the screens say they reconnect while it is away, the
// host starts it again on the same address with the same data, and the ledger loads, with the entry the
// service acknowledged just before the kill, without signing in again.
TEST(ScreensInHost, AKilledServiceComesBackAndThePageCarriesOnSignedIn) {
    SignedIn run;
    // Beside the run's folder, which signing in makes afresh.
    const auto directory = fresh_directory("Reconnect-stand-in");
    const auto gate = directory / "gate";
    sign_in(run, "Reconnect",
            [](GtkShell& shell, const std::string& address) {
                return std::make_unique<Host>(shell, lol::WatcherStarter{}, nullptr, address);
            },
            // The second start waits for the test, which looks at the screens while the service is away.
            {.program = service_after_first_run(directory, "while [ ! -e '" + gate.string() +
                                                               "' ]; do sleep 0.05; done"),
             .restarts = {}});
    if (::testing::Test::HasFatalFailure())
        return;
    auto& shell = *run.shell;
    const std::string session_key =
        "'sb-' + new URL('" + run.address + "').hostname.split('.')[0] + '-auth-token'";
    const std::string written = eval(shell, R"JS(
        await until(() => document.querySelector('nav[aria-label="페이지"] button'));
        const session = JSON.parse(localStorage.getItem()JS" +
                                                session_key + R"JS());
        const answer = await fetch(')JS" + run.address +
                                                R"JS(/rest/v1/ledger_entries', {
            method: 'POST',
            headers: { apikey: ')JS" + NEUGEUT_PUBLISHABLE_KEY +
                                                R"JS(', Authorization: 'Bearer ' + session.access_token,
                       'Content-Type': 'application/json', Prefer: 'return=minimal' },
            body: JSON.stringify({ kind: 'expense', amount_krw: 4321, category: '식비', memo: '재연결 전에 쓴 기록',
                                   occurred_on: new Date().toLocaleDateString('sv-SE') }),
        });
        return answer.status;)JS");
    ASSERT_EQ(written, "201");
    eval(shell, WATCH_THE_SERVICE);

    const int first = run.service->child();
    ASSERT_GT(first, 0);
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_EQ(wait_in_page(shell, "document.querySelector('.service-notice')",
                           "document.querySelector('.service-notice')?.textContent"),
              nlohmann::json("다시 연결하는 중…").dump());
    ASSERT_TRUE(driver::save_snapshot(shell, WindowLabel::Main, OUTPUT_DIR / "service-reconnecting.png"));
    std::ofstream{gate};

    EXPECT_EQ(wait_in_page(shell,
                           "window.statuses.at(-1) === 'up' && !document.querySelector('.service-notice')",
                           "[window.statuses, window.notices]"),
              R"([["away","up"],[null,"다시 연결하는 중…",null]])");
    EXPECT_NE(run.service->child(), first);
    EXPECT_EQ(run.service->address(), run.address);
    // The ledger's data loads from the service that came back, with the same session.
    const std::string ledger = eval(shell, R"JS(
        await until(() => document.querySelector('nav[aria-label="페이지"] button'));
        [...document.querySelectorAll('nav[aria-label="페이지"] button')].find((b) => b.textContent === '가계부').click();
        await until(() => document.body.innerText.includes('재연결 전에 쓴 기록'));
        return [document.body.innerText.includes('재연결 전에 쓴 기록'), !!document.querySelector('.ledger__error'),
                !!document.querySelector('nav[aria-label="페이지"]')];)JS");
    EXPECT_EQ(ledger, "[true,false,true]");
    ASSERT_TRUE(driver::save_snapshot(shell, WindowLabel::Main, OUTPUT_DIR / "service-back-ledger.png"));
}

// A service that keeps ending after a kill: the host gives up after its last try and the window says so
// in Korean, instead of trying for ever.
TEST(ScreensInHost, ACrashLoopEndsInAMessageInTheWindow) {
    SignedIn run;
    const auto directory = fresh_directory("CrashLoop-stand-in");
    sign_in(run, "CrashLoop",
            [](GtkShell& shell, const std::string& address) {
                return std::make_unique<Host>(shell, lol::WatcherStarter{}, nullptr, address);
            },
            {.program = service_after_first_run(directory, "echo 'disk full' >&2; exit 1"),
             .restarts = local_service::RestartSchedule({0ms, 50ms, 100ms})});
    if (::testing::Test::HasFatalFailure())
        return;
    auto& shell = *run.shell;
    eval(shell, WATCH_THE_SERVICE);
    ASSERT_EQ(kill(run.service->child(), SIGKILL), 0);
    const std::string message = eval(shell, R"JS(
        await until(() => document.querySelector('.service-notice[role="alert"]'));
        return [document.querySelector('.service-notice[role="alert"]')?.textContent, window.statuses.at(-1)];)JS");
    EXPECT_EQ(message, nlohmann::json({local_service::crash_loop_message("종료 코드 1"), "stopped"}).dump());
    EXPECT_EQ(run.service->child(), 0);
    ASSERT_TRUE(driver::save_snapshot(shell, WindowLabel::Main, OUTPUT_DIR / "service-crash-loop.png"));
}

} // namespace
// The assistant window is called up to type into: its field has the keyboard focus when the window comes up,
// the first time (made by the tray's item) and again after it was hidden with the focus elsewhere.
TEST(ScreensInHost, TheMiniWindowsFieldHasTheFocusWhenItIsShown) {
    SignedIn run;
    sign_in(run, "MiniFocus", [](GtkShell& shell, const std::string& address) {
        return std::make_unique<Host>(shell, lol::WatcherStarter{}, nullptr, address);
    });
    if (::testing::Test::HasFatalFailure())
        return;
    auto& shell = *run.shell;
    const std::string focused_field = R"JS(
        return await until(() => document.activeElement?.matches('.mini textarea') && 'the chat field');)JS";

    run.host->tray_menu_item("mini");
    ASSERT_TRUE(driver::wait_for_page(shell, WindowLabel::Mini, "app://localhost/"));
    EXPECT_EQ(eval_in(shell, WindowLabel::Mini, focused_field), R"("the chat field")");

    eval_in(shell, WindowLabel::Mini, "document.activeElement?.blur(); return null;");
    run.host->tray_menu_item("mini");
    ASSERT_TRUE(driver::run_until([&] { return !driver::is_visible(shell, WindowLabel::Mini); }, 10s));
    run.host->tray_menu_item("mini");
    ASSERT_TRUE(driver::run_until([&] { return driver::is_visible(shell, WindowLabel::Mini); }, 10s));
    EXPECT_EQ(eval_in(shell, WindowLabel::Mini, focused_field), R"("the chat field")");
}

} // namespace neugeut::host

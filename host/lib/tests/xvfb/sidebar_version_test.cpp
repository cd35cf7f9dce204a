// The screens bundled into the host, signed in against a fresh local service on the address they were
// built for: the sidebar's version line shows what the host's `app_info` answers, and the game page
// follows the game status the host publishes.

#include "core/content_rules.hpp"
#include "core/host.hpp"
#include "gtk/driver.hpp"
#include "lol/watcher.hpp"

#include <functional>
#include <iostream>
#include <memory>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <string>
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
const std::string BACKEND = NEUGEUT_BACKEND_URL;
const std::string PORT = BACKEND.substr(BACKEND.rfind(':') + 1);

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

std::string eval(GtkShell& shell, std::string_view body) {
    const std::string wrapped =
        "return JSON.stringify(await (async () => {\n" + std::string(body) + "\n})()) ?? 'undefined';";
    auto answer = driver::evaluate(shell, WindowLabel::Main, wrapped, 20s);
    EXPECT_TRUE(answer) << answer.error().message;
    return answer ? nlohmann::json::parse(*answer).get<std::string>() : "";
}

// A fresh local service on the address the screens were built for, and the real windows with a host made
// by `make_host`, signed in as a new onboarded account: the main layout is on screen.
struct SignedIn {
    std::filesystem::path directory;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<GtkShell> shell;
    std::unique_ptr<Host> host;
};

void sign_in(SignedIn& run, const std::string& name,
             const std::function<std::unique_ptr<Host>(GtkShell&)>& make_host) {
    run.directory = fresh_directory(name);
    const auto& directory = run.directory;
    // The screens talk to the address they were built for, so the service must answer exactly there.
    run.service = std::make_unique<ServiceProcess>(
        std::vector<std::string>{"--port", PORT, "--data-dir", (directory / "service").string(),
                                 "--publishable-key", NEUGEUT_PUBLISHABLE_KEY},
        "listening on ");
    ASSERT_TRUE(run.service->ready()) << "the local service could not start on " << BACKEND
                                      << " (is another one running there?): " << run.service->output();

    auto policy = content_security_policy(BACKEND);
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
    run.host = make_host(shell);
    auto started = shell.start(*run.host);
    ASSERT_TRUE(started && *started);
    ASSERT_TRUE(driver::wait_for_page(shell, WindowLabel::Main, "app://localhost/"));
    // A new account signed up as the screens' client would, its session stored where that client
    // keeps it, so the next start of the screens is signed in.
    const std::string email = "host-" + std::to_string(getpid()) + "@example.com";
    const std::string signed_up =
        eval(shell, R"JS(
        const answer = await fetch(')JS" +
                        BACKEND + R"JS(/auth/v1/signup', {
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
                        BACKEND +
                        R"JS(').hostname.split('.')[0] + '-auth-token', JSON.stringify(session));
        return answer.status;)JS");
    ASSERT_EQ(signed_up, "200");
    ServiceProcess onboard({"--data-dir", (directory / "service").string(), "--mark-onboarded", email}, "");
    ASSERT_EQ(onboard.finish(), 0) << onboard.output();

    // Start the screens again; the old page answers no more once it is gone.
    eval(shell, "window.beforeReload = true; setTimeout(() => location.reload(), 0); return null;");
    bool reloaded = false;
    for (int attempt = 0; attempt < 100 && !reloaded; ++attempt) {
        auto answer =
            driver::evaluate(shell, WindowLabel::Main, "return window.beforeReload === undefined;", 2s);
        reloaded = answer && *answer == "true";
        if (!reloaded)
            driver::run_until([] { return false; }, 100ms);
    }
    ASSERT_TRUE(reloaded);
}

TEST(ScreensInHost, TheSidebarShowsTheVersionLineFromAppInfo) {
    SignedIn run;
    sign_in(run, "ScreensInHost",
            [](GtkShell& shell) { return std::make_unique<Host>(shell, lol::WatcherStarter{}); });
    if (::testing::Test::HasFatalFailure())
        return;
    auto& shell = *run.shell;
    const std::string line = eval(shell, R"JS(
        for (let i = 0; i < 200 && !document.querySelector('.sidebar__version'); i++)
            await new Promise((resolve) => setTimeout(resolve, 50));
        const line = document.querySelector('.sidebar__version');
        const sidebar = document.querySelector('aside.sidebar');
        return line && [line.firstElementChild.textContent, line.firstElementChild.title,
                        sidebar.lastElementChild === line, line.lastElementChild.textContent];)JS");
    EXPECT_EQ(line, nlohmann::json(
                        {"느긋살이 v0.1.1 · linux", "WebKitGTK " + shell.version(), true, "업데이트 확인"})
                        .dump());
    ASSERT_TRUE(driver::save_snapshot(shell, WindowLabel::Main, OUTPUT_DIR / "main-layout-in-host.png"));
}

// The game page in the main window shows the status the host publishes: idle while no game runs, then
// a detection sent as the game watcher sends it, which switches the page to that champion.
TEST(ScreensInHost, TheGamePageFollowsTheStatusTheHostPublishes) {
    lol::LolState* state = nullptr;
    lol::EventEmitter* emitter = nullptr;
    SignedIn run;
    sign_in(run, "GamePage", [&](GtkShell& shell) {
        // No watcher runs: the status stays idle, as with no game client, until the test publishes one.
        return std::make_unique<Host>(shell, [&](lol::LolState& s, lol::EventEmitter& e) {
            state = &s;
            emitter = &e;
            return std::jthread{};
        });
    });
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(state && emitter);
    auto& shell = *run.shell;
    const std::string idle = eval(shell, R"JS(
        const until = async (ready) => {
            for (let i = 0; i < 200 && !ready(); i++) await new Promise((resolve) => setTimeout(resolve, 50));
        };
        await until(() => document.querySelector('nav[aria-label="페이지"] button'));
        [...document.querySelectorAll('nav[aria-label="페이지"] button')].find((b) => b.textContent === '게임').click();
        await until(() => document.querySelector('.game__live') && document.querySelector('.game__picker input[placeholder^="챔피언 이름"]'));
        return document.querySelector('.game__live')?.textContent ?? null;)JS");
    EXPECT_EQ(idle, nlohmann::json("게임이 시작되면(로딩이 끝나면) 내 챔피언으로 자동으로 바뀌어요").dump());

    lol::publish(*state, *emitter, lol::GameStatus::detected("MonkeyKing", "Wukong", "KIWI"), std::cerr);
    const std::string detected = eval(shell, R"JS(
        for (let i = 0; i < 200 && !document.querySelector('.game__live.is-on'); i++)
            await new Promise((resolve) => setTimeout(resolve, 50));
        return [document.querySelector('.game__live')?.textContent, document.querySelector('.game__picked strong')?.textContent];)JS");
    EXPECT_EQ(detected, nlohmann::json({"게임에서 오공 감지 · 모드 KIWI", "오공"}).dump());
    ASSERT_TRUE(driver::save_snapshot(shell, WindowLabel::Main, OUTPUT_DIR / "game-page-in-host.png"));
}

} // namespace
} // namespace neugeut::host

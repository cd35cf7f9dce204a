// A day of use, compressed: the host and the local service it runs, wired as the application wires them,
// with a scripted user (page changes, chats, ledger entries, the mini window, a service killed now and
// then) for a given time. Every minute it samples the process tree (this process, its web and network
// processes and the service): PSS, open files and threads; at the end it prints the growth after the
// first ten minutes.
//
// neugeut_soak MINUTES [KILL_EVERY_MINUTES]

#include "process_tree.hpp"

#include "core/content_rules.hpp"
#include "core/host.hpp"
#include "core/local_service.hpp"
#include "core/tray.hpp"
#include "gtk/driver.hpp"
#include "gtk/gtk_shell.hpp"
#include "linux/local_service.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace {

using namespace neugeut::host;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace driver = gtk::driver;

constexpr const char* DEMO_EMAIL = "demo@neugeut.local";
constexpr const char* DEMO_PASSWORD = "soak-pass-1";
constexpr const char* PUBLISHABLE_KEY = "sb_publishable_neugeut_local";

struct Sample {
    double minute = 0;
    double pss_mib = 0;
    long files = 0;
    long threads = 0;
    int processes = 0;
    // PSS by program name, to see which one grows.
    std::map<std::string, double> pss_by_program = {};
};

Sample sample(double minute) {
    Sample taken{.minute = minute};
    for (pid_t pid : bench::tree_of(getpid())) {
        const fs::path proc = "/proc/" + std::to_string(pid);
        std::error_code error;
        long files = 0;
        for (auto it = fs::directory_iterator(proc / "fd", error); !error && it != fs::directory_iterator();
             it.increment(error))
            ++files;
        if (error)
            continue; // gone meanwhile
        const double pss = bench::memory_of(pid).pss_mib;
        std::string program;
        std::getline(std::ifstream(proc / "comm"), program);
        taken.pss_mib += pss;
        taken.pss_by_program[program] += pss;
        taken.files += files;
        taken.threads += bench::status_field(pid, "Threads:");
        ++taken.processes;
    }
    return taken;
}

void print(const Sample& s) {
    std::cout << std::fixed << std::setprecision(1) << "minute " << s.minute << ": PSS " << s.pss_mib
              << " MiB (";
    const char* separator = "";
    for (const auto& [program, pss] : s.pss_by_program) {
        std::cout << separator << program << " " << pss;
        separator = ", ";
    }
    std::cout << "), open files " << s.files << ", threads " << s.threads << ", processes " << s.processes
              << std::endl;
}

// The scripted user's hands: JavaScript in the main or mini window's page.
class User {
  public:
    User(gtk::GtkShell& shell, std::string address) : m_shell(shell), m_address(std::move(address)) {}

    std::string run(WindowLabel label, const std::string& body) {
        auto answer = driver::evaluate(m_shell, label, body, 90s);
        if (!answer) {
            ++failures;
            std::cerr << "soak: a step failed: " << answer.error().message << std::endl;
            return {};
        }
        return *answer;
    }

    void sign_in() {
        run(WindowLabel::Main, R"JS(
            const answer = await fetch(')JS" +
                                   m_address + R"JS(/auth/v1/token?grant_type=password', {
                method: 'POST',
                headers: { apikey: ')JS" +
                                   PUBLISHABLE_KEY + R"JS(', 'Content-Type': 'application/json' },
                body: JSON.stringify({ email: ')JS" +
                                   DEMO_EMAIL + R"JS(', password: ')JS" + DEMO_PASSWORD + R"JS(' }),
            });
            const session = await answer.json();
            session.expires_at ??= Math.floor(Date.now() / 1000) + session.expires_in;
            localStorage.setItem('sb-127-auth-token', JSON.stringify(session));
            setTimeout(() => location.reload(), 0);
            return answer.status;)JS");
        driver::run_until([] { return false; }, 1s);
        wait_for(WindowLabel::Main, "document.querySelector('nav[aria-label=\"페이지\"] button')");
    }

    void wait_for(WindowLabel label, const std::string& condition) {
        run(label, "for (let i = 0; i < 1200 && !(" + condition +
                       "); i++) await new Promise((resolve) => setTimeout(resolve, 50));\nreturn null;");
    }

    void open_page(const std::string& name) {
        run(WindowLabel::Main, R"JS(
            const button = [...document.querySelectorAll('nav[aria-label="페이지"] button')]
                .find((b) => b.textContent === ')JS" +
                                   name + R"JS(');
            button?.click();
            return null;)JS");
    }

    // Types into the conversation screen of the window and waits for the reply to end.
    void chat(WindowLabel label, const std::string& text) {
        wait_for(label, "document.querySelector('.chat__input') && !document.querySelector('.chat__input-row "
                        "button[aria-busy=\"true\"]')");
        run(label, R"JS(
            const box = document.querySelector('.chat__input');
            Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, )JS" +
                       nlohmann::json(text).dump() + R"JS();
            box.dispatchEvent(new Event('input', { bubbles: true }));
            await new Promise((resolve) => setTimeout(resolve, 100));
            box.closest('form').requestSubmit();
            await new Promise((resolve) => setTimeout(resolve, 200));
            for (let i = 0; i < 1200; i++) {
                const button = document.querySelector('.chat__input-row button');
                if (button && button.getAttribute('aria-busy') !== 'true' && button.textContent === '보내기') break;
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
            return null;)JS");
    }

    void ledger_entry(int amount) {
        run(WindowLabel::Main, R"JS(
            const session = JSON.parse(localStorage.getItem('sb-127-auth-token'));
            const answer = await fetch(')JS" +
                                   m_address + R"JS(/rest/v1/ledger_entries', {
                method: 'POST',
                headers: { apikey: ')JS" +
                                   PUBLISHABLE_KEY + R"JS(', Authorization: 'Bearer ' + session.access_token,
                           'Content-Type': 'application/json', Prefer: 'return=minimal' },
                body: JSON.stringify({ kind: 'expense', amount_krw: )JS" +
                                   std::to_string(amount) + R"JS(,
                                       category: '식비', memo: '오래 쓰기 기록',
                                       occurred_on: new Date().toLocaleDateString('sv-SE') }),
            });
            return answer.status;)JS");
    }

    int failures = 0;

  private:
    gtk::GtkShell& m_shell;
    std::string m_address;
};

} // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60;
    const double kill_every = argc > 2 ? std::atof(argv[2]) : 10;
    std::string directory = (fs::temp_directory_path() / "neugeut-soak-XXXXXX").string();
    if (!mkdtemp(directory.data()))
        return 1;

    ServiceReports reports;
    std::atomic<int> restarts = 0;
    auto plan = local_service::plan(linux_system::free_port().value(), NEUGEUT_SERVICE_BIN,
                                    fs::path(directory) / "service");
    // Sample market and game data: the soak measures this machine's processes, not the outside sources'
    // answers (or their absence on a machine without a network).
    plan.arguments.insert(plan.arguments.end(), {"--demo-password", DEMO_PASSWORD, "--sample-data"});
    auto service = std::make_unique<linux_system::LocalService>(
        plan, [](std::string problem) { std::cerr << problem << std::endl; }, 60s,
        linux_system::Supervision{.on_status =
                                      [&](local_service::ServiceStatus status) {
                                          if (status.state == local_service::ServiceState::Up)
                                              ++restarts;
                                          reports.status(std::move(status));
                                      },
                                  .restarts = {}});
    if (!service->wait_until_settled(60s))
        return 1;
    auto policy = content_security_policy(service->address());
    auto shell = gtk::GtkShell::create({
        .application_id = "app.neugeut.desktop.soak",
        .instances = gtk::Instances::Independent,
        .data_dir = fs::path(directory) / "data",
        .cache_dir = fs::path(directory) / "cache",
        .content_security_policy = *policy,
    });
    if (!shell) {
        std::cerr << shell.error().message << std::endl;
        return 1;
    }
    int exit_code = 0;
    {
        Host host(**shell, {}, nullptr, service->address());
        reports.send_to(&host);
        if (auto started = (*shell)->start(host); !started || !*started)
            return 1;
        driver::wait_for_page(**shell, WindowLabel::Main, "app://localhost/");
        User user(**shell, service->address());
        user.sign_in();

        std::vector<std::string> pages = {"대시보드", "비서", "투자", "가계부", "웹툰", "게임", "AI 비용"};
        // PAGES (comma-separated labels) narrows the round to some pages, to tell which one grows.
        if (const char* only = std::getenv("PAGES"); only && *only) {
            pages.clear();
            std::istringstream list(only);
            for (std::string label; std::getline(list, label, ',');)
                pages.push_back(label);
        }
        const std::vector<std::string> chats = {"점심 김밥 6500원 썼어", "오늘 뭐 하면 좋을까?",
                                                "커피 4800원", "요즘 잠을 잘 못 자",
                                                "이번 달 식비 얼마나 썼어?"};
        const auto start = Clock::now();
        const auto elapsed = [&] {
            return std::chrono::duration<double, std::ratio<60>>(Clock::now() - start).count();
        };
        std::vector<Sample> samples{sample(0)};
        print(samples.back());
        double next_kill = kill_every > 0 ? kill_every - 0.5 : minutes + 1;
        int kills = 0;
        for (int step = 0; elapsed() < minutes; ++step) {
            user.open_page(pages[step % pages.size()]);
            if (pages[step % pages.size()] == "비서")
                user.chat(WindowLabel::Main, chats[(step / pages.size()) % chats.size()]);
            if (step % 5 == 0)
                user.ledger_entry(1000 + step);
            if (step % 7 == 3) {
                const bool created = (*shell)->windows().find(WindowLabel::Mini) == nullptr;
                host.tray_menu_item(tray::ITEM_MINI);
                if (created)
                    driver::wait_for_page(**shell, WindowLabel::Mini, "app://localhost/");
                if (driver::is_visible(**shell, WindowLabel::Mini)) {
                    user.wait_for(WindowLabel::Mini, "document.querySelector('.chat__input')");
                    user.chat(WindowLabel::Mini, chats[step % chats.size()]);
                }
            }
            if (elapsed() >= next_kill) {
                if (const int child = service->child(); child > 0 && ::kill(child, SIGKILL) == 0)
                    ++kills;
                next_kill += kill_every;
            }
            // A person reads what they opened before the next thing.
            driver::run_until([] { return false; }, 4s);
            if (elapsed() >= samples.size()) {
                samples.push_back(sample(elapsed()));
                print(samples.back());
            }
        }
        samples.push_back(sample(elapsed()));
        print(samples.back());

        // The first ten minutes warm caches up; shorter runs compare from their middle instead.
        const double settled_at = std::min(10.0, minutes / 2);
        const auto settled = std::find_if(samples.begin(), samples.end(),
                                          [&](const Sample& s) { return s.minute >= settled_at; });
        const auto& last = samples.back();
        std::cout << std::fixed << std::setprecision(1) << "\nafter " << last.minute << " minutes (" << kills
                  << " service kills, " << restarts.load() << " restarts, " << user.failures
                  << " failed steps):\n"
                  << "  PSS from minute " << settled->minute << ": " << settled->pss_mib << " → "
                  << last.pss_mib << " MiB (" << std::showpos << (last.pss_mib / settled->pss_mib - 1) * 100
                  << std::noshowpos << " %, goal <= +10 %)\n"
                  << "  open files: " << samples.front().files << " at the start, " << settled->files << " → "
                  << last.files << "\n"
                  << "  threads: " << samples.front().threads << " at the start, " << settled->threads
                  << " → " << last.threads << std::endl;
        exit_code = user.failures == 0 ? 0 : 2;
        reports.send_to(nullptr);
    }
    service.reset();
    shell->reset();
    fs::remove_all(directory);
    return exit_code;
}

// The assistant shortcut as the user meets it, measured in the application's own process (the same shell,
// host, tray and game watcher): the time from the key press reaching the X server to the mini window on
// the screen with its page drawn, the first time (the window was prepared hidden while the application
// sat idle) and then again and again (it was hidden again); what preparing it costs in memory; then the
// processor time the host takes while it sits idle. Prints one line per figure;
// host/bench/shortcut runs it several times and reports medians.

#include "bench_shell.hpp"
#include "core/host.hpp"
#include "core/window_set.hpp"
#include "gtk/driver.hpp"
#include "lol/watcher.hpp"
#include "process_tree.hpp"
#include "tests/xvfb/window_requests.hpp"
#include "tests/xvfb/x_desktop.hpp"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fstream>
#include <gdk/gdkx.h>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

using namespace neugeut::host;
using namespace std::chrono_literals;
namespace driver = gtk::driver;

double now_ms() {
    return double(g_get_monotonic_time()) / 1000.0;
}

// A key press and release of Ctrl+Shift+Space from another X client, the way a keyboard makes one.
class Keyboard {
  public:
    Keyboard() : m_display(XOpenDisplay(nullptr)) {}
    ~Keyboard() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ready() const { return m_display != nullptr; }
    void press_shortcut() {
        const KeyCode keys[] = {XKeysymToKeycode(m_display, XK_Control_L),
                                XKeysymToKeycode(m_display, XK_Shift_L),
                                XKeysymToKeycode(m_display, XK_space)};
        for (KeyCode key : keys)
            XTestFakeKeyEvent(m_display, key, True, CurrentTime);
        for (int i = 2; i >= 0; --i)
            XTestFakeKeyEvent(m_display, keys[i], False, CurrentTime);
        XSync(m_display, False);
    }

  private:
    Display* m_display;
};

// Runs the loop until `done`, looking again every 2 ms; answers when it first saw it. The looks
// run below the priority of drawing, so they never hold back what they wait for.
std::optional<double> time_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    guint ticker = g_timeout_add_full(
        G_PRIORITY_LOW, 2, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    const bool seen = driver::run_until(done, timeout);
    g_source_remove(ticker);
    return seen ? std::optional<double>(now_ms()) : std::nullopt;
}

// What the screen shows where the assistant window goes (it is centred): the pixels of the column and of
// the row through its middle, a sample small enough to read every few milliseconds without slowing
// down what is measured.
std::vector<guint32> mini_area_on_screen() {
    GdkWindow* root = gdk_get_default_root_window();
    const auto size = window_set::mini_window().size;
    const int left = (gdk_window_get_width(root) - size.width) / 2;
    const int top = (gdk_window_get_height(root) - size.height) / 2;
    std::vector<guint32> sample;
    const struct {
        int x, y, width, height;
    } lines[] = {{left + size.width / 2, top, 1, size.height}, {left, top + size.height / 2, size.width, 1}};
    for (const auto& line : lines) {
        gtk::GObjectPtr<GdkPixbuf> pixels(
            gdk_pixbuf_get_from_window(root, line.x, line.y, line.width, line.height));
        if (!pixels)
            return {};
        const int channels = gdk_pixbuf_get_n_channels(pixels.get());
        const int stride = gdk_pixbuf_get_rowstride(pixels.get());
        const guchar* data = gdk_pixbuf_read_pixels(pixels.get());
        for (int row = 0; row < line.height; ++row) {
            for (int column = 0; column < line.width; ++column) {
                const guchar* pixel = data + row * stride + column * channels;
                sample.push_back(guint32(pixel[0]) << 16 | guint32(pixel[1]) << 8 | pixel[2]);
            }
        }
    }
    return sample;
}

// On the screen and drawn: the window is mapped, and its place shows something else than before the
// press, and more than a blank page.
bool shown_and_drawn(gtk::GtkShell& shell, const std::vector<guint32>& before) {
    auto* mini = shell.window(WindowLabel::Mini);
    if (!mini || !gtk_widget_get_mapped(GTK_WIDGET(mini->gtk_window())))
        return false;
    const auto now = mini_area_on_screen();
    return now != before && std::set<guint32>(now.begin(), now.end()).size() > 2;
}

// Processor time in clock ticks, user and system, from a /proc stat file.
long cpu_ticks_of(const std::filesystem::path& path) {
    std::ifstream stat(path);
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

long cpu_ticks(pid_t pid) {
    return cpu_ticks_of("/proc/" + std::to_string(pid) + "/stat");
}

// This process's processor time by thread name (threads of one name added up), in clock ticks.
std::map<std::string, long> ticks_by_thread() {
    std::map<std::string, long> ticks;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ticks[name] += cpu_ticks_of(task.path() / "stat");
    }
    return ticks;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const auto idle_seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    auto fresh = bench::fresh_shell("neugeut-shortcut-bench");
    if (!fresh) {
        std::cerr << fresh.error().message << std::endl;
        return 2;
    }
    auto& shell = *fresh->shell;
    const auto& directory = fresh->directory;
    // The tray the benchmark started, so that the icon is shown as on a desktop.
    if (!testing::wait_for_tray_manager(20s))
        std::cerr << "no tray on this display; measuring without one" << std::endl;
    // "without-watcher" leaves the game watcher out, to tell its share of the idle figure from the rest.
    const bool watcher = !(argc > 3 && std::string_view(argv[3]) == "without-watcher");
    Host host(shell, watcher ? neugeut::lol::WatcherStarter(neugeut::lol::start_watcher) : nullptr);
    std::ostringstream reported;
    host.report_to(reported);
    Keyboard keyboard;
    auto started = shell.start(host);
    if (!keyboard.ready() || !started ||
        !driver::wait_for_page(shell, WindowLabel::Main, "app://localhost/")) {
        std::cerr << "the application did not start" << std::endl;
        return 2;
    }
    if (!reported.str().empty()) {
        std::cerr << reported.str();
        return 2;
    }
    // Settled: the main window's page has drawn itself.
    auto* main = shell.window(WindowLabel::Main);
    if (!driver::run_until([&] { return testing::colours_on_screen(*main) > 2; }, 30s)) {
        std::cerr << "the main window stayed blank" << std::endl;
        return 2;
    }

    // The main window fetches ahead what its pages will need while it sits idle after its start, and the
    // assistant window is prepared; the user's first press comes after that.
    auto warmed_up = driver::evaluate(shell, WindowLabel::Main, R"JS(
        await new Promise((done) => {
            const seen = () => performance.getEntriesByName('neugeut:warmed-up').length > 0;
            if (seen()) return done();
            new PerformanceObserver(() => seen() && done()).observe({ type: 'mark', buffered: true });
        });
        return null;)JS");
    if (!warmed_up) {
        std::cerr << "the main window did not finish fetching ahead: " << warmed_up.error().message
                  << std::endl;
        return 2;
    }
    if (shell.options().prepared_window && !driver::wait_for_prepared_window(shell)) {
        std::cerr << "the assistant window was not prepared" << std::endl;
        return 2;
    }
    // Settled: the memory of the whole process tree (with BENCH_NO_PREPARED_WINDOW set and without, for
    // what preparing the window costs).
    driver::run_until([] { return false; }, 3s);
    bench::Memory settled;
    for (pid_t pid : bench::tree_of(getpid())) {
        const auto memory = bench::memory_of(pid);
        settled.pss_mib += memory.pss_mib;
        settled.private_mib += memory.private_mib;
    }
    std::cout << std::fixed << "settled-memory-mib " << settled.pss_mib << " " << settled.private_mib
              << std::endl;

    // The first press shows the prepared window (or creates it). Its processor time, the host's and the web
    // process's, says what the wall time would be on a machine with nothing else to do.
    auto before = mini_area_on_screen();
    const auto web_at_start = bench::children_of(getpid());
    const long host_ticks = cpu_ticks(getpid());
    long web_ticks = 0;
    for (pid_t pid : web_at_start)
        web_ticks += cpu_ticks(pid);
    double pressed = now_ms();
    keyboard.press_shortcut();
    auto drawn = time_until([&] { return shown_and_drawn(shell, before); }, 30s);
    if (!drawn) {
        std::cerr << "the mini window never showed" << std::endl;
        return 2;
    }
    const double tick_ms = 1000.0 / double(sysconf(_SC_CLK_TCK));
    long web_ticks_after = 0;
    for (pid_t pid : bench::children_of(getpid()))
        web_ticks_after += cpu_ticks(pid);
    std::cout << std::fixed << "created-ms " << *drawn - pressed << std::endl;
    std::cout << "created-cpu-ms " << double(cpu_ticks(getpid()) - host_ticks) * tick_ms << " "
              << double(web_ticks_after - web_ticks) * tick_ms << std::endl;
    driver::wait_for_page(shell, WindowLabel::Mini, "app://localhost/");
    (void)driver::evaluate(shell, WindowLabel::Mini, "await document.fonts.ready; return null;");

    // Then it exists: a press puts it away, the next brings it back.
    std::cout << "shown-ms";
    for (int round = 0; round < rounds; ++round) {
        auto* mini = shell.window(WindowLabel::Mini);
        const auto shown = mini_area_on_screen();
        keyboard.press_shortcut();
        // Gone, and the main window has drawn itself again where it was.
        if (!time_until(
                [&] {
                    return !gtk_widget_get_mapped(GTK_WIDGET(mini->gtk_window())) &&
                           mini_area_on_screen() != shown;
                },
                10s)) {
            std::cerr << "\nthe mini window did not hide" << std::endl;
            return 2;
        }
        before = mini_area_on_screen();
        pressed = now_ms();
        keyboard.press_shortcut();
        drawn = time_until([&] { return shown_and_drawn(shell, before); }, 10s);
        if (!drawn) {
            std::cerr << "\nthe mini window did not come back" << std::endl;
            return 2;
        }
        std::cout << " " << *drawn - pressed;
        // Its keyboard focus arrives with it; the next press hides it again.
        driver::run_until([&] { return mini->has_focus().value_or(false); }, 10s);
    }
    std::cout << std::endl;

    // Idle: both windows closed to the tray, nothing asked of the application for a while; the game
    // watcher polls as it always does.
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    for (auto label : {WindowLabel::Mini, WindowLabel::Main})
        driver::request_close(shell, label);
    driver::run_until([] { return false; }, 3s);
    const auto web = bench::children_of(getpid());
    const long host_before = cpu_ticks(getpid());
    long web_before = 0;
    for (pid_t pid : web)
        web_before += cpu_ticks(pid);
    const auto threads_before = ticks_by_thread();
    const double idle_started = now_ms();
    driver::run_until([] { return false; }, std::chrono::seconds(idle_seconds));
    const double elapsed_s = (now_ms() - idle_started) / 1000.0;
    const auto threads_after = ticks_by_thread();
    long web_after = 0;
    for (pid_t pid : web)
        web_after += cpu_ticks(pid);
    const double host_percent =
        100.0 * double(cpu_ticks(getpid()) - host_before) / ticks_per_second / elapsed_s;
    const double web_percent = 100.0 * double(web_after - web_before) / ticks_per_second / elapsed_s;
    std::cout << "idle-cpu-percent " << host_percent << " web-processes " << web_percent << " over "
              << elapsed_s << " s" << std::endl;
    // Which of the host's threads took it, in milliseconds.
    std::cout << "idle-cpu-ms-by-thread";
    for (const auto& [name, ticks] : threads_after) {
        const auto before_it = threads_before.find(name);
        const long used = ticks - (before_it == threads_before.end() ? 0 : before_it->second);
        if (used > 0)
            std::cout << " " << name << "=" << double(used) * 1000.0 / ticks_per_second;
    }
    std::cout << std::endl;
    host.report_to(std::cerr);
    std::filesystem::remove_all(directory);
    return 0;
}

#pragma once

// The window shell the host's rules are written against: windows addressed by label, the system opener,
// process control, a main-thread dispatcher, and the callbacks through which the shell hands the host its
// start, close requests and bridge calls. One real implementation (gtk/) and one fake (fake/) for tests.
// Nothing outside a backend includes a toolkit or web-view header.

#include "neugeut/result.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace neugeut::host {

enum class WindowLabel { Main, Mini, Video };

std::string_view label_name(WindowLabel label);
std::optional<WindowLabel> label_from_name(std::string_view name);

struct Size {
    int width = 0;
    int height = 0;

    bool operator==(const Size&) const = default;
};

enum class Placement { Centred, ChosenBySystem };
enum class Stacking { Normal, AlwaysOnTop };
// Screens: the application's own pages, with the bridge and the shared local storage. External: a page from
// the web, in a context of its own, with no bridge and no access to the application's pages.
enum class PageKind { Screens, External };

struct WindowSpec {
    WindowLabel label = WindowLabel::Main;
    std::string title;
    Size size;
    Size min_size;
    Placement placement = Placement::Centred;
    Stacking stacking = Stacking::Normal;
    PageKind page_kind = PageKind::Screens;
    std::string address;

    bool operator==(const WindowSpec&) const = default;
};

// Operations on one live window. Every call runs on the main thread.
class Window {
  public:
    virtual ~Window() = default;
    virtual WindowLabel label() const = 0;
    virtual Result<void> navigate(const std::string& address) = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> focus() = 0;
    // Hands a host event to the listeners of the page; screen windows only.
    virtual void send_event(std::string_view name, std::string_view payload_json) = 0;
};

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // Creates, shows and focuses a window; the window set keeps it until it is destroyed.
    virtual Result<Window*> create(const WindowSpec& spec) = 0;
    virtual Window* find(WindowLabel label) = 0;
};

// Opens an address with the system's default program (the browser for web addresses).
class Opener {
  public:
    virtual ~Opener() = default;
    virtual Result<void> open(const std::string& address) = 0;
};

class ProcessControl {
  public:
    virtual ~ProcessControl() = default;
    // Ends the event loop; the process then starts itself again.
    virtual void restart() = 0;
    virtual void quit(int exit_code) = 0;
};

// Runs work on the thread that owns the windows. Callable from any thread; tasks run in the order posted.
class MainThread {
  public:
    virtual ~MainThread() = default;
    virtual void post(std::function<void()> task) = 0;
};

enum class CloseAction { Close, KeepOpen };

// What the shell calls back into. Every callback runs on the main thread.
class ShellHandler {
  public:
    virtual ~ShellHandler() = default;
    // Builds the application: creates the window `main`.
    virtual Result<void> build() = 0;
    // The start-up routine: once, after build and before the loop delivers user input.
    virtual Result<void> started() = 0;
    // The application was launched again while running.
    virtual void activated_again() = 0;
    virtual CloseAction close_requested(WindowLabel label) = 0;
    // One bridge message from the top frame of a screen window, with the address of the page that sent it;
    // answers the reply text for the page.
    virtual std::string bridge_message(WindowLabel label, std::string_view page_address,
                                       std::string_view message) = 0;
};

class Shell {
  public:
    virtual ~Shell() = default;
    virtual WindowSystem& windows() = 0;
    virtual Opener& opener() = 0;
    virtual ProcessControl& process() = 0;
    virtual MainThread& main_thread() = 0;
    // The version of the window shell in use, as major.minor.patch.
    virtual std::string version() const = 0;
    // Builds the application through `handler`, runs the event loop and answers the exit code. Fails when
    // the application cannot be built or the start-up routine fails.
    virtual Result<int> run(ShellHandler& handler) = 0;
};

} // namespace neugeut::host

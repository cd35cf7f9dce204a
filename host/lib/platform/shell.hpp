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
#include <vector>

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
    // Brings the window to the front with the keyboard focus.
    virtual Result<void> focus() = 0;
    // Shown, whether or not minimised or covered.
    virtual Result<bool> is_visible() = 0;
    // Whether the keyboard input goes to this window now.
    virtual Result<bool> has_focus() = 0;
    // Hands a host event to the listeners of the page; screen windows only.
    virtual void send_event(std::string_view name, std::string_view payload_json) = 0;
    // Shows a problem the user must know about over the window's page, until they close it.
    virtual void show_error(std::string_view message) = 0;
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
    // Asks the event loop to end; the process then ends with `exit_code`.
    virtual Result<void> quit(int exit_code) = 0;
    // Tears the shell down and ends the process at once, without returning; for when the loop cannot be
    // asked to end.
    virtual void end_now(int exit_code) = 0;
};

// The icon in the desktop's notification area (the tray) and its menu. Clicks and chosen items reach the
// ShellHandler.
struct TrayMenuItem {
    std::string id;
    std::string text;

    bool operator==(const TrayMenuItem&) const = default;
};

enum class MenuOnLeftClick { Open, Off };

struct TraySpec {
    std::string id;
    std::string tooltip;
    // In this order; every item is enabled and has no keyboard accelerator.
    std::vector<TrayMenuItem> menu;
    MenuOnLeftClick menu_on_left_click = MenuOnLeftClick::Off;

    bool operator==(const TraySpec&) const = default;
};

// Whether the desktop had somewhere to show the icon when it was built. Some desktops have no notification
// area at all; one may also appear later, and the icon then shows up there.
enum class TrayHost { Found, Missing };

class Tray {
  public:
    virtual ~Tray() = default;
    // Builds the icon (the application's window icon) with its tooltip and menu. Fails only when the icon
    // or the menu cannot be made, not when the desktop has no notification area.
    virtual Result<TrayHost> build(const TraySpec& spec) = 0;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayIconEvent {
    TrayIconEventKind kind = TrayIconEventKind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
};

// A key combination that works whichever application has the keyboard focus.
namespace modifier {
inline constexpr unsigned CONTROL = 1u << 0;
inline constexpr unsigned SHIFT = 1u << 1;
inline constexpr unsigned ALT = 1u << 2;
inline constexpr unsigned SUPER = 1u << 3;
} // namespace modifier

struct Shortcut {
    // Bits of `modifier`: exactly these are held, no others.
    unsigned modifiers = 0;
    // The key as its name is shown: "Space", "A", "F1".
    std::string key;

    bool operator==(const Shortcut&) const = default;
};

// "Ctrl+Shift+Space": the modifiers in a fixed order, then the key.
std::string display_text(const Shortcut& shortcut);

enum class KeyState { Pressed, Released };

class GlobalShortcuts {
  public:
    virtual ~GlobalShortcuts() = default;
    // Asks the desktop for the combination. `registered` runs once on the main thread with the outcome:
    // at once where the desktop answers at once, later where it asks the user first. From then on the
    // combination's presses and releases reach the ShellHandler.
    virtual void register_shortcut(const Shortcut& shortcut,
                                   std::function<void(Result<void>)> registered) = 0;
};

// Runs work on the thread that owns the windows. Callable from any thread; tasks run in the order posted.
class MainThread {
  public:
    virtual ~MainThread() = default;
    virtual void post(std::function<void()> task) = 0;
};

enum class CloseAction { Close, KeepOpen };

// Answers one bridge call with the reply text for the page. Called exactly once, on the main thread,
// at once or when the work behind the call is done.
using BridgeReply = std::function<void(std::string reply)>;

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
    // Every event of the tray icon: clicks of each button with their state, pointer enter, move, leave.
    virtual void tray_icon_event(const TrayIconEvent& event) = 0;
    // The tray menu item the user chose.
    virtual void tray_menu_item(std::string_view id) = 0;
    // Every press and release of every registered shortcut.
    virtual void shortcut_event(const Shortcut& shortcut, KeyState state) = 0;
    // One bridge message from the top frame of a screen window, with the address of the page that sent it.
    virtual void bridge_call(WindowLabel label, std::string_view page_address, std::string_view message,
                             BridgeReply reply) = 0;
    // What every screen page finds on its bridge before its own scripts run (as JSON): the application's
    // information, which the screens need before they can make their first call (the service's address).
    virtual std::string bridge_app_info() = 0;
};

class Shell {
  public:
    virtual ~Shell() = default;
    virtual WindowSystem& windows() = 0;
    virtual Opener& opener() = 0;
    virtual ProcessControl& process() = 0;
    virtual MainThread& main_thread() = 0;
    virtual Tray& tray() = 0;
    virtual GlobalShortcuts& shortcuts() = 0;
    // The version of the window shell in use, as major.minor.patch.
    virtual std::string version() const = 0;
    // Builds the application through `handler`, runs the event loop and answers the exit code. Fails when
    // the application cannot be built or the start-up routine fails.
    virtual Result<int> run(ShellHandler& handler) = 0;
};

} // namespace neugeut::host

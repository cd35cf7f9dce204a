/*
 * Runs detect_rendering against made-up device trees and prepare_toolkit against a controlled
 * environment. The first test pairs a fresh directory from devices_with with a ScopedEnvironment
 * for each case, so the machine's real devices and variables can't sway the answer. The second
 * test prepares for hardware first, because the software call leaves variables set that the
 * hardware checks expect to be absent.
 */
#include "gtk/rendering.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace neugeut::host::gtk {
namespace {

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name) {
        // The old value is copied before the variable changes, since the pointer from g_getenv may
        // not survive the g_setenv below.
        if (const char* before = g_getenv(name))
            m_before = before;
        if (value)
            g_setenv(name, value, TRUE);
        else
            g_unsetenv(name);
    }
    ~ScopedEnvironment() {
        // An empty `m_before` means the variable was unset, which differs from having been set to
        // an empty string.
        if (m_before)
            g_setenv(m_name.c_str(), m_before->c_str(), TRUE);
        else
            g_unsetenv(m_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_before;
};

// A stand-in for /dev holding the given device files.
std::filesystem::path devices_with(std::initializer_list<const char*> files) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Named after the running test, so two tests don't share a tree.
    auto root = std::filesystem::temp_directory_path() / "neugeut-rendering-test" / test->name();
    // Files left by an earlier case or run would change the answer: an old `dri/renderD128` would
    // turn the empty first case into Hardware.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    for (const char* file : files) {
        std::filesystem::create_directories((root / file).parent_path());
        std::ofstream(root / file).put('\0');
    }
    return root;
}

TEST(DetectRendering, HardwareOnlyWithAGraphicsDeviceAndNoSoftwareOverride) {
    const struct {
        std::initializer_list<const char*> devices;
        const char* always_software;
        Rendering expected;
    } cases[] = {
        {{}, nullptr, Rendering::Software},
        // A display-only device (simpledrm, efifb) has a card node but no render node.
        {{"dri/card0"}, nullptr, Rendering::Software},
        {{"dri/card0", "dri/renderD128"}, nullptr, Rendering::Hardware},
        {{"nvidiactl", "nvidia0"}, nullptr, Rendering::Hardware},
        {{"dri/renderD128"}, "1", Rendering::Software},
        {{"dri/renderD128"}, "0", Rendering::Hardware},
        {{"dri/renderD128"}, "", Rendering::Hardware},
    };
    for (const auto& c : cases) {
        // Lives for one turn of the loop, so the next case starts from the original value.
        ScopedEnvironment software("LIBGL_ALWAYS_SOFTWARE", c.always_software);
        const auto devices = devices_with(c.devices);
        EXPECT_EQ(detect_rendering(devices), c.expected)
            << testing::PrintToString(std::vector<std::string>(c.devices.begin(), c.devices.end()))
            << " LIBGL_ALWAYS_SOFTWARE=" << (c.always_software ? c.always_software : "(unset)");
    }
    ScopedEnvironment software("LIBGL_ALWAYS_SOFTWARE", nullptr);
    // A device directory that doesn't exist counts as having no graphics device, not as an error.
    EXPECT_EQ(detect_rendering("/nonexistent/devices"), Rendering::Software);
}

TEST(PrepareToolkit, SwitchesTheProbesOffOnlyUnderSoftwareAndKeepsTheUsersOwnChoice) {
    ScopedEnvironment gdk("GDK_GL", nullptr);
    ScopedEnvironment dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", nullptr);
    // Stands for a device the user chose; it must come through the software setup untouched.
    ScopedEnvironment device("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD129");

    prepare_toolkit(Rendering::Hardware);
    EXPECT_EQ(g_getenv("GDK_GL"), nullptr);
    EXPECT_EQ(g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), nullptr);

    prepare_toolkit(Rendering::Software);
    EXPECT_STREQ(g_getenv("GDK_GL"), "disable");
    EXPECT_STREQ(g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    EXPECT_STREQ(g_getenv("WEBKIT_WEB_RENDER_DEVICE_FILE"), "/dev/dri/renderD129");
}

} // namespace
} // namespace neugeut::host::gtk

#pragma once

// A program the test starts beside the host (a tray, xdotool, the application itself), watched through
// the main loop the host shares: waiting for it never stops the host from answering it.

#include "gtk/driver.hpp"

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace neugeut::host::testing {

class ChildProcess {
  public:
    // `environment`: "NAME=value" entries added to the test's own.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment = {}) {
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        gchar** env = g_get_environ();
        for (const auto& entry : environment) {
            const auto equals = entry.find('=');
            env = g_environ_setenv(env, entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(),
                                   TRUE);
        }
        m_started = g_spawn_async(nullptr, args.data(), env,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                  nullptr, &m_pid, nullptr);
        g_strfreev(env);
        if (m_started)
            g_child_watch_add(
                m_pid,
                [](GPid, gint status, gpointer self) {
                    auto* child = static_cast<ChildProcess*>(self);
                    child->m_status = status;
                },
                this);
    }
    ~ChildProcess() {
        if (m_started && !m_status) {
            kill(m_pid, SIGTERM);
            wait_for_exit(std::chrono::seconds(10));
        }
        if (m_started)
            g_spawn_close_pid(m_pid);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_started; }
    GPid pid() const { return m_pid; }
    bool running() const { return m_started && !m_status; }

    // The exit code once it has ended; nothing if it is still running when the time is up or was killed.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
        if (!m_started || !gtk::driver::run_until([&] { return m_status.has_value(); }, timeout))
            return std::nullopt;
        if (!WIFEXITED(*m_status))
            return std::nullopt;
        return WEXITSTATUS(*m_status);
    }

  private:
    bool m_started = false;
    GPid m_pid = 0;
    std::optional<int> m_status;
};

// Runs xdotool with `args` and waits for it: by then the X server has the input it made.
inline bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess tool(argv);
    return tool.wait_for_exit(std::chrono::seconds(20)) == 0;
}

} // namespace neugeut::host::testing

// What the service's benchmarks share: the service as a child process, a temporary directory that goes
// away again, figures from samples and from /proc, and the output of a command.

#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace neugeut::bench {

using Clock = std::chrono::steady_clock;

constexpr const char* KEY = "sb_publishable_neugeut_local";

// The service run from a command line (the program, or taskset and the program), ready once it has said
// where it listens; stopped with SIGTERM and waited for by stop() or when it goes out of scope.
class ServiceProcess {
  public:
    explicit ServiceProcess(const std::vector<std::string>& command) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0)
            throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            dup2(pipe_fds[1], STDOUT_FILENO);
            close(pipe_fds[0]);
            std::vector<char*> argv;
            for (const auto& arg : command)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(pipe_fds[1]);
        // Kept open while the service runs, so that it can still write to its standard output.
        m_output = fdopen(pipe_fds[0], "r");
        const std::regex ready("listening on http://[^:]+:(\\d+)");
        char line[512];
        while (fgets(line, sizeof line, m_output)) {
            std::cmatch match;
            if (std::regex_search(line, match, ready)) {
                m_port = std::stoi(match[1]);
                return;
            }
        }
        stop();
        throw std::runtime_error("the service did not start");
    }
    ServiceProcess(ServiceProcess&& other) noexcept
        : m_pid(std::exchange(other.m_pid, -1)), m_port(other.m_port),
          m_output(std::exchange(other.m_output, nullptr)) {}
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;
    ~ServiceProcess() { stop(); }

    pid_t pid() const { return m_pid; }
    int port() const { return m_port; }

    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_output) {
            std::fclose(m_output);
            m_output = nullptr;
        }
    }

  private:
    pid_t m_pid = -1;
    int m_port = 0;
    FILE* m_output = nullptr;
};

// A path under the system's temporary directory, removed with whatever is in it when it goes out of scope.
struct TempDir {
    explicit TempDir(const std::string& name) : path(std::filesystem::temp_directory_path() / name) {}
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

inline double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time (user and system) the process has used so far, in seconds. Unlike wall time it does not grow
// while other programs on the machine have the core.
inline double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty())
        return 0;
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What a shell command writes to its standard output.
inline std::string run_command(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    pclose(pipe);
    return output;
}

} // namespace neugeut::bench

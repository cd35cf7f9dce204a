#pragma once

// The benchmarks' view of a process and what it started (the web and network processes, the service):
// read from /proc, for the memory and threads they hold.

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::host::bench {

// The live (not zombie) children of `parent`.
inline std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // The command name may hold spaces and parentheses: the fields after it follow the last ')'.
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z')
            children.push_back(std::stoi(name));
    }
    return children;
}

// `root` and every process below it.
inline std::vector<pid_t> tree_of(pid_t root) {
    std::vector<pid_t> tree{root};
    for (std::size_t next = 0; next < tree.size(); ++next)
        for (pid_t child : children_of(tree[next]))
            tree.push_back(child);
    return tree;
}

// A process's memory: proportional (shared pages split among every process on the machine that maps them,
// so it moves with what else runs) and private (its own pages only), in MiB; zero for a process gone.
struct Memory {
    double pss_mib = 0;
    double private_mib = 0;
};

inline Memory memory_of(pid_t pid) {
    long pss = 0;
    long own = 0;
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.starts_with("Pss:"))
            pss += std::stol(line.substr(4));
        else if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:"))
            own += std::stol(line.substr(line.find(':') + 1));
    }
    return {double(pss) / 1024.0, double(own) / 1024.0};
}

// A number field of /proc/PID/status ("Threads:"), 0 when it cannot be read.
inline long status_field(pid_t pid, std::string_view name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name))
            return std::stol(line.substr(name.size()));
    return 0;
}

} // namespace neugeut::host::bench

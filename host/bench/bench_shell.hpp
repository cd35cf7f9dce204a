#pragma once

// The benchmarks' shell: the application's own, under its content rules and with its assistant window
// prepared ahead, with its data and caches in a fresh temporary folder, as on a new user's first start. The
// benchmark removes the folder at its end.

#include "core/content_rules.hpp"
#include "core/window_set.hpp"
#include "gtk/gtk_shell.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace neugeut::host::bench {

struct BenchShell {
    std::string content_security_policy;
    std::filesystem::path directory;
    std::unique_ptr<gtk::GtkShell> shell;
};

inline Result<BenchShell> fresh_shell(const std::string& folder_prefix) {
    auto policy = NEUGEUT_TRY(content_security_policy(NEUGEUT_BACKEND_URL));
    std::string directory = (std::filesystem::temp_directory_path() / (folder_prefix + "-XXXXXX")).string();
    if (!mkdtemp(directory.data()))
        return fail("no temporary folder for the benchmark");
    auto shell = NEUGEUT_TRY(gtk::GtkShell::create({
        .application_id = "app.neugeut.desktop.bench",
        .instances = gtk::Instances::Independent,
        .data_dir = std::filesystem::path(directory) / "data",
        .cache_dir = std::filesystem::path(directory) / "cache",
        .content_security_policy = policy,
        .prepared_window =
            std::getenv("BENCH_NO_PREPARED_WINDOW") ? std::nullopt : std::optional(window_set::mini_window()),
    }));
    return BenchShell{std::move(policy), directory, std::move(shell)};
}

} // namespace neugeut::host::bench

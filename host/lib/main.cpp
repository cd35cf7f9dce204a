// The desktop application's entry point.

#include "core/app_identity.hpp"
#include "core/content_rules.hpp"
#include "core/host.hpp"
#include "core/local_service.hpp"
#include "core/updater.hpp"
#include "gtk/gtk_shell.hpp"
#include "linux/local_service.hpp"
#include "linux/update_system.hpp"
#include "lol/watcher.hpp"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <unistd.h>
#include <vector>

#ifndef NEUGEUT_BACKEND_URL
#error "NEUGEUT_BACKEND_URL is the backend address the screens are built with"
#endif
#if !defined(NEUGEUT_UPDATE_MANIFEST_URL) || !defined(NEUGEUT_UPDATE_PUBLIC_KEY)
#error "NEUGEUT_UPDATE_MANIFEST_URL and NEUGEUT_UPDATE_PUBLIC_KEY are the update channel's build settings"
#endif

namespace {

int start_failed(const std::string& reason) {
    std::cerr << neugeut::host::START_FAILURE << ": " << reason << std::endl;
    return 1;
}

// The user's data folder, where the local service keeps its data (the run command uses the same).
std::filesystem::path user_data_dir() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return data;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / ".local/share";
}

} // namespace

int main(int, char** argv) {
    using namespace neugeut::host;
    // The system's certificate authorities only: the application trusts nothing a test would add.
    linux_system::LinuxUpdateSystem update_system({"/proc/self/exe", std::nullopt});
    updates::Updater updater(
        {
            .manifest_url = NEUGEUT_UPDATE_MANIFEST_URL,
            .public_key = NEUGEUT_UPDATE_PUBLIC_KEY,
            .running_version = std::string(identity::VERSION),
        },
        update_system);

    int exit_code = 0;
    bool restart = false;
    {
        auto shell = gtk::GtkShell::create(gtk::GtkShellOptions::for_user({}));
        if (!shell)
            return start_failed(shell.error().message);
        // A second launch only shows the running one: it must not start (or even look for) a service.
        if (!(*shell)->claim_instance())
            return 0;
        // The screens were built for the local service: start it (or use one that already answers), keep
        // it running, and stop it with the application.
        std::optional<std::string> service_address;
        ServiceReports reports;
        // After what its reports use, so it stops before they go.
        std::unique_ptr<linux_system::LocalService> service;
        if (auto port = local_service::port_of(NEUGEUT_BACKEND_URL)) {
            auto program = local_service::find_program(
                std::filesystem::read_symlink("/proc/self/exe"),
                [](const std::filesystem::path& path) { return ::access(path.c_str(), X_OK) == 0; });
            auto plan = local_service::plan(*port, program.value_or(local_service::PROGRAM_NAME),
                                            user_data_dir() / "neugeut");
            service = std::make_unique<linux_system::LocalService>(
                std::move(plan), [&](std::string problem) { reports.problem(std::move(problem)); },
                std::chrono::seconds(60),
                linux_system::Supervision{
                    .on_status =
                        [&](local_service::ServiceStatus status) { reports.status(std::move(status)); },
                    .restarts = {}});
            service_address = service->address();
        }
        // The build's address is where the screens find the backend unless the host runs the local
        // service elsewhere; the content rules follow whichever it is.
        auto policy = content_security_policy(service_address.value_or(NEUGEUT_BACKEND_URL));
        if (!policy)
            return start_failed(policy.error().message);
        (*shell)->use_content_security_policy(*policy);
        Host host(**shell, neugeut::lol::start_watcher, &updater, service_address);
        reports.send_to(&host);
        exit_code = host.run(std::cerr);
        restart = (*shell)->restart_requested();
        // The service stops before the host it reports to goes.
        service.reset();
    }
    // Everything of this run is gone (windows, web processes, the service, the claim on the application's
    // name), so the fresh start finds the place empty. An installed bundle starts its `current` version,
    // which an update has just switched.
    if (restart) {
        const auto program = updates::restart_program(update_system.running_copy());
        auto started = gtk::start_again(argv, program.value_or("/proc/self/exe"));
        return start_failed(started.error().message);
    }
    return exit_code;
}

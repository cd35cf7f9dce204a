// The desktop application's entry point.

#include "core/content_rules.hpp"
#include "core/host.hpp"
#include "gtk/gtk_shell.hpp"
#include "lol/watcher.hpp"

#include <iostream>

#ifndef NEUGEUT_BACKEND_URL
#error "NEUGEUT_BACKEND_URL is the backend address the screens are built with"
#endif

namespace {

int start_failed(const std::string& reason) {
    std::cerr << neugeut::host::START_FAILURE << ": " << reason << std::endl;
    return 1;
}

} // namespace

int main(int, char** argv) {
    using namespace neugeut::host;
    auto policy = content_security_policy(NEUGEUT_BACKEND_URL);
    if (!policy)
        return start_failed(policy.error().message);

    int exit_code = 0;
    bool restart = false;
    {
        auto shell = gtk::GtkShell::create(gtk::GtkShellOptions::for_user(*policy));
        if (!shell)
            return start_failed(shell.error().message);
        Host host(**shell, neugeut::lol::start_watcher);
        exit_code = host.run(std::cerr);
        restart = (*shell)->restart_requested();
    }
    // Everything of this run is gone (windows, web processes, the claim on the application's name), so
    // the fresh start finds the place empty.
    if (restart) {
        auto started = gtk::start_again(argv);
        return start_failed(started.error().message);
    }
    return exit_code;
}

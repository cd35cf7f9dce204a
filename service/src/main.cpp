// neugeut-service: starts the local service, or runs one of its one-shot commands.

#include "app.hpp"
#include "auth/oauth.hpp"
#include "crypto.hpp"
#include "seed/demo.hpp"

#include <csignal>
#include <iostream>

using namespace neugeut::service;

namespace {

Service* running = nullptr;

extern "C" void on_signal(int) {
    if (running)
        running->stop();
}

int fail_with_message(const std::string& message) {
    std::cerr << "neugeut-service: " << message << '\n';
    return 1;
}

int one_shot(const Options& options) {
    crypto::initialise();
    auto db = open_data_file(options.data_dir);
    if (!db)
        return fail_with_message(db.error().message);
    Clock clock;
    if (options.mark_onboarded) {
        auto marked = seed::mark_onboarded(**db, clock, *options.mark_onboarded);
        if (!marked)
            return fail_with_message(marked.error().message);
        if (!*marked)
            return fail_with_message("그 이메일로 가입한 계정이 없어요: " + *options.mark_onboarded);
        std::cout << "onboarded " << *options.mark_onboarded << std::endl;
        return 0;
    }
    auto id = auth::register_client(**db, clock, *options.add_oauth_client);
    if (!id)
        return fail_with_message("앱을 등록하지 못했어요: " + id.error().details);
    std::cout << "oauth-client id=" << *id << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    auto options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options)
        return fail_with_message(options.error().message + "\n\n" + usage());
    if (options->help) {
        std::cout << usage();
        return 0;
    }
    if (options->mark_onboarded || options->add_oauth_client)
        return one_shot(*options);

    auto service = Service::open(*options);
    if (!service)
        return fail_with_message(service.error().message);
    if (options->seed_demo) {
        auto demo = seed::seed_demo((*service)->accounts(), (*service)->executor(), options->demo_password);
        if (!demo)
            return fail_with_message(demo.error().message);
        std::cout << "demo-account email=" << demo->email << " password=" << demo->password << std::endl;
    }
    auto port = (*service)->listen();
    if (!port)
        return fail_with_message(port.error().message);
    running = service->get();
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::cout << "listening on http://" << options->address << ":" << *port << std::endl;
    (*service)->run();
    running = nullptr;
    return 0;
}

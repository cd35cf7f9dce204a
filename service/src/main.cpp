// neugeut-service: starts the local service, or runs one of its one-shot commands.

#include "app.hpp"
#include "auth/oauth.hpp"
#include "crypto.hpp"
#include "db/migrations.hpp"
#include "seed/demo.hpp"

#include <csignal>
#include <iostream>

using namespace neugeut::service;

namespace {

// Borrowed from the pointer main owns and set just around run(); null tells on_signal that there
// is nothing to stop.
Service* running = nullptr;

extern "C" void on_signal(int) {
    if (running)
        running->stop();
}

int fail_with_message(const std::string& message) {
    std::cerr << "neugeut-service: " << message << '\n';
    return 1;
}

// Connects directly with read-write access instead of going through open_for_one_shot;
// parse_options has already made sure there is a database address.
int migrate(const Options& options) {
    auto db = db::PostgresDatabase::connect(options.database_url, db::PostgresDatabase::Access::ReadWrite);
    if (!db)
        return fail_with_message(db.error().message);
    auto applied = db::migrate(**db);
    if (!applied)
        return fail_with_message("마이그레이션을 적용하지 못했어요: " + applied.error().message);
    std::cout << "migrated applied=" << *applied << " known=" << db::migrations().size() << std::endl;
    return 0;
}

// A database address wins over the data directory, which is then not opened here.
neugeut::Result<std::unique_ptr<db::Database>> open_for_one_shot(const Options& options) {
    std::unique_ptr<db::Database> db;
    if (!options.database_url.empty())
        db = NEUGEUT_TRY(open_postgres(options.database_url));
    else
        db = NEUGEUT_TRY(open_data_file(options.data_dir));
    return db;
}

// One command runs per start: migrate goes before mark_onboarded, and that before
// add_oauth_client; a later one given alongside is ignored.
int one_shot(const Options& options) {
    crypto::initialise();
    if (options.migrate)
        return migrate(options);
    auto db = open_for_one_shot(options);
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
    // The dereference relies on main, which calls this function only when one of the three
    // commands is set; the other two have returned by now.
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
    // This comes before Service::open, so a one-shot command never listens on a port and
    // --seed-demo has no effect beside it.
    if (options->mark_onboarded || options->add_oauth_client || options->migrate)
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
    // Set before the handlers are installed, so a signal they catch finds the service.
    running = service->get();
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::cout << "listening on http://" << options->address << ":" << *port << std::endl;
    (*service)->run();
    // The handlers stay installed, so the pointer is cleared before the service is destroyed on
    // return.
    running = nullptr;
    return 0;
}

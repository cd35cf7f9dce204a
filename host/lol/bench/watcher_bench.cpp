// What the game watcher costs: the CPU time of one cycle against a fake game client (the first cycle of
// a game with its TLS handshake, then the steady cycles of a running game, then cycles with no game),
// the events an hour of an unchanged game sends, and the watcher's CPU share over 60 s with no game.
// Figures, not verdicts. Only the watcher's own thread is timed; the fake server's work is not counted.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "fake_live_client.hpp"
#include "lol/watcher.hpp"
#include "test_pki.hpp"

namespace {

using namespace neugeut::lol;
using namespace std::chrono_literals;
using riot_tls::testing::Answer;
using riot_tls::testing::FakeLiveClient;
using riot_tls::testing::TestPki;

double cpu_seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct CountingEmitter : EventEmitter {
    int events = 0;
    void emit(std::string_view, std::string) override { ++events; }
};

// Ten players with the kind of extra keys the real list carries, so the body is of a realistic size.
std::string ten_players() {
    std::string list = "[";
    for (int index = 0; index < 10; ++index) {
        std::string name = index == 7 ? "Faker" : "Player" + std::to_string(index);
        if (index > 0)
            list += ",";
        list +=
            R"({"championName":"아리","rawChampionName":"game_character_displayname_Ahri","riotId":")" +
            name + R"(#KR1","riotIdGameName":")" + name + R"(","summonerName":")" + name +
            R"(#KR1","team":"ORDER","level":11,"isBot":false,"isDead":false,"position":"MIDDLE",)"
            R"("items":[{"itemID":3020,"displayName":"마법사의 신발","count":1,"price":1100,"slot":0}],)"
            R"("runes":{"keystone":{"id":8112,"displayName":"감전"}},)"
            R"("scores":{"assists":3,"creepScore":120,"deaths":1,"kills":4,"wardScore":9.5},)"
            R"("summonerSpells":{"summonerSpellOne":{"displayName":"점멸"},"summonerSpellTwo":{"displayName":"점화"}}})";
    }
    return list + "]";
}

Watcher make_watcher(const std::string& base_url, const std::string& root_pem) {
    auto watcher = Watcher::create({.base_url = base_url, .root_pem = root_pem});
    if (!watcher) {
        std::fprintf(stderr, "cannot start the watcher: %s\n", watcher.error().message.c_str());
        std::exit(1);
    }
    return std::move(*watcher);
}

} // namespace

int main(int argc, char** argv) {
    const auto idle_window = argc > 1 ? std::chrono::seconds(std::stoi(argv[1])) : 60s;

    TestPki pki;
    pki.make_key("root", "RSA:2048");
    pki.make_key("server", "RSA:2048");
    pki.make_root("root");
    pki.issue("server", "server", "root");
    const std::string root_pem = pki.certificate_pem("root");
    FakeLiveClient game({.chain = pki.certificate_path("server"), .key = pki.key_path("server")});
    const std::string players = ten_players();
    game.set_answer("/activeplayername", Answer::json(R"("Faker#KR1")"));
    game.set_answer("/playerlist", Answer::json(players));
    game.set_answer("/gamestats", Answer::json(R"({"gameMode":"CLASSIC","gameTime":1234.5})"));
    const std::string no_game =
        "https://127.0.0.1:" + std::to_string(riot_tls::testing::unused_port()) + "/liveclientdata";

    // 1. The start of the task (trust and HTTPS client), and the first cycle of a game: new connection,
    // TLS handshake, three requests.
    std::vector<double> starts;
    std::vector<double> first_cycles;
    for (int run = 0; run < 20; ++run) {
        LolState state;
        CountingEmitter emitter;
        double started = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        Watcher watcher = make_watcher(game.base_url(), root_pem);
        starts.push_back(cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - started);
        double before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        watcher.run_cycle(state, emitter);
        first_cycles.push_back(cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - before);
    }

    // 2. An hour of an unchanged game: 720 cycles at the 5-second period, run back to back.
    LolState state;
    CountingEmitter emitter;
    Watcher watcher = make_watcher(game.base_url(), root_pem);
    watcher.run_cycle(state, emitter);
    const int connections_before = game.connections();
    std::vector<double> steady_cycles;
    for (int cycle = 0; cycle < 720; ++cycle) {
        double before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        watcher.run_cycle(state, emitter);
        steady_cycles.push_back(cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - before);
    }

    // 3. Cycles with no game client: the connection is refused.
    LolState quiet_state;
    CountingEmitter quiet_emitter;
    Watcher quiet = make_watcher(no_game, root_pem);
    std::vector<double> idle_cycles;
    for (int cycle = 0; cycle < 200; ++cycle) {
        double before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        quiet.run_cycle(quiet_state, quiet_emitter);
        idle_cycles.push_back(cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - before);
    }

    // Back to back, so with warm caches; the task below wakes every 5 s and pays the cold start of each
    // cycle as well, which is why its share is the figure to judge.
    std::printf("watcher CPU time (median of back-to-back runs, watcher thread only)\n");
    std::printf("  start (root, trust, HTTPS client), once a run: %8.3f ms  (n=%zu)\n", median(starts) * 1e3,
                starts.size());
    std::printf("  first cycle of a game (handshake, 3 requests): %8.3f ms  (n=%zu)\n",
                median(first_cycles) * 1e3, first_cycles.size());
    std::printf("  steady cycle in a game (reused connection, 2): %8.3f ms  (n=%zu)\n",
                median(steady_cycles) * 1e3, steady_cycles.size());
    std::printf("  cycle with no game (connection refused):       %8.3f ms  (n=%zu)\n",
                median(idle_cycles) * 1e3, idle_cycles.size());
    std::printf("  first / steady cycle: %.1fx\n", median(first_cycles) / median(steady_cycles));
    std::printf("an hour of an unchanged game (720 cycles): %d event(s) after the first detection, %d new "
                "connection(s), game stats asked %d time(s) in all\n",
                emitter.events - 1, game.connections() - connections_before, game.requests("/gamestats"));

    // 4. The real task with its 5-second pause and no game client: its own thread's CPU time, and the
    // whole process's (the main thread only sleeps meanwhile).
    LolState task_state;
    CountingEmitter task_emitter;
    double process_before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    auto wall_before = std::chrono::steady_clock::now();
    double task_used = 0;
    {
        std::jthread task =
            start_watcher_with(task_state, task_emitter, {.base_url = no_game, .root_pem = root_pem});
        clockid_t task_clock{};
        pthread_getcpuclockid(task.native_handle(), &task_clock);
        std::this_thread::sleep_for(idle_window);
        task_used = cpu_seconds(task_clock);
    }
    double used = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_before;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    std::printf(
        "watcher task with no game over %.0f s, start included (goal: well under 0.1 %% of a core):\n", wall);
    std::printf("  watcher thread: %6.2f ms CPU, %.5f %% of one core\n", task_used * 1e3,
                task_used / wall * 100);
    std::printf("  whole process:  %6.2f ms CPU, %.5f %% of one core, %d event(s)\n", used * 1e3,
                used / wall * 100, task_emitter.events);
    return 0;
}

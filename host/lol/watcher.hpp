#pragma once

// The game watcher: a background task that looks at the live client every five seconds and publishes
// the game status into LolState, announcing each change to every screen window.

#include <chrono>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include <neugeut/result.hpp>

#include "lol/event_emitter.hpp"
#include "lol/game_status.hpp"
#include "lol/live_client.hpp"
#include "lol/lol_state.hpp"
#include "riot_tls/https_client.hpp"
#include "riot_tls/riot_root.hpp"

namespace neugeut::lol {

inline constexpr std::string_view LOL_STATUS_EVENT = "lol-status";

// What a test may change; the application always runs with the defaults.
struct WatcherOptions {
    std::string base_url = std::string(LIVE_CLIENT_BASE_URL);
    std::string_view root_pem = riot_tls::RIOT_ROOT_PEM;
    std::chrono::milliseconds pause{5000};
    std::chrono::milliseconds request_timeout{2000};
    std::ostream* error_output = nullptr; // the process's error output when null
};

// Stores `status` unless it equals the stored one; a change to an error is written as one line to
// `error_output`, and every change is sent as `lol-status` to every window, all under LolState's lock so
// events leave in the order of the stored values.
void publish(LolState& state, EventEmitter& emitter, GameStatus status, std::ostream& error_output);

class Watcher {
  public:
    // Reads the game's address. The trust and the HTTPS client are set up only once something answers
    // there: most of the time no game runs, and TLS set up for nothing holds megabytes all day. On failure
    // the message is the status to publish.
    static Result<Watcher> create(WatcherOptions options = {});

    // One cycle: fetch a status, remember its game mode for the next cycle, publish it. Until the HTTPS
    // client exists, a refused connection is no game, without TLS. Returns false when the watcher cannot
    // go on: `stop` was requested while it ran (nothing is published), or the HTTPS set-up failed (its
    // reason is published).
    bool run_cycle(LolState& state, EventEmitter& emitter, std::stop_token stop = {});

    // The cycles with their pause, until `stop` is requested.
    void run(LolState& state, EventEmitter& emitter, std::stop_token stop);

  private:
    // The host and port of the game's address, as a connection needs them.
    struct Endpoint {
        std::string host;
        std::string port;
    };

    Watcher(WatcherOptions options, Endpoint endpoint);

    WatcherOptions m_options;
    Endpoint m_endpoint;
    std::unique_ptr<riot_tls::HttpsClient> m_https; // none until the game first answers
    std::optional<std::string> m_cached_game_mode;
};

// The start of the watcher for the host's start-up routine (a lol::WatcherStarter): the returned thread
// runs until it is destroyed, which stops it, also in the middle of a request or a pause.
std::jthread start_watcher(LolState& state, EventEmitter& emitter);
std::jthread start_watcher_with(LolState& state, EventEmitter& emitter, WatcherOptions options);

} // namespace neugeut::lol

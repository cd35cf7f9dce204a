#include "lol/watcher.hpp"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <type_traits>

namespace neugeut::lol {
namespace {

static_assert(std::is_nothrow_move_assignable_v<GameStatus>, "publish relies on a store that cannot fail");

std::ostream& error_output_of(const WatcherOptions& options) {
    return options.error_output != nullptr ? *options.error_output : std::cerr;
}

} // namespace

void publish(LolState& state, EventEmitter& emitter, GameStatus status, std::ostream& error_output) {
    // A holder that ends abnormally must not make later publishing impossible. std::mutex cannot be
    // poisoned: if anything below throws, the lock guard inside with_lock releases the lock while
    // unwinding, so the next cycle takes it as usual and finds the value unchanged, because the value is
    // only replaced in the last step, by a move that cannot throw.
    state.with_lock([&](GameStatus& stored) {
        if (stored == status)
            return;
        if (const auto* failed = status.as_error())
            error_output << "롤 챔피언 감지: " << failed->message << std::endl;
        try {
            emitter.emit(LOL_STATUS_EVENT, status.to_json_text());
        } catch (...) {
            // A window that cannot be told now reads the status with lol_status later.
        }
        stored = std::move(status);
    });
}

Result<Watcher> Watcher::create(WatcherOptions options) {
    auto verifier = riot_tls::RiotVerifier::create(options.root_pem);
    if (!verifier)
        return fail(verifier.error().message);
    auto https = riot_tls::HttpsClient::create(*verifier, {.total_timeout = options.request_timeout});
    if (!https)
        return fail("HTTPS 준비 실패: " + https.error().message);
    return Watcher(std::move(options), std::move(*https));
}

Watcher::Watcher(WatcherOptions options, std::unique_ptr<riot_tls::HttpsClient> https)
    : m_options(std::move(options)), m_https(std::move(https)) {}

bool Watcher::run_cycle(LolState& state, EventEmitter& emitter, std::stop_token stop) {
    GameStatus status;
    try {
        status = fetch_status(*m_https, m_options.base_url, m_cached_game_mode, stop);
    } catch (const std::exception& failure) {
        // Nothing in a fetch is meant to throw; should it (memory, say), the cycle still ends in a
        // status and the loop goes on.
        status = GameStatus::error(failure.what());
    } catch (...) {
        status = GameStatus::error("게임 상태를 알아내지 못했어요");
    }
    // A request cut short because the host is quitting says nothing about the game.
    if (stop.stop_requested())
        return false;

    // The mode is kept for as long as the game keeps being detected with one.
    const auto* detected = status.as_detected();
    m_cached_game_mode = detected != nullptr ? detected->game_mode : std::nullopt;

    try {
        publish(state, emitter, std::move(status), error_output_of(m_options));
    } catch (...) {
        // The stored status is unchanged; the next cycle publishes again.
    }
    return true;
}

void Watcher::run(LolState& state, EventEmitter& emitter, std::stop_token stop) {
    std::mutex pause_mutex;
    std::condition_variable_any pause;
    while (run_cycle(state, emitter, stop)) {
        // Nothing but a stop request ends the pause early.
        std::unique_lock lock(pause_mutex);
        pause.wait_for(lock, stop, m_options.pause, [] { return false; });
        if (stop.stop_requested())
            return;
    }
}

std::jthread start_watcher(LolState& state, EventEmitter& emitter) {
    return start_watcher_with(state, emitter, WatcherOptions{});
}

std::jthread start_watcher_with(LolState& state, EventEmitter& emitter, WatcherOptions options) {
    return std::jthread([&state, &emitter, options = std::move(options)](std::stop_token stop) mutable {
        std::ostream& error_output = error_output_of(options);
        auto watcher = Watcher::create(std::move(options));
        if (!watcher) {
            // The watcher ends here for the rest of the run; LolState keeps this error.
            try {
                publish(state, emitter, GameStatus::error(watcher.error().message), error_output);
            } catch (...) {
            }
            return;
        }
        watcher->run(state, emitter, stop);
    });
}

} // namespace neugeut::lol

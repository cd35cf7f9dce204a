#include "lol/watcher.hpp"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <type_traits>
#include <unistd.h>

namespace neugeut::lol {
namespace {

static_assert(std::is_nothrow_move_assignable_v<GameStatus>, "publish relies on a store that cannot fail");

std::ostream& error_output_of(const WatcherOptions& options) {
    return options.error_output != nullptr ? *options.error_output : std::cerr;
}

Result<std::unique_ptr<riot_tls::HttpsClient>> set_up_https(const WatcherOptions& options) {
    auto verifier = riot_tls::RiotVerifier::create(options.root_pem);
    if (!verifier)
        return fail(verifier.error().message);
    auto https = riot_tls::HttpsClient::create(*verifier, {.total_timeout = options.request_timeout});
    if (!https)
        return fail("HTTPS 준비 실패: " + https.error().message);
    return std::move(*https);
}

struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0)
            close(fd);
    }
};

// Whether a plain connection to `host`:`port` is refused, which is what no game looks like. Anything
// else (an answer, a time-out, another error, a stop) is left for the HTTPS client to find out and
// report, exactly as it would without this look.
bool connection_refused(const std::string& host, const std::string& port, std::chrono::milliseconds timeout,
                        const std::stop_token& stop) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr)
        return false;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    Socket socket_of{::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (socket_of.fd < 0)
        return false;
    if (connect(socket_of.fd, found->ai_addr, found->ai_addrlen) == 0)
        return false;
    if (errno != EINPROGRESS)
        return errno == ECONNREFUSED;
    // Looked at in short slices, so that a stop request is seen soon.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline) {
        pollfd watched{socket_of.fd, POLLOUT, 0};
        const int ready = poll(&watched, 1, 100);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(socket_of.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            return error == ECONNREFUSED;
        }
    }
    return false;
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
    // https://host[:port][/path], with the host as a name or an IPv4 address.
    constexpr std::string_view SCHEME = "https://";
    const std::string_view address = options.base_url;
    const auto authority =
        address.starts_with(SCHEME)
            ? address.substr(SCHEME.size(), address.find('/', SCHEME.size()) - SCHEME.size())
            : std::string_view();
    const auto colon = authority.find(':');
    Endpoint endpoint{std::string(authority.substr(0, colon)),
                      colon == std::string_view::npos ? "443" : std::string(authority.substr(colon + 1))};
    if (endpoint.host.empty() || endpoint.port.empty() ||
        endpoint.port.find_first_not_of("0123456789") != std::string::npos)
        return fail("게임 주소를 읽지 못했어요: " + options.base_url);
    return Watcher(std::move(options), std::move(endpoint));
}

Watcher::Watcher(WatcherOptions options, Endpoint endpoint)
    : m_options(std::move(options)), m_endpoint(std::move(endpoint)) {}

bool Watcher::run_cycle(LolState& state, EventEmitter& emitter, std::stop_token stop) {
    if (!m_https && !connection_refused(m_endpoint.host, m_endpoint.port, m_options.request_timeout, stop)) {
        if (stop.stop_requested())
            return false;
        auto https = set_up_https(m_options);
        if (!https) {
            // The watcher ends here for the rest of the run; LolState keeps this error.
            try {
                publish(state, emitter, GameStatus::error(https.error().message), error_output_of(m_options));
            } catch (...) {
            }
            return false;
        }
        m_https = std::move(*https);
    }
    GameStatus status;
    try {
        status = m_https ? fetch_status(*m_https, m_options.base_url, m_cached_game_mode, stop)
                         : GameStatus::idle();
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

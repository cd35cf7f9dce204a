#pragma once

// The local service (the default backend): when the screens were built for it, the application starts it
// as a child process with the user's data, unless a local service already answers on its port, watches it
// and starts it again when it ends unexpectedly, and stops it on quit.

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::host::local_service {

inline constexpr std::string_view START_FAILURE = "로컬 서비스를 시작하지 못했어요";
inline constexpr std::string_view PROGRAM_NAME = "neugeut-service";
// The event the screens follow while the service is away and back; `service_status` answers the same.
inline constexpr std::string_view STATUS_EVENT = "service-status";

// The port of the backend address when it is the local service on this machine (plain HTTP on the
// loopback address), none for any other backend.
std::optional<int> port_of(std::string_view backend_url);
// The backend address of the local service on `port`.
std::string address_on(int port);

struct Plan {
    int port = 0;
    std::filesystem::path program;
    std::filesystem::path data_dir;
    std::vector<std::string> arguments;

    // The same service on another port.
    Plan on_port(int other_port) const;
};

// Where the service program is for the application at `program` (beside it in a bundle or package, or
// in the build folder's service directory), none when it is in neither place.
std::optional<std::filesystem::path>
find_program(const std::filesystem::path& program,
             const std::function<bool(const std::filesystem::path&)>& exists);

// The service on the loopback address and `port`, keeping its data in `data_dir`, with the demo account.
Plan plan(int port, std::filesystem::path service_program, const std::filesystem::path& data_dir);

// What holds the port the screens were built for.
enum class PortHolder { Nobody, LocalService, OtherProgram };

// Whether an answer to `GET /auth/v1/health` comes from a local service of this application: another
// program on the port (a hosted service's development stack, anything else) must not be taken for one.
bool names_the_local_service(std::string_view answer_body);

// Up: it answers. Away: it ended unexpectedly and is being started again. Stopped: it kept ending, so the
// host gave up; `message` says so to the user.
enum class ServiceState { Up, Away, Stopped };

struct ServiceStatus {
    ServiceState state = ServiceState::Up;
    std::string message;

    nlohmann::ordered_json to_json() const;
    bool operator==(const ServiceStatus&) const = default;
};

// When to start the service again after it ended unexpectedly: at once, then after a pause that doubles
// with each end in a row, until a crash loop is plain; a run that lasted a while starts the count afresh.
class RestartSchedule {
  public:
    using Clock = std::chrono::steady_clock;

    RestartSchedule() : RestartSchedule(default_pauses()) {}
    explicit RestartSchedule(std::vector<std::chrono::milliseconds> pauses,
                             std::chrono::milliseconds long_enough = std::chrono::seconds(30))
        : m_pauses(std::move(pauses)), m_long_enough(long_enough) {}

    static std::vector<std::chrono::milliseconds> default_pauses();

    // The pause before the next start after a run of `lasted`; none when the host should stop trying.
    std::optional<std::chrono::milliseconds> after_end(std::chrono::milliseconds lasted);

  private:
    std::vector<std::chrono::milliseconds> m_pauses;
    std::chrono::milliseconds m_long_enough;
    std::size_t m_ends_in_a_row = 0;
};

// The sentence the screens show when the host stopped starting the service; `last_end` says how it ended.
std::string crash_loop_message(std::string_view last_end);

} // namespace neugeut::host::local_service

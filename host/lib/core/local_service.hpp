#pragma once

// The local service (the default backend): when the screens were built for it, the application starts it
// as a child process with the user's data, unless one already answers on its port, and stops it on quit.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::host::local_service {

inline constexpr std::string_view START_FAILURE = "로컬 서비스를 시작하지 못했어요";
inline constexpr std::string_view PROGRAM_NAME = "neugeut-service";

// The port of the backend address when it is the local service on this machine (plain HTTP on the
// loopback address), none for any other backend.
std::optional<int> port_of(std::string_view backend_url);

struct Plan {
    int port = 0;
    std::filesystem::path program;
    std::vector<std::string> arguments;
};

// Where the service program is for the application at `program` (beside it in a bundle or package, or
// in the build folder's service directory), none when it is in neither place.
std::optional<std::filesystem::path>
find_program(const std::filesystem::path& program,
             const std::function<bool(const std::filesystem::path&)>& exists);

// The service on the loopback address and `port`, keeping its data in `data_dir`, with the demo account.
Plan plan(int port, std::filesystem::path service_program, const std::filesystem::path& data_dir);

} // namespace neugeut::host::local_service

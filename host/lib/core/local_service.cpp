#include "core/local_service.hpp"

#include <boost/url/parse.hpp>

#include <charconv>

namespace neugeut::host::local_service {

std::optional<int> port_of(std::string_view backend_url) {
    auto parsed = boost::urls::parse_absolute_uri(backend_url);
    if (!parsed || parsed->scheme() != "http")
        return std::nullopt;
    const auto host = parsed->host();
    if (host != "127.0.0.1" && host != "localhost")
        return std::nullopt;
    if (!parsed->has_port())
        return 80;
    int port = 0;
    const auto text = parsed->port();
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port <= 0 || port > 65535)
        return std::nullopt;
    return port;
}

std::optional<std::filesystem::path>
find_program(const std::filesystem::path& program,
             const std::function<bool(const std::filesystem::path&)>& exists) {
    const auto folder = program.parent_path();
    // Beside the application (bundle: bin/, package: its library folder), or in a build folder, where the
    // application is host/lib/neugeut-desktop and the service service/neugeut-service.
    for (const auto& candidate :
         {folder / PROGRAM_NAME, folder.parent_path().parent_path() / "service" / PROGRAM_NAME})
        if (exists(candidate))
            return candidate;
    return std::nullopt;
}

Plan plan(int port, std::filesystem::path service_program, const std::filesystem::path& data_dir) {
    return {port,
            std::move(service_program),
            {"--port", std::to_string(port), "--address", "127.0.0.1", "--data-dir", data_dir.string(),
             "--seed-demo"}};
}

} // namespace neugeut::host::local_service

/*
 * Holds the decisions about the local service as plain functions and values; nothing here starts a
 * process or opens a connection. port_of tells whether a backend address means the local service,
 * find_program and plan give what to run and with which arguments, and names_the_local_service
 * judges an answer on the port. RestartSchedule is the one type whose method changes its own
 * state: it counts ends in a row between calls.
 */
#include "core/local_service.hpp"

#include <boost/url/parse.hpp>

#include <charconv>
#include <iterator>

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

std::string address_on(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

std::optional<std::filesystem::path>
find_program(const std::filesystem::path& program,
             const std::function<bool(const std::filesystem::path&)>& exists) {
    // For build/host/lib/neugeut-desktop the candidates are build/host/lib/neugeut-service, then
    // build/service/neugeut-service. The first that exists wins.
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
            data_dir,
            {"--port", std::to_string(port), "--address", "127.0.0.1", "--data-dir", data_dir.string(),
             "--seed-demo"}};
}

Plan Plan::on_port(int other_port) const {
    Plan moved = *this;
    moved.port = other_port;
    // Only the port changes: any setting added to the plan stays.
    for (auto argument = moved.arguments.begin(); argument != moved.arguments.end(); ++argument) {
        // The port is held twice, in the field and in the arguments, and both must change
        // together. The check on the next argument keeps a trailing "--port" from being written
        // past the end.
        if (*argument == "--port" && std::next(argument) != moved.arguments.end()) {
            *std::next(argument) = std::to_string(other_port);
            break;
        }
    }
    return moved;
}

bool names_the_local_service(std::string_view answer_body) {
    // With exceptions off, text that is not JSON gives a discarded value, which the object check
    // below turns into false.
    const auto json = nlohmann::json::parse(answer_body, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return false;
    const auto name = json.find("name");
    return name != json.end() && name->is_string() && name->get<std::string>() == PROGRAM_NAME;
}

nlohmann::ordered_json ServiceStatus::to_json() const {
    nlohmann::ordered_json json;
    switch (state) {
    case ServiceState::Up:
        json["state"] = "up";
        break;
    case ServiceState::Away:
        json["state"] = "away";
        break;
    case ServiceState::Stopped:
        json["state"] = "stopped";
        break;
    }
    json["message"] = message.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(message);
    return json;
}

std::vector<std::chrono::milliseconds> RestartSchedule::default_pauses() {
    using std::chrono::milliseconds;
    // About a quarter of a minute of tries in all: long enough for a passing cause (a full disk being
    // cleared, a port let go), short enough that the user is told soon.
    return {milliseconds(0),    milliseconds(500),  milliseconds(1000),
            milliseconds(2000), milliseconds(4000), milliseconds(8000)};
}

std::optional<std::chrono::milliseconds> RestartSchedule::after_end(std::chrono::milliseconds lasted) {
    // The reset comes before the limit check, so a long run earns a full new set of tries. With
    // the default pauses, six short runs in a row give 0 to 8000 ms and the seventh gives none.
    if (lasted >= m_long_enough)
        m_ends_in_a_row = 0;
    if (m_ends_in_a_row >= m_pauses.size())
        return std::nullopt;
    return m_pauses[m_ends_in_a_row++];
}

std::string crash_loop_message(std::string_view last_end) {
    return "로컬 서비스가 계속 멈춰서 더 이상 다시 시작하지 않아요 (" + std::string(last_end) +
           "). 앱을 끝냈다가 다시 켜 주세요.";
}

} // namespace neugeut::host::local_service

#pragma once

// The commands the screens call through the bridge: the host's own (`app_info`, `lol_status`,
// `open_video`) and the shell operations they rely on (open an address, restart).

#include "core/local_service.hpp"
#include "lol/lol_state.hpp"
#include "platform/shell.hpp"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>

namespace neugeut::host {

// The local service's last status, shared by the thread that watches it and the commands.
class ServiceStatusCell {
  public:
    local_service::ServiceStatus current() const {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    // Answers whether it changed.
    bool store(local_service::ServiceStatus status) {
        std::lock_guard lock(m_mutex);
        if (m_status == status)
            return false;
        m_status = std::move(status);
        return true;
    }

  private:
    mutable std::mutex m_mutex;
    local_service::ServiceStatus m_status;
};

class Commands {
  public:
    // `version` is the running application's version as `app_info` answers it; `no_self_update` says why
    // this copy never updates itself (none when it does), so the screens can say so calmly;
    // `service_address` is where the screens reach the local service the host runs (none: the address
    // they were built with).
    Commands(Shell& shell, const lol::LolState& lol_state, std::string version,
             std::optional<std::string> no_self_update = std::nullopt,
             std::optional<std::string> service_address = std::nullopt,
             const ServiceStatusCell* service_status = nullptr)
        : m_shell(shell), m_lol_state(lol_state), m_version(std::move(version)),
          m_no_self_update(std::move(no_self_update)), m_service_address(std::move(service_address)),
          m_service_status(service_status) {}

    // Runs one command to completion and answers its JSON result, or the message the screens show.
    Result<nlohmann::ordered_json> call(std::string_view command, const nlohmann::json& args);

    nlohmann::ordered_json app_info() const;
    nlohmann::ordered_json lol_status() const;
    nlohmann::ordered_json service_status() const;
    Result<void> open_video(std::string_view address);
    Result<void> open_address(const nlohmann::json& args);

  private:
    Shell& m_shell;
    const lol::LolState& m_lol_state;
    std::string m_version;
    std::optional<std::string> m_no_self_update;
    std::optional<std::string> m_service_address;
    const ServiceStatusCell* m_service_status;
};

} // namespace neugeut::host

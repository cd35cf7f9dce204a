#pragma once

// The commands the screens call through the bridge: the host's own (`app_info`, `lol_status`,
// `open_video`) and the shell operations they rely on (open an address, restart).

#include "lol/lol_state.hpp"
#include "platform/shell.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace neugeut::host {

class Commands {
  public:
    // `version` is the running application's version as `app_info` answers it; `no_self_update` says why
    // this copy never updates itself (none when it does), so the screens can say so calmly.
    Commands(Shell& shell, const lol::LolState& lol_state, std::string version,
             std::optional<std::string> no_self_update = std::nullopt)
        : m_shell(shell), m_lol_state(lol_state), m_version(std::move(version)),
          m_no_self_update(std::move(no_self_update)) {}

    // Runs one command to completion and answers its JSON result, or the message the screens show.
    Result<nlohmann::ordered_json> call(std::string_view command, const nlohmann::json& args);

    nlohmann::ordered_json app_info() const;
    nlohmann::ordered_json lol_status() const;
    Result<void> open_video(std::string_view address);
    Result<void> open_address(const nlohmann::json& args);

  private:
    Shell& m_shell;
    const lol::LolState& m_lol_state;
    std::string m_version;
    std::optional<std::string> m_no_self_update;
};

} // namespace neugeut::host

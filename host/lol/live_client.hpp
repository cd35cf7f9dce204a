#pragma once

// One look at the game's Live Client Data API: who the local player is, which champion they play and
// which game mode runs, turned into one GameStatus.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "lol/game_status.hpp"
#include "riot_tls/https_client.hpp"

namespace neugeut::lol {

inline constexpr std::string_view LIVE_CLIENT_BASE_URL = "https://127.0.0.1:2999/liveclientdata";

inline constexpr std::string_view PLAYER_NOT_FOUND_MESSAGE = "게임 참가자 목록에서 내 이름을 찾지 못했어요";

// Asks /activeplayername, /playerlist and, unless `cached_game_mode` is known, /gamestats, one after
// another. Every failure becomes the status it stands for: idle when no game answers, an error otherwise.
GameStatus fetch_status(riot_tls::HttpsClient& https, std::string_view base_url,
                        const std::optional<std::string>& cached_game_mode, std::stop_token stop = {});

} // namespace neugeut::lol

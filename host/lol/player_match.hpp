#pragma once

// Finding the local player in the live client's player list, and the champion key in a player's entry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::lol {

// One entry of the live client's player list as the watcher reads it; a key that is missing or null
// leaves its field absent.
struct Player {
    std::optional<std::string> champion_name = {};     // championName
    std::optional<std::string> raw_champion_name = {}; // rawChampionName
    std::optional<std::string> riot_id = {};           // riotId: name, "#", tag
    std::optional<std::string> riot_id_game_name = {}; // riotIdGameName: the name part
    std::optional<std::string> summoner_name = {};     // summonerName
};

// Letters A–Z equal a–z; every other byte must be the same, so a non-ASCII letter in another case is a
// different name.
bool equal_ignoring_ascii_case(std::string_view left, std::string_view right);

// The first player matching the whole active name (by Riot ID or summoner name); failing that, the first
// matching its part before "#" (by Riot ID name or summoner name). Null when nobody matches.
const Player* find_local_player(const std::vector<Player>& players, std::string_view active_name);

// The champion's internal key: what follows "game_character_displayname_" in the raw name, when
// anything does.
std::optional<std::string> champion_key_from(const std::optional<std::string>& raw_champion_name);

} // namespace neugeut::lol

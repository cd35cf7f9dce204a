/*
 * Picks the local player out of the list in two passes and cuts the champion key from behind a
 * fixed prefix. The first pass covers the whole list, so a full match further down wins over an
 * earlier entry that shares only the name part.
 */
#include "lol/player_match.hpp"

namespace neugeut::lol {
namespace {

constexpr std::string_view CHAMPION_KEY_PREFIX = "game_character_displayname_";

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// An absent field matches nothing, not even an empty name.
bool field_matches(const std::optional<std::string>& field, std::string_view name) {
    return field && equal_ignoring_ascii_case(*field, name);
}

} // namespace

bool equal_ignoring_ascii_case(std::string_view left, std::string_view right) {
    if (left.size() != right.size())
        return false;
    for (size_t index = 0; index < left.size(); ++index) {
        if (ascii_lower(left[index]) != ascii_lower(right[index]))
            return false;
    }
    return true;
}

const Player* find_local_player(const std::vector<Player>& players, std::string_view active_name) {
    // 1. The whole name, as the game reports it ("name#tag").
    for (const auto& player : players) {
        if (field_matches(player.riot_id, active_name) || field_matches(player.summoner_name, active_name))
            return &player;
    }
    // 2. Only the name part, for lists that carry names without tags.
    std::string_view name_part = active_name.substr(0, active_name.find('#'));
    // Without a "#", find() gives npos and substr keeps everything: "Faker#KR1" searches for
    // "Faker", and so does "Faker".
    for (const auto& player : players) {
        if (field_matches(player.riot_id_game_name, name_part) ||
            field_matches(player.summoner_name, name_part))
            return &player;
    }
    return nullptr;
}

std::optional<std::string> champion_key_from(const std::optional<std::string>& raw_champion_name) {
    // The prefix is matched case-sensitively. A bare prefix gives no key rather than an empty one.
    if (!raw_champion_name || !raw_champion_name->starts_with(CHAMPION_KEY_PREFIX) ||
        raw_champion_name->size() == CHAMPION_KEY_PREFIX.size())
        return std::nullopt;
    return raw_champion_name->substr(CHAMPION_KEY_PREFIX.size());
}

} // namespace neugeut::lol

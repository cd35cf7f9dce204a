/*
 * Checks how the local player is picked from the player list and how a champion key is cut out of
 * a raw champion name. Both functions work on plain values, so tables of inputs and expected
 * results are enough and no server is needed.
 */
#include "lol/player_match.hpp"

#include <gtest/gtest.h>

namespace neugeut::lol {
namespace {

// Sets no other name field, so a match on such a player can only have come through the riot id.
Player with_riot_id(std::string riot_id, std::string champion) {
    return Player{.champion_name = std::move(champion), .riot_id = std::move(riot_id)};
}

// The first pass compares the whole active name with the riot id and the summoner name; the second
// compares the part before the first # with the summoner name and the riot id game name. For
// "a#b#c" the second pass looks for "a". For "Faker" the first pass misses "Faker#KR1", then the
// second finds the game name "Faker".
TEST(FindLocalPlayer, MatchesInTwoPassesIgnoringOnlyAsciiCase) {
    const struct {
        const char* name;
        // Where a row lists two players, their champions differ, so the champion alone tells which
        // one was picked.
        std::vector<Player> players;
        std::string active_name;
        std::optional<std::string> found_champion; // the champion of the player found, none: nobody
    } cases[] = {
        {"riot id, other ASCII case", {with_riot_id("Hide On Bush#KR1", "아리")}, "hide on bush#kr1", "아리"},
        {"a non-ASCII letter in another case is another name",
         {with_riot_id("Ärger#EUW", "아리")},
         "ärger#EUW",
         std::nullopt},
        {"Hangul must be equal byte for byte", {with_riot_id("페이커#KR1", "아리")}, "페이커#KR1", "아리"},
        {"lengths must be equal", {with_riot_id("Faker#KR1", "아리")}, "Faker#KR12", std::nullopt},
        {"summoner name equal to the whole name",
         {Player{.champion_name = "럭스", .summoner_name = "faker#kr1"}},
         "Faker#KR1",
         "럭스"},
        {"only the summoner name, equal to the name part: second pass",
         {Player{.champion_name = "럭스", .summoner_name = "FAKER"}},
         "Faker#KR1",
         "럭스"},
        {"riot id game name matches the name part",
         {Player{.champion_name = "럭스", .riot_id_game_name = "faker"}},
         "Faker#KR1",
         "럭스"},
        {"the name part stops at the first #",
         {Player{.champion_name = "럭스", .riot_id_game_name = "a"}},
         "a#b#c",
         "럭스"},
        {"a name without # is compared whole again in the second pass",
         {Player{.champion_name = "럭스", .riot_id = "Faker#KR1", .riot_id_game_name = "Faker"}},
         "Faker",
         "럭스"},
        {"the riot id is never compared with the name part",
         {with_riot_id("Faker", "아리")},
         "Faker#KR1",
         std::nullopt},
        {"the first pass wins over an earlier second-pass match",
         {Player{.champion_name = "럭스", .summoner_name = "Faker"}, with_riot_id("Faker#KR1", "아리")},
         "Faker#KR1",
         "아리"},
        {"within a pass, the first in list order",
         {with_riot_id("Faker#KR1", "아리"), with_riot_id("faker#kr1", "럭스")},
         "Faker#KR1",
         "아리"},
        {"absent fields never match, not even an empty name",
         {Player{.champion_name = "럭스"}},
         "",
         std::nullopt},
        {"nobody", {with_riot_id("Someone#KR1", "아리")}, "Faker#KR1", std::nullopt},
    };
    for (const auto& test : cases) {
        const Player* found = find_local_player(test.players, test.active_name);
        // Nobody found is a null pointer, so these rows must stop before the dereference below.
        if (!test.found_champion) {
            EXPECT_EQ(found, nullptr) << test.name;
            continue;
        }
        ASSERT_NE(found, nullptr) << test.name;
        EXPECT_EQ(found->champion_name, test.found_champion) << test.name;
    }
}

// The prefix must stand at the very start in exactly this case, and something must follow it: the
// bare prefix gives no key, not an empty one.
TEST(ChampionKey, IsWhatFollowsTheExactPrefix) {
    const struct {
        std::optional<std::string> raw;
        std::optional<std::string> key;
    } cases[] = {
        {"game_character_displayname_MonkeyKing", "MonkeyKing"},
        {"game_character_displayname_", std::nullopt},
        {"Game_Character_DisplayName_Ahri", std::nullopt},
        {"Ahri", std::nullopt},
        {"xgame_character_displayname_Ahri", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // An absent name has no text to label a failure with, so a placeholder is printed.
    for (const auto& test : cases)
        EXPECT_EQ(champion_key_from(test.raw), test.key) << test.raw.value_or("(absent)");
}

} // namespace
} // namespace neugeut::lol

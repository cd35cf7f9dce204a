#pragma once

// The bundled game data behind game-info: every champion (with the game's internal key, so the game
// watcher's detection matches), an augment pool ranked per champion, skills and builds, and the items
// of the mode. It is sample data for a machine without the statistics service; answers say so.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

// The patch the bundled data describes, as the answers' fetchedAt.
constexpr const char* GAME_DATA_DATE = "2025-11-19T00:00:00.000Z";
constexpr const char* GAME_DATA_SOURCE = "샘플 데이터 (OP.GG 아님)";

enum class Role { Marksman, Mage, Assassin, Fighter, Tank, Support };

struct Champion {
    std::string_view key; // the game's internal name, as the live client reports it
    std::string_view name;
    std::string_view name_en;
    Role role;
};
// In Korean name order.
const std::vector<Champion>& champions();
// By key, in any letter case.
const Champion* find_champion(std::string_view key);

struct Augment {
    int id;
    std::string_view name;
    std::string_view desc;   // with the game's markup
    std::vector<Role> roles; // empty: fits everyone
    double base;             // how often it is picked overall, 1 to 5
};
const std::vector<Augment>& augments();

struct RankedAugment {
    const Augment* augment;
    int tier;       // 1 to 5
    double popular; // pick rate in percent
};
// The champion's augments, most picked first.
std::vector<RankedAugment> augments_for(const Champion& champion);
// An augment's tier across all champions, for the dictionary.
int overall_tier(const Augment& augment);

struct Spell {
    std::string_view key;
    std::string_view name;
    std::vector<double> cooldown;
    std::string_view desc;
};
struct Build {
    std::vector<std::string_view> core_items, boots, primary_runes, secondary_runes;
};
struct ChampionDetail {
    std::string_view passive_name, passive_desc;
    std::vector<Spell> spells;
    Build build;
};
// Written out for the most played champions; the rest get their role's build and no skill texts.
std::optional<ChampionDetail> written_detail(std::string_view key);
const Build& role_build(Role role);

struct Item {
    int id;
    std::string_view name;
    int gold;
    std::string_view desc;
};
const std::vector<Item>& items();

// The plain text of a description with markup: tags dropped, entities replaced, br and li as lines.
std::string markup_plain(std::string_view desc);

} // namespace neugeut::service::functions

#pragma once

// The bundled game data behind game-info: every champion (with the game's internal key, so the game
// watcher's detection matches), an augment pool ranked per champion, skills and builds, and the items
// of the mode. It is sample data for a machine without the statistics service; answers say so.
// The tables are the data files in data/ (a game patch is an edit there, see data/README.md), carried
// by the binary and read once: game_champions.cpp reads the champions, game_catalog.cpp the augments
// and items.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

// The data files' text, as the build embeds them.
std::string_view champions_json();
std::string_view champion_details_json();
std::string_view augments_json();
std::string_view items_json();

// The patch the bundled data describes, as the answers' fetchedAt.
const std::string& game_data_date();
constexpr const char* GAME_DATA_SOURCE = "샘플 데이터 (OP.GG 아님)";

enum class Role { Marksman, Mage, Assassin, Fighter, Tank, Support };
// A role by its name in the data files (marksman, mage, assassin, fighter, tank, support); throws for
// any other, as a data file that does not read must not answer.
Role role_named(std::string_view name);

struct Champion {
    std::string key; // the game's internal name, as the live client reports it
    std::string name;
    std::string name_en;
    Role role;
};
// In Korean name order.
const std::vector<Champion>& champions();
// By key, in any letter case.
const Champion* find_champion(std::string_view key);

struct Augment {
    int id;
    std::string name;
    std::string desc;        // with the game's markup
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
    std::string key;
    std::string name;
    std::vector<double> cooldown; // seconds per rank; empty when it has none
    std::string desc;
};
struct Build {
    std::vector<std::string> core_items, boots, primary_runes, secondary_runes;
};
struct ChampionDetail {
    std::string passive_name, passive_desc;
    std::vector<Spell> spells;
    Build build;
};
// Written out for the most played champions; the rest get their role's build and no skill texts.
std::optional<ChampionDetail> written_detail(std::string_view key);
const Build& role_build(Role role);

struct Item {
    int id;
    std::string name;
    int gold;
    std::string desc;
};
const std::vector<Item>& items();

// The plain text of a description with markup: tags dropped, entities replaced, br and li as lines.
std::string markup_plain(std::string_view desc);

} // namespace neugeut::service::functions

#pragma once

// Where game-info's answers come from. The handler (game_info.cpp) speaks HTTP, keeps the augment
// dictionary and checks the request; a GameDataSource only answers what it knows about champions,
// augments and items, each answer with its source stamp. The bundled sample data is one source
// (sample_game_data); a source that reaches a real statistics service slots in beside it and is
// handed to add_game_info_function. Its calls run on the database writer, where game-info's handler
// runs and no other write can meanwhile, so such a source answers from what it already holds and
// refreshes that elsewhere (prepare), stamping older data as stale.
// sources/data_dragon.hpp is such a source, over Riot's public data files.

#include "context.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

struct GameSourceStamp {
    std::string source;     // names the data's origin, shown to the user as it is
    std::string fetched_at; // ISO 8601: when the source's data was taken
    bool stale = false;     // true when the source could not be reached and older data answers
    // What of the answer is the bundled sample data rather than the source's: "augments", "skills",
    // "items", "build". The catalogue's stamp names what every tab of the page serves from it.
    std::vector<std::string> samples = {};
};

template <typename T> struct Stamped {
    T data;
    GameSourceStamp stamp;
};

struct ChampionRef {
    std::string id;  // what requests name the champion by
    std::string key; // the game's internal name, as the live client reports it
    std::string name;
    std::string name_en;
};

struct AugmentInfo {
    std::int64_t id = 0;
    std::string name;
    std::string desc; // with the game's markup
    int tier = 0;     // 1 (picked most) to 5, for this champion
    double popular = 0;
    int overall_tier = 0; // across all champions, kept in the augment dictionary
};

struct ChampionAugments {
    ChampionRef champion;
    std::vector<AugmentInfo> augments; // most picked first
};

struct SpellInfo {
    std::string key; // the key letter: Q, W, E or R
    std::string name;
    std::vector<double> cooldown; // seconds per rank; empty when it has none
    std::string desc;             // with the game's markup
};

struct BuildInfo {
    std::vector<std::string> core_items, boots, primary_runes, secondary_runes;
};

struct ChampionInfo {
    ChampionRef champion;
    std::string passive_name, passive_desc;
    std::vector<SpellInfo> spells; // Q, W, E and R, in that order
    std::optional<BuildInfo> build;
};

struct ItemInfo {
    std::int64_t id = 0;
    std::string name;
    int gold = 0;
    std::string desc;
};

class GameDataSource {
  public:
    virtual ~GameDataSource() = default;

    // Called on the database writer before each answer: `then` runs there once the source holds
    // what it answers from (at once for data it already has; a source that fetches may make the very
    // first answer wait for its first fetch).
    virtual void prepare(std::function<void()> then) const { then(); }

    virtual Stamped<std::vector<ChampionRef>> champions() const = 0;
    // The answers below are none when the source knows no champion by that id (in any letter case).
    virtual std::optional<Stamped<ChampionAugments>> augments(std::string_view champion_id) const = 0;
    virtual std::optional<Stamped<ChampionInfo>> champion(std::string_view champion_id) const = 0;
    virtual Stamped<std::vector<ItemInfo>> items() const = 0;
};

// The bundled sample data; its stamp says so.
std::shared_ptr<const GameDataSource> sample_game_data();

// game-info answering from `source`; add_game_info_function(context) chooses by the service's options:
// the sample data with --sample-data, Data Dragon (with the sample data behind it) otherwise.
void add_game_info_function(Context& context, std::shared_ptr<const GameDataSource> source);

} // namespace neugeut::service::functions

#pragma once

// Game data from Riot's public Data Dragon files for the current patch: the champion list with the
// game's keys and Korean names (/cdn/<v>/data/ko_KR/championFull.json, English names from
// en_US/champion.json), each champion's passive and spells with cooldowns and marked-up descriptions,
// and the items of the mode's map (ko_KR/item.json) with their prices. /api/versions.json names the
// current patch.
//
// What was fetched is kept in the data file with the time it was fetched; it answers at once, and is
// checked against the current patch in the background every few hours. When Data Dragon cannot be
// reached the kept data answers, stamped stale; with nothing kept the bundled sample data answers, with
// its own stamp. Augment picks and builds have no public source and stay the bundled data, whose stamp
// says so.

#include "context.hpp"
#include "functions/game/game_source.hpp"
#include "functions/market/sources/http_get.hpp"
#include "net/lane.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::functions {

struct DragonChampion {
    std::string id; // the game's internal name ("MonkeyKing"), also its id in requests
    std::string name, name_en;
    std::vector<std::string> tags; // Marksman, Mage, Assassin, Fighter, Tank, Support
    std::string passive_name, passive_desc;
    std::vector<SpellInfo> spells; // Q, W, E, R
};

struct DragonData {
    std::string version;
    std::vector<DragonChampion> champions; // in Korean name order
    std::vector<ItemInfo> items;           // purchasable on the mode's map, by id
};

// The newest patch named by versions.json; none unless it is a plain version ("15.23.1"), since it
// becomes part of the next addresses.
std::optional<std::string> latest_dragon_version(const std::string& versions_json);
// The data of one patch from its three files; a failure says what was wrong.
Result<DragonData> parse_dragon_data(const std::string& version, const std::string& champion_full_ko,
                                     const std::string& champion_en, const std::string& items_ko);

// The kept form, and back.
std::string dragon_cache_body(const DragonData& data);
std::optional<DragonData> dragon_from_cache(const std::string& body);

struct DragonTiming {
    std::chrono::milliseconds first_wait{15000}; // how long an answer waits for a fetch when nothing is kept
    std::chrono::milliseconds check_wait{3000};  // and for a look at the current patch when data is kept
};

class DataDragonSource final : public GameDataSource, public std::enable_shared_from_this<DataDragonSource> {
  public:
    static std::shared_ptr<DataDragonSource> create(Context& context, sources::Endpoint endpoint,
                                                    DragonTiming timing);
    ~DataDragonSource() override;

    void prepare(std::function<void()> then) const override;
    Stamped<std::vector<ChampionRef>> champions() const override;
    std::optional<Stamped<ChampionAugments>> augments(std::string_view champion_id) const override;
    std::optional<Stamped<ChampionInfo>> champion(std::string_view champion_id) const override;
    Stamped<std::vector<ItemInfo>> items() const override;

  private:
    struct Held {
        DragonData data;
        Millis fetched_at = 0;
    };
    struct Refreshed {
        std::optional<DragonData> data; // none: the kept patch is still current
        std::string body;
        std::optional<std::string> failure;
    };

    DataDragonSource(Context& context, sources::Endpoint endpoint, DragonTiming timing);
    void read_kept() const;
    void refresh() const;
    void finish_refresh(Refreshed refreshed) const;
    Refreshed fetch(std::optional<std::string> kept_version, const std::atomic<bool>& cancel) const;
    Refreshed guarded_fetch(std::optional<std::string> kept_version, const std::atomic<bool>& cancel) const;
    GameSourceStamp stamp(std::vector<std::string> samples, std::string extra = {}) const;
    const DragonChampion* find(std::string_view id) const;

    Context& m_context;
    sources::Endpoint m_endpoint;
    DragonTiming m_timing;
    // The database writer's view (where game-info's handler runs); the lane's thread only fetches and
    // parses, and hands the result over.
    mutable std::shared_ptr<const Held> m_held;
    mutable bool m_kept_read = false;
    mutable Millis m_checked_at = 0;
    mutable Millis m_failed_at = 0;
    mutable bool m_stale = false;
    mutable bool m_refreshing = false;
    mutable std::vector<std::function<void()>> m_waiting;
    mutable net::Lane m_lane; // last: its thread stops first
};

} // namespace neugeut::service::functions

// The bundled sample data as a game data source. Every champion answers with its passive and four
// spells: the much-played ones with their written-out skills, the others with entries that say
// plainly that the sample data has no skill texts for them, never with made-up ones.

#include "functions/game/game_catalog.hpp"
#include "functions/game/game_source.hpp"

namespace neugeut::service::functions {

namespace {

// Marks an answer as bundled data. stale is fixed at false, since this source has nothing to reach
// and so cannot fall back on older data.
GameSourceStamp sample_stamp(std::vector<std::string> samples) {
    return GameSourceStamp{GAME_DATA_SOURCE, game_data_date(), false, std::move(samples)};
}

// The key fills both id and key, so the id a request sends back is the key that the bundled lists
// already use.
ChampionRef ref_of(const Champion& champion) {
    return ChampionRef{champion.key, champion.key, champion.name, champion.name_en};
}

BuildInfo build_of(const Build& build) {
    return BuildInfo{build.core_items, build.boots, build.primary_runes, build.secondary_runes};
}

// These texts stand in for a missing description, so they go to the user as they are and have to
// read as a notice, not as a skill.
constexpr const char* MISSING_PASSIVE = "스킬 설명 없음 (샘플 데이터)";
constexpr const char* MISSING_PASSIVE_DESC =
    "이 챔피언의 스킬 설명은 샘플 데이터에 아직 없어요. 스킬 이름과 재사용 대기시간은 게임 안에서 확인해 "
    "주세요.<br>아래 빌드는 같은 역할군 챔피언들이 많이 쓰는 구성이에요.";
constexpr const char* MISSING_SPELL = "설명 없음 (샘플 데이터)";

class SampleGameData final : public GameDataSource {
  public:
    Stamped<std::vector<ChampionRef>> champions() const override {
        std::vector<ChampionRef> list;
        // The qualifier is needed: inside the class, plain champions() would name this method and
        // not the free function with the list.
        for (const auto& champion : functions::champions())
            list.push_back(ref_of(champion));
        return {std::move(list), sample_stamp({"augments", "skills", "items", "build"})};
    }

    std::optional<Stamped<ChampionAugments>> augments(std::string_view champion_id) const override {
        const Champion* champion = find_champion(champion_id);
        if (!champion)
            return std::nullopt;
        ChampionAugments answer{ref_of(*champion), {}};
        // The order of augments_for is passed on unchanged. The header promises most picked first,
        // so the sorting has to be done there.
        for (const auto& entry : augments_for(*champion)) {
            const Augment& augment = *entry.augment;
            answer.augments.push_back(AugmentInfo{augment.id, augment.name, augment.desc, entry.tier,
                                                  entry.popular, overall_tier(augment)});
        }
        return Stamped<ChampionAugments>{std::move(answer), sample_stamp({"augments"})};
    }

    std::optional<Stamped<ChampionInfo>> champion(std::string_view champion_id) const override {
        const Champion* champion = find_champion(champion_id);
        if (!champion)
            return std::nullopt;
        // The build of the champion's role goes in first, so every known champion has one, even
        // when it has no written-out detail.
        ChampionInfo info{ref_of(*champion), {}, {}, {}, build_of(role_build(champion->role))};
        if (auto written = written_detail(champion->key)) {
            info.passive_name = written->passive_name;
            info.passive_desc = written->passive_desc;
            for (const auto& spell : written->spells)
                info.spells.push_back(SpellInfo{spell.key, spell.name, spell.cooldown, spell.desc});
            // A champion with its own written build gives up the role build set above.
            info.build = build_of(written->build);
        } else {
            info.passive_name = MISSING_PASSIVE;
            info.passive_desc = MISSING_PASSIVE_DESC;
            for (const char* key : {"Q", "W", "E", "R"})
                info.spells.push_back(SpellInfo{key, MISSING_SPELL, {}, ""});
        }
        return Stamped<ChampionInfo>{std::move(info), sample_stamp({"skills", "build"})};
    }

    Stamped<std::vector<ItemInfo>> items() const override {
        std::vector<ItemInfo> list;
        for (const auto& item : functions::items())
            list.push_back(ItemInfo{item.id, item.name, item.gold, item.desc});
        return {std::move(list), sample_stamp({"items"})};
    }
};

} // namespace

std::shared_ptr<const GameDataSource> sample_game_data() {
    // Made at the first call and shared by all callers after that. The object has no fields that
    // could change, so one is enough.
    static const auto source = std::make_shared<const SampleGameData>();
    return source;
}

} // namespace neugeut::service::functions

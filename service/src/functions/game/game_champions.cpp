/*
 * Parses the two champion files into one ChampionData on first use and answers every lookup from
 * it. load reads the champions and the role builds before the written details, because a detail
 * without a build of its own finds its champion's role and copies that role's build. Keys are
 * matched without regard to letter case in the public lookups.
 */
#include "functions/game/game_catalog.hpp"

#include "functions/korean.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace neugeut::service::functions {

namespace {

using nlohmann::json;

struct WrittenDetail {
    std::string key;
    ChampionDetail detail;
};

// Filled once by load and const afterwards, which is what lets the lookups hand out references and
// pointers into it.
struct ChampionData {
    std::string fetched_at;
    std::vector<Champion> champions; // in Korean name order
    std::map<Role, Build> role_builds;
    std::vector<WrittenDetail> written;
};

// A missing field or one that is not a string throws; there is no default, so a gap in the data
// shows up while loading.
std::string text(const json& object, const char* field) {
    return object.at(field).get<std::string>();
}

std::vector<std::string> texts(const json& object, const char* field) {
    return object.at(field).get<std::vector<std::string>>();
}

Build build_of(const json& build) {
    return Build{texts(build, "core_items"), texts(build, "boots"), texts(build, "primary_runes"),
                 texts(build, "secondary_runes")};
}

// The files are checked in and their shape is tested, so a file that does not read is a build that must
// not ship: json's exception stops the service at its first game answer instead of answering half a table.
ChampionData load() {
    ChampionData data;
    json file = json::parse(champions_json());
    data.fetched_at = text(file, "fetched_at");
    for (const auto& entry : file.at("champions"))
        data.champions.push_back(Champion{text(entry, "key"), text(entry, "name"), text(entry, "name_en"),
                                          role_named(text(entry, "role"))});
    // Korean names sort in dictionary order by their code points.
    std::sort(data.champions.begin(), data.champions.end(),
              [](const Champion& a, const Champion& b) { return a.name < b.name; });
    for (const auto& [role, build] : file.at("role_builds").items())
        data.role_builds.emplace(role_named(role), build_of(build));
    // role_named throws on an unknown role and a map holds each key once, so six entries mean that
    // all six roles have a build. role_build and the fallback below rely on this when they call
    // at.
    if (data.role_builds.size() != 6)
        throw std::runtime_error("champions.json: a role has no build");

    for (const auto& entry : json::parse(champion_details_json())) {
        const json& passive = entry.at("passive");
        // A champion written out without a build of its own plays its role's.
        Build build;
        if (entry.contains("build")) {
            build = build_of(entry.at("build"));
        } else {
            // This comparison is exact, unlike the public lookups: a key that differs only in
            // letter case stops the load.
            auto champion = std::find_if(data.champions.begin(), data.champions.end(),
                                         [&](const Champion& c) { return c.key == text(entry, "key"); });
            if (champion == data.champions.end())
                throw std::runtime_error("champion_details.json: not a champion: " + text(entry, "key"));
            // A copy, so the detail carries a whole build and its reader need not know where it
            // came from.
            build = data.role_builds.at(champion->role);
        }
        ChampionDetail detail{text(passive, "name"), text(passive, "desc"), {}, std::move(build)};
        for (const auto& spell : entry.at("spells"))
            detail.spells.push_back(Spell{text(spell, "key"), text(spell, "name"),
                                          spell.at("cooldown").get<std::vector<double>>(),
                                          text(spell, "desc")});
        data.written.push_back(WrittenDetail{text(entry, "key"), std::move(detail)});
    }
    return data;
}

const ChampionData& data() {
    // Built by the first caller while concurrent callers wait, as the language guarantees for a
    // local static. If load throws, nothing is kept and the next call loads again.
    static const ChampionData loaded = load();
    return loaded;
}

} // namespace

const std::string& game_data_date() {
    return data().fetched_at;
}

const std::vector<Champion>& champions() {
    return data().champions;
}

// Returns a pointer into the loaded table, valid until the process ends, or null when no champion
// has the key.
const Champion* find_champion(std::string_view key) {
    std::string wanted = lower_ascii(key);
    for (const auto& champion : data().champions)
        if (lower_ascii(champion.key) == wanted)
            return &champion;
    return nullptr;
}

// Nothing comes back for a champion that is not written out, and the caller can then turn to
// role_build. The detail is a copy, which the caller may change.
std::optional<ChampionDetail> written_detail(std::string_view key) {
    std::string wanted = lower_ascii(key);
    for (const auto& written : data().written)
        if (lower_ascii(written.key) == wanted)
            return written.detail;
    return std::nullopt;
}

const Build& role_build(Role role) {
    return data().role_builds.at(role);
}

} // namespace neugeut::service::functions

// The sample game catalogue's data files: every entry carries what the loaders read, ids and keys are
// unique, and the tables' references resolve, so a game patch that breaks them fails here and not in an
// answer.

#include "functions/game/game_catalog.hpp"
#include "functions/korean.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

using namespace neugeut::service::functions;
using nlohmann::json;

namespace {

// The fields an entry has, exactly: a misspelt one would otherwise be read as missing.
std::set<std::string> fields(const json& entry) {
    std::set<std::string> names;
    for (const auto& [name, value] : entry.items())
        names.insert(name);
    return names;
}

bool is_text(const json& value) {
    return value.is_string() && !value.get<std::string>().empty();
}

bool is_texts(const json& value) {
    if (!value.is_array() || value.empty())
        return false;
    for (const auto& text : value)
        if (!is_text(text))
            return false;
    return true;
}

void expect_build(const json& build, const std::string& whose) {
    EXPECT_EQ(fields(build),
              (std::set<std::string>{"core_items", "boots", "primary_runes", "secondary_runes"}))
        << whose;
    for (const char* list : {"core_items", "boots", "primary_runes", "secondary_runes"})
        EXPECT_TRUE(is_texts(build.value(list, json()))) << whose << " " << list;
}

const std::set<std::string> ROLES = {"marksman", "mage", "assassin", "fighter", "tank", "support"};

TEST(GameData, ChampionsAndRoleBuilds) {
    json file = json::parse(champions_json());
    EXPECT_EQ(fields(file), (std::set<std::string>{"fetched_at", "champions", "role_builds"}));
    EXPECT_TRUE(is_text(file["fetched_at"]));
    std::set<std::string> keys;
    for (const auto& champion : file.at("champions")) {
        EXPECT_EQ(fields(champion), (std::set<std::string>{"key", "name", "name_en", "role"})) << champion;
        for (const char* field : {"key", "name", "name_en"})
            EXPECT_TRUE(is_text(champion.value(field, json()))) << champion;
        EXPECT_TRUE(ROLES.count(champion.value("role", ""))) << champion;
        // Keys are matched in any letter case.
        EXPECT_TRUE(keys.insert(lower_ascii(champion.value("key", ""))).second) << champion;
    }
    std::set<std::string> built;
    for (const auto& [role, build] : file.at("role_builds").items()) {
        built.insert(role);
        expect_build(build, role);
    }
    EXPECT_EQ(built, ROLES);
}

TEST(GameData, WrittenDetailsBelongToChampionsWithFourSpells) {
    std::set<std::string> seen;
    for (const auto& entry : json::parse(champion_details_json())) {
        std::string key = entry.value("key", "");
        // The build is left out where the champion plays its role's.
        auto named = fields(entry);
        if (named.erase("build"))
            expect_build(entry.at("build"), key);
        EXPECT_EQ(named, (std::set<std::string>{"key", "passive", "spells"})) << key;
        EXPECT_TRUE(find_champion(key)) << key;
        EXPECT_TRUE(seen.insert(lower_ascii(key)).second) << key;
        EXPECT_EQ(fields(entry.at("passive")), (std::set<std::string>{"name", "desc"})) << key;
        EXPECT_TRUE(is_text(entry.at("passive").value("name", json()))) << key;
        // Q, W, E and R in that order; cooldowns per rank (five, the ultimate three) or none at all.
        const json& spells = entry.at("spells");
        ASSERT_EQ(spells.size(), 4u) << key;
        const char* letters[] = {"Q", "W", "E", "R"};
        for (std::size_t i = 0; i < 4; ++i) {
            const json& spell = spells[i];
            EXPECT_EQ(fields(spell), (std::set<std::string>{"key", "name", "cooldown", "desc"})) << key;
            EXPECT_EQ(spell.value("key", ""), letters[i]) << key;
            EXPECT_TRUE(is_text(spell.value("name", json()))) << key;
            EXPECT_TRUE(is_text(spell.value("desc", json()))) << key;
            const json& cooldown = spell.at("cooldown");
            ASSERT_TRUE(cooldown.is_array()) << key;
            EXPECT_TRUE(cooldown.empty() || cooldown.size() == (i == 3 ? 3u : 5u))
                << key << " " << letters[i];
            for (const auto& seconds : cooldown)
                EXPECT_TRUE(seconds.is_number() && seconds.get<double>() > 0) << key << " " << letters[i];
        }
    }
    EXPECT_FALSE(seen.empty());
}

TEST(GameData, AugmentsEnoughToRankAndWellFormed) {
    json file = json::parse(augments_json());
    // A champion's list shows eighteen, all distinct.
    EXPECT_GE(file.size(), 18u);
    std::set<int> ids;
    std::set<std::string> names;
    for (const auto& augment : file) {
        EXPECT_EQ(fields(augment), (std::set<std::string>{"id", "name", "roles", "base", "desc"})) << augment;
        EXPECT_TRUE(augment.at("id").is_number_integer()) << augment;
        EXPECT_TRUE(ids.insert(augment.value("id", 0)).second) << augment;
        EXPECT_TRUE(is_text(augment.value("name", json())) && names.insert(augment.value("name", "")).second)
            << augment;
        // Pick frequency from 1 to 5: the overall tiers and the ranking's weights assume that scale.
        double base = augment.value("base", 0.0);
        EXPECT_TRUE(base >= 1 && base <= 5) << augment;
        std::set<std::string> roles;
        for (const auto& role : augment.at("roles"))
            EXPECT_TRUE(ROLES.count(role.get<std::string>()) && roles.insert(role.get<std::string>()).second)
                << augment;
        EXPECT_FALSE(markup_plain(augment.value("desc", "")).empty()) << augment;
    }
}

TEST(GameData, ItemsWellFormed) {
    std::set<int> ids;
    std::set<std::string> names;
    for (const auto& item : json::parse(items_json())) {
        EXPECT_EQ(fields(item), (std::set<std::string>{"id", "name", "gold", "desc"})) << item;
        EXPECT_TRUE(item.at("id").is_number_integer() && item.at("gold").is_number_integer()) << item;
        EXPECT_TRUE(ids.insert(item.value("id", 0)).second) << item;
        EXPECT_TRUE(is_text(item.value("name", json())) && names.insert(item.value("name", "")).second)
            << item;
        EXPECT_GE(item.value("gold", -1), 0) << item;
        EXPECT_FALSE(markup_plain(item.value("desc", "")).empty()) << item;
    }
    EXPECT_FALSE(ids.empty());
}

} // namespace

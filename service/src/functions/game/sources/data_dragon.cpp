/*
 * Answers game-info from Riot's Data Dragon files, and from the bundled sample data for what those
 * files lack or while none are held. prepare comes before each answer: it reads the kept copy
 * once, starts a look for a newer patch when one is due and holds the answer back while a look
 * runs. The look fetches and parses on the lane's thread; its result goes back to the database
 * writer, where finish_refresh swaps the data in and releases the waiting answers. The answering
 * methods only read m_held, so they do no fetching of their own.
 */
#include "functions/game/sources/data_dragon.hpp"

#include "functions/game/game_catalog.hpp"
#include "functions/gather.hpp"
#include "functions/korean.hpp"
#include "functions/outside_json.hpp"
#include "functions/routes.hpp"
#include "functions/source_cache.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;

// read_kept and finish_refresh must use the same name, or the copy written by one run is not found
// by the next.
constexpr const char* CACHE_NAME = "ddragon";
// Riot puts out a patch every two weeks or so; a look at versions.json every few hours finds it.
constexpr Millis CHECK_LIFE = 6LL * 3600 * 1000;
// After a failed look, the next waits this long, so an offline machine is not asked to try on every answer.
constexpr Millis RETRY_PAUSE = 60 * 1000;
// The ARAM map, where the mode is played.
constexpr const char* MODE_MAP = "12";
constexpr const char* SAMPLE_BUILD = "빌드는 샘플 데이터";

// What a patch may make the service keep, held in memory and answered whole. The real files hold some
// 170 champions and a few hundred items, in 1-3 MB for championFull.json; the bounds leave them room to
// grow several times over, and a file past them is not the real one.
constexpr std::size_t MOST_CHAMPION_FILE = 8 * 1024 * 1024;
constexpr std::size_t MOST_ITEM_FILE = 4 * 1024 * 1024;
constexpr std::size_t MOST_CHAMPIONS = 500;
// Counted over the whole list in the file, before items that are not sold or belong to other maps
// are dropped, so it needs far more room than the items that stay.
constexpr std::size_t MOST_ITEMS = 2000;
// A Hangul syllable takes 3 bytes in UTF-8, so this leaves room for 33 of them.
constexpr std::size_t MOST_NAME = 100;         // bytes of an id, a name or a tag
constexpr std::size_t MOST_DESCRIPTION = 8192; // bytes of a passive's, a spell's or an item's text
constexpr std::size_t MOST_TAGS = 8;
constexpr std::size_t MOST_COOLDOWNS = 8; // one per rank
// A cooldown outside 0 to this bound is merely left out, while a price outside 0 to MOST_GOLD
// refuses the whole item file.
constexpr double MOST_SECONDS = 10000;
constexpr double MOST_GOLD = 100000;

// A missing field reads as empty text, so callers that need a value test for empty.
std::string text(const json& object, const char* key) {
    return text_field(object, key).value_or("");
}

// The tags are the outer loop, so the champion's first known tag decides and the table's order
// does not matter: Support before Mage gives Support, though Mage stands earlier in the table.
// With no known tag the answer is Fighter, so there is always a role to pick a build by.
Role role_of(const std::vector<std::string>& tags) {
    static const std::pair<const char*, Role> ROLES[] = {
        {"Marksman", Role::Marksman}, {"Mage", Role::Mage}, {"Assassin", Role::Assassin},
        {"Fighter", Role::Fighter},   {"Tank", Role::Tank}, {"Support", Role::Support}};
    for (const auto& tag : tags)
        for (const auto& [name, role] : ROLES)
            if (tag == name)
                return role;
    return Role::Fighter;
}

ChampionRef ref_of(const DragonChampion& champion) {
    return ChampionRef{champion.id, champion.id, champion.name, champion.name_en};
}

// Parsing with exceptions off turns broken text into a discarded value, which is not an object.
// Broken JSON and JSON without a data object thus end in the same failure, and callers may index
// "data" without another check.
Result<json> parsed(const std::string& body, const char* what) {
    auto value = json::parse(body, nullptr, false);
    if (!value.is_object() || !value.contains("data") || !value["data"].is_object())
        return fail(std::string(what) + ": data가 없는 응답이에요");
    return value;
}

} // namespace

// Takes the first entry of the list, which is the newest patch. The text becomes part of the
// download paths in fetch, so only 1 to 20 digits and dots, starting with a digit, are accepted.
std::optional<std::string> latest_dragon_version(const std::string& versions_json) {
    auto list = json::parse(versions_json, nullptr, false);
    if (!list.is_array() || list.empty() || !list[0].is_string())
        return std::nullopt;
    std::string version = list[0].get<std::string>();
    bool plain = !version.empty() && version.size() <= 20 &&
                 std::isdigit(static_cast<unsigned char>(version[0])) &&
                 std::all_of(version.begin(), version.end(),
                             [](unsigned char c) { return std::isdigit(c) || c == '.'; });
    if (!plain)
        return std::nullopt;
    return version;
}

// Builds all of the data or fails: one champion without a name or with too few spells refuses the
// whole patch, and the data held so far goes on answering. Entries that are not objects are
// skipped instead.
Result<DragonData> parse_dragon_data(const std::string& version, const std::string& champion_full_ko,
                                     const std::string& champion_en, const std::string& items_ko) {
    auto full = NEUGEUT_TRY(parsed(champion_full_ko, "championFull.json"));
    auto english = NEUGEUT_TRY(parsed(champion_en, "champion.json"));
    auto items = NEUGEUT_TRY(parsed(items_ko, "item.json"));
    DragonData data;
    data.version = version;
    static const char* KEYS[] = {"Q", "W", "E", "R"};
    if (full["data"].size() > MOST_CHAMPIONS)
        return fail("championFull.json: 챔피언이 너무 많아요: " + std::to_string(full["data"].size()));
    auto too_long = [](const std::string& name, std::size_t most) { return name.size() > most; };
    for (const auto& [id, entry] : full["data"].items()) {
        if (!entry.is_object())
            continue;
        DragonChampion champion;
        // The entry's own id wins, and the key it is listed under stands in when it has none. The
        // English name below is looked up by the listing key, which both champion files share.
        champion.id = text(entry, "id").empty() ? id : text(entry, "id");
        champion.name = text(entry, "name");
        if (champion.name.empty())
            return fail("championFull.json: 이름이 없는 챔피언이 있어요: " + id.substr(0, MOST_NAME));
        const json* en = field_of(english["data"], id);
        // Without an English entry the listing key serves as the English name.
        champion.name_en = en && en->is_object() ? text(*en, "name") : id;
        if (const json* tags = field_of(entry, "tags"); tags && tags->is_array())
            for (const auto& tag : *tags)
                if (tag.is_string())
                    champion.tags.push_back(tag.get<std::string>());
        if (const json* passive = field_of(entry, "passive")) {
            champion.passive_name = text(*passive, "name");
            champion.passive_desc = text(*passive, "description");
        }
        const json* spells = field_of(entry, "spells");
        // Checked before the loop below, which reads spells 0 to 3 without looking at the size. A
        // fifth spell or later would be ignored, as there are only four key letters.
        if (!spells || !spells->is_array() || spells->size() < 4)
            return fail("championFull.json: 스킬이 네 개가 아닌 챔피언이 있어요: " + id.substr(0, MOST_NAME));
        // The checks gather in one flag, so a champion that breaks several bounds is reported
        // once, after its spells are read.
        bool fits = !too_long(champion.id, MOST_NAME) && !too_long(champion.name, MOST_NAME) &&
                    !too_long(champion.name_en, MOST_NAME) && champion.tags.size() <= MOST_TAGS &&
                    !too_long(champion.passive_name, MOST_NAME) &&
                    !too_long(champion.passive_desc, MOST_DESCRIPTION);
        for (const auto& tag : champion.tags)
            fits = fits && !too_long(tag, MOST_NAME);
        for (std::size_t k = 0; k < 4; ++k) {
            const json& spell = (*spells)[k];
            SpellInfo info{KEYS[k], text(spell, "name"), {}, text(spell, "description")};
            // Values that are not numbers or lie out of range are dropped before the count is
            // checked, so only the cooldowns that are kept count towards MOST_COOLDOWNS.
            if (const json* cooldown = field_of(spell, "cooldown"); cooldown && cooldown->is_array())
                for (const auto& seconds : *cooldown)
                    if (seconds.is_number() && seconds.get<double>() >= 0 &&
                        seconds.get<double>() <= MOST_SECONDS)
                        info.cooldown.push_back(seconds.get<double>());
            fits = fits && !too_long(info.name, MOST_NAME) && !too_long(info.desc, MOST_DESCRIPTION) &&
                   info.cooldown.size() <= MOST_COOLDOWNS;
            champion.spells.push_back(std::move(info));
        }
        if (!fits)
            return fail("championFull.json: 실제 데이터로 볼 수 없을 만큼 긴 챔피언이 있어요: " +
                        id.substr(0, MOST_NAME));
        data.champions.push_back(std::move(champion));
    }
    // An empty list would otherwise replace good data and leave the page without champions.
    // dragon_from_cache keeps the same rule, so held data has at least one champion.
    if (data.champions.empty())
        return fail("championFull.json: 챔피언이 하나도 없어요");
    // Hangul syllables sort in dictionary order by code point, and so by their UTF-8 bytes.
    std::sort(data.champions.begin(), data.champions.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });

    if (items["data"].size() > MOST_ITEMS)
        return fail("item.json: 아이템이 너무 많아요: " + std::to_string(items["data"].size()));
    std::vector<std::string> names;
    for (const auto& [id, entry] : items["data"].items()) {
        // An item's number is its key in the file. The test for empty is needed because all_of is
        // true for an empty text, and at most 9 digits keep std::stoll below from overflowing: the
        // largest is 999999999.
        if (!entry.is_object() || id.empty() || !std::all_of(id.begin(), id.end(), ::isdigit) ||
            id.size() > 9)
            continue;
        // A flag that is not a JSON true (a "true" in text, say) is not one: the item is left out.
        const json* gold = field_of(entry, "gold");
        const json* maps = field_of(entry, "maps");
        bool on_map = maps && flag_field(*maps, MODE_MAP) == true;
        // purchasable has to be true, while inStore and hideFromAll bar an item only when they say
        // so: an item without those two flags still counts as for sale. Items tied to a certain
        // champion or ally are left out whatever their value.
        bool for_sale = gold && flag_field(*gold, "purchasable") == true &&
                        flag_field(entry, "inStore") != false && flag_field(entry, "hideFromAll") != true &&
                        !entry.contains("requiredChampion") && !entry.contains("requiredAlly");
        std::string name = text(entry, "name");
        if (!on_map || !for_sale || name.empty())
            continue;
        const json* total = field_of(*gold, "total");
        // An item without a total price is kept at 0 gold.
        double price = total && total->is_number() ? total->get<double>() : 0;
        std::string desc = text(entry, "description");
        // Only items that passed the filter get here, so an odd entry for another map does not
        // refuse the file. The bound on the price also keeps the cast to int below in range.
        if (!(price >= 0 && price <= MOST_GOLD) || too_long(name, MOST_NAME) ||
            too_long(desc, MOST_DESCRIPTION))
            return fail("item.json: 실제 데이터로 볼 수 없는 아이템이 있어요: " + id);
        data.items.push_back(ItemInfo{std::stoll(id), name, static_cast<int>(price), std::move(desc)});
    }
    // Has to come before the duplicates are removed: of two items with one name, the one with the
    // lower id is then seen first and stays.
    std::sort(data.items.begin(), data.items.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    // Some items are listed again under other ids for other modes: the first one of a name stays.
    std::erase_if(data.items, [&](const ItemInfo& item) {
        // names holds what has been kept so far, so the first item of a name is added and later
        // ones match it.
        if (std::find(names.begin(), names.end(), item.name) != names.end())
            return true;
        names.push_back(item.name);
        return false;
    });
    return data;
}

// Writes the data in the shape dragon_from_cache reads. The two must change together: a field
// renamed here alone makes each kept copy unreadable, and it is then fetched again.
std::string dragon_cache_body(const DragonData& data) {
    json champions = json::array();
    for (const auto& c : data.champions) {
        json spells = json::array();
        for (const auto& s : c.spells)
            spells.push_back(
                json{{"key", s.key}, {"name", s.name}, {"cooldown", s.cooldown}, {"desc", s.desc}});
        champions.push_back(json{{"id", c.id},
                                 {"name", c.name},
                                 {"nameEn", c.name_en},
                                 {"tags", c.tags},
                                 {"passive", {{"name", c.passive_name}, {"desc", c.passive_desc}}},
                                 {"spells", spells}});
    }
    json items = json::array();
    for (const auto& i : data.items)
        items.push_back(json{{"id", i.id}, {"name", i.name}, {"gold", i.gold}, {"desc", i.desc}});
    // Bytes that are not valid UTF-8 are replaced in the output. The default handler would throw,
    // and one bad character would cost the whole refresh.
    return json{{"version", data.version}, {"champions", champions}, {"items", items}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

// at() and get() throw on a missing field or a wrong type, so a copy is used only when all of its
// fields read well. Text that is not JSON at all is turned away before that, without a throw.
std::optional<DragonData> dragon_from_cache(const std::string& body) {
    auto value = json::parse(body, nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    try {
        DragonData data;
        data.version = value.at("version").get<std::string>();
        for (const auto& c : value.at("champions")) {
            DragonChampion champion{c.at("id").get<std::string>(),
                                    c.at("name").get<std::string>(),
                                    c.at("nameEn").get<std::string>(),
                                    c.at("tags").get<std::vector<std::string>>(),
                                    c.at("passive").at("name").get<std::string>(),
                                    c.at("passive").at("desc").get<std::string>(),
                                    {}};
            for (const auto& s : c.at("spells"))
                champion.spells.push_back(
                    SpellInfo{s.at("key").get<std::string>(), s.at("name").get<std::string>(),
                              s.at("cooldown").get<std::vector<double>>(), s.at("desc").get<std::string>()});
            data.champions.push_back(std::move(champion));
        }
        for (const auto& i : value.at("items"))
            data.items.push_back(ItemInfo{i.at("id").get<std::int64_t>(), i.at("name").get<std::string>(),
                                          i.at("gold").get<int>(), i.at("desc").get<std::string>()});
        if (data.champions.empty())
            return std::nullopt;
        return data;
    } catch (const json::exception&) {
        // A kept copy of another shape (an older version of the service) is fetched again.
        return std::nullopt;
    }
}

// The source has to be owned by a shared_ptr from the start, as refresh calls weak_from_this to
// find its way back after a fetch.
std::shared_ptr<DataDragonSource> DataDragonSource::create(Context& context, sources::Endpoint endpoint,
                                                           DragonTiming timing) {
    return std::shared_ptr<DataDragonSource>(new DataDragonSource(context, std::move(endpoint), timing));
}

DataDragonSource::DataDragonSource(Context& context, sources::Endpoint endpoint, DragonTiming timing)
    : m_context(context), m_endpoint(std::move(endpoint)), m_timing(timing), m_lane(m_endpoint.name, 1) {}

DataDragonSource::~DataDragonSource() = default;

void DataDragonSource::read_kept() const {
    // Set before the read, so a cache that cannot be read is tried once per run and not at every
    // answer.
    m_kept_read = true;
    // The outer test is for a failed read, the inner one for an empty cache. In both cases m_held
    // stays null. A copy that is found keeps its old fetched_at, so the stamp shows when the data
    // was really taken.
    auto cached = read_source_cache(m_context.db, CACHE_NAME);
    if (cached && *cached)
        if (auto data = dragon_from_cache((*cached)->body))
            m_held = std::make_shared<const Held>(Held{std::move(*data), (*cached)->fetched_at});
}

void DataDragonSource::prepare(std::function<void()> then) const {
    // What an earlier run kept is read at the first answer, not at start-up: many runs never ask.
    if (!m_kept_read)
        read_kept();
    Millis now = m_context.clock.now();
    // With nothing held, a look is due at every answer, and only RETRY_PAUSE spaces the tries.
    // With data looked at 5 hours ago none is due; after 7 hours one is, but if the last try
    // failed 30 seconds ago the answer goes out at once with what is held.
    bool due = !m_held || now - m_checked_at >= CHECK_LIFE;
    if (due && !m_refreshing && now - m_failed_at >= RETRY_PAUSE)
        refresh();
    // Tests for a running look, not for one started just now. An answer that comes in during a
    // look joins it, so three answers in that time share one fetch.
    if (!m_refreshing)
        return then();
    // A look is under way: wait for it, briefly when there is data to answer with, longer when there is
    // none yet, and answer with what there is when the wait is over.
    auto gather =
        Gather::create(m_context, m_held ? m_timing.check_wait : m_timing.first_wait, std::move(then));
    // finish_refresh calls this once the look has ended, whether it went well or not.
    m_waiting.push_back(gather->expect());
    gather->start();
}

void DataDragonSource::refresh() const {
    // Set here on the writer, before the lane gets the work, so the next prepare cannot start a
    // second look.
    m_refreshing = true;
    // The version is copied out now because m_held belongs to the writer and may not be read from
    // the lane's thread.
    std::optional<std::string> kept = m_held ? std::optional(m_held->data.version) : std::nullopt;
    // The lane's thread uses only what lives as long as the lane; the result goes back by a weak reference.
    m_lane.post([this, weak = weak_from_this(), kept, context = &m_context](const std::atomic<bool>& cancel) {
        // The capture runs guarded_fetch first, on the lane's thread, and only the finished result
        // is handed to the writer. The slow part thus holds up no write.
        on_writer(*context, [weak, refreshed = guarded_fetch(kept, cancel)]() mutable {
            // If the source is gone by now, the result is dropped.
            if (auto self = weak.lock())
                self->finish_refresh(std::move(refreshed));
        });
    });
}

DataDragonSource::Refreshed DataDragonSource::guarded_fetch(std::optional<std::string> kept_version,
                                                            const std::atomic<bool>& cancel) const {
    // A throw while reading the files (a shape no reader foresaw, memory running out) is this look's
    // failure: the kept data answers, stamped stale, and the look is tried again later.
    try {
        return fetch(std::move(kept_version), cancel);
    } catch (const std::exception& error) {
        // The failure is returned like any other, so finish_refresh still runs and clears
        // m_refreshing. Were the throw to escape, no later look could start.
        return Refreshed{
            std::nullopt, {}, m_endpoint.name + ": 파일을 읽다가 멈췄어요 (" + error.what() + ")"};
    }
}

// Ends in one of three ways: a failure with its reason, an empty Refreshed when the kept version
// is still the newest, or new data with its cache text. The small version list is read first, so
// most looks between patches cost one request.
DataDragonSource::Refreshed DataDragonSource::fetch(std::optional<std::string> kept_version,
                                                    const std::atomic<bool>& cancel) const {
    auto failed = [](std::string why) { return Refreshed{std::nullopt, {}, std::move(why)}; };
    auto get = [&](const sources::Endpoint& endpoint, const std::string& path) -> Result<std::string> {
        auto reply = sources::http_get(endpoint, path, {}, cancel);
        if (!reply)
            return fail(reply.error().message);
        // Any status but 200 is a failure, or an error page's text would go on to the parser.
        if (reply->status != 200)
            return fail(endpoint.name + ": " + path + " HTTP " + std::to_string(reply->status));
        return std::move(reply->body);
    };
    auto versions = get(m_endpoint, "/api/versions.json");
    if (!versions)
        return failed(versions.error().message);
    auto version = latest_dragon_version(*versions);
    if (!version)
        return failed(m_endpoint.name + ": versions.json에서 패치 버전을 읽지 못했어요");
    // With nothing kept, kept_version is empty and equals no version, so the first look always
    // goes on to the files.
    if (version == kept_version)
        return Refreshed{};
    // The full champion file is a few megabytes: it gets a larger allowance of size and time, and no more.
    sources::Endpoint champion_file = m_endpoint;
    champion_file.max_body = MOST_CHAMPION_FILE;
    champion_file.timeout = m_endpoint.timeout * 4;
    // Copied from champion_file to take over its longer timeout; only the size bound differs. The
    // English list below keeps the plain limits of m_endpoint.
    sources::Endpoint item_file = champion_file;
    item_file.max_body = MOST_ITEM_FILE;
    std::string cdn = "/cdn/" + *version + "/data/";
    auto full = get(champion_file, cdn + "ko_KR/championFull.json");
    if (!full)
        return failed(full.error().message);
    auto english = get(m_endpoint, cdn + "en_US/champion.json");
    if (!english)
        return failed(english.error().message);
    auto items = get(item_file, cdn + "ko_KR/item.json");
    if (!items)
        return failed(items.error().message);
    auto data = parse_dragon_data(*version, *full, *english, *items);
    if (!data)
        return failed(m_endpoint.name + ": " + data.error().message);
    // Made before the data is moved away in the next line, and here on the lane's thread, so the
    // writer only has to store the text.
    std::string body = dragon_cache_body(*data);
    return Refreshed{std::move(*data), std::move(body), std::nullopt};
}

// Runs on the writer, so it can change what the answering methods read without a lock.
void DataDragonSource::finish_refresh(Refreshed refreshed) const {
    Millis now = m_context.clock.now();
    m_refreshing = false;
    if (refreshed.failure) {
        // Said once per outage, not once per answer.
        if (!m_stale && m_failed_at <= m_checked_at)
            std::cerr << "neugeut-service: " << *refreshed.failure << '\n';
        m_failed_at = now;
        // Only held data can be stale. With none, the sample data answers under its own stamp.
        m_stale = m_held != nullptr;
    } else {
        if (m_failed_at > m_checked_at)
            std::cerr << "neugeut-service: " << m_endpoint.name << ": 다시 받아 와요\n";
        // No data here means that the version has not changed. What is held stays, with its old
        // fetched_at, and only the time of the look moves on.
        if (refreshed.data) {
            // The new data is in place before it is written to the cache, so a failed write costs
            // only the kept copy and this run still answers from the new patch.
            m_held = std::make_shared<const Held>(Held{std::move(*refreshed.data), now});
            if (auto kept = write_source_cache(m_context.db, CACHE_NAME, refreshed.body, now); !kept)
                std::cerr << "neugeut-service: 게임 데이터를 저장하지 못했어요: " << kept.error().details
                          << '\n';
        }
        m_checked_at = now;
        m_stale = false;
    }
    // Moved out before the loop, since a waiting answer may lead to another prepare that adds to
    // m_waiting, and that must not disturb the list being walked. The clear is there because a
    // moved-from vector has no promised content.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& run : waiting)
        run();
}

// Needs m_held, so callers check it first. extra is added after the version for an answer that
// mixes in bundled data.
GameSourceStamp DataDragonSource::stamp(std::vector<std::string> samples, std::string extra) const {
    std::string source = "Riot Data Dragon " + m_held->data.version;
    if (!extra.empty())
        source += " · " + extra;
    return GameSourceStamp{source, format_instant(m_held->fetched_at), m_stale, std::move(samples)};
}

// Needs m_held as well. The pointer leads into the held data and is good only until finish_refresh
// replaces it, so use it within the same answer and do not store it.
const DragonChampion* DataDragonSource::find(std::string_view id) const {
    std::string wanted = lower_ascii(id);
    for (const auto& champion : m_held->data.champions)
        if (lower_ascii(champion.id) == wanted)
            return &champion;
    return nullptr;
}

Stamped<std::vector<ChampionRef>> DataDragonSource::champions() const {
    // Nothing is held before the first good fetch when no copy was kept, and the sample list
    // answers then with its own stamp.
    if (!m_held)
        return sample_game_data()->champions();
    std::vector<ChampionRef> list;
    for (const auto& champion : m_held->data.champions)
        list.push_back(ref_of(champion));
    // Picks and builds have no public source: the page's augments and builds stay the bundled ones.
    return {std::move(list), stamp({"augments", "build"})};
}

std::optional<Stamped<ChampionAugments>> DataDragonSource::augments(std::string_view champion_id) const {
    const DragonChampion* known = m_held ? find(champion_id) : nullptr;
    // Also taken for an id the held data does not know: the sample data may still know it, and
    // gives none otherwise.
    if (!known)
        return sample_game_data()->augments(champion_id);
    // Picks have no public source: they are the bundled ranking, for a champion the bundled data may not
    // know yet ranked by the role its tags give.
    const Champion* bundled = find_champion(known->id);
    // A champion the bundled data lacks gets a temporary entry with the role from its tags, so
    // augments_for can rank for both kinds in the same way.
    Champion champion =
        bundled ? *bundled : Champion{known->id, known->name, known->name_en, role_of(known->tags)};
    ChampionAugments answer{ref_of(*known), {}};
    for (const auto& entry : augments_for(champion)) {
        const Augment& augment = *entry.augment;
        answer.augments.push_back(AugmentInfo{augment.id, augment.name, augment.desc, entry.tier,
                                              entry.popular, overall_tier(augment)});
    }
    // The bundled stamp is used and not stamp(), because the ranking comes from the sample data
    // even though the champion's names come from Data Dragon. A failed look does not make it
    // stale.
    return Stamped<ChampionAugments>{
        std::move(answer), GameSourceStamp{GAME_DATA_SOURCE, game_data_date(), false, {"augments"}}};
}

std::optional<Stamped<ChampionInfo>> DataDragonSource::champion(std::string_view champion_id) const {
    const DragonChampion* known = m_held ? find(champion_id) : nullptr;
    if (!known)
        return sample_game_data()->champion(champion_id);
    ChampionInfo info{ref_of(*known), known->passive_name, known->passive_desc, known->spells, std::nullopt};
    const Champion* bundled = find_champion(known->id);
    auto written = written_detail(known->id);
    // The build is chosen in three steps: the champion's own written one, else that of its bundled
    // role, else that of the role its tags give.
    const Build& build =
        written ? written->build : role_build(bundled ? bundled->role : role_of(known->tags));
    info.build = BuildInfo{build.core_items, build.boots, build.primary_runes, build.secondary_runes};
    // Names and skills come from the patch and only the build is bundled, so the stamp names the
    // patch first and then says that the build is sample data.
    return Stamped<ChampionInfo>{std::move(info), stamp({"build"}, SAMPLE_BUILD)};
}

Stamped<std::vector<ItemInfo>> DataDragonSource::items() const {
    if (!m_held)
        return sample_game_data()->items();
    // The empty list says that no part of this answer is sample data.
    return {m_held->data.items, stamp({})};
}

} // namespace neugeut::service::functions

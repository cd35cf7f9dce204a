/*
 * Reads the augment and item tables from the embedded JSON, ranks the augments for a champion, and
 * turns marked-up descriptions into plain text. Both tables are parsed on first use and then kept
 * for the life of the process, and the rankings point into the augment table instead of copying
 * it. A ranking is computed, not looked up: affinity scores each augment, the sorted position
 * gives the tier, and the score relative to the best one gives the pick rate. Descriptions pass
 * through markup_lines, which splits them into lines of plain and emphasized runs, before
 * markup_plain joins them again.
 */
#include "functions/game/game_catalog.hpp"

#include "functions/hashing.hpp"
#include "functions/korean.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace neugeut::service::functions {

namespace {

using nlohmann::json;

// The files are checked in and their shape is tested, so one that does not read stops the service at its
// first game answer (json's exception) instead of answering from half a table.
std::vector<Augment> load_augments() {
    std::vector<Augment> list;
    for (const auto& entry : json::parse(augments_json())) {
        Augment augment{entry.at("id").get<int>(),
                        entry.at("name").get<std::string>(),
                        entry.at("desc").get<std::string>(),
                        {},
                        entry.at("base").get<double>()};
        for (const auto& role : entry.at("roles"))
            augment.roles.push_back(role_named(role.get<std::string>()));
        list.push_back(std::move(augment));
    }
    return list;
}

std::vector<Item> load_items() {
    std::vector<Item> list;
    for (const auto& entry : json::parse(items_json()))
        list.push_back(Item{entry.at("id").get<int>(), entry.at("name").get<std::string>(),
                            entry.at("gold").get<int>(), entry.at("desc").get<std::string>()});
    return list;
}

// How well an augment suits the champion's role, with a steady touch of the champion's own taste.
double affinity(const Champion& champion, const Augment& augment) {
    // An augment without roles fits at 1.0, one made for other roles at 0.35, and one that lists
    // the champion's role at 2.2.
    double fit = augment.roles.empty() ? 1.0 : 0.35;
    for (Role role : augment.roles)
        if (role == champion.role)
            fit = 2.2;
    // Shifting out 11 bits leaves 53, which a double holds exactly, and dividing by 2^53 gives a
    // taste from 0 up to but not including 1. It depends only on the champion's key and the
    // augment's id, so the ranking is the same on each call.
    double taste =
        static_cast<double>(mix64(text_hash(champion.key) ^ static_cast<std::uint64_t>(augment.id)) >> 11) /
        9007199254740992.0;
    // Taste scales the score by 0.6 to 1.4. With base 4 and taste 0.5 a matching role scores 4 *
    // 2.2 * 1.0 = 8.8 and a foreign one 1.4. At equal base a match beats a foreign role whatever
    // the taste, since 2.2 * 0.6 = 1.32 is above 0.35 * 1.4 = 0.49.
    return augment.base * fit * (0.6 + 0.8 * taste);
}

constexpr std::size_t AUGMENTS_PER_CHAMPION = 18;

// Ranks count from 0, so the tiers hold 2, 3, 4 and 4 augments, and tier 5 takes the rest: ranks
// 13 to 17 under the cap of 18.
int tier_of_rank(std::size_t rank) {
    if (rank < 2)
        return 1;
    if (rank < 5)
        return 2;
    if (rank < 9)
        return 3;
    if (rank < 13)
        return 4;
    return 5;
}

// ---- description markup ----

struct Run {
    std::string text;
    bool strong;
};
using Line = std::vector<Run>;

const char* EMPHASIS[] = {
    "keywordmajor", "spellname", "magicdamage", "physicaldamage", "truedamage", "crit", "healing", "shield",
    "attention",    "status",    "speed",       "lifesteal",      "onhit",      "gold", "b",       "strong"};

// Compares exactly with lower-case names, so the caller lowers the tag name first.
bool is_emphasis(const std::string& name) {
    return std::any_of(std::begin(EMPHASIS), std::end(EMPHASIS), [&](const char* e) { return name == e; });
}

// One pass over the input, and replaced text is not read again: "&amp;lt;" becomes "&lt;", not
// "<". An entity outside the table stays as written.
std::string replace_entities(std::string text) {
    static const std::pair<const char*, const char*> ENTITIES[] = {
        {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (auto [entity, value] : ENTITIES)
                if (text.compare(i, std::strlen(entity), entity) == 0) {
                    out += value;
                    i += std::strlen(entity);
                    replaced = true;
                    break;
                }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// A run of white space becomes one space, also at either end, so words on both sides of a tag stay
// apart. Line breaks in the source count as spaces too; only tags start new lines.
std::string collapse_space(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            space = true;
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    if (space)
        out += ' ';
    return out;
}

std::vector<Line> markup_lines(std::string_view desc) {
    // The groups are the closing slash, the name, the attributes and the self-closing slash; the
    // attributes match lazily so that a final slash falls to the last group. A "<" with no letter
    // after it, as in "< 5", stays text.
    static const std::regex TAG(R"(<(/?)([A-Za-z][\w-]*)\b([^<>]*?)(/?)>)");
    std::vector<Line> lines(1);
    int depth = 0;
    auto add = [&](const std::string& text) {
        Line& line = lines.back();
        bool strong = depth > 0;
        // Neighbouring pieces of the same emphasis grow one run, so a tag that changes nothing
        // does not split the text.
        if (!line.empty() && line.back().strong == strong)
            line.back().text += text;
        else
            line.push_back(Run{text, strong});
    };
    auto add_text = [&](std::string piece) {
        // Entities are replaced only after the tags have been found, so "&lt;b&gt;" shows as "<b>"
        // and does not switch emphasis on.
        piece = collapse_space(replace_entities(std::move(piece)));
        if (!piece.empty())
            add(piece);
    };
    std::string text(desc);
    auto begin = std::sregex_iterator(text.begin(), text.end(), TAG);
    std::size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        add_text(text.substr(last, static_cast<std::size_t>(match.position()) - last));
        last = static_cast<std::size_t>(match.position() + match.length());
        bool closing = match[1].length() > 0;
        bool self_closing = match[4].length() > 0;
        std::string name = lower_ascii(match[2].str());
        if (name == "br") {
            lines.emplace_back();
        } else if (name == "li" && !closing) {
            lines.emplace_back();
            add("• ");
        } else if (is_emphasis(name)) {
            // Depth counts open emphasis tags of whatever name, so nested ones stay strong until
            // the outermost closes. The floor at 0 keeps a stray closing tag from cancelling a
            // later opening one.
            if (closing)
                depth = std::max(0, depth - 1);
            else if (!self_closing)
                ++depth;
        }
    }
    add_text(text.substr(last));

    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::vector<Line> tidy_lines;
    for (auto& line : lines) {
        // Only the outer ends of the line are trimmed; spaces where two runs meet separate words
        // and stay.
        if (!line.empty()) {
            std::string& first = line.front().text;
            first.erase(0, std::find_if_not(first.begin(), first.end(), is_blank) - first.begin());
            std::string& end = line.back().text;
            while (!end.empty() && is_blank(end.back()))
                end.pop_back();
        }
        line.erase(std::remove_if(line.begin(), line.end(), [](const Run& r) { return r.text.empty(); }),
                   line.end());
        // Blank lines shrink to one, and none opens the text: "a<br><br><br>b" gives a, one blank
        // line, b. The loop below drops a blank one at the end.
        if (!line.empty())
            tidy_lines.push_back(line);
        else if (!tidy_lines.empty() && !tidy_lines.back().empty())
            tidy_lines.push_back(Line{});
    }
    while (!tidy_lines.empty() && tidy_lines.back().empty())
        tidy_lines.pop_back();
    return tidy_lines;
}

} // namespace

Role role_named(std::string_view name) {
    static const std::pair<std::string_view, Role> ROLES[] = {
        {"marksman", Role::Marksman}, {"mage", Role::Mage}, {"assassin", Role::Assassin},
        {"fighter", Role::Fighter},   {"tank", Role::Tank}, {"support", Role::Support}};
    for (const auto& [known, role] : ROLES)
        if (name == known)
            return role;
    throw std::runtime_error("the game data names no role " + std::string(name));
}

const std::vector<Augment>& augments() {
    // The pointers in RankedAugment lead into this vector, which is const and lives until the
    // process ends. If loading throws, the static stays unset and the next call tries again.
    static const std::vector<Augment> loaded = load_augments();
    return loaded;
}

std::vector<RankedAugment> augments_for(const Champion& champion) {
    std::vector<std::pair<double, const Augment*>> scored;
    for (const auto& augment : augments())
        scored.emplace_back(affinity(champion, augment), &augment);
    // Equal scores fall back to the id, because std::sort alone does not keep ties in a fixed
    // order.
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second->id < b.second->id;
    });
    std::vector<RankedAugment> ranked;
    double top = scored.front().first;
    for (std::size_t rank = 0; rank < scored.size() && rank < AUGMENTS_PER_CHAMPION; ++rank) {
        // The best augment gets 18.0 percent and the others fall towards 1, rounded to one
        // decimal: a score of 1.4 under a top of 8.8 gives 1 + 17 * 0.159 = 3.7.
        double popular = std::round((1 + 17 * scored[rank].first / top) * 10) / 10;
        ranked.push_back(RankedAugment{scored[rank].second, tier_of_rank(rank), popular});
    }
    return ranked;
}

int overall_tier(const Augment& augment) {
    // Each bound belongs to the better tier: a base of 3.5 is tier 2, and 3.4 is tier 3.
    if (augment.base >= 4)
        return 1;
    if (augment.base >= 3.5)
        return 2;
    if (augment.base >= 3)
        return 3;
    if (augment.base >= 2.5)
        return 4;
    return 5;
}

const std::vector<Item>& items() {
    static const std::vector<Item> loaded = load_items();
    return loaded;
}

std::string markup_plain(std::string_view desc) {
    std::string out;
    bool first = true;
    for (const auto& line : markup_lines(desc)) {
        if (!first)
            out += '\n';
        first = false;
        std::string joined;
        for (const auto& run : line)
            joined += run.text;
        std::string single_spaced;
        // White space was collapsed piece by piece, so two runs can still meet with a space each:
        // "a <b> b</b>" joins as two spaces and leaves here with one.
        for (char c : joined)
            if (!(c == ' ' && !single_spaced.empty() && single_spaced.back() == ' '))
                single_spaced += c;
        out += single_spaced;
    }
    return out;
}

} // namespace neugeut::service::functions

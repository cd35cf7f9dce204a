// /functions/v1/game-info?op=…: the champion catalogue, a champion's augments (which also fill the augment
// dictionary, game_augments), a champion's skills and build, and the items of the mode. Every answer
// carries the source stamp.

#include "functions/game/game_catalog.hpp"
#include "functions/routes.hpp"

#include <nlohmann/json.hpp>

#include <iostream>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;

json stamped(json body) {
    body["source"] = GAME_DATA_SOURCE;
    body["fetchedAt"] = GAME_DATA_DATE;
    body["stale"] = false;
    return body;
}

json champion_json(const Champion& champion) {
    return json{
        {"id", champion.key}, {"key", champion.key}, {"name", champion.name}, {"nameEn", champion.name_en}};
}

json names(const std::vector<std::string_view>& list) {
    json out = json::array();
    for (auto name : list)
        out.push_back(name);
    return out;
}

ApiResult<void> remember_augments(db::Database& db, const std::vector<RankedAugment>& ranked) {
    db::Transaction transaction(db);
    NEUGEUT_TRY(transaction.begin());
    for (const auto& entry : ranked) {
        const Augment& a = *entry.augment;
        NEUGEUT_TRY(
            db.run("INSERT INTO game_augments (id, name, description, plain, tier) VALUES (?, ?, ?, ?, ?) "
                   "ON CONFLICT (id) DO UPDATE SET name = excluded.name, description = excluded.description, "
                   "plain = excluded.plain, tier = excluded.tier",
                   {std::int64_t{a.id}, std::string(a.name), std::string(a.desc), markup_plain(a.desc),
                    std::int64_t{overall_tier(a)}}));
    }
    return transaction.commit();
}

void handle_game_info(Context& context, const std::shared_ptr<http::Exchange>& exchange) {
    if (!method_is(exchange, "GET") || !signed_in(context, exchange))
        return;
    std::string op, champion_id;
    for (const auto& [key, value] : exchange->request().query) {
        if (key == "op")
            op = value;
        else if (key == "champion")
            champion_id = value;
    }
    if (op == "champions") {
        json list = json::array();
        for (const auto& champion : champions())
            list.push_back(champion_json(champion));
        answer(exchange, stamped(json{{"champions", list}}));
        return;
    }
    if (op == "items") {
        json list = json::array();
        for (const auto& item : items())
            list.push_back(
                json{{"id", item.id}, {"name", item.name}, {"gold", item.gold}, {"desc", item.desc}});
        answer(exchange, stamped(json{{"items", list}}));
        return;
    }
    if (op != "augments" && op != "champion") {
        refuse(exchange, ErrorCode::FunctionBadRequest,
               op.empty() ? "op를 알려 주세요 (champions, augments, champion, items)"
                          : "모르는 op예요: " + op);
        return;
    }
    if (champion_id.empty()) {
        refuse(exchange, ErrorCode::FunctionBadRequest, "champion을 알려 주세요");
        return;
    }
    const Champion* champion = find_champion(champion_id);
    if (!champion) {
        refuse(exchange, ErrorCode::FunctionRecordNotFound, "챔피언을 찾지 못했어요: " + champion_id);
        return;
    }
    if (op == "augments") {
        auto ranked = augments_for(*champion);
        if (auto stored = remember_augments(context.db, ranked); !stored)
            // The dictionary is a convenience; the champion's list still answers.
            std::cerr << "neugeut-service: augment dictionary not updated: " << stored.error().details
                      << '\n';
        json list = json::array();
        for (const auto& entry : ranked)
            list.push_back(json{{"id", entry.augment->id},
                                {"name", entry.augment->name},
                                {"desc", entry.augment->desc},
                                {"tier", entry.tier},
                                {"popular", entry.popular}});
        answer(exchange, stamped(json{{"champion", champion_json(*champion)}, {"augments", list}}));
        return;
    }
    auto written = written_detail(champion->key);
    json info;
    Build build = role_build(champion->role);
    if (written) {
        json spells = json::array();
        for (const auto& spell : written->spells)
            spells.push_back(json{{"key", spell.key},
                                  {"name", spell.name},
                                  {"cooldown", spell.cooldown},
                                  {"desc", spell.desc}});
        info = json{{"passive", {{"name", written->passive_name}, {"desc", written->passive_desc}}},
                    {"spells", spells}};
        build = written->build;
    } else {
        // Skills of this champion are not written out in the bundled data; say so rather than guess.
        info =
            json{{"passive",
                  {{"name", "스킬 정보 준비 중"},
                   {"desc", "이 챔피언의 스킬 설명은 샘플 데이터에 아직 없어요.<br>아래 빌드는 같은 역할군 "
                            "챔피언들이 많이 쓰는 구성이에요."}}},
                 {"spells", json::array()}};
    }
    answer(exchange, stamped(json{{"champion", champion_json(*champion)},
                                  {"info", info},
                                  {"build",
                                   {{"coreItems", names(build.core_items)},
                                    {"boots", names(build.boots)},
                                    {"runes",
                                     {{"primary", names(build.primary_runes)},
                                      {"secondary", names(build.secondary_runes)}}}}}}));
}

} // namespace

void add_game_info_function(Context& context) {
    context.functions.add("game-info", [&context](const std::shared_ptr<http::Exchange>& exchange) {
        handle_game_info(context, exchange);
    });
}

} // namespace neugeut::service::functions

// /functions/v1/game-info?op=…: the champion catalogue, a champion's augments (which also fill the augment
// dictionary, game_augments), a champion's skills and build, and the items of the mode. Every answer
// carries the source stamp of the data source it came from; the source may first bring its data up to
// date (prepare), which never holds up the io thread or the database writer.

#include "functions/game/game_catalog.hpp"
#include "functions/game/game_source.hpp"
#include "functions/game/sources/data_dragon.hpp"
#include "functions/routes.hpp"

#include <nlohmann/json.hpp>

#include <iostream>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;

// Puts the source's stamp beside the fields of the answer, so body must be a JSON object. Callers
// pass the stamp that came in the same reply as the data, which keeps the two in step.
json stamped(json body, const GameSourceStamp& stamp) {
    body["source"] = stamp.source;
    body["fetchedAt"] = stamp.fetched_at;
    body["stale"] = stamp.stale;
    // Only data that is not the source's own says so; a source's answer stays as the source gives it.
    if (!stamp.samples.empty())
        body["samples"] = stamp.samples;
    return body;
}

// Shared by the catalogue and the two answers about a single champion, so a champion has the same
// four fields in each.
json champion_json(const ChampionRef& champion) {
    return json{
        {"id", champion.id}, {"key", champion.key}, {"name", champion.name}, {"nameEn", champion.name_en}};
}

// Writes one champion's augments into the table that all champions share. An id already there gets
// the new texts and tier, and rows that are not in this list are left alone, so the dictionary
// grows as champions are asked for. An error returns before the commit.
ApiResult<void> remember_augments(db::Database& db, const std::vector<AugmentInfo>& augments) {
    db::Transaction transaction(db);
    NEUGEUT_TRY(transaction.begin());
    for (const auto& a : augments) {
        // The tier stored is the overall one, not a.tier, which ranks the augment for this
        // champion alone and would change with whoever was asked about last. The plain column is
        // derived from the same description, so both are updated together.
        NEUGEUT_TRY(
            db.run("INSERT INTO game_augments (id, name, description, plain, tier) VALUES (?, ?, ?, ?, ?) "
                   "ON CONFLICT (id) DO UPDATE SET name = excluded.name, description = excluded.description, "
                   "plain = excluded.plain, tier = excluded.tier",
                   {a.id, a.name, a.desc, markup_plain(a.desc), std::int64_t{a.overall_tier}}));
    }
    return transaction.commit();
}

json build_json(const BuildInfo& build) {
    return json{{"coreItems", build.core_items},
                {"boots", build.boots},
                {"runes", {{"primary", build.primary_runes}, {"secondary", build.secondary_runes}}}};
}

void handle_game_info(Context& context, const GameDataSource& source,
                      const std::shared_ptr<http::Exchange>& exchange) {
    std::string op, champion_id;
    // Other parameters are ignored, and if a name comes up more than once the last value counts.
    for (const auto& [key, value] : exchange->request().query) {
        if (key == "op")
            op = value;
        else if (key == "champion")
            champion_id = value;
    }
    // The catalogue and the items need no champion, so they are answered before that parameter is
    // checked.
    if (op == "champions") {
        auto reply = source.champions();
        // Starting from an array makes an empty list go out as [], where a default json value
        // would be null.
        json list = json::array();
        for (const auto& champion : reply.data)
            list.push_back(champion_json(champion));
        answer(exchange, stamped(json{{"champions", list}}, reply.stamp));
        return;
    }
    if (op == "items") {
        auto reply = source.items();
        json list = json::array();
        for (const auto& item : reply.data)
            list.push_back(
                json{{"id", item.id}, {"name", item.name}, {"gold", item.gold}, {"desc", item.desc}});
        answer(exchange, stamped(json{{"items", list}}, reply.stamp));
        return;
    }
    // Past this check op is either augments or champion, which is why the last part of the
    // function runs without testing it again.
    if (op != "augments" && op != "champion") {
        // A missing op is answered with the possible ones, an unknown one with its own name.
        refuse(exchange, ErrorCode::FunctionBadRequest,
               op.empty() ? "op를 알려 주세요 (champions, augments, champion, items)"
                          : "모르는 op예요: " + op);
        return;
    }
    if (champion_id.empty()) {
        refuse(exchange, ErrorCode::FunctionBadRequest, "champion을 알려 주세요");
        return;
    }
    auto not_found = [&] {
        refuse(exchange, ErrorCode::FunctionRecordNotFound, "챔피언을 찾지 못했어요: " + champion_id);
    };
    if (op == "augments") {
        auto reply = source.augments(champion_id);
        if (!reply)
            return not_found();
        // Runs before the answer goes out, and a failure is only logged.
        if (auto stored = remember_augments(context.db, reply->data.augments); !stored)
            // The dictionary is a convenience; the champion's list still answers.
            std::cerr << "neugeut-service: augment dictionary not updated: " << stored.error().details
                      << '\n';
        json list = json::array();
        // Here the tier is the champion's own, unlike the one in the dictionary.
        for (const auto& a : reply->data.augments)
            list.push_back(json{
                {"id", a.id}, {"name", a.name}, {"desc", a.desc}, {"tier", a.tier}, {"popular", a.popular}});
        answer(exchange, stamped(json{{"champion", champion_json(reply->data.champion)}, {"augments", list}},
                                 reply->stamp));
        return;
    }
    auto reply = source.champion(champion_id);
    if (!reply)
        return not_found();
    const ChampionInfo& info = reply->data;
    json spells = json::array();
    for (const auto& spell : info.spells)
        spells.push_back(json{
            {"key", spell.key}, {"name", spell.name}, {"cooldown", spell.cooldown}, {"desc", spell.desc}});
    json body{
        {"champion", champion_json(info.champion)},
        {"info",
         {{"passive", {{"name", info.passive_name}, {"desc", info.passive_desc}}}, {"spells", spells}}}};
    // Without a build the key is left out altogether, not sent as null.
    if (info.build)
        body["build"] = build_json(*info.build);
    answer(exchange, stamped(std::move(body), reply->stamp));
}

} // namespace

// The handler keeps a reference to context, which must therefore outlive the registered function,
// and shares ownership of the source.
void add_game_info_function(Context& context, std::shared_ptr<const GameDataSource> source) {
    context.functions.add(
        "game-info", [&context, source = std::move(source)](const std::shared_ptr<http::Exchange>& exchange) {
            // Both checks come before prepare, so a request that is turned away does not set off
            // an update of the data.
            if (!method_is(exchange, "GET") || !signed_in(context, exchange))
                return;
            // The callback may run after this handler has returned, so it holds its own shares of
            // the source and the exchange.
            source->prepare([&context, source, exchange] { handle_game_info(context, *source, exchange); });
        });
}

// Picks the data source from the options: the bundled sample data when sample_data is set, with no
// endpoint looked up, and Data Dragon otherwise.
void add_game_info_function(Context& context) {
    const Options& options = context.options;
    if (options.sample_data)
        return add_game_info_function(context, sample_game_data());
    DragonTiming timing;
    // Only the wait for a check comes from the options, in milliseconds; the other timings keep
    // their defaults.
    timing.check_wait = std::chrono::milliseconds(options.answer_wait_ms);
    add_game_info_function(
        context,
        DataDragonSource::create(context, sources::endpoint_of(options, "ddragon", "Data Dragon"), timing));
}

} // namespace neugeut::service::functions

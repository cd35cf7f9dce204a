/*
 * Asks the game client up to three questions over HTTPS in a fixed order and folds the answers
 * into one GameStatus. Each decoder runs the body through the shared parser, then checks the JSON
 * shape and hands back a Result. The name request decides whether there is a game at all, the
 * player list must decode for a detection, and trouble with the game mode only leaves that field
 * empty. The name is then looked up in the list, and the entry found supplies the champion.
 */
#include "lol/live_client.hpp"

#include <vector>

#include <nlohmann/json.hpp>

#include "lol/player_match.hpp"
#include <neugeut/result.hpp>

namespace neugeut::lol {
namespace {

using nlohmann::json;
using riot_tls::HttpResponse;
using riot_tls::IoErrorKind;

// The body's own problem, without the request's causes: it follows one of the two answer-shape prefixes.
Result<json> parse_body(const HttpResponse& response) {
    if (response.body_error)
        return fail(response.body_error->message);
    // With exceptions off, malformed text comes back as a discarded value, which has to be caught
    // here before a decoder looks at its type.
    json value = json::parse(response.body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return fail(std::string("응답 본문이 JSON이 아니에요"));
    return value;
}

Result<std::string> decode_active_name(const HttpResponse& response) {
    json value = NEUGEUT_TRY(parse_body(response));
    if (!value.is_string())
        return fail(std::string("응답이 JSON 문자열이 아니에요"));
    return value.get<std::string>();
}

// A listed key that is missing or null is absent; any other type than text makes the answer malformed.
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
    // Both callers have checked that `object` is a JSON object; on another type find() returns
    // end() and the key would pass as absent. An empty string counts as present.
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return fail(std::string(key) + " 값이 문자열이 아니에요");
    return std::optional<std::string>(found->get<std::string>());
}

Result<std::vector<Player>> decode_player_list(const HttpResponse& response) {
    json value = NEUGEUT_TRY(parse_body(response));
    if (!value.is_array())
        return fail(std::string("응답이 JSON 배열이 아니에요"));
    std::vector<Player> players;
    players.reserve(value.size());
    // One malformed entry rejects the whole list, even if the local player's own entry is fine: a
    // numeric riotId in another row still ends in an error status.
    for (const auto& entry : value) {
        if (!entry.is_object())
            return fail(std::string("참가자 항목이 JSON 객체가 아니에요"));
        Player player;
        player.champion_name = NEUGEUT_TRY(optional_text(entry, "championName"));
        player.raw_champion_name = NEUGEUT_TRY(optional_text(entry, "rawChampionName"));
        player.riot_id = NEUGEUT_TRY(optional_text(entry, "riotId"));
        player.riot_id_game_name = NEUGEUT_TRY(optional_text(entry, "riotIdGameName"));
        player.summoner_name = NEUGEUT_TRY(optional_text(entry, "summonerName"));
        players.push_back(std::move(player));
    }
    return players;
}

Result<std::optional<std::string>> decode_game_mode(const HttpResponse& response) {
    json value = NEUGEUT_TRY(parse_body(response));
    if (!value.is_object())
        return fail(std::string("응답이 JSON 객체가 아니에요"));
    return optional_text(value, "gameMode");
}

// Used for the name request only. Once the name has been answered, a refused connection on the
// player list is reported as an error, not as idle.
bool no_game_answers(const riot_tls::HttpError& error) {
    auto kind = error.io_error_kind();
    return kind == IoErrorKind::ConnectionRefused || kind == IoErrorKind::ConnectionReset;
}

} // namespace

GameStatus fetch_status(riot_tls::HttpsClient& https, std::string_view base_url,
                        const std::optional<std::string>& cached_game_mode, std::stop_token stop) {
    const std::string base(base_url);

    // 1. The local player's name. Nobody listening, or an HTTP error while the game loads, is no game.
    auto name_answer = https.get(base + "/activeplayername", stop);
    if (!name_answer)
        return no_game_answers(name_answer.error()) ? GameStatus::idle()
                                                    : GameStatus::error(name_answer.error().chain_text());
    // A 404 gives idle here, before the body is parsed, so an error page is not reported as a
    // malformed name.
    if (name_answer->status < 200 || name_answer->status > 299)
        return GameStatus::idle();
    auto active_name = decode_active_name(*name_answer);
    if (!active_name)
        return GameStatus::error("내 이름 응답 모양이 달라요: " + active_name.error().message);

    // 2. Everyone in the game; the HTTP status is not looked at, only the body.
    auto list_answer = https.get(base + "/playerlist", stop);
    if (!list_answer)
        return GameStatus::error(list_answer.error().chain_text());
    auto players = decode_player_list(*list_answer);
    if (!players)
        return GameStatus::error("참가자 목록 응답 모양이 달라요: " + players.error().message);

    // 3. The game mode, asked once per game; not knowing it is no error.
    std::optional<std::string> game_mode = cached_game_mode;
    // Without a cached mode, a failed request, a malformed body or a missing key each leave
    // `game_mode` empty, and the status is still detected, with a null mode.
    if (!game_mode) {
        auto stats_answer = https.get(base + "/gamestats", stop);
        if (stats_answer) {
            auto mode = decode_game_mode(*stats_answer);
            if (mode)
                game_mode = std::move(*mode);
        }
    }

    // 4.–5.
    const Player* me = find_local_player(*players, *active_name);
    if (me == nullptr)
        return GameStatus::error(std::string(PLAYER_NOT_FOUND_MESSAGE));
    // `me` points into `players`, which is still in scope here. A missing champion name becomes an
    // empty string, while a missing key stays absent.
    return GameStatus::detected(champion_key_from(me->raw_champion_name), me->champion_name.value_or(""),
                                std::move(game_mode));
}

} // namespace neugeut::lol

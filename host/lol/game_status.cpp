/*
 * Writes the keys of whichever alternative the status holds into a JSON object. The ordered JSON
 * type keeps them in insertion order, where plain nlohmann::json would sort them by name.
 */
#include "lol/game_status.hpp"

namespace neugeut::lol {

namespace {

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

} // namespace

nlohmann::ordered_json GameStatus::to_json() const {
    nlohmann::ordered_json json;
    if (const auto* detected = as_detected()) {
        json["kind"] = "detected";
        json["championKey"] = text_or_null(detected->champion_key);
        json["championName"] = detected->champion_name;
        json["gameMode"] = text_or_null(detected->game_mode);
    } else if (const auto* failed = as_error()) {
        json["kind"] = "error";
        json["message"] = failed->message;
    } else {
        // Neither pointer was set, so the variant holds Idle.
        json["kind"] = "idle";
    }
    return json;
}

} // namespace neugeut::lol

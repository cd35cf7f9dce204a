/*
 * Checks, parses and answers bridge messages without running any command. The two checks judge the
 * sender by window label and page address, parse_call turns the text into a Call, and reply packs
 * a result or its error message into the JSON envelope.
 */
#include "core/bridge.hpp"

#include "core/window_set.hpp"

namespace neugeut::host::bridge {

Result<void> check_window(WindowLabel label) {
    if (label != WindowLabel::Main && label != WindowLabel::Mini)
        return fail(std::string("이 창에서는 앱 명령을 쓸 수 없어요"));
    return {};
}

Result<void> check_page(std::string_view page_address) {
    // The closing slash makes the match end at the origin, so a longer host name that merely
    // begins with the same text is refused.
    const std::string prefix = std::string(window_set::SCREENS_ORIGIN) + "/";
    if (!page_address.starts_with(prefix))
        return fail(std::string("앱 화면이 아닌 페이지에서는 앱 명령을 쓸 수 없어요"));
    return {};
}

Result<Call> parse_call(std::string_view message) {
    auto json = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
    // Malformed text also ends here, because with exceptions off the parser returns a discarded
    // value, which is not an object.
    if (!json.is_object())
        return fail(std::string("명령 형식이 이상해요: JSON 객체가 아니에요"));
    auto command = json.find("command");
    if (command == json.end() || !command->is_string())
        return fail(std::string("명령 형식이 이상해요: 명령 이름이 없어요"));
    // Missing or null args leave this empty object in place, so commands can look up keys without
    // checking the type first.
    Call call{command->get<std::string>(), nlohmann::json::object()};
    if (auto args = json.find("args"); args != json.end() && !args->is_null()) {
        if (!args->is_object())
            return fail(std::string("명령 형식이 이상해요: 인자가 객체가 아니에요"));
        call.args = *args;
    }
    return call;
}

std::string reply(const Result<nlohmann::ordered_json>& result) {
    nlohmann::ordered_json envelope;
    envelope["ok"] = result.has_value();
    if (result)
        envelope["value"] = *result;
    else
        envelope["error"] = result.error().message;
    // Texts from the page may not be valid UTF-8; replace rather than fail the whole reply.
    return envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace neugeut::host::bridge

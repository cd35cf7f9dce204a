/*
 * Registers the functions and holds the steps their handlers share. When signed_in or method_is
 * fails, the refusal has already been sent, so the handler must return without responding again.
 */
#include "functions/routes.hpp"

#include "functions/market/market_store.hpp"
#include "functions/source_cache.hpp"

#include <nlohmann/json.hpp>

namespace neugeut::service::functions {

void add_function_routes(Context& context) {
    add_chat_function(context);
    add_game_info_function(context);
    add_invest_functions(context);
}

std::string functions_ddl() {
    return source_cache_ddl() + market_ddl();
}

void refuse(const std::shared_ptr<http::Exchange>& exchange, ErrorCode code, std::string message) {
    exchange->respond(http::Response::error(ApiError::make(code, std::move(message))));
}

void answer(const std::shared_ptr<http::Exchange>& exchange, const nlohmann::json& body) {
    // By default dump throws on text that is not valid UTF-8; with replace, the bad bytes become
    // U+FFFD and the answer still goes out.
    exchange->respond(
        http::Response::json(200, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

std::optional<rest::Caller> signed_in(Context& context, const std::shared_ptr<http::Exchange>& exchange) {
    auto caller = context.caller_of(exchange->request());
    if (!caller) {
        refuse(exchange, ErrorCode::FunctionUnauthorized,
               caller.error().code == ErrorCode::JwtExpired
                   ? "로그인이 만료됐어요. 다시 로그인해 주세요"
                   : "로그인 정보가 올바르지 않아요. 다시 로그인해 주세요");
        return std::nullopt;
    }
    // A caller can be read without error and still not be signed in, so this needs its own check.
    if (!caller->signed_in()) {
        refuse(exchange, ErrorCode::FunctionUnauthorized, "로그인이 필요해요");
        return std::nullopt;
    }
    return *caller;
}

bool method_is(const std::shared_ptr<http::Exchange>& exchange, std::string_view method) {
    std::string_view asked = exchange->request().method();
    // HEAD passes wherever GET is asked for, but not the other way round.
    if (asked == method || (method == "GET" && asked == "HEAD"))
        return true;
    refuse(exchange, ErrorCode::FunctionMethodNotAllowed,
           std::string("이 함수는 ") + std::string(method) + " 요청만 받아요");
    return false;
}

void on_writer(Context& context, std::function<void()> work) {
    context.database.write([work = std::move(work)](db::Database&) { work(); });
}

std::string korean_today(const Clock& clock) {
    // The offset is in minutes, 540 for UTC+9: at 15:00 UTC on 2024-08-31 this already gives
    // 2024-09-01, a day ahead of utc_today.
    return day_key_of(clock.now(), 9 * 60);
}

std::string utc_today(const Clock& clock) {
    return day_key_of(clock.now());
}

} // namespace neugeut::service::functions

// /functions/v1/invest-quotes and /functions/v1/invest-sync: prices of the caller's instruments from the
// stored daily candles, with the dollar rate; and filling one instrument's candles and news.

#include "functions/market/market.hpp"
#include "functions/routes.hpp"
#include "functions/rows.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;

constexpr const char* MARKET_SOURCE = "샘플 시세 (로컬 서비스)";

void handle_quotes(Context& context, const std::shared_ptr<http::Exchange>& exchange) {
    if (!method_is(exchange, "GET"))
        return;
    auto caller = signed_in(context, exchange);
    if (!caller)
        return;
    std::vector<std::int64_t> held;
    auto read = each_row(context.db, "SELECT DISTINCT instrument_id FROM trades WHERE user_id = ? ORDER BY 1",
                         {caller->user_id}, [&](db::Statement& row) { held.push_back(row.integer(0)); });
    if (!read) {
        refuse(exchange, ErrorCode::FunctionFailed, "현재가를 계산하지 못했어요");
        return;
    }
    std::string today = utc_today(context.clock);
    json quotes = json::object();
    json missing = json::array();
    for (std::int64_t id : held) {
        const auto* instrument = rpc::catalog_instrument(id);
        if (!instrument) {
            missing.push_back(json{{"instrument_id", id}, {"reason", "unknown_instrument"}});
            continue;
        }
        // Quotes are taken from the stored candles, brought up to today first.
        auto filled = fill_candles(context.db, *instrument, today);
        auto quote = filled ? stored_quote(context.db, id) : Unexpected<ApiError>{filled.error()};
        if (!quote || !*quote) {
            if (!quote)
                std::cerr << "neugeut-service: quote of " << id << " failed: " << quote.error().details
                          << '\n';
            missing.push_back(json{{"instrument_id", id}, {"reason", "no_price"}});
            continue;
        }
        quotes[std::to_string(id)] =
            json{{"price", (*quote)->price},
                 {"changePct", (*quote)->change_pct ? json(*(*quote)->change_pct) : json()},
                 {"date", (*quote)->date}};
    }
    answer(exchange, json{{"quotes", quotes},
                          {"fx", {{"rate", dollar_rate(today)}, {"date", today}}},
                          {"missing", missing},
                          {"source", MARKET_SOURCE}});
}

std::optional<std::int64_t> instrument_id_of(const json& body) {
    if (!body.is_object() || !body.contains("instrument_id"))
        return std::nullopt;
    const json& id = body["instrument_id"];
    if (id.is_number_integer())
        return id.get<std::int64_t>();
    if (id.is_string()) {
        const std::string& text = id.get_ref<const std::string&>();
        if (!text.empty() && text.size() < 12 && text.find_first_not_of("0123456789") == std::string::npos)
            return std::stoll(text);
    }
    return std::nullopt;
}

void handle_sync(Context& context, const std::shared_ptr<http::Exchange>& exchange) {
    if (!method_is(exchange, "POST") || !signed_in(context, exchange))
        return;
    json body = json::parse(exchange->request().body(), nullptr, false);
    auto id = instrument_id_of(body);
    if (!id) {
        refuse(exchange, ErrorCode::FunctionBadRequest, "instrument_id에 종목 번호를 넣어 주세요");
        return;
    }
    const auto* instrument = rpc::catalog_instrument(*id);
    if (!instrument) {
        refuse(exchange, ErrorCode::FunctionRecordNotFound, "종목을 찾지 못했어요: " + std::to_string(*id));
        return;
    }
    auto candles = fill_candles(context.db, *instrument, utc_today(context.clock));
    auto news = candles ? fill_news(context.db, *instrument, context.clock.now())
                        : Unexpected<ApiError>{candles.error()};
    if (!news) {
        std::cerr << "neugeut-service: sync of " << *id << " failed: " << news.error().details << '\n';
        refuse(exchange, ErrorCode::FunctionFailed, "시세를 저장하지 못했어요");
        return;
    }
    answer(exchange,
           json{{"instrument_id", *id},
                {"candles", {{"from", candles->from}, {"to", candles->to}, {"added", candles->added}}},
                {"news", {{"added", *news}}},
                {"source", MARKET_SOURCE}});
}

} // namespace

void add_invest_functions(Context& context) {
    context.functions.add("invest-quotes", [&context](const std::shared_ptr<http::Exchange>& exchange) {
        handle_quotes(context, exchange);
    });
    context.functions.add("invest-sync", [&context](const std::shared_ptr<http::Exchange>& exchange) {
        handle_sync(context, exchange);
    });
}

} // namespace neugeut::service::functions

// /functions/v1/invest-quotes and /functions/v1/invest-sync: prices of the caller's instruments with the
// dollar rate, and filling one instrument's candles and news, from MarketData (market_data.hpp).

#include "functions/market/market_data.hpp"
#include "functions/market/sources/ecb.hpp"
#include "functions/market/sources/finnhub.hpp"
#include "functions/market/sources/twelve_data.hpp"
#include "functions/market/sources/upbit.hpp"
#include "functions/routes.hpp"
#include "functions/rows.hpp"
#include "functions/source_keys.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;

void handle_quotes(Context& context, const std::shared_ptr<MarketData>& market,
                   const std::shared_ptr<http::Exchange>& exchange) {
    if (!method_is(exchange, "GET"))
        return;
    auto caller = signed_in(context, exchange);
    if (!caller)
        return;
    // One id for each instrument the caller has a trade in, including those since sold off.
    // Without trades the list is empty and is still passed on.
    std::vector<std::int64_t> held;
    auto read = each_row(context.db, "SELECT DISTINCT instrument_id FROM trades WHERE user_id = ? ORDER BY 1",
                         {caller->user_id}, [&](db::Statement& row) { held.push_back(row.integer(0)); });
    if (!read) {
        refuse(exchange, ErrorCode::FunctionFailed, "현재가를 계산하지 못했어요");
        return;
    }
    // The callback shares ownership of the exchange, so it can still be answered after this
    // handler has returned.
    market->quotes(std::move(held), [exchange](ApiResult<json> answer_body) {
        if (!answer_body) {
            // The details go to the log only; the caller gets a fixed message.
            std::cerr << "neugeut-service: quotes failed: " << answer_body.error().details << '\n';
            refuse(exchange, ErrorCode::FunctionFailed, "현재가를 계산하지 못했어요");
            return;
        }
        answer(exchange, *answer_body);
    });
}

// Accepts a JSON integer or a text of digits, so 12 and "12" name the same instrument. Anything
// else, such as "-1", "1.5" or an empty text, gives none, as does a body that is not an object.
std::optional<std::int64_t> instrument_id_of(const json& body) {
    if (!body.is_object() || !body.contains("instrument_id"))
        return std::nullopt;
    const json& id = body["instrument_id"];
    if (id.is_number_integer())
        return id.get<std::int64_t>();
    if (id.is_string()) {
        const std::string& text = id.get_ref<const std::string&>();
        // At most 11 digits fit easily in 64 bits, so stoll cannot throw here.
        if (!text.empty() && text.size() < 12 && text.find_first_not_of("0123456789") == std::string::npos)
            return std::stoll(text);
    }
    return std::nullopt;
}

void handle_sync(Context& context, const std::shared_ptr<MarketData>& market,
                 const std::shared_ptr<http::Exchange>& exchange) {
    if (!method_is(exchange, "POST") || !signed_in(context, exchange))
        return;
    // Malformed JSON does not throw: it gives a discarded value, which instrument_id_of turns into
    // none, and the request is refused as a bad one.
    json body = json::parse(exchange->request().body(), nullptr, false);
    auto id = instrument_id_of(body);
    if (!id) {
        refuse(exchange, ErrorCode::FunctionBadRequest, "instrument_id에 종목 번호를 넣어 주세요");
        return;
    }
    // Only instruments of the bundled catalogue can be synced; an unknown number is refused before
    // any source is asked. The pointer leads into static data, so it stays valid after this
    // handler returns.
    const auto* instrument = market::catalog_instrument(*id);
    if (!instrument) {
        refuse(exchange, ErrorCode::FunctionRecordNotFound, "종목을 찾지 못했어요: " + std::to_string(*id));
        return;
    }
    // The number is copied into the callback for the log line, since the handler's own variable
    // may be gone by then.
    market->sync(*instrument, [exchange, id = *id](ApiResult<json> answer_body) {
        if (!answer_body) {
            std::cerr << "neugeut-service: sync of " << id << " failed: " << answer_body.error().details
                      << '\n';
            refuse(exchange, ErrorCode::FunctionFailed, "시세를 저장하지 못했어요");
            return;
        }
        answer(exchange, *answer_body);
    });
}

} // namespace

// Both handlers share one MarketData and keep it alive through their captures. The context is
// captured by reference, so it must outlive the functions registered in it.
void add_invest_functions(Context& context, std::shared_ptr<MarketData> market) {
    context.functions.add("invest-quotes",
                          [&context, market](const std::shared_ptr<http::Exchange>& exchange) {
                              handle_quotes(context, market, exchange);
                          });
    context.functions.add("invest-sync", [&context, market](const std::shared_ptr<http::Exchange>& exchange) {
        handle_sync(context, market, exchange);
    });
}

// Builds MarketData from the options and registers the handlers through the overload above.
void add_invest_functions(Context& context) {
    const Options& options = context.options;
    MarketTiming timing;
    timing.answer_wait = std::chrono::milliseconds(options.answer_wait_ms);
    // A sync waits at least as long as a quotes answer: a sync_wait of 8000 ms with an
    // answer_wait_ms of 10000 becomes 10000.
    timing.sync_wait = std::max(timing.sync_wait, timing.answer_wait);
    // Returns before any key is loaded or any endpoint is looked up, so sample mode needs neither.
    if (options.sample_data)
        return add_invest_functions(context, MarketData::create(context, std::nullopt, timing));
    SourceKeys keys = load_source_keys(options);
    MarketSources sources;
    sources.coins = std::make_unique<sources::UpbitSource>(sources::endpoint_of(options, "upbit", "Upbit"));
    // The keys are moved into their sources here and for the news below, so they must not be read
    // from this struct afterwards.
    sources.stocks = std::make_unique<sources::TwelveDataSource>(
        sources::endpoint_of(options, "twelvedata", "Twelve Data"), std::move(keys.twelve_data));
    sources.fx = std::make_unique<sources::EcbSource>(sources::endpoint_of(options, "ecb", "ECB"));
    sources.news = std::make_unique<sources::FinnhubSource>(
        sources::endpoint_of(options, "finnhub", "Finnhub"), std::move(keys.finnhub));
    add_invest_functions(context, MarketData::create(context, std::move(sources), timing));
}

} // namespace neugeut::service::functions

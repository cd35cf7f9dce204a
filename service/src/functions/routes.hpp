#pragma once

// The server functions under /functions/v1: chat (server-sent events), game-info, invest-quotes and
// invest-sync. Every function speaks for a signed-in user and refuses anyone else with a JSON error.

#include "context.hpp"
#include "rest/executor.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>

namespace neugeut::service::functions {

class ReplyModel;
class MarketData;

void add_function_routes(Context& context);

// Chat answers with the local writer; the second form takes any other writer behind the same stream.
void add_chat_function(Context& context);
void add_chat_function(Context& context, std::shared_ptr<ReplyModel> model);
// game-info and the invest functions over the outside sources the options name, or over the
// generated sample data with --sample-data.
void add_game_info_function(Context& context);
void add_invest_functions(Context& context);
void add_invest_functions(Context& context, std::shared_ptr<MarketData> market);

// The tables the functions keep for themselves (what came from which outside source); REST never
// reaches them.
std::string functions_ddl();

// Shared by the functions: the refusal every client reads as JSON with an error field.
void refuse(const std::shared_ptr<http::Exchange>& exchange, ErrorCode code, std::string message);
void answer(const std::shared_ptr<http::Exchange>& exchange, const nlohmann::json& body);
// Refuses and answers none unless the request carries a signed-in user's token.
std::optional<rest::Caller> signed_in(Context& context, const std::shared_ptr<http::Exchange>& exchange);
// Refuses and answers false for any other method.
bool method_is(const std::shared_ptr<http::Exchange>& exchange, std::string_view method);
// Runs `work` on the database writer, where the handlers of the functions that answer once run. A
// function that waits for an outside source keeps its own state there too, and hands the source's answer
// (which arrives on the source's thread) or the end of a wait (on the io thread) back with this.
void on_writer(Context& context, std::function<void()> work);

// Today in Korea, where the users live, and today in UTC, by which daily candles are dated.
std::string korean_today(const Clock& clock);
std::string utc_today(const Clock& clock);

} // namespace neugeut::service::functions

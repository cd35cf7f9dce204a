#pragma once

// What the table routes and the procedure route share: the request's JSON body, read with the hosted
// service's refusals, and the answer of a result, with unexpected failures written to the log.

#include "errors.hpp"
#include "http/server.hpp"

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace neugeut::service::rest {

ApiResult<nlohmann::json> parse_body(const http::Request& request);
// GET and HEAD, which change nothing.
bool is_read(const http::Request& request);
void respond(const std::shared_ptr<http::Exchange>& exchange, ApiResult<http::Response> result);

} // namespace neugeut::service::rest

/*
 * Turns a request body into JSON through checks that each end in an error result, and sends a
 * handler's result back as either its response or an error response.
 */
#include "rest/answers.hpp"

#include "db/nul_text.hpp"

#include <nlohmann/json.hpp>

#include <iostream>

namespace neugeut::service::rest {

ApiResult<nlohmann::json> parse_body(const http::Request& request) {
    // Measured on the raw text, so a body that is too deep is refused before any value is built;
    // exactly the limit passes.
    if (http::json_nesting(request.body()) > http::MAX_JSON_NESTING)
        return fail_with(ErrorCode::InvalidBody, "Empty or invalid json",
                         "The body nests deeper than " + std::to_string(http::MAX_JSON_NESTING) + " levels");
    // With exceptions off, malformed or empty text yields a discarded value instead of throwing.
    auto body = nlohmann::json::parse(request.body(), nullptr, false);
    if (body.is_discarded())
        return fail_with(ErrorCode::InvalidBody, "Empty or invalid json",
                         "The request body is not valid JSON");
    if (db::json_has_nul(body))
        return db::nul_refused();
    return body;
}

bool is_read(const http::Request& request) {
    return request.method() == "GET" || request.method() == "HEAD";
}

void respond(const std::shared_ptr<http::Exchange>& exchange, ApiResult<http::Response> result) {
    if (result) {
        exchange->respond(std::move(*result));
        return;
    }
    // Other error codes reach the client without a log line.
    if (result.error().code == ErrorCode::Internal)
        std::cerr << "neugeut-service: " << exchange->request().method() << ' ' << exchange->request().path
                  << " failed: " << result.error().describe() << '\n';
    exchange->respond(http::Response::error(result.error()));
}

} // namespace neugeut::service::rest

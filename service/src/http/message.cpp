/*
 * Turns a Beast request into the Request that handlers read, and builds the Response values they
 * send back. make_request splits and decodes the target before it takes over the raw message,
 * which header() later searches. Errors go through json() first and then gain the extra headers
 * their shape calls for.
 */
#include "http/message.hpp"

#include <algorithm>

namespace neugeut::service::http {

std::string_view Request::header(std::string_view name) const {
    // Beast compares field names without regard to case. The returned view points into raw, so it
    // must not outlive the request; a missing header and an empty one look the same.
    auto found = raw.find(boost::beast::string_view(name.data(), name.size()));
    if (found == raw.end())
        return {};
    return std::string_view(found->value().data(), found->value().size());
}

Response Response::json(int status, std::string body) {
    Response response;
    response.status = status;
    response.body = std::move(body);
    response.header("Content-Type", "application/json; charset=utf-8");
    return response;
}

Response Response::empty(int status) {
    Response response;
    response.status = status;
    return response;
}

Response Response::error(const ApiError& error) {
    ErrorInfo info = info_of(error.code);
    Response response = json(info.status, error_body(error));
    if (info.shape == ErrorShape::Auth) {
        response.header("X-Supabase-Api-Version", "2024-01-01");
        response.header("x-sb-error-code", info.wire_code);
    } else if (info.shape == ErrorShape::Rest) {
        response.header("Proxy-Status", std::string("PostgREST; error=") + info.wire_code);
        if (info.status == 401 &&
            (error.code == ErrorCode::JwtInvalid || error.code == ErrorCode::JwtExpired))
            response.header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    }
    if (error.retry_after > 0)
        response.header("Retry-After", std::to_string(error.retry_after));
    return response;
}

std::size_t json_nesting(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string. Brackets inside strings do not count: {"a":"[["} gives 1, {"a":[1]} gives 2.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned counter.
            --depth;
        }
    }
    return deepest;
}

Request make_request(boost::beast::http::request<boost::beast::http::string_body>&& raw, std::string remote) {
    Request request;
    std::string_view target(raw.target().data(), raw.target().size());
    auto question = target.find('?');
    // The split comes before decoding, so an encoded %3F stays part of the path.
    request.path = percent_decode(target.substr(0, question), false);
    if (question != std::string_view::npos) {
        request.query_string = std::string(target.substr(question + 1));
        request.query = parse_query_string(request.query_string);
    }
    // target is a view into raw, so path and query must be copied out before this move.
    request.raw = std::move(raw);
    request.remote_address = std::move(remote);
    return request;
}

} // namespace neugeut::service::http

#pragma once

// What a handler sees of a request and gives back as its answer, free of the socket layer.

#include "errors.hpp"
#include "http/url.hpp"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace neugeut::service::http {

struct Request {
    boost::beast::http::request<boost::beast::http::string_body> raw;
    std::string path;         // percent-decoded, without the query
    std::string query_string; // as sent
    QueryParams query;        // decoded
    std::string remote_address;

    std::string_view method() const { return raw.method_string(); }
    std::string_view header(std::string_view name) const;
    const std::string& body() const { return raw.body(); }
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    Response& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }

    static Response json(int status, std::string body);
    static Response empty(int status);
    static Response error(const ApiError& error);
};

// Request bodies are shallow; one nested deeper than this is refused before it is parsed, so no parse or
// dump of it can exhaust the stack.
constexpr std::size_t MAX_JSON_NESTING = 32;

// How deeply arrays and objects nest in a JSON text, counted without parsing it.
std::size_t json_nesting(std::string_view text);

Request make_request(boost::beast::http::request<boost::beast::http::string_body>&& raw, std::string remote);

} // namespace neugeut::service::http

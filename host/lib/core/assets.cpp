/*
 * Turns a request path into a response by decoding it to a relative file name, looking that up in
 * the AssetSource and wrapping the bytes with a content type and headers. A path that fails
 * decoding never reaches the source and ends in the same 404 as a missing file. The functions keep
 * no state between calls, and bodies are views of bytes held elsewhere, not copies.
 */
#include "core/assets.hpp"

#include <neugeut/hex.hpp>

#include <array>

namespace neugeut::host {

namespace {

constexpr std::string_view INDEX = "index.html";

std::string_view content_type_of(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> TYPES = {{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain"},
        {".webmanifest", "application/manifest+json"},
    }};
    for (const auto& [extension, type] : TYPES) {
        // The match is case-sensitive, so "A.PNG" falls through to the generic binary type.
        if (path.ends_with(extension))
            return type;
    }
    return "application/octet-stream";
}

// The decoded path relative to the root, or nothing when it is malformed or tries to step outside the root
// (a dot segment, a backslash or a NUL, however encoded).
std::optional<std::string> resource_path(std::string_view request_path) {
    // Decoding comes before the checks below so that they see the real characters: "a/%2e%2e/b"
    // becomes "a/../b" and is refused. It runs once only, so "%252e" stays as the literal text
    // "%2e".
    std::string decoded;
    for (size_t i = 0; i < request_path.size(); ++i) {
        char c = request_path[i];
        if (c == '%') {
            // Both digits must be present: a path ending in "%4" is refused, while "%41" gives 4 *
            // 16 + 1 = 65, the letter A.
            if (i + 2 >= request_path.size())
                return std::nullopt;
            int high = hex_value(request_path[i + 1]);
            int low = hex_value(request_path[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            c = char(high * 16 + low);
            i += 2;
        }
        if (c == '\0' || c == '\\')
            return std::nullopt;
        decoded += c;
    }
    while (decoded.starts_with('/'))
        decoded.erase(0, 1);
    size_t start = 0;
    // The bound includes the size itself, so an empty path or the empty piece after a trailing
    // slash gets one pass. That last empty segment is allowed, but one in the middle, as in
    // "a//b", is refused.
    while (start <= decoded.size()) {
        size_t end = decoded.find('/', start);
        if (end == std::string::npos)
            end = decoded.size();
        auto segment = std::string_view(decoded).substr(start, end - start);
        if (segment == "." || segment == ".." || (segment.empty() && end != decoded.size()))
            return std::nullopt;
        start = end + 1;
    }
    return decoded.empty() ? std::string(INDEX) : decoded;
}

// Addresses of the screens themselves (such as /oauth/consent) have no file name extension; they all
// load the one page, whose router reads the address.
bool is_page_address(std::string_view path) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
    auto name = path.substr(path.rfind('/') + 1);
    return name.find('.') == std::string_view::npos;
}

// The type goes into the headers too: a style sheet whose headers name no type is refused under nosniff.
std::vector<std::pair<std::string, std::string>> headers_for(std::string_view content_type,
                                                             std::string_view content_security_policy) {
    std::string type(content_type);
    if (type.starts_with("text/") || type.ends_with("json") || type.ends_with("+xml"))
        type += "; charset=utf-8";
    return {{"Content-Security-Policy", std::string(content_security_policy)},
            {"Content-Type", std::move(type)},
            {"X-Content-Type-Options", "nosniff"}};
}

} // namespace

AssetResponse asset_not_found(std::string_view content_security_policy) {
    // Static, because the returned body only points at this text.
    static constexpr std::string_view NOT_FOUND = "Not found";
    return {
        .status = 404,
        .content_type = "text/plain",
        .headers = headers_for("text/plain", content_security_policy),
        .body = std::as_bytes(std::span(NOT_FOUND.data(), NOT_FOUND.size())),
    };
}

AssetResponse serve_asset(const AssetSource& source, std::string_view request_path,
                          std::string_view content_security_policy) {
    auto path = resource_path(request_path);
    std::optional<std::span<const std::byte>> body;
    if (path) {
        body = source.find(*path);
        // A missing name with a dot, such as "assets/gone.js", stays a 404 instead of receiving
        // the page's HTML.
        if (!body && is_page_address(*path)) {
            // The path is replaced as well as the body, since the content type is taken from it:
            // "oauth/consent" has no known extension, "index.html" gives text/html.
            path = std::string(INDEX);
            body = source.find(*path);
        }
    }
    if (!body)
        return asset_not_found(content_security_policy);
    const auto content_type = content_type_of(*path);
    return {
        .status = 200,
        .content_type = std::string(content_type),
        .headers = headers_for(content_type, content_security_policy),
        .body = *body,
    };
}

} // namespace neugeut::host

/*
 * Asks serve_asset for paths against an in-memory set of files and checks the status, type, body
 * and headers of each answer. MapSource stands in for the packaged files and lends out views of
 * its strings, which text_of turns back into text for comparison. The table covers three outcomes:
 * a file that exists, an unknown screen address answered with the page, and a 404.
 */
#include "core/assets.hpp"

#include <gtest/gtest.h>
#include <map>

namespace neugeut::host {
namespace {

class MapSource final : public AssetSource {
  public:
    // `std::less<>` lets `find` look up a string_view without building a string first.
    std::map<std::string, std::string, std::less<>> files;

    std::optional<std::span<const std::byte>> find(std::string_view path) const override {
        auto found = files.find(path);
        if (found == files.end())
            return std::nullopt;
        // The span points into the map's own string, so `files` must stay unchanged while a
        // response body is in use.
        return std::as_bytes(std::span(found->second.data(), found->second.size()));
    }
};

std::string text_of(std::span<const std::byte> body) {
    return std::string(reinterpret_cast<const char*>(body.data()), body.size());
}

TEST(Assets, ServesFilesWithTypesFallsBackToThePageAndRefusesEscapes) {
    MapSource source;
    // `etc/passwd` is really in the source, so a path that slipped past the checks would show up
    // as a 200 with `secret` instead of passing as a missing file.
    source.files = {{"index.html", "<html>"},
                    {"assets/index-1a2b.js", "js"},
                    {"assets/font.woff2", "font"},
                    {"assets/한글 이름.css", "css"},
                    {"etc/passwd", "secret"}};
    const struct {
        const char* path;
        int status;
        const char* content_type;
        const char* body;
    } cases[] = {
        {"/", 200, "text/html", "<html>"},
        {"", 200, "text/html", "<html>"},
        {"/index.html", 200, "text/html", "<html>"},
        {"/assets/index-1a2b.js", 200, "text/javascript", "js"},
        {"/assets/font.woff2", 200, "font/woff2", "font"},
        {"/assets/%ED%95%9C%EA%B8%80%20%EC%9D%B4%EB%A6%84.css", 200, "text/css", "css"},
        // The screens' own addresses load the page; its router reads the address.
        {"/oauth/consent", 200, "text/html", "<html>"},
        {"/assets/missing.js", 404, "text/plain", "Not found"},
        {"/assets/../etc/passwd", 404, "text/plain", "Not found"},
        {"/%2e%2e/etc/passwd", 404, "text/plain", "Not found"},
        {"/assets/%2E%2E%2Fetc/passwd", 404, "text/plain", "Not found"},
        {"/assets/..%5Cetc/passwd", 404, "text/plain", "Not found"},
        {"/assets//index-1a2b.js", 404, "text/plain", "Not found"},
        {"/index.html%00.js", 404, "text/plain", "Not found"},
        {"/bad%zzescape", 404, "text/plain", "Not found"},
        {"/truncated%2", 404, "text/plain", "Not found"},
    };
    // Paths are judged after decoding: `%2E%2E%2F` is refused like `../`, and `%5C` like a
    // backslash. A broken escape such as `/truncated%2` gets a 404 and not the page, although
    // `/oauth/consent`, which is no file either, gets the page.
    for (const auto& c : cases) {
        auto response = serve_asset(source, c.path, "default-src 'self'");
        EXPECT_EQ(response.status, c.status) << c.path;
        EXPECT_EQ(response.content_type, c.content_type) << c.path;
        EXPECT_EQ(text_of(response.body), c.body) << c.path;
        // Every answer, a missing file included, carries the policy, and names its type in its headers.
        const std::map<std::string, std::string> headers(response.headers.begin(), response.headers.end());
        EXPECT_EQ(headers.at("Content-Security-Policy"), "default-src 'self'") << c.path;
        // A prefix is enough because the header may add parameters after the bare type that
        // `content_type` holds.
        EXPECT_TRUE(headers.at("Content-Type").starts_with(c.content_type)) << c.path;
        EXPECT_EQ(headers.at("X-Content-Type-Options"), "nosniff") << c.path;
    }
}

} // namespace
} // namespace neugeut::host

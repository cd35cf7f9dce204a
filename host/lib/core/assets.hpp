#pragma once

// Answers requests for the application's own pages, which are built into the binary.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace neugeut::host {

// The screens' built files, by path relative to their root ("index.html", "assets/index-1a2b.js").
// Answered bytes stay valid for the life of the process.
class AssetSource {
  public:
    virtual ~AssetSource() = default;
    virtual std::optional<std::span<const std::byte>> find(std::string_view path) const = 0;
};

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::span<const std::byte> body;
};

// The answer for anything that is not one of the screens' files.
AssetResponse asset_not_found(std::string_view content_security_policy);

// `request_path` is the path of the request address as it arrived, still percent-encoded. Every answer,
// a missing file included, carries `content_security_policy`.
AssetResponse serve_asset(const AssetSource& source, std::string_view request_path,
                          std::string_view content_security_policy);

} // namespace neugeut::host

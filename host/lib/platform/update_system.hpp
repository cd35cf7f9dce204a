#pragma once

// What the update channel needs of the system: the network (the manifest and the archive over HTTPS)
// and the files of the installed application. The rules that decide what to fetch, what to trust and
// where to put it are the core's (core/updater.hpp); one real implementation (linux/) and a fake for
// tests.

#include "neugeut/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace neugeut::host {

// How the running copy was installed, which decides how it is updated.
enum class CopyKind {
    // An installed bundle: `install_root` holds `versions/<version>/` and the `current` link.
    Bundle,
    // A bundle unpacked somewhere and started from there, not installed.
    LooseBundle,
    // Installed by the system's package manager.
    DebianPackage,
    // A developer's build folder.
    BuildTree,
};

struct RunningCopy {
    CopyKind kind = CopyKind::BuildTree;
    std::filesystem::path install_root;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

class DownloadListener {
  public:
    virtual ~DownloadListener() = default;
    // Once, when the answer's headers are in; the length is absent when the server does not say.
    virtual void started(std::optional<std::uint64_t> content_length) = 0;
    virtual void received(std::size_t bytes) = 0;
};

class MappedFile {
  public:
    virtual ~MappedFile() = default;
    virtual std::span<const std::uint8_t> bytes() const = 0;
};

class UpdateSystem {
  public:
    virtual ~UpdateSystem() = default;

    virtual RunningCopy running_copy() = 0;

    // One small document over HTTPS with the system's certificate checks, within `timeout`.
    virtual Result<std::string> fetch(const std::string& url, std::chrono::milliseconds timeout,
                                      const HttpHeaders& headers, std::stop_token stop) = 0;
    // Streams the answer into a new file in `folder` and answers its path. A failure removes the file.
    // An answer longer than `max_bytes` is stopped as soon as it says so or passes it, and is a failure.
    virtual Result<std::filesystem::path> download(const std::string& url, const HttpHeaders& headers,
                                                   const std::filesystem::path& folder,
                                                   std::uint64_t max_bytes, DownloadListener& listener,
                                                   std::stop_token stop) = 0;

    virtual Result<std::unique_ptr<MappedFile>> map(const std::filesystem::path& file) = 0;
    // Unpacks a .tar.gz archive into the folder `into`, which must not exist yet. Only plain files,
    // folders and links that stay inside `into` are accepted, and files of at most `max_bytes` in all.
    virtual Result<void> unpack(const std::filesystem::path& archive, const std::filesystem::path& into,
                                std::uint64_t max_bytes) = 0;
    virtual Result<std::string> read_text(const std::filesystem::path& file) = 0;
    virtual bool exists(const std::filesystem::path& path) = 0;
    virtual Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Points the symbolic link `link` at `target` in one step: a reader sees the old or the new target.
    virtual Result<void> point_link(const std::filesystem::path& link,
                                    const std::filesystem::path& target) = 0;
    virtual std::optional<std::filesystem::path> link_target(const std::filesystem::path& link) = 0;
    // The names in a folder (none when it cannot be read).
    virtual std::vector<std::string> list(const std::filesystem::path& folder) = 0;
    // Removes a file or a whole folder; what cannot be removed stays.
    virtual void remove(const std::filesystem::path& path) noexcept = 0;
};

} // namespace neugeut::host

#pragma once

// The update channel's system without a network or a disk, for tests: documents and downloads by
// address, files, folders and links in memory, every call recorded as one line, any call failing on
// request (by the start of its line).

#include "fake/call_log.hpp"
#include "platform/update_system.hpp"

#include <map>
#include <set>

namespace neugeut::host::fake {

class FakeUpdateSystem final : public UpdateSystem {
  public:
    struct Download {
        std::string body;
        // Whether the server says how long the body is.
        bool announces_length = true;
        // Where the body is cut into the pieces the listener hears about; one piece when empty.
        std::size_t piece = 0;
        // Breaks off after this many bytes, as a connection that drops.
        std::optional<std::size_t> breaks_after;
    };

    RunningCopy copy{CopyKind::Bundle, "/home/user/.local/share/neugeut-desktop"};
    std::map<std::string, std::string> documents;
    std::map<std::string, Download> downloads;
    // What unpacking an archive gives, by the archive's bytes: paths inside the bundle and their contents.
    std::map<std::string, std::map<std::string, std::string>> archives;
    std::map<std::filesystem::path, std::string> files;
    std::set<std::filesystem::path> folders;
    std::map<std::filesystem::path, std::filesystem::path> links;

    void fail(std::string call_prefix) { m_log.fail(std::move(call_prefix)); }
    std::vector<std::string> take_calls() { return m_log.take(); }
    // Every path that exists, as text, sorted: files, folders (ending in "/") and links ("link -> target").
    std::vector<std::string> tree() const;
    // Sets up an installed bundle of `version` as the current one.
    void install_bundle(const std::string& version);

    RunningCopy running_copy() override;
    Result<std::string> fetch(const std::string& url, std::chrono::milliseconds timeout,
                              const HttpHeaders& headers, std::stop_token stop) override;
    Result<std::filesystem::path> download(const std::string& url, const HttpHeaders& headers,
                                           const std::filesystem::path& folder, std::uint64_t max_bytes,
                                           DownloadListener& listener, std::stop_token stop) override;
    Result<std::unique_ptr<MappedFile>> map(const std::filesystem::path& file) override;
    Result<void> unpack(const std::filesystem::path& archive, const std::filesystem::path& into,
                        std::uint64_t max_bytes) override;
    Result<std::string> read_text(const std::filesystem::path& file) override;
    bool exists(const std::filesystem::path& path) override;
    Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    Result<void> point_link(const std::filesystem::path& link, const std::filesystem::path& target) override;
    std::optional<std::filesystem::path> link_target(const std::filesystem::path& link) override;
    std::vector<std::string> list(const std::filesystem::path& folder) override;
    void remove(const std::filesystem::path& path) noexcept override;

  private:
    Result<void> record(std::string call) { return m_log.record(std::move(call)); }

    CallLog m_log;
    int m_downloads = 0;
};

} // namespace neugeut::host::fake

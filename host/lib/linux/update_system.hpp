#pragma once

// The update channel's system on Linux: HTTPS with libcurl and the system's certificate checks, the
// installed application's files with POSIX calls, .tar.gz archives with libarchive.

#include "platform/update_system.hpp"

namespace neugeut::host::linux_system {

struct UpdateSystemOptions {
    // The running program; its place tells how this copy was installed.
    std::filesystem::path program = "/proc/self/exe";
    // The certificate authorities to trust instead of the system's. Only test programs set it; the
    // application never does.
    std::optional<std::filesystem::path> test_authorities;
};

class LinuxUpdateSystem final : public UpdateSystem {
  public:
    explicit LinuxUpdateSystem(UpdateSystemOptions options = {});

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
    UpdateSystemOptions m_options;
};

// How the copy whose program is at `program` was installed (the rule behind running_copy()).
RunningCopy copy_of(const std::filesystem::path& program);

} // namespace neugeut::host::linux_system

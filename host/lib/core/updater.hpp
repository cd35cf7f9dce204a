#pragma once

// The update channel: reads the maker's manifest, offers a newer version for this platform, downloads its
// archive, checks the minisign signature and only then installs it as a new version folder beside the
// running one, switching `current` in one step. Every failure leaves the installed application as it was.
// The network and the files are the UpdateSystem's; the rules are here.

#include "platform/update_system.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <mutex>

namespace neugeut::host::updates {

inline constexpr std::string_view PLATFORM = "linux-x86_64";
// The bundle's layout: what an installed version folder holds.
inline constexpr std::string_view BUNDLE_MARKER = "bundle.json";
inline constexpr std::string_view BUNDLE_PROGRAM = "bin/neugeut-desktop";
inline constexpr std::string_view VERSIONS_FOLDER = "versions";
inline constexpr std::string_view CURRENT_LINK = "current";

// The most a release may take on disk: its archive, and its files once unpacked. A bundle (the host, the
// service and the screens) is some tens of megabytes, so these are many times any real release, small
// enough that a hostile or broken update host cannot fill the disk, and a user would accept them.
inline constexpr std::uint64_t MAX_ARCHIVE_BYTES = 512ull * 1024 * 1024;
inline constexpr std::uint64_t MAX_UNPACKED_BYTES = 2ull * 1024 * 1024 * 1024;

struct Settings {
    // Build settings; empty when the build has none.
    std::string manifest_url;
    std::string public_key;
    std::string running_version;
    // The ceilings above; tests set smaller ones.
    std::uint64_t max_archive_bytes = MAX_ARCHIVE_BYTES;
    std::uint64_t max_unpacked_bytes = MAX_UNPACKED_BYTES;
};

// Used when a check passes no time-out of its own.
inline constexpr std::chrono::milliseconds DEFAULT_CHECK_TIMEOUT{30'000};

struct SemanticVersion {
    unsigned long long major = 0, minor = 0, patch = 0;
    std::vector<std::string> prerelease;
};

std::optional<SemanticVersion> parse_version(std::string_view text);
// Precedence of semantic versions (build metadata ignored): negative, zero or positive.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);
bool is_rfc3339_time(std::string_view text);

struct Offer {
    std::string version;
    std::optional<std::string> date;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;
    // The archive's length in bytes, when the manifest states it (an optional `size` of the platform's
    // entry): the download stops once it passes it.
    std::optional<std::uint64_t> size;
    nlohmann::ordered_json manifest;
};

// The manifest's offer for `platform` when its version is newer than `running_version`, none when it is
// not; an error when the manifest cannot be read or has no usable entry for the platform.
Result<std::optional<Offer>> read_manifest(std::string_view text, std::string_view running_version,
                                           std::string_view platform);

// Why a copy that is not an installed bundle cannot update itself, and how it is updated instead.
std::string how_this_copy_updates(CopyKind kind);

// The program a restart starts: the `current` version of an installed bundle, none otherwise (the
// running program itself).
std::optional<std::filesystem::path> restart_program(const RunningCopy& copy);

using EventSink = std::function<void(nlohmann::ordered_json event)>;

class Updater {
  public:
    Updater(Settings settings, UpdateSystem& system);

    // `updater.check` {timeout?, headers?}: null, or the handle of the offered update.
    Result<nlohmann::ordered_json> check(const nlohmann::json& args, std::stop_token stop = {});
    // `updater.download_and_install` {rid, channel, headers?}: `send` receives Started, Progress and
    // Finished events. Both run on a worker thread, never the main one; one install runs at a time.
    Result<void> download_and_install(const nlohmann::json& args, const EventSink& send,
                                      std::stop_token stop = {});

    // The channel name of a download_and_install call, checked.
    static Result<std::string> channel_of(const nlohmann::json& args);

    const Settings& settings() const { return m_settings; }
    // Why this build never updates itself (it was made without an update address and key), or none.
    std::optional<std::string> why_no_self_update() const;

  private:
    Result<void> install(const Offer& offer, const HttpHeaders& headers, const EventSink& send,
                         std::stop_token stop);

    Settings m_settings;
    UpdateSystem& m_system;
    std::mutex m_mutex;
    std::map<long long, Offer> m_offers;
    long long m_last_rid = 0;
    bool m_installing = false;
};

} // namespace neugeut::host::updates

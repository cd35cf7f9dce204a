/*
 * Finds, checks and installs updates of the application. check fetches the manifest, read_manifest
 * turns it into an offer if it is newer, and the offer is stored under a number;
 * download_and_install takes that number and runs install, which downloads, verifies, unpacks and
 * finally moves the link to the new version. The stored offers and the installing flag are shared
 * between calls and guarded by one mutex. Until the link moves, a failed install leaves the
 * version in use alone, and Written removes what was registered with it.
 */
#include "core/updater.hpp"

#include "core/minisign.hpp"

#include <algorithm>
#include <charconv>

namespace neugeut::host::updates {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives none for empty text, a sign, a leading zero or a value too large for the type: "0" gives
// 0, while "01" gives none.
std::optional<unsigned long long> number_of(std::string_view text) {
    // Semantic versions allow no leading zeros in numbers.
    if (!all_digits(text) || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and empty text gives one empty part. The
// callers depend on this to refuse doubled or trailing separators.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

int two_digits(std::string_view text, size_t at) {
    // Does no checks of its own: digits_at must have accepted both positions first.
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool digits_at(std::string_view text, size_t at, size_t count) {
    // The length test must come first, because substr throws when `at` lies past the end.
    return at + count <= text.size() && all_digits(text.substr(at, count));
}

Result<HttpHeaders> headers_of(const nlohmann::json& args) {
    HttpHeaders headers;
    auto found = args.find("headers");
    if (found == args.end() || found->is_null())
        return headers;
    if (!found->is_object())
        return fail(std::string("요청 헤더 형식이 이상해요"));
    for (const auto& [name, value] : found->items()) {
        // These are the characters HTTP allows in a header name, so a space or colon is refused.
        const bool name_ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        });
        if (!name_ok || !value.is_string())
            return fail("요청 헤더 형식이 이상해요: " + name);
        const auto text = value.get<std::string>();
        // A line break would let the page add headers or requests of its own.
        if (text.find_first_of("\r\n") != std::string::npos || text.find('\0') != std::string::npos)
            return fail("요청 헤더 형식이 이상해요: " + name);
        headers.emplace_back(name, text);
    }
    return headers;
}

Result<std::chrono::milliseconds> timeout_of(const nlohmann::json& args, std::chrono::milliseconds fallback) {
    auto found = args.find("timeout");
    if (found == args.end() || found->is_null())
        return fallback;
    // The value is in milliseconds, above 0 and up to 3,600,000, which is one hour. A fraction is
    // cut off afterwards, so 1500.7 gives 1500.
    if (!found->is_number() || found->get<double>() <= 0 || found->get<double>() > 3'600'000)
        return fail(std::string("업데이트 확인 시간 제한이 이상해요"));
    return std::chrono::milliseconds(static_cast<long long>(found->get<double>()));
}

// A missing key and a value that is not text both give none, so callers report them alike.
std::optional<std::string> optional_text(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// Adds received bytes up and sends them as Progress events of a reasonable size: a few hundred
// events for a large archive instead of one per network read.
class ProgressEvents final : public DownloadListener {
  public:
    static constexpr std::size_t PIECE = 256 * 1024;

    // Only a reference to the sink is kept, so the sink must outlive this object.
    explicit ProgressEvents(const EventSink& send) : m_send(send) {}

    void started(std::optional<std::uint64_t> content_length) override {
        // `data` starts as an empty object, so the event carries {} rather than null when the
        // length is unknown.
        nlohmann::ordered_json data = nlohmann::ordered_json::object();
        if (content_length)
            data["contentLength"] = *content_length;
        m_send({{"event", "Started"}, {"data", data}});
    }
    void received(std::size_t bytes) override {
        // With reads of 100 KiB, the third brings the sum to 300 KiB, past the 256 KiB limit, and
        // one event reports all 307200 bytes. The listener adds these pieces up, so no byte may be
        // reported twice.
        m_pending += bytes;
        if (m_pending >= PIECE)
            flush();
    }
    // Also called once after the download, because a last piece below PIECE would otherwise never
    // be reported.
    void flush() {
        if (m_pending == 0)
            return;
        m_send({{"event", "Progress"}, {"data", {{"chunkLength", m_pending}}}});
        m_pending = 0;
    }

  private:
    const EventSink& m_send;
    std::size_t m_pending = 0;
};

std::string too_large_text(std::uint64_t max_bytes) {
    constexpr std::uint64_t MIB = 1024 * 1024;
    return "업데이트 파일이 너무 커요 (최대 " + (max_bytes >= MIB
                                                     ? std::to_string(max_bytes / MIB) + " MB)"
                                                     : std::to_string(max_bytes / 1024) + " KB)");
}

// Removes what an install wrote unless it is kept at the end.
class Written {
  public:
    explicit Written(UpdateSystem& system) : m_system(system) {}
    // Runs on every return from install, so an early error return needs no cleanup code of its
    // own.
    ~Written() {
        for (const auto& path : m_paths)
            m_system.remove(path);
    }
    void add(std::filesystem::path path) { m_paths.push_back(std::move(path)); }
    // Takes the path off the list without touching the disk. Call it once the path has been
    // renamed or has come into use.
    void keep(const std::filesystem::path& path) { std::erase(m_paths, path); }

  private:
    UpdateSystem& m_system;
    std::vector<std::filesystem::path> m_paths;
};

} // namespace

std::optional<SemanticVersion> parse_version(std::string_view text) {
    if (text.starts_with('v') || text.starts_with('V'))
        text.remove_prefix(1);
    // The build part is cut off before looking for a dash, because it may contain one:
    // "v1.2.3-beta.1+build-7" gives 1.2.3 with the pre-release parts "beta" and "1". It is checked
    // but not stored, so it plays no part in comparisons.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto part : split(text.substr(plus + 1), '.'))
            if (!is_identifier(part))
                return std::nullopt;
        text = text.substr(0, plus);
    }
    SemanticVersion version;
    // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-a-b" has the
    // single part "a-b".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto part : split(text.substr(dash + 1), '.')) {
            // A part made of digits must also fit number_of, so "1.0.0-01" is refused.
            // compare_versions relies on this when it reads such parts without checking.
            if (!is_identifier(part) || (all_digits(part) && !number_of(part)))
                return std::nullopt;
            version.prerelease.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    const auto numbers = split(text, '.');
    if (numbers.size() != 3)
        return std::nullopt;
    auto major = number_of(numbers[0]), minor = number_of(numbers[1]), patch = number_of(numbers[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

// Returns -1, 0 or 1 by semantic version precedence. For example, 1.2.0-beta.2 comes before
// 1.2.0-beta.11, which comes before 1.2.0.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
    for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
        if (x != y)
            return x < y ? -1 : 1;
    // A pre-release comes before its release.
    if (a.prerelease.empty() || b.prerelease.empty())
        return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
    for (size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
        const auto& x = a.prerelease[i];
        const auto& y = b.prerelease[i];
        const bool x_number = all_digits(x), y_number = all_digits(y);
        if (x_number && y_number) {
            // Both values exist because parse_version refused digit-only parts that number_of
            // cannot read. A SemanticVersion filled in some other way must keep that rule.
            auto nx = *number_of(x), ny = *number_of(y);
            if (nx != ny)
                return nx < ny ? -1 : 1;
        } else if (x_number != y_number) {
            // A numeric part ranks below one with letters, so 1.0.0-1 comes before 1.0.0-alpha.
            return x_number ? -1 : 1;
        } else if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // All shared parts are equal here, and the longer list ranks higher: alpha comes before
    // alpha.1.
    if (a.prerelease.size() == b.prerelease.size())
        return 0;
    return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

bool is_rfc3339_time(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    if (text.size() < 20 || !digits_at(text, 0, 4) || text[4] != '-' || !digits_at(text, 5, 2) ||
        text[7] != '-' || !digits_at(text, 8, 2) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        !digits_at(text, 11, 2) || text[13] != ':' || !digits_at(text, 14, 2) || text[16] != ':' ||
        !digits_at(text, 17, 2))
        return false;
    // The four digits were checked above, so stoi can neither throw nor overflow.
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const int month = two_digits(text, 5), day = two_digits(text, 8);
    const int hour = two_digits(text, 11), minute = two_digits(text, 14), second = two_digits(text, 17);
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return false;
    // Century years are leap years only when divisible by 400, so 29 February passes for 2000 and
    // not for 1900.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
    // Second 60 is let through because the format has room for leap seconds.
    if (day < 1 || day > days || hour > 23 || minute > 59 || second > 60)
        return false;
    // The date and time take 19 characters, so the fraction or the zone starts here; the minimum
    // length of 20 above guarantees at least one character.
    size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        size_t digits = 0;
        while (at + 1 + digits < text.size() && text[at + 1 + digits] >= '0' && text[at + 1 + digits] <= '9')
            ++digits;
        if (digits == 0)
            return false;
        at += 1 + digits;
    }
    // The rest must be exactly a zone, so trailing text such as "Z " is refused.
    const auto zone = text.substr(at);
    if (zone == "Z" || zone == "z")
        return true;
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, 1, 2) &&
           zone[3] == ':' && digits_at(zone, 4, 2) && two_digits(zone, 1) <= 23 && two_digits(zone, 4) <= 59;
}

// Has three outcomes: an error for a manifest that cannot be used, an empty optional when there is
// nothing newer, and otherwise the offer.
Result<std::optional<Offer>> read_manifest(std::string_view text, std::string_view running_version,
                                           std::string_view platform) {
    auto manifest = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!manifest.is_object())
        return fail(std::string("업데이트 정보를 읽지 못했어요: JSON 객체가 아니에요"));
    auto version_text = optional_text(manifest, "version");
    if (!version_text)
        return fail(std::string("업데이트 정보를 읽지 못했어요: version이 없어요"));
    auto offered = parse_version(*version_text);
    if (!offered)
        return fail("업데이트 정보를 읽지 못했어요: 버전 형식이 이상해요 (" + *version_text + ")");
    auto running = parse_version(running_version);
    if (!running)
        return fail("지금 버전의 형식이 이상해요 (" + std::string(running_version) + ")");
    // An equal or older version counts as no update, so a downgrade is never offered. This comes
    // before the platform lookup, so a manifest without an entry for this computer is an error
    // only when its version is newer.
    if (compare_versions(*offered, *running) <= 0)
        return std::optional<Offer>();

    // parse_version has already accepted the text, so it holds only letters, digits, dots, dashes
    // and a plus, and no path separator. A build suffix stays in the name.
    Offer offer;
    // The folder of the installed version is named after it: only the canonical text, never a path.
    offer.version = version_text->starts_with('v') || version_text->starts_with('V') ? version_text->substr(1)
                                                                                     : *version_text;
    if (auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
        if (!notes->is_string())
            return fail(std::string("업데이트 정보를 읽지 못했어요: notes가 텍스트가 아니에요"));
        offer.notes = notes->get<std::string>();
    }
    if (auto date = manifest.find("pub_date"); date != manifest.end() && !date->is_null()) {
        if (!date->is_string() || !is_rfc3339_time(date->get<std::string>()))
            return fail(std::string("업데이트 정보를 읽지 못했어요: pub_date가 올바른 시각이 아니에요"));
        offer.date = date->get<std::string>();
    }
    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object())
        return fail(std::string("업데이트 정보를 읽지 못했어요: platforms가 없어요"));
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
        return fail("이 컴퓨터(" + std::string(platform) + ")에 맞는 업데이트 파일이 없어요");
    auto url = optional_text(*entry, "url");
    auto signature = optional_text(*entry, "signature");
    if (!url || url->empty() || !signature || signature->empty())
        return fail("업데이트 정보를 읽지 못했어요: " + std::string(platform) +
                    " 항목에 url이나 signature가 없어요");
    if (!url->starts_with("https://"))
        return fail(std::string("업데이트 파일 주소는 HTTPS여야 해요"));
    offer.url = *url;
    offer.signature = *signature;
    if (auto size = entry->find("size"); size != entry->end() && !size->is_null()) {
        // Negative numbers, fractions and 0 are refused, while a missing or null size leaves the
        // field unset and install falls back to the general limit.
        if (!size->is_number_unsigned() || size->get<std::uint64_t>() == 0)
            return fail(std::string("업데이트 정보를 읽지 못했어요: size가 바이트 수가 아니에요"));
        offer.size = size->get<std::uint64_t>();
    }
    // The manifest is moved last, because `platforms` and `entry` point into it and are read up to
    // this point.
    offer.manifest = std::move(manifest);
    return std::optional<Offer>(std::move(offer));
}

// The empty text for an installed bundle means that it can update itself; install uses the text as
// its error for the other kinds.
std::string how_this_copy_updates(CopyKind kind) {
    switch (kind) {
    case CopyKind::Bundle:
        return {};
    case CopyKind::LooseBundle:
        return "설치하지 않은 번들에서 실행 중이라 스스로 업데이트할 수 없어요. 번들의 install.sh로 설치한 "
               "뒤 "
               "설치된 앱에서 업데이트해 주세요";
    case CopyKind::DebianPackage:
        return "데비안 패키지로 설치된 앱은 스스로 업데이트하지 않아요. 새 버전의 .deb 패키지를 apt로 설치해 "
               "주세요";
    case CopyKind::BuildTree:
        return "빌드 폴더에서 실행 중인 앱은 스스로 업데이트하지 않아요. 저장소를 새로 받은 뒤 "
               "scripts/run으로 "
               "다시 빌드해 주세요";
    }
    return {};
}

std::optional<std::filesystem::path> restart_program(const RunningCopy& copy) {
    if (copy.kind != CopyKind::Bundle)
        return std::nullopt;
    // The path goes through the link rather than a version folder, so after an install it leads to
    // the new version.
    return copy.install_root / CURRENT_LINK / BUNDLE_PROGRAM;
}

Updater::Updater(Settings settings, UpdateSystem& system)
    : m_settings(std::move(settings)), m_system(system) {}

Result<std::string> Updater::channel_of(const nlohmann::json& args) {
    auto found = args.find("channel");
    if (found == args.end() || !found->is_string())
        return fail(std::string("진행 상황을 받을 채널이 없어요"));
    auto channel = found->get<std::string>();
    // The name must have 1 to 100 characters from a small ASCII set, so quotes, spaces and slashes
    // are refused.
    const bool ok =
        !channel.empty() && channel.size() <= 100 && std::all_of(channel.begin(), channel.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                   c == '_' || c == '.';
        });
    if (!ok)
        return fail(std::string("진행 상황을 받을 채널 이름이 이상해요"));
    return channel;
}

std::optional<std::string> Updater::why_no_self_update() const {
    if (m_settings.manifest_url.empty() || m_settings.public_key.empty())
        return std::string("이 빌드는 스스로 업데이트하지 않아요: 업데이트 주소와 공개 키 없이 만들어졌어요");
    return std::nullopt;
}

// Returns JSON null when nothing newer is offered, and otherwise a handle whose "rid" is what
// download_and_install expects back. Settings and arguments are checked before the fetch, so bad
// ones cause no network traffic.
Result<nlohmann::ordered_json> Updater::check(const nlohmann::json& args, std::stop_token stop) {
    if (m_settings.manifest_url.empty() || m_settings.public_key.empty())
        return fail(std::string("이 빌드에는 업데이트 주소와 공개 키가 설정되어 있지 않아요"));
    if (!m_settings.manifest_url.starts_with("https://"))
        return fail(std::string("업데이트 주소는 HTTPS여야 해요"));
    auto timeout = NEUGEUT_TRY(timeout_of(args, DEFAULT_CHECK_TIMEOUT));
    auto headers = NEUGEUT_TRY(headers_of(args));
    auto text = NEUGEUT_TRY(m_system.fetch(m_settings.manifest_url, timeout, headers, stop));
    auto offer = NEUGEUT_TRY(read_manifest(text, m_settings.running_version, PLATFORM));
    if (!offer)
        return nlohmann::ordered_json(nullptr);
    // A signature that cannot even be read makes the offer useless; say so now rather than after the
    // download.
    NEUGEUT_TRY(minisign::parse_signature(offer->signature));

    nlohmann::ordered_json handle;
    {
        // The lock covers only the counter and the map, not the fetch above. Storing the offer
        // here means the later install takes its address and signature from this copy and not from
        // the caller's arguments.
        std::lock_guard lock(m_mutex);
        handle["rid"] = ++m_last_rid;
        m_offers[m_last_rid] = *offer;
    }
    handle["currentVersion"] = m_settings.running_version;
    handle["version"] = offer->version;
    handle["date"] = offer->date ? nlohmann::ordered_json(*offer->date) : nlohmann::ordered_json(nullptr);
    handle["body"] = offer->notes ? nlohmann::ordered_json(*offer->notes) : nlohmann::ordered_json(nullptr);
    handle["rawJson"] = offer->manifest;
    return handle;
}

// Runs one install at a time. The lock is held to look up the offer and set the flag, then
// released, so a check can proceed during a long download.
Result<void> Updater::download_and_install(const nlohmann::json& args, const EventSink& send,
                                           std::stop_token stop) {
    auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_integer())
        return fail(std::string("업데이트를 먼저 확인해 주세요"));
    auto headers = NEUGEUT_TRY(headers_of(args));
    Offer offer;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_offers.find(rid->get<long long>());
        if (found == m_offers.end())
            return fail(std::string("업데이트를 먼저 확인해 주세요"));
        // Tested and set under the same lock, so two calls at once cannot both pass.
        if (m_installing)
            return fail(std::string("업데이트를 이미 설치하고 있어요"));
        // Copied, so that the install does not read the shared map after the lock is released.
        offer = found->second;
        m_installing = true;
    }
    // The result is kept rather than returned at once, because the flag must be cleared after a
    // failure too, or each later install would be refused.
    auto result = install(offer, headers, send, stop);
    std::lock_guard lock(m_mutex);
    m_installing = false;
    return result;
}

Result<void> Updater::install(const Offer& offer, const HttpHeaders& headers, const EventSink& send,
                              std::stop_token stop) {
    // Only an installed bundle updates itself; the others say how they are updated, before any download.
    const auto copy = m_system.running_copy();
    if (copy.kind != CopyKind::Bundle)
        return fail(how_this_copy_updates(copy.kind));
    if (m_settings.public_key.empty())
        return fail(std::string("이 빌드에는 업데이트 공개 키가 설정되어 있지 않아요"));
    // The key and the signature are parsed before the download, so a malformed one costs no
    // traffic.
    auto key = NEUGEUT_TRY(minisign::public_key_from_setting(m_settings.public_key));
    auto signature = NEUGEUT_TRY(minisign::parse_signature(offer.signature));

    const auto root = copy.install_root;
    const auto versions = root / VERSIONS_FOLDER;
    // Declared before the first file is written, so that its destructor covers each error return
    // below.
    Written written(m_system);

    // 1. The archive goes to a temporary file beside the versions folder, never into it, and takes no
    //    more room than the manifest says it needs, nor more than any release may.
    if (offer.size && *offer.size > m_settings.max_archive_bytes)
        return fail(too_large_text(m_settings.max_archive_bytes));
    ProgressEvents progress(send);
    auto archive = NEUGEUT_TRY(m_system.download(
        offer.url, headers, root, offer.size.value_or(m_settings.max_archive_bytes), progress, stop));
    // From here on the archive is removed when install returns, on success as well, since it is
    // never passed to keep.
    written.add(archive);
    progress.flush();

    // 2. Nothing of it is unpacked before its signature verifies.
    {
        // The block ends the use of `mapped` before the archive is unpacked.
        auto mapped = NEUGEUT_TRY(m_system.map(archive));
        NEUGEUT_TRY(minisign::verify(key, signature, mapped->bytes()));
    }

    // 3. Unpack beside the other versions under a name no reader takes for a version, check that it is
    //    the bundle it claims to be, then give it its version's name.
    const auto incoming = versions / ("." + offer.version + ".incoming");
    // Clears what an interrupted install of the same version may have left, so that old files do
    // not mix with the new ones.
    m_system.remove(incoming);
    // Registered before unpacking, so a half-unpacked folder is removed as well.
    written.add(incoming);
    NEUGEUT_TRY(m_system.unpack(archive, incoming, m_settings.max_unpacked_bytes));
    auto marker_text = NEUGEUT_TRY(m_system.read_text(incoming / BUNDLE_MARKER));
    auto marker = nlohmann::json::parse(marker_text, nullptr, /*allow_exceptions=*/false);
    // The signature covers the archive and not the manifest, so a correctly signed archive of
    // another version or platform is caught only here. The object check comes first because
    // value() throws on anything else.
    if (!marker.is_object() || marker.value("kind", "") != "bundle" ||
        marker.value("version", "") != offer.version || marker.value("platform", "") != PLATFORM ||
        !m_system.exists(incoming / BUNDLE_PROGRAM))
        return fail("받은 파일이 " + offer.version + " 버전의 " + std::string(PLATFORM) + " 번들이 아니에요");

    const auto target = versions / offer.version;
    const auto current_link = root / CURRENT_LINK;
    // Read before the link moves, because the cleanup at the end still needs to know which version
    // was replaced.
    const auto previous = m_system.link_target(current_link);
    // Must come before the target folder is removed, or installing the version in use would delete
    // it.
    if (previous && previous->filename() == offer.version)
        return fail("이미 " + offer.version + " 버전을 쓰고 있어요");
    // A folder of the same version left from an earlier install is not in use: replace it.
    m_system.remove(target);
    NEUGEUT_TRY(m_system.rename(incoming, target));
    // The folder now has its final name, so the duty to remove it passes from the old path to the
    // new one. If moving the link fails, the target is still deleted.
    written.keep(incoming);
    written.add(target);

    // 4. Switch in one step. Until here the installed application is unchanged.
    NEUGEUT_TRY(m_system.point_link(current_link, std::filesystem::path(VERSIONS_FOLDER) / offer.version));
    // The link now leads to this folder, so it must no longer be removed on return.
    written.keep(target);

    // 5. Keep the new version and the one it replaces (for going back); older ones go.
    for (const auto& name : m_system.list(versions)) {
        if (name.starts_with('.') || name == offer.version || (previous && previous->filename() == name))
            continue;
        // Only names that parse as versions are removed; other folders stay. With 1.0.0, 1.1.0 in
        // use and 1.2.0 just installed, only 1.0.0 goes.
        if (parse_version(name))
            m_system.remove(versions / name);
    }
    // Sent only on success; a failure reaches the caller through the returned error.
    send({{"event", "Finished"}, {"data", nlohmann::ordered_json::object()}});
    return {};
}

} // namespace neugeut::host::updates

/*
 * Does the network, file and archive work of an update: telling how the running copy was
 * installed, fetching small documents, downloading a bundle, mapping and unpacking it, and
 * switching a link to a version. fetch and download share prepare, and a Transfer on their stack
 * carries the limits, the stop token and the cause of a refusal between the libcurl callbacks and
 * the error text. unpack checks each entry's path before writing it and follows the links once all
 * of them are on disk. The methods share no state beyond the options, so the order of the steps is
 * the caller's.
 */
#include "linux/update_system.hpp"

#include "core/updater.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <neugeut/curl.hpp>
#include <nlohmann/json.hpp>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace neugeut::host::linux_system {

namespace fs = std::filesystem;

namespace {

// Limits a document fetched into memory, and also how much read_text takes from a file.
constexpr std::size_t MAX_DOCUMENT_BYTES = 1024 * 1024;
constexpr std::chrono::milliseconds CONNECT_TIMEOUT{30'000};
// A download that brings nothing for this long has stalled.
constexpr std::chrono::seconds STALL{60};

// The reason shown after "…하지 못했어요: ": the user's words for what they can do something about, the
// system's own text for the rest.
std::string errno_text(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "디스크 공간이 모자라요";
    case EACCES:
    case EPERM:
    case EROFS:
        return "설치 폴더에 쓸 권한이 없어요";
    default:
        return std::system_category().message(error);
    }
}

// State of one request, reached from the callbacks through a raw pointer, so it must stay at one
// address until the transfer ends. The flags keep the reason a callback stopped the transfer,
// because libcurl reports only a general write error for that.
struct Transfer {
    CURL* curl = nullptr;
    std::stop_token stop;
    long status = 0;
    bool refused_status = false;
    // fetch
    curl::CappedBody body{MAX_DOCUMENT_BYTES};
    // download
    std::uint64_t max_bytes = 0;
    std::uint64_t received = 0;
    bool too_large = false;
    int fd = -1;
    int write_error = 0;
    DownloadListener* listener = nullptr;
    bool started = false;
};

// The empty line after the headers of the final answer (after any redirects): the download starts here.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const long status = curl::status_if_head_ends(transfer.curl, std::string_view(data, bytes));
    // Values below 200 and redirects pass through untouched, so the checks below act on a final
    // answer only.
    if (status < 200 || (status >= 300 && status < 400))
        return bytes;
    transfer.status = status;
    if (status >= 300) {
        // Returning fewer bytes than were given makes libcurl abort. The flag lets failure_text
        // name the HTTP status instead of the write error.
        transfer.refused_status = true;
        return 0;
    }
    if (transfer.listener != nullptr && !transfer.started) {
        transfer.started = true;
        // Stays at -1 when the server sends no length. The listener then gets an empty optional,
        // and the cap is enforced piece by piece in on_file_piece.
        curl_off_t length = -1;
        curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Refused before a byte of it is written.
        if (length >= 0 && static_cast<std::uint64_t>(length) > transfer.max_bytes) {
            transfer.too_large = true;
            return 0;
        }
        // An exception leaving this noexcept callback would terminate the program, so it is turned
        // into an aborted transfer.
        try {
            transfer.listener->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
        } catch (...) {
            return 0;
        }
    }
    return bytes;
}

// `received` never passes max_bytes, so the subtraction below cannot wrap around. With a cap of
// 100 and 90 received, a piece of 10 still fits and one of 11 is refused whole.
size_t on_file_piece(char* data, size_t size, size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // An answer without a length (or with a false one) is stopped at the piece that would pass the cap.
    if (bytes > transfer.max_bytes - transfer.received) {
        transfer.too_large = true;
        return 0;
    }
    transfer.received += bytes;
    size_t written = 0;
    // write may take fewer bytes than asked for, so the loop continues from the first unwritten
    // one.
    while (written < bytes) {
        const auto result = ::write(transfer.fd, data + written, bytes - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            // Kept at once, since libcurl's own calls after the abort may overwrite errno.
            transfer.write_error = errno;
            return 0;
        }
        written += static_cast<size_t>(result);
    }
    try {
        transfer.listener->received(bytes);
    } catch (...) {
        return 0;
    }
    return bytes;
}

// Sets up what fetch and download have in common and leaves the handling of the body to them.
// libcurl copies neither the header list nor the Transfer behind the callback pointer, so the
// caller owns both and must keep them until the transfer is over.
Result<curl::Easy> prepare(Transfer& transfer, const std::string& url, const HttpHeaders& headers,
                           curl::HeaderList& header_list, const std::optional<fs::path>& authorities) {
    NEUGEUT_TRY(curl::ready());
    curl::Easy easy(curl_easy_init());
    if (!easy)
        return fail(std::string("요청을 준비하지 못했어요"));
    transfer.curl = easy.get();
    auto lines = curl::header_list(headers);
    if (!lines)
        return fail(std::string("요청을 준비하지 못했어요"));
    header_list = std::move(*lines);
    curl::Options options(easy.get());
    options.set(CURLOPT_URL, url.c_str());
    // HTTPS only, also after a redirect, with the normal checks of the server's certificate and name.
    options.schemes(curl::Schemes::HttpsOnly).follow_redirects(5L, curl::Schemes::HttpsOnly).verify_server();
    // Clearing the certificate folder along with naming the file leaves that file as the source of
    // authorities, without the system's folder beside it.
    if (authorities) {
        options.set(CURLOPT_CAINFO, authorities->c_str());
        options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    options.connect_within(CONNECT_TIMEOUT)
        .set(CURLOPT_USERAGENT, "neugeut-desktop")
        .set(CURLOPT_HTTPHEADER, header_list.get())
        .set(CURLOPT_HEADERFUNCTION, on_header)
        .set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer))
        .stop_on(transfer.stop);
    if (options.result() != CURLE_OK)
        return fail(std::string("요청을 준비하지 못했어요: ") + curl_easy_strerror(options.result()));
    return easy;
}

// Why a transfer failed, in the user's words: libcurl's own texts are English and name its internals.
std::string failure_text(const Transfer& transfer, CURLcode code) {
    // Looked at before the code, because a refused status reaches this point as a write error that
    // says nothing about the server's answer.
    if (transfer.refused_status)
        return "서버가 오류로 답했어요 (HTTP " + std::to_string(transfer.status) + ")";
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        if (transfer.stop.stop_requested())
            return "앱이 끝나서 멈췄어요";
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "서버 주소를 찾지 못했어요. 인터넷 연결을 확인해 주세요";
    case CURLE_COULDNT_CONNECT:
        return "서버에 연결하지 못했어요. 인터넷 연결을 확인해 주세요";
    case CURLE_OPERATION_TIMEDOUT:
        return "서버가 제시간에 답하지 않았어요";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
        return "서버와 안전하게 연결하지 못했어요";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "서버가 HTTPS가 아닌 주소로 보냈어요";
    case CURLE_TOO_MANY_REDIRECTS:
        return "서버가 다른 주소로 너무 여러 번 보냈어요";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return "연결이 끊겼어요";
    default:
        break;
    }
    return "네트워크 오류가 났어요 (코드 " + std::to_string(static_cast<int>(code)) + ")";
}

// Owns one mapping and releases it on destruction, so a span from bytes() is valid only while this
// object lives. An empty file is held as a null address with length 0, for which there is nothing
// to unmap.
class MappedRegion final : public MappedFile {
  public:
    MappedRegion(void* address, size_t length) : m_address(address), m_length(length) {}
    ~MappedRegion() override {
        if (m_address != nullptr)
            munmap(m_address, m_length);
    }
    std::span<const std::uint8_t> bytes() const override {
        return {static_cast<const std::uint8_t*>(m_address), m_length};
    }

  private:
    void* m_address;
    size_t m_length;
};

// Two random numbers in hex, without padding, so the length varies.
std::string random_suffix() {
    std::random_device device;
    std::ostringstream text;
    text << std::hex << device() << device();
    return text.str();
}

// A path inside the bundle: relative, without "." or ".." steps after its first folder is taken off.
std::optional<fs::path> inner_path(std::string_view name, std::string& top) {
    // With `top` still empty, "app-1/bin/run" sets it to "app-1" and gives "bin/run". A later
    // "app-2/x" is refused, since all entries must share one top folder. The top folder's own
    // entry gives an empty path, not a refusal.
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    fs::path path(name);
    fs::path inner;
    bool first = true;
    for (const auto& part : path) {
        const auto text = part.string();
        if (text.empty() || text == ".")
            continue;
        if (text == "..")
            return std::nullopt;
        if (first) {
            first = false;
            if (top.empty())
                top = text;
            else if (top != text)
                return std::nullopt;
            continue;
        }
        inner /= part;
    }
    return inner;
}

// A link inside the bundle may point only at another place inside it.
bool link_stays_inside(const fs::path& at, std::string_view target) {
    if (target.empty() || target.front() == '/')
        return false;
    // Counts folders below the bundle's root. For a link at "bin/run", the target "../lib/x" goes
    // 1, 0, 1, 2 and passes, while "../../lib" drops to -1 and is refused, even if later parts
    // would lead back in.
    int depth = 0;
    for (const auto& part : at.parent_path())
        if (part != ".")
            ++depth;
    for (const auto& part : fs::path(target)) {
        if (part == "..")
            --depth;
        else if (part != "." && !part.empty())
            ++depth;
        if (depth < 0)
            return false;
    }
    return true;
}

// Whether the link at `inner` (below `root`) resolves inside `root`, followed step by step as the kernel
// would: each link met on the way is replaced by its target, and ".." leaves the place actually reached,
// so a link through another link (`up -> a/b/b/../..` with `a/b -> .`) is seen for where it goes.
bool resolves_inside(const fs::path& root, const fs::path& inner) {
    // As many links in one path as the kernel follows before it gives up.
    constexpr int MAX_LINKS = 40;
    // `reached` holds the real steps below `root` so far and `pending` what is still to be walked.
    // In the example above each `b` folds back into `a`, so the first ".." already arrives at the
    // root and the second finds `reached` empty and fails. Counting the names as text gives three
    // down and two up, which would pass.
    std::vector<fs::path> reached;
    std::deque<fs::path> pending(inner.begin(), inner.end());
    int links = 0;
    while (!pending.empty()) {
        const fs::path part = pending.front();
        pending.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (reached.empty())
                return false;
            reached.pop_back();
            continue;
        }
        reached.push_back(part);
        fs::path here = root;
        for (const auto& step : reached)
            here /= step;
        std::error_code error;
        // A path that does not exist is no link either, so a dangling link is accepted as long as
        // its steps stay below `root`.
        if (!fs::is_symlink(fs::symlink_status(here, error)))
            continue;
        const auto target = fs::read_symlink(here, error);
        // The limit also ends loops: a link pointing at itself would otherwise refill `pending`
        // forever. The 41st link is refused.
        if (error || target.is_absolute() || ++links > MAX_LINKS)
            return false;
        // A relative target starts from the folder holding the link, so the link's own name comes
        // off and the target's parts go ahead of what is left.
        reached.pop_back();
        pending.insert(pending.begin(), target.begin(), target.end());
    }
    return true;
}

} // namespace

// Works back from the real path, with links resolved: "/opt/x/v/2/bin/app" gives the bundle
// "/opt/x/v/2" and the root "/opt/x". A path that cannot be resolved, a missing marker or an
// unknown kind counts as BuildTree.
RunningCopy copy_of(const fs::path& program) {
    std::error_code error;
    const auto real = fs::canonical(program, error);
    if (error)
        return {CopyKind::BuildTree, {}};
    const auto bundle = real.parent_path().parent_path();
    std::ifstream marker_file(bundle / updates::BUNDLE_MARKER);
    if (!marker_file)
        return {CopyKind::BuildTree, {}};
    std::stringstream text;
    text << marker_file.rdbuf();
    // With exceptions off, text that does not parse gives a discarded value. That is not an
    // object, so the kind stays empty.
    const auto marker = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    const auto kind = marker.is_object() ? marker.value("kind", "") : "";
    if (kind == "debian")
        return {CopyKind::DebianPackage, {}};
    if (kind != "bundle")
        return {CopyKind::BuildTree, {}};
    const auto versions = bundle.parent_path();
    const auto root = versions.parent_path();
    // A Bundle needs both the versions folder's name and the link beside it. symlink_status looks
    // at the link itself, so it counts even when its target is gone.
    if (versions.filename() == updates::VERSIONS_FOLDER &&
        fs::is_symlink(fs::symlink_status(root / updates::CURRENT_LINK, error)))
        return {CopyKind::Bundle, root};
    return {CopyKind::LooseBundle, {}};
}

LinuxUpdateSystem::LinuxUpdateSystem(UpdateSystemOptions options) : m_options(std::move(options)) {}

RunningCopy LinuxUpdateSystem::running_copy() {
    return copy_of(m_options.program);
}

Result<std::string> LinuxUpdateSystem::fetch(const std::string& url, std::chrono::milliseconds timeout,
                                             const HttpHeaders& headers, std::stop_token stop) {
    Transfer transfer;
    transfer.stop = std::move(stop);
    // Declared before the handle, here and in download, so that the handle is destroyed before the
    // list and the Transfer it points to.
    curl::HeaderList header_list;
    auto easy = NEUGEUT_TRY(prepare(transfer, url, headers, header_list, m_options.test_authorities));
    curl::Options(easy.get()).finish_within(timeout).keep_body(transfer.body);
    const auto code = curl_easy_perform(easy.get());
    // The reason alone: the screens already open the sentence with "업데이트를 확인하지 못했어요: ".
    if (transfer.body.too_large)
        return fail(std::string("업데이트 정보 파일이 너무 커요"));
    if (code != CURLE_OK)
        return fail(failure_text(transfer, code));
    return std::move(transfer.body.text);
}

Result<fs::path> LinuxUpdateSystem::download(const std::string& url, const HttpHeaders& headers,
                                             const fs::path& folder, std::uint64_t max_bytes,
                                             DownloadListener& listener, std::stop_token stop) {
    // mkostemp replaces the X's in place, so `name` holds the real path afterwards, and the new
    // file is open to its owner only. On success the file belongs to the caller.
    std::string name = (folder / ".download-XXXXXX").string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail("받을 파일을 만들지 못했어요: " + errno_text(errno));
    const fs::path path = name;
    Transfer transfer;
    transfer.stop = std::move(stop);
    transfer.fd = fd;
    transfer.max_bytes = max_bytes;
    transfer.listener = &listener;
    // Closes and deletes the partial file, so it may be used only while `fd` is still open.
    auto failed = [&](std::string message) -> Result<fs::path> {
        ::close(fd);
        std::error_code ignored;
        fs::remove(path, ignored);
        return fail(std::move(message));
    };
    curl::HeaderList header_list;
    auto easy = prepare(transfer, url, headers, header_list, m_options.test_authorities);
    if (!easy)
        return failed(easy.error().message);
    curl::Options(easy->get())
        .set(CURLOPT_WRITEFUNCTION, on_file_piece)
        .set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer))
        .set(CURLOPT_BUFFERSIZE, 512L * 1024)
        .give_up_when_idle(STALL);
    const auto code = curl_easy_perform(easy->get());
    const std::string prefix = "파일을 받지 못했어요 (" + url + "): ";
    // The specific causes come before the code: a full disk and a file over the cap both reach
    // libcurl as the same write error.
    if (transfer.write_error != 0)
        return failed(prefix + errno_text(transfer.write_error));
    if (transfer.too_large)
        return failed(prefix + "파일이 너무 커요");
    if (code != CURLE_OK)
        return failed(prefix + failure_text(transfer, code));
    // CURLE_OK alone is not enough: a 3xx answer that libcurl does not follow, such as one without
    // a Location, passes on_header without starting the download.
    if (!transfer.started)
        return failed(prefix + "서버가 답하지 않았어요");
    // The data must be on disk before the path is handed on, and a write error the kernel held
    // back may first show here.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        std::error_code ignored;
        fs::remove(path, ignored);
        return fail(prefix + errno_text(error));
    }
    return path;
}

Result<std::unique_ptr<MappedFile>> LinuxUpdateSystem::map(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("받은 파일을 읽지 못했어요: " + errno_text(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("받은 파일을 읽지 못했어요: " + errno_text(error));
    }
    const auto length = static_cast<size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file gets an object without a mapping.
    if (length == 0) {
        ::close(fd);
        return std::unique_ptr<MappedFile>(new MappedRegion(nullptr, 0));
    }
    // Mapped in one pass up front: the check reads every byte once, and faulting the pages in one by one
    // costs more than the hash itself.
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // Saved before close can change it. The mapping itself stays valid once the descriptor is
    // closed.
    const int error = errno;
    ::close(fd);
    if (address == MAP_FAILED)
        return fail("받은 파일을 읽지 못했어요: " + errno_text(error));
    return std::unique_ptr<MappedFile>(new MappedRegion(address, length));
}

Result<void> LinuxUpdateSystem::unpack(const fs::path& archive_path, const fs::path& into,
                                       std::uint64_t max_bytes) {
    // mkdir fails when the folder exists, so a new version never mixes with older files. After a
    // later failure the part already unpacked stays in `into` for the caller to remove.
    if (::mkdir(into.c_str(), 0755) != 0)
        return fail("새 버전 폴더를 만들지 못했어요: " + errno_text(errno));
    using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
    using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;
    Reader reader(archive_read_new(), archive_read_free);
    Writer writer(archive_write_disk_new(), archive_write_free);
    if (!reader || !writer)
        return fail(std::string("압축을 풀 준비를 하지 못했어요"));
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // Never outside the folder, never through a link, never as another owner. Each entry's path is checked
    // to be relative below and then placed under `into`, so the paths written are absolute on purpose.
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                          ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    const auto problem = [](archive* a) {
        const char* text = archive_error_string(a);
        return std::string(text != nullptr ? text : "알 수 없는 오류");
    };
    if (archive_read_open_filename(reader.get(), archive_path.c_str(), 1 << 20) != ARCHIVE_OK)
        return fail("압축을 풀지 못했어요: " + problem(reader.get()));
    // Set by the first entry that names a folder and compared with all later ones.
    std::string top;
    std::uint64_t total = 0;
    std::vector<fs::path> links;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return fail("압축을 풀지 못했어요: " + problem(reader.get()));
        const char* name = archive_entry_pathname(entry);
        auto inner = inner_path(name != nullptr ? name : "", top);
        if (!inner)
            return fail("압축을 풀지 못했어요: 번들 밖을 가리키는 항목이 있어요 (" +
                        std::string(name != nullptr ? name : "") + ")");
        // This is the archive's top folder, whose place `into` already takes.
        if (inner->empty())
            continue;
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (target == nullptr || !link_stays_inside(*inner, target))
                return fail("압축을 풀지 못했어요: 번들 밖을 가리키는 링크가 있어요 (" + inner->string() +
                            ")");
            links.push_back(*inner);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return fail("압축을 풀지 못했어요: 파일도 폴더도 아닌 항목이 있어요 (" + inner->string() + ")");
        }
        // A hard link can carry the type of a regular file, so the type check above does not catch
        // it.
        if (archive_entry_hardlink(entry) != nullptr)
            return fail("압축을 풀지 못했어요: 하드 링크가 있어요 (" + inner->string() + ")");
        // The sizes the entries declare bound what is written: the writer cuts each file at its own.
        const auto size = archive_entry_size(entry);
        // `total` never passes max_bytes, so the subtraction cannot wrap: with a limit of 100 and
        // 70 used, 30 still fits and 31 is refused. The negative case is tested first because the
        // cast would turn it into a huge number.
        if (type == AE_IFREG && (size < 0 || static_cast<std::uint64_t>(size) > max_bytes - total))
            return fail(std::string("압축을 풀지 못했어요: 풀면 너무 커요"));
        if (type == AE_IFREG)
            total += static_cast<std::uint64_t>(size);
        const auto target = (into / *inner).string();
        archive_entry_set_pathname(entry, target.c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return fail("압축을 풀지 못했어요: " + problem(writer.get()));
        // Links, folders and empty files have no data to copy, so the header alone creates them.
        if (type == AE_IFREG && archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                // Each block comes with its offset in the file, which is passed on so that the
                // gaps of a sparse file stay in place.
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    return fail("압축을 풀지 못했어요: " + problem(reader.get()));
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return fail("압축을 풀지 못했어요: " + problem(writer.get()));
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return fail("압축을 풀지 못했어요: " + problem(writer.get()));
    }
    // libarchive puts off some folder permissions and times until the close, so its result counts
    // like that of an entry.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail("압축을 풀지 못했어요: " + problem(writer.get()));
    // A link's own target was checked as text when it came; only now, with every link of the archive in
    // place whatever their order, can each be followed to where it really goes.
    for (const auto& link : links)
        if (!resolves_inside(into, link))
            return fail("압축을 풀지 못했어요: 번들 밖을 가리키는 링크가 있어요 (" + link.string() + ")");
    return {};
}

// Takes at most MAX_DOCUMENT_BYTES: a longer file is cut there without an error, and an empty one
// gives an empty string.
Result<std::string> LinuxUpdateSystem::read_text(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input)
        return fail("파일을 읽지 못했어요: " + file.filename().string());
    std::string text(MAX_DOCUMENT_BYTES, '\0');
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    // gcount is what was really read, so the zero bytes filled in beforehand do not end up in the
    // text.
    text.resize(static_cast<size_t>(input.gcount()));
    return text;
}

// Asks about the path itself, so a link whose target is gone still exists. A path that cannot be
// looked up counts as absent.
bool LinuxUpdateSystem::exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Works within one filesystem only. An empty folder at `to` is replaced, while one with content
// makes the call fail.
Result<void> LinuxUpdateSystem::rename(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return fail("새 버전 폴더를 옮기지 못했어요: " + errno_text(errno));
    return {};
}

// Whoever follows `link` meets the old target or the new one, never a gap. The temporary link sits
// in the same folder because rename cannot cross filesystems, and its random suffix avoids a name
// left by an interrupted switch. `target` is stored as given, so a relative one is resolved from
// the link's folder.
Result<void> LinuxUpdateSystem::point_link(const fs::path& link, const fs::path& target) {
    // A new link beside the old one, renamed over it: rename replaces it in one step.
    const auto fresh = link.parent_path() / ("." + link.filename().string() + "." + random_suffix());
    if (::symlink(target.c_str(), fresh.c_str()) != 0)
        return fail("새 버전으로 바꾸지 못했어요: " + errno_text(errno));
    if (::rename(fresh.c_str(), link.c_str()) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        return fail("새 버전으로 바꾸지 못했어요: " + errno_text(error));
    }
    // The switch survives a power cut once the folder holding the link is on disk.
    if (const int folder = ::open(link.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

// Gives the target as stored, so a relative one stays relative. A missing path, or one that is not
// a link, gives nothing.
std::optional<fs::path> LinuxUpdateSystem::link_target(const fs::path& link) {
    std::error_code error;
    auto target = fs::read_symlink(link, error);
    if (error)
        return std::nullopt;
    return target;
}

std::vector<std::string> LinuxUpdateSystem::list(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // When the folder cannot be opened, the iterator equals the end at once and the list stays
    // empty. The names come in no particular order.
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

// A link is deleted itself and its target left alone. Neither a missing path nor a failure is
// reported.
void LinuxUpdateSystem::remove(const fs::path& path) noexcept {
    std::error_code error;
    fs::remove_all(path, error);
}

} // namespace neugeut::host::linux_system

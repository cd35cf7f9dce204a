/*
 * Stands in for the network and the disk with in-memory containers: files, folders and links form
 * the tree, while documents, downloads and archives hold what a test serves. A download puts its
 * body into files, unpack looks that body up in archives and writes the entries below a new
 * folder, and rename and point_link then put the version in place. Calls that fetch, map or change
 * something are recorded first and do nothing when that fails; the plain queries leave no record.
 * Paths are compared literally, so links are not followed.
 */
#include "fake/fake_update_system.hpp"

#include <algorithm>

namespace neugeut::host::fake {

namespace {

class MappedText final : public MappedFile {
  public:
    // Holds its own copy of the text, so the span stays valid for this object's lifetime even if
    // the file is renamed or removed meanwhile.
    explicit MappedText(std::string text) : m_text(std::move(text)) {}
    std::span<const std::uint8_t> bytes() const override {
        return {reinterpret_cast<const std::uint8_t*>(m_text.data()), m_text.size()};
    }

  private:
    std::string m_text;
};

// True only for paths strictly below the folder. Comparing whole components keeps "/a/bc" from
// counting as under "/a/b", and "/a/b" is not under itself. The folder must have no trailing
// slash, which would add an empty last component.
bool is_under(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && at != path.end();
}

} // namespace

std::vector<std::string> FakeUpdateSystem::tree() const {
    std::vector<std::string> paths;
    for (const auto& [path, text] : files)
        paths.push_back(path.string());
    for (const auto& folder : folders)
        paths.push_back(folder.string() + "/");
    for (const auto& [link, target] : links)
        paths.push_back(link.string() + " -> " + target.string());
    // The three kinds are gathered one after another; sorting gives one order that a test can
    // compare directly.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Sets the starting state directly, with no recorded calls. Each call also repoints `current`, so
// of several versions the last one installed is the running one.
void FakeUpdateSystem::install_bundle(const std::string& version) {
    const auto root = copy.install_root;
    const auto folder = root / "versions" / version;
    folders.insert(root);
    folders.insert(root / "versions");
    folders.insert(folder);
    folders.insert(folder / "bin");
    files[folder / "bundle.json"] =
        R"({"kind":"bundle","version":")" + version + R"(","platform":"linux-x86_64"})";
    files[folder / "bin/neugeut-desktop"] = "program " + version;
    // The target is relative to the link's own folder, and link_target returns it in that form.
    links[root / "current"] = std::filesystem::path("versions") / version;
}

RunningCopy FakeUpdateSystem::running_copy() {
    return copy;
}

Result<std::string> FakeUpdateSystem::fetch(const std::string& url, std::chrono::milliseconds timeout,
                                            const HttpHeaders& headers, std::stop_token) {
    // Time-out and headers are part of the line, so a test can check what was passed, for example
    // "fetch <url> 30000ms name=value".
    std::string call = "fetch " + url + " " + std::to_string(timeout.count()) + "ms";
    for (const auto& [name, value] : headers)
        call += " " + name + "=" + value;
    NEUGEUT_TRY(record(call));
    auto found = documents.find(url);
    if (found == documents.end())
        return neugeut::fail("요청을 보내지 못했어요 (" + url + "): 연결할 수 없어요");
    return found->second;
}

Result<std::filesystem::path> FakeUpdateSystem::download(const std::string& url, const HttpHeaders&,
                                                         const std::filesystem::path& folder,
                                                         std::uint64_t max_bytes, DownloadListener& listener,
                                                         std::stop_token) {
    NEUGEUT_TRY(record("download " + url + " into " + folder.string()));
    auto found = downloads.find(url);
    if (found == downloads.end())
        return neugeut::fail("파일을 받지 못했어요 (" + url + "): 404");
    const auto& download = found->second;
    // The counter gives each download its own name, so a second one never overwrites a file left
    // by the first.
    const auto path = folder / (".download-" + std::to_string(++m_downloads));
    // The empty file exists before the listener hears of the start, so a partial download is
    // already visible in the tree from inside the callbacks.
    files[path] = "";
    listener.started(download.announces_length ? std::optional<std::uint64_t>(download.body.size())
                                               : std::nullopt);
    // A piece of 0 means the whole body at once. A 10-byte body with piece 4 is reported as 4, 4
    // and 2; if it breaks after 6, as 4 and 2, followed by the failure.
    const std::size_t piece =
        download.piece == 0 ? std::max<std::size_t>(download.body.size(), 1) : download.piece;
    const std::size_t end =
        std::min(download.body.size(), download.breaks_after.value_or(download.body.size()));
    for (std::size_t at = 0; at < end; at += piece) {
        const auto length = std::min(piece, end - at);
        // Checked before the piece is added, so the file never exceeds the ceiling, while a body
        // of exactly max_bytes passes. With pieces of 4 and a ceiling of 7, the second piece would
        // reach 8: the partial file goes and the listener has heard of 4 bytes.
        if (at + length > max_bytes) {
            files.erase(path);
            return neugeut::fail("파일을 받지 못했어요 (" + url + "): 파일이 너무 커요");
        }
        files[path] += download.body.substr(at, length);
        listener.received(length);
    }
    // Applies even when the break lies at or past the end of the body: all of it is delivered, yet
    // the download fails and leaves no file.
    if (download.breaks_after) {
        files.erase(path);
        return neugeut::fail("파일을 받지 못했어요 (" + url + "): 연결이 끊겼어요");
    }
    return path;
}

Result<std::unique_ptr<MappedFile>> FakeUpdateSystem::map(const std::filesystem::path& file) {
    NEUGEUT_TRY(record("map " + file.string()));
    auto found = files.find(file);
    if (found == files.end())
        return neugeut::fail("파일이 없어요: " + file.string());
    return std::unique_ptr<MappedFile>(new MappedText(found->second));
}

Result<void> FakeUpdateSystem::unpack(const std::filesystem::path& archive, const std::filesystem::path& into,
                                      std::uint64_t max_bytes) {
    NEUGEUT_TRY(record("unpack " + archive.string() + " into " + into.string()));
    if (exists(into))
        return neugeut::fail("이미 있어요: " + into.string());
    // The archive is recognised by its exact content, so a body that differs in one byte is an
    // unknown format. The file must be in the tree, since `at` throws otherwise.
    auto found = archives.find(files.at(archive));
    if (found == archives.end())
        return neugeut::fail(std::string("압축을 풀지 못했어요: 알 수 없는 형식이에요"));
    std::uint64_t total = 0;
    for (const auto& [relative, text] : found->second)
        total += text.size();
    // The total is known before anything is written, so a refused archive leaves the tree
    // unchanged.
    if (total > max_bytes)
        return neugeut::fail(std::string("압축을 풀지 못했어요: 풀면 너무 커요"));
    folders.insert(into);
    for (const auto& [relative, text] : found->second) {
        // Adds each folder above the entry: "a/b/c" gives "a/b" and "a". Entry names must be
        // relative, because the parent of "/" is "/" and the walk would not end.
        for (auto parent = std::filesystem::path(relative).parent_path(); !parent.empty();
             parent = parent.parent_path())
            folders.insert(into / parent);
        files[into / relative] = text;
    }
    return {};
}

Result<std::string> FakeUpdateSystem::read_text(const std::filesystem::path& file) {
    auto found = files.find(file);
    if (found == files.end())
        return neugeut::fail("파일이 없어요: " + file.string());
    return found->second;
}

bool FakeUpdateSystem::exists(const std::filesystem::path& path) {
    return files.contains(path) || folders.contains(path) || links.contains(path);
}

Result<void> FakeUpdateSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    NEUGEUT_TRY(record("rename " + from.string() + " to " + to.string()));
    // An existing target is refused rather than merged or replaced, so a version folder cannot be
    // renamed over another.
    if (exists(to))
        return neugeut::fail("이미 있어요: " + to.string());
    // Serves the two maps and the set alike: a map entry's path is its key, a set entry is the
    // path itself.
    auto move_all = [&](auto& container) {
        // Moves are collected first because extracting entries during the loop would invalidate
        // its iterator.
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;
        for (const auto& entry : container) {
            const auto& path = [&]() -> const std::filesystem::path& {
                if constexpr (requires { entry.first; })
                    return entry.first;
                else
                    return entry;
            }();
            // The renamed path itself is handled apart: its relative path is ".", and joining that
            // would give "to/." instead of "to".
            if (path == from || is_under(path, from))
                moves.emplace_back(path, path == from ? to : to / std::filesystem::relative(path, from));
        }
        for (const auto& [old_path, new_path] : moves) {
            // Keys are const inside the container; taking the node out allows changing the path
            // without copying the text.
            auto node = container.extract(old_path);
            if constexpr (requires { node.key(); })
                node.key() = new_path;
            else
                node.value() = new_path;
            container.insert(std::move(node));
        }
    };
    move_all(files);
    move_all(folders);
    // Only the link's own path changes; its stored target stays as written.
    move_all(links);
    return {};
}

Result<void> FakeUpdateSystem::point_link(const std::filesystem::path& link,
                                          const std::filesystem::path& target) {
    NEUGEUT_TRY(record("link " + link.string() + " -> " + target.string()));
    // Creates the link or replaces its target in one assignment, so there is no moment without a
    // link. The target need not exist.
    links[link] = target;
    return {};
}

std::optional<std::filesystem::path> FakeUpdateSystem::link_target(const std::filesystem::path& link) {
    auto found = links.find(link);
    if (found == links.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> FakeUpdateSystem::list(const std::filesystem::path& folder) {
    // The set sorts the names and drops duplicates; only direct children are listed, and an
    // unknown folder gives an empty list.
    std::set<std::string> names;
    auto add = [&](const std::filesystem::path& path) {
        if (path.parent_path() == folder)
            names.insert(path.filename().string());
    };
    for (const auto& [path, text] : files)
        add(path);
    for (const auto& path : folders)
        add(path);
    for (const auto& [path, target] : links)
        add(path);
    return {names.begin(), names.end()};
}

void FakeUpdateSystem::remove(const std::filesystem::path& path) noexcept {
    // A missing path leaves no record, so the log shows only removals that had something to
    // remove.
    if (!exists(path))
        return;
    // A removal asked to fail leaves everything in place, and the caller learns of it only by
    // looking, as nothing is returned.
    if (!record("remove " + path.string()))
        return;
    std::erase_if(files,
                  [&](const auto& entry) { return entry.first == path || is_under(entry.first, path); });
    std::erase_if(folders, [&](const auto& entry) { return entry == path || is_under(entry, path); });
    // Removing a link deletes the link alone; the folder it points to stays.
    std::erase_if(links,
                  [&](const auto& entry) { return entry.first == path || is_under(entry.first, path); });
}

} // namespace neugeut::host::fake

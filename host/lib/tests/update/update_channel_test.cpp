// The update channel against real parts: an HTTPS update host with a test authority that only these
// tests trust, archives made by tar and signed by the minisign tool, and the installed application's real
// folders in a temporary place.

#include "core/updater.hpp"
#include "linux/update_system.hpp"
#include "tests/update/update_server.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace neugeut::host {
namespace {

namespace fs = std::filesystem;
using testing::run_or_throw;
using testing::Served;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read_file(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

// Makes the folders on the way. The temporary stream closes at the end of its statement, so the
// tools run next see the whole file.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string base64_of_file(const fs::path& path) {
    // -w0 keeps the result on one line. The path stands in single quotes, so it must not contain
    // one itself.
    return run_or_throw("base64 -w0 '" + path.string() + "'");
}

struct Key {
    fs::path public_key, secret_key;
};

// minisign's two signature forms: the legacy one signs the file itself, the other its BLAKE2b hash.
enum class SignatureForm { Prehashed, Legacy };
// SystemAuthoritiesOnly leaves the test authority out of the options, so the update host's
// certificate has no trusted issuer.
enum class Trust { TestAuthority, SystemAuthoritiesOnly };

// The whole suite shares one folder, two minisign keys and the update host.
class UpdateChannel : public ::testing::Test {
  protected:
    // Shared by every test of the suite, so names inside it must not collide: an installation
    // needs a home name of its own, and an archive's work folder is named after the archive.
    static inline fs::path folder;
    // settings() trusts the maker's public key. The stranger's signatures are well formed but come
    // from a key the updater was not given.
    static inline Key maker, stranger;
    static inline std::unique_ptr<testing::TestAuthority> authority;
    // Served paths outlive a test. Each offer replaces /latest.json, so a test has to make its own
    // offer before it checks for one.
    static inline std::unique_ptr<testing::UpdateServer> server;

    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "update-channel-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        for (auto* key : {&maker, &stranger}) {
            const std::string name = key == &maker ? "maker" : "stranger";
            key->public_key = folder / (name + ".pub");
            key->secret_key = folder / (name + ".key");
            // -W makes a key without a password, so neither this command nor the later signing
            // stops to ask for one.
            run_or_throw("minisign -G -W -p '" + key->public_key.string() + "' -s '" +
                         key->secret_key.string() + "'");
        }
        authority = std::make_unique<testing::TestAuthority>();
        server = std::make_unique<testing::UpdateServer>(*authority);
    }
    static void TearDownTestSuite() {
        // The server was built from the authority, so it goes first.
        server.reset();
        authority.reset();
        fs::remove_all(folder);
    }

    // A bundle archive of `version` (signed by `key` in the given form), served at /<name>.
    std::string publish(const std::string& name, const std::string& version, const Key& key,
                        SignatureForm form = SignatureForm::Prehashed, const std::string& extra = "") {
        // Tests find the archive again as make-<name>/<name>. The folder is emptied first because
        // a name may be published twice, as b.tar.gz is for the two signature forms.
        const auto work = folder / ("make-" + name);
        fs::remove_all(work);
        const auto top = work / ("neugeut-desktop-" + version + "-linux-x86_64");
        write_file(top / "bundle.json", R"({"kind":"bundle","name":"neugeut-desktop","version":")" + version +
                                            R"(","platform":"linux-x86_64"})");
        // The program's text carries its version, so a test can tell from the contents which
        // version was unpacked.
        write_file(top / "bin/neugeut-desktop", "#!/bin/sh\necho " + version + "\n");
        fs::permissions(top / "bin/neugeut-desktop", fs::perms::owner_all, fs::perm_options::add);
        // One repeated letter shrinks to almost nothing, so the archive and its unpacked bundle
        // differ widely in size and each ceiling can be tested apart from the other.
        write_file(top / "share/notes.txt", std::string(300 * 1024, 'n'));
        // The extra command runs inside the bundle before it is packed and signed. What it adds is
        // therefore covered by a valid signature, and a refusal has to come from a later check.
        if (!extra.empty())
            run_or_throw("cd '" + top.string() + "' && " + extra);
        const auto archive = work / name;
        // -C makes the names in the archive begin at the bundle's top folder instead of carrying
        // the temporary path.
        run_or_throw("tar -C '" + work.string() + "' -czf '" + archive.string() + "' '" +
                     top.filename().string() + "'");
        // Without -l minisign signs the hash of the file. The signature lands beside the archive
        // with .minisig added to its name, and that file, in base64, is what publish returns for
        // the manifest.
        run_or_throw("minisign -S " + std::string(form == SignatureForm::Legacy ? "-l " : "") + "-s '" +
                     key.secret_key.string() + "' -m '" + archive.string() + "' -t 'neugeut-desktop " +
                     version + "'");
        // Served whole and in the ordinary way. A test that wants it cut short or without a length
        // serves the same path again afterwards.
        server->serve("/" + name, read_file(archive));
        return base64_of_file(fs::path(archive.string() + ".minisig"));
    }

    // Takes the signature as it is given, without looking at the archive, so a test can offer a
    // wrong signature or a file that is not there.
    void offer(const std::string& version, const std::string& archive_name, const std::string& signature,
               const std::string& platform = "linux-x86_64", std::optional<std::uint64_t> size = {}) {
        nlohmann::ordered_json manifest = {
            {"version", version},
            {"notes", "새 기능"},
            {"pub_date", "2026-12-01T00:00:00Z"},
            {"platforms",
             {{platform, {{"url", server->url("/" + archive_name)}, {"signature", signature}}}}}};
        // The size is left out unless a test gives one, so the updater also has to cope with a
        // manifest that does not state it.
        if (size)
            manifest["platforms"][platform]["size"] = *size;
        server->serve("/latest.json", manifest.dump());
    }

    // An installed 0.1.1 in a fresh home.
    fs::path install_first(const std::string& name) {
        const auto root = folder / name / "neugeut-desktop";
        const auto bundle = root / "versions/0.1.1";
        write_file(bundle / "bundle.json",
                   R"({"kind":"bundle","version":"0.1.1","platform":"linux-x86_64"})");
        write_file(bundle / "bin/neugeut-desktop", "0.1.1");
        // The link's target is relative to the root, which is the form the tests read back after
        // an update. Creating a link that already exists throws, so each home name can be used
        // once in the suite.
        fs::create_directory_symlink("versions/0.1.1", root / "current");
        return root;
    }

    std::unique_ptr<linux_system::LinuxUpdateSystem> system_for(const fs::path& root,
                                                                Trust trust = Trust::TestAuthority) {
        // The program is named through the current link, as the installed application is started,
        // and not through its version folder.
        linux_system::UpdateSystemOptions options{root / "current/bin/neugeut-desktop", std::nullopt};
        if (trust == Trust::TestAuthority)
            options.test_authorities = authority->authority();
        return std::make_unique<linux_system::LinuxUpdateSystem>(options);
    }

    // The public key is the whole minisign key file in base64. The running version has to match
    // what install_first lays down, or the comparison with the offer would be about another copy.
    updates::Settings settings() const {
        return {.manifest_url = server->url("/latest.json"),
                .public_key = base64_of_file(maker.public_key),
                .running_version = "0.1.1"};
    }

    // Offers what `arrange` publishes to a fresh installed 0.1.1 and installs it with `with`; answers the
    // refusal's text ("no offer" or "installed" when there was none), having checked that the
    // installation is as it was.
    std::string refusal(const std::string& home, const updates::Settings& with,
                        const std::function<void()>& arrange) {
        const auto root = install_first(home);
        // Taken before the updater exists, so a file left behind by any later step shows up as a
        // difference.
        const auto before = entries(root);
        auto system = system_for(root);
        updates::Updater updater(with, *system);
        // The offer has to be in place before the check below, which reads the manifest.
        arrange();
        auto handle = updater.check({});
        // A failed check and an empty one give the same text. Neither matches an expected refusal,
        // so a case that never reaches the download fails visibly.
        if (!handle || handle->is_null())
            return "no offer";
        // The rid ties this call to the offer that check returned.
        auto installed =
            updater.download_and_install({{"rid", (*handle)["rid"]}, {"channel", "c"}}, [](auto) {});
        if (installed)
            return "installed";
        // Compares names and link targets, not file contents. A switched version would show as a
        // changed target of current.
        EXPECT_EQ(entries(root), before) << home;
        return installed.error().message;
    }

    static std::vector<std::string> entries(const fs::path& root) {
        std::vector<std::string> names;
        // The iterator does not follow links to folders, so current is one entry with its target,
        // and the files behind it are not listed twice. The order of iteration is unspecified,
        // hence the sort.
        for (const auto& entry : fs::recursive_directory_iterator(root))
            names.push_back(fs::relative(entry.path(), root).string() +
                            (fs::is_symlink(entry.symlink_status())
                                 ? " -> " + fs::read_symlink(entry.path()).string()
                                 : ""));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(UpdateChannel, InstallsBothSignatureFormsAndKeepsThePreviousVersion) {
    for (auto form : {SignatureForm::Prehashed, SignatureForm::Legacy}) {
        // The two rounds need separate homes because install_first cannot lay down the same one
        // twice.
        const auto root = install_first(form == SignatureForm::Legacy ? "legacy" : "prehashed");
        auto system = system_for(root);
        ASSERT_EQ(system->running_copy().kind, CopyKind::Bundle);
        // publish runs before offer is entered, since its result is an argument, so the archive is
        // already served when the manifest names it.
        offer("0.2.0", "b.tar.gz", publish("b.tar.gz", "0.2.0", maker, form));
        updates::Updater updater(settings(), *system);
        auto handle = updater.check({{"timeout", 10000}});
        ASSERT_TRUE(handle) << handle.error().message;
        ASSERT_FALSE(handle->is_null());
        EXPECT_EQ((*handle)["version"], "0.2.0");
        EXPECT_EQ((*handle)["body"], "새 기능");

        std::vector<nlohmann::ordered_json> events;
        auto installed =
            updater.download_and_install({{"rid", (*handle)["rid"]}, {"channel", "c"}},
                                         [&](nlohmann::ordered_json event) { events.push_back(event); });
        ASSERT_TRUE(installed) << installed.error().message;
        EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.2.0");
        EXPECT_EQ(read_file(root / "current/bin/neugeut-desktop"), "#!/bin/sh\necho 0.2.0\n");
        // The executable bit must survive packing and unpacking, or the new version could not be
        // started.
        EXPECT_NE(fs::status(root / "current/bin/neugeut-desktop").permissions() & fs::perms::owner_exec,
                  fs::perms::none);
        // The version before stays in its folder with its contents untouched; only the link has
        // moved on.
        EXPECT_EQ(read_file(root / "versions/0.1.1/bin/neugeut-desktop"), "0.1.1");
        std::vector<std::string> top;
        // Lists the top level alone, where a leftover download or a half unpacked folder beside
        // versions would show.
        for (const auto& entry : fs::directory_iterator(root))
            top.push_back(entry.path().filename().string());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"current", "versions"})) << "no download or unpacking left";
        // At least a start, one piece of progress and an end. The check also keeps front() and
        // back() from reading an empty list.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front()["event"], "Started");
        EXPECT_EQ(events.front()["data"]["contentLength"],
                  read_file(folder / "make-b.tar.gz/b.tar.gz").size())
            << run_or_throw("ls -la '" + (folder / "make-b.tar.gz").string() + "'");
        EXPECT_EQ(events.back()["event"], "Finished");
        // The restart path goes through the current link, so it leads to 0.2.0 although the system
        // object was made while 0.1.1 was current.
        EXPECT_EQ(updates::restart_program(system->running_copy()), root / "current/bin/neugeut-desktop");
    }
}

TEST_F(UpdateChannel, TheSameVersionIsNoUpdateAndAMissingPlatformIsAnError) {
    const auto root = install_first("check");
    auto system = system_for(root);
    updates::Updater updater(settings(), *system);
    // check answers from the manifest alone, so no archive is published under this name or the
    // next one.
    offer("0.1.1", "same.tar.gz", "c2ln");
    auto same = updater.check({});
    ASSERT_TRUE(same) << same.error().message;
    // Being up to date is a success that holds null, which keeps it apart from a check that
    // failed.
    EXPECT_TRUE(same->is_null());

    // The version is newer, but the manifest lists only another platform, so this is an error and
    // not a missing update.
    offer("0.2.0", "w.tar.gz", "c2ln", "windows-x86_64");
    auto missing = updater.check({});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "이 컴퓨터(linux-x86_64)에 맞는 업데이트 파일이 없어요");
}

// The manifest is read into memory: one past its limit ends the check instead of growing without end.
TEST_F(UpdateChannel, AManifestPastItsSizeLimitIsRefused) {
    const auto root = install_first("large-manifest");
    auto system = system_for(root);
    updates::Updater updater(settings(), *system);
    // One byte more than 1 MiB, 1048577 in all. The content is only spaces and no valid JSON, so
    // the expected message shows that the size is judged before any parsing.
    server->serve("/latest.json", std::string(1024 * 1024 + 1, ' '));
    auto refused = updater.check({});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "업데이트 정보 파일이 너무 커요");
}

TEST_F(UpdateChannel, RefusesWhatItMustNotInstallAndLeavesTheInstallationAsItWas) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;
    };
    // Each expected text is the beginning of a message, because the download errors go on with
    // details that are not fixed here.
    const std::vector<Case> cases = {
        {"signed by another key", [&] { offer("0.2.0", "s.tar.gz", publish("s.tar.gz", "0.2.0", stranger)); },
         "서명이 맞지 않아요: 다른 키로 서명된 파일이에요"},
        {"a truncated download",
         [&] {
             offer("0.2.0", "t.tar.gz", publish("t.tar.gz", "0.2.0", maker));
             auto body = read_file(folder / "make-t.tar.gz/t.tar.gz");
             // Replaces the whole archive that publish served. The full length is still announced
             // but only half the bytes are sent, so an archive of 5000 bytes would stop after
             // 2500.
             server->serve("/t.tar.gz", testing::Served{body, true, body.size() / 2});
         },
         "파일을 받지 못했어요 ("},
        {"a link out of the bundle",
         [&] {
             // The maker signed this archive, so the signature passes and the refusal comes from
             // unpacking, which names the offending link.
             offer("0.2.0", "l.tar.gz",
                   publish("l.tar.gz", "0.2.0", maker, SignatureForm::Prehashed,
                           "ln -s /etc/passwd bin/passwd"));
         },
         "압축을 풀지 못했어요: 번들 밖을 가리키는 링크가 있어요 (bin/passwd)"},
        {"a link that looks inside but goes out through another link",
         [&] {
             // Read as text, up goes four names down and four back, which ends at the bundle
             // itself. But a/b points to its own folder, so a/b/b/b is still a, and the four steps
             // up from there end three levels above the bundle. Only following the links shows it.
             offer("0.2.0", "r.tar.gz",
                   publish("r.tar.gz", "0.2.0", maker, SignatureForm::Prehashed,
                           "mkdir a && ln -s . a/b && ln -s a/b/b/b/../../../.. up"));
         },
         "압축을 풀지 못했어요: 번들 밖을 가리키는 링크가 있어요 (up)"},
        {"a missing archive", [&] { offer("0.2.0", "nowhere.tar.gz", publish("n.tar.gz", "0.2.0", maker)); },
         "파일을 받지 못했어요 ("},
    };
    for (const auto& c : cases) {
        // The case's position in the list names its home, refuse-0, refuse-1 and so on, so each
        // case gets an installation of its own.
        const auto refused = refusal("refuse-" + std::to_string(&c - cases.data()), settings(), c.arrange);
        EXPECT_TRUE(refused.starts_with(c.error)) << c.name << ": " << refused;
    }
}

// No download or unpacking can fill the disk: the archive is stopped past the size the manifest states or
// past the ceiling (announced or not), and a bundle that would unpack past its ceiling is not unpacked.
// The ceilings are small here; the archives are a few kilobytes that unpack to about 300 KiB.
TEST_F(UpdateChannel, RefusesAnArchiveOrABundleLargerThanItMayBe) {
    // 65536 bytes for the archive and 1048576 for the unpacked bundle. The ordinary 300 KiB of
    // notes fits under both, so a case must add something to pass a ceiling.
    const std::uint64_t max_archive = 64 * 1024, max_unpacked = 1024 * 1024;
    // Incompressible, so the archive is as large as the file.
    const std::string noise = "head -c 200000 /dev/urandom > share/noise";
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"past the ceiling, with its length announced",
         [&] {
             offer("0.2.0", "big.tar.gz",
                   publish("big.tar.gz", "0.2.0", maker, SignatureForm::Prehashed, noise));
         },
         "): 파일이 너무 커요"},
        {"past the ceiling, without a length",
         [&] {
             offer("0.2.0", "big-open.tar.gz",
                   publish("big-open.tar.gz", "0.2.0", maker, SignatureForm::Prehashed, noise));
             // Served again without a length, so there is no announced number to refuse and the
             // limit has to act on the bytes as they arrive.
             server->serve("/big-open.tar.gz",
                           Served{read_file(folder / "make-big-open.tar.gz/big-open.tar.gz"), false, {}});
         },
         "): 파일이 너무 커요"},
        {"longer than the manifest says",
         [&] {
             // The archive is far below the ceiling but longer than the 100 bytes stated, so the
             // stated size is the tighter limit here.
             offer("0.2.0", "small.tar.gz", publish("small.tar.gz", "0.2.0", maker), "linux-x86_64", 100);
         },
         "): 파일이 너무 커요"},
        {"said by the manifest to be past the ceiling",
         [&] {
             // One byte past the ceiling, 65537, is stated for a small archive, so the manifest's
             // number alone causes the refusal. The message gives the ceiling itself, 65536 / 1024
             // = 64 KB.
             offer("0.2.0", "said.tar.gz", publish("said.tar.gz", "0.2.0", maker), "linux-x86_64",
                   max_archive + 1);
         },
         "업데이트 파일이 너무 커요 (최대 64 KB)"},
        {"unpacking past the ceiling",
         [&] {
             // 2000000 zero bytes compress to a few kilobytes and pass the archive ceiling, then
             // exceed 1048576 when unpacked.
             offer("0.2.0", "zeros.tar.gz",
                   publish("zeros.tar.gz", "0.2.0", maker, SignatureForm::Prehashed,
                           "head -c 2000000 /dev/zero > share/zeros"));
         },
         "압축을 풀지 못했어요: 풀면 너무 커요"},
    };
    // The ordinary settings with only the two ceilings lowered, so keys and addresses stay those
    // of the accepted updates.
    auto limited = settings();
    limited.max_archive_bytes = max_archive;
    limited.max_unpacked_bytes = max_unpacked;
    for (const auto& c : cases) {
        const auto refused = refusal("large-" + std::to_string(&c - cases.data()), limited, c.arrange);
        // Only the end is compared, because what comes before it in the download messages is not
        // fixed by these cases.
        EXPECT_TRUE(refused.ends_with(c.error)) << c.name << ": " << refused;
    }
    // A manifest that says too much is refused before anything is asked of the update host.
    EXPECT_EQ(server->requests("/said.tar.gz"), 0);
}

TEST_F(UpdateChannel, WithoutALengthProgressStillArrives) {
    const auto root = install_first("no-length");
    auto system = system_for(root);
    offer("0.2.0", "u.tar.gz", publish("u.tar.gz", "0.2.0", maker));
    const auto body = read_file(folder / "make-u.tar.gz/u.tar.gz");
    // Has to come after publish, which served the same path with a length; the bytes are the same,
    // so the signature still fits.
    server->serve("/u.tar.gz", testing::Served{body, false, std::nullopt});
    updates::Updater updater(settings(), *system);
    auto handle = updater.check({});
    ASSERT_TRUE(handle && !handle->is_null());
    std::vector<nlohmann::ordered_json> events;
    auto installed =
        updater.download_and_install({{"rid", (*handle)["rid"]}, {"channel", "c"}},
                                     [&](nlohmann::ordered_json event) { events.push_back(event); });
    ASSERT_TRUE(installed) << installed.error().message;
    ASSERT_FALSE(events.empty());
    // Without a length, data is an empty object and not one with a zero or null contentLength. The
    // whole text is compared, so an added field would fail here too.
    EXPECT_EQ(events.front().dump(), R"({"event":"Started","data":{}})");
    // How the download is cut into chunks is not fixed, so only their sum is compared with the
    // size of the archive.
    std::size_t received = 0;
    for (const auto& event : events)
        if (event["event"] == "Progress")
            received += event["data"]["chunkLength"].get<std::size_t>();
    EXPECT_EQ(received, body.size());
}

// No offer is made here, because the connection itself fails: the test authority signed the host's
// certificate and this system was not told of it.
TEST_F(UpdateChannel, OnlyTheSystemsAuthoritiesAreTrustedWithoutTheTestSetting) {
    const auto root = install_first("trust");
    auto system = system_for(root, Trust::SystemAuthoritiesOnly);
    updates::Updater updater(settings(), *system);
    auto refused = updater.check({});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "서버와 안전하게 연결하지 못했어요");
}

TEST_F(UpdateChannel, TellsHowACopyWasInstalledFromItsPlace) {
    const auto installed = install_first("kinds");
    write_file(folder / "loose/bin/neugeut-desktop", "x");
    // Says the same kind as the properly installed bundle but lies outside a versions folder with
    // a current link, so the place decides between the two.
    write_file(folder / "loose/bundle.json", R"({"kind":"bundle","version":"0.1.1"})");
    write_file(folder / "deb/usr/lib/neugeut-desktop/bin/neugeut-desktop", "x");
    // Here the kind written in bundle.json marks the package.
    write_file(folder / "deb/usr/lib/neugeut-desktop/bundle.json", R"({"kind":"debian","version":"0.1.1"})");
    // No bundle.json is written for this copy, which is what leaves it a build tree.
    write_file(folder / "tree/host/lib/neugeut-desktop", "x");
    EXPECT_EQ(linux_system::copy_of(installed / "current/bin/neugeut-desktop").kind, CopyKind::Bundle);
    // The root is the folder that holds current and versions, not the version folder the link
    // leads to, since an update works on both of them.
    EXPECT_EQ(linux_system::copy_of(installed / "current/bin/neugeut-desktop").install_root, installed);
    EXPECT_EQ(linux_system::copy_of(folder / "loose/bin/neugeut-desktop").kind, CopyKind::LooseBundle);
    EXPECT_EQ(linux_system::copy_of(folder / "deb/usr/lib/neugeut-desktop/bin/neugeut-desktop").kind,
              CopyKind::DebianPackage);
    EXPECT_EQ(linux_system::copy_of(folder / "tree/host/lib/neugeut-desktop").kind, CopyKind::BuildTree);
}

} // namespace
} // namespace neugeut::host

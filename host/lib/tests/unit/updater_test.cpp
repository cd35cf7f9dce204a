/*
 * Tests updating from the bottom up: versions and times, the manifest reader, minisign signatures,
 * then the Updater's check and install, and last the Host bridge that runs both for a window.
 * FakeUpdateSystem takes the place of network and disk, serving the manifest and archive by URL
 * and recording each operation as a line. A check answers with a handle, and its rid has to be
 * passed back to install. Signatures are made with libsodium by TestSigner, so a test that changes
 * the archive has to sign it again.
 */
#include "core/host.hpp"
#include "core/minisign.hpp"
#include "core/updater.hpp"
#include "fake/fake_shell.hpp"
#include "fake/fake_update_system.hpp"
#include "tests/unit/test_signer.hpp"

#include <gtest/gtest.h>

namespace neugeut::host {
namespace {

using namespace std::chrono_literals;
using testing::TestSigner;
using Lines = std::vector<std::string>;

constexpr const char* MANIFEST_URL = "https://updates.example/neugeut/latest.json";
constexpr const char* ARCHIVE_URL =
    "https://updates.example/neugeut/neugeut-desktop-0.2.0-linux-x86_64.tar.gz";
// Recorded operations and folder trees are compared using this path, so it has to equal the
// install root that FakeUpdateSystem uses.
const std::string ROOT = "/home/user/.local/share/neugeut-desktop";

std::string manifest(const std::string& version, const std::string& signature,
                     const std::string& platform = "linux-x86_64", const std::string& extra = "") {
    // The signature goes in as one JSON string; serve passes the Base64 of the whole signature
    // file here.
    nlohmann::ordered_json entry = {{"url", ARCHIVE_URL}, {"signature", signature}};
    nlohmann::ordered_json json = {{"version", version},
                                   {"notes", "가계부가 빨라졌어요"},
                                   {"pub_date", "2026-12-01T09:30:00Z"},
                                   {"platforms", {{platform, entry}}}};
    auto text = json.dump();
    // The extra text is placed directly after the opening brace, so it has to be one or more
    // complete JSON members without a trailing comma.
    if (!extra.empty())
        text.insert(1, extra + ",");
    return text;
}

// An archive whose unpacked form is a bundle of `version`.
std::map<std::string, std::string> bundle_files(const std::string& version) {
    // Keys are paths inside the bundle. The version and platform in bundle.json matter to the
    // installer: a bundle naming 0.3.0 is refused when 0.2.0 was offered.
    return {{"bundle.json", R"({"kind":"bundle","version":")" + version + R"(","platform":"linux-x86_64"})"},
            {"bin/neugeut-desktop", "program " + version},
            {"bin/neugeut-service", "service " + version}};
}

// An installed 0.1.1 and a manifest offering a signed 0.2.0.
struct Rig {
    // Declaration order matters: the updater's settings need the maker's public key and the
    // updater works on system, so both have to exist before it.
    TestSigner maker{'M'};
    fake::FakeUpdateSystem system;
    updates::Updater updater{
        {.manifest_url = MANIFEST_URL, .public_key = maker.public_key_setting(), .running_version = "0.1.1"},
        system};
    // The length is 1000 + 5 = 1005 bytes, the figure that the progress tests expect.
    std::string archive = std::string(1000, 'x') + "0.2.0";
    std::vector<nlohmann::ordered_json> events;
    // The sink captures this, so a Rig must stay where it was built; a copy would go on adding
    // events to the original.
    updates::EventSink send = [this](nlohmann::ordered_json event) { events.push_back(std::move(event)); };

    Rig() {
        system.install_bundle("0.1.1");
        // The fake looks up the unpacked files by the archive's bytes. A test with another archive
        // therefore has to update archives, downloads and the served signature together.
        system.archives[archive] = bundle_files("0.2.0");
        system.downloads[ARCHIVE_URL] = {archive, true, 300 * 1024, std::nullopt};
        serve(maker.sign(archive));
    }
    void serve(const std::string& signature_file) {
        // Replaces the whole manifest. The signature file already contains Base64 lines and is
        // encoded once more here, so that its line breaks fit in one JSON string.
        system.documents[MANIFEST_URL] = manifest("0.2.0", testing::base64(signature_file));
    }
    nlohmann::ordered_json offered() {
        // Makes the check that every install needs first. A failed check is reported here and
        // gives a null value, which has no rid to install with.
        auto handle = updater.check({{"timeout", 30000}});
        EXPECT_TRUE(handle) << handle.error().message;
        return handle ? *handle : nlohmann::ordered_json();
    }
    Result<void> install(const nlohmann::ordered_json& handle) {
        // Only the rid ties the install to its offer; the URL, signature and version are not
        // passed again.
        return updater.download_and_install({{"rid", handle["rid"]}, {"channel", "c1"}}, send);
    }
    Lines installed_before() {
        // A second, untouched fake supplies the expected tree, so nothing done to the rig can slip
        // into the expectation.
        fake::FakeUpdateSystem fresh;
        fresh.install_bundle("0.1.1");
        return fresh.tree();
    }
    // A chunkLength is the size of one step and not a running total, so the steps have to add up
    // to the archive's size.
    long long progress_total() const {
        long long total = 0;
        for (const auto& event : events)
            if (event["event"] == "Progress")
                total += event["data"]["chunkLength"].get<long long>();
        return total;
    }
};

TEST(Versions, CompareBySemanticVersionPrecedence) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Numeric parts compare as numbers: 0.2.0 comes before 0.10.0 because 2 is less than 10,
    // although text order would say the reverse. A pre-release ranks below its release, numeric
    // identifiers rank below words, and neither a leading v nor build metadata changes the order.
    for (const auto& c : std::initializer_list<Case>{
             {"0.1.1", "0.1.1", 0},
             {"0.1.2", "0.1.1", 1},
             {"0.2.0", "0.10.0", -1},
             {"1.0.0", "0.99.99", 1},
             {"v1.0.0", "1.0.0", 0},
             {"1.0.0-alpha", "1.0.0", -1},
             {"1.0.0-alpha", "1.0.0-alpha.1", -1},
             {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
             {"1.0.0-beta.2", "1.0.0-beta.11", -1},
             {"1.0.0-rc.1", "1.0.0-beta.11", 1},
             {"1.0.0+build.5", "1.0.0", 0},
         }) {
        auto a = updates::parse_version(c.a), b = updates::parse_version(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        // The result is compared with the exact number, so compare_versions has to return -1, 0 or
        // 1 and not just a value of the right sign.
        EXPECT_EQ(updates::compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
    }
    // An accepted version becomes a folder name under versions, so texts with a path separator
    // such as ../1.2.3 must not parse. Leading zeros, missing or extra parts and an empty
    // pre-release are refused too.
    for (const char* bad :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "../1.2.3", "1.2.3/x"})
        EXPECT_FALSE(updates::parse_version(bad)) << bad;
}

TEST(Versions, PublicationTimesAreRfc3339) {
    // Accepted forms include a leap day in a leap year, second 60, a fraction, a lowercase t and a
    // negative offset.
    for (const char* good :
         {"2026-12-01T09:30:00Z", "2024-02-29T23:59:60.123+09:00", "2026-01-01t00:00:00-05:30"})
        EXPECT_TRUE(updates::is_rfc3339_time(good)) << good;
    // The calendar is checked as well as the shape: 2025 has no 29 February, and there is no month
    // 13 or hour 24. An offset needs two hour digits, and a decimal point needs digits after it.
    for (const char* bad :
         {"2026-12-01", "2026-12-01T09:30:00", "2025-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
          "2026-12-01T24:00:00Z", "2026-12-01T09:30:00+9:00", "어제", "2026-12-01T09:30:00.Z"})
        EXPECT_FALSE(updates::is_rfc3339_time(bad)) << bad;
}

TEST(Manifest, OffersOnlyANewerVersionWithAUsableEntryForThisPlatform) {
    // The reader takes this text without examining its form. A malformed signature is reported
    // later, by the updater's check.
    const std::string sig = "c2ln";
    struct Case {
        std::string text;
        std::string outcome; // "none", "offer" or the start of the error
    };
    // The version is compared before the platform is looked up: 0.1.1 with only a Windows entry
    // means no update, while 0.2.0 with the same entry is an error. The size is optional and may
    // be null, but a text, a negative number or a fraction is an error and not treated as absent.
    for (
        const auto& c : std::vector<Case>{
            {manifest("0.1.1", sig), "none"},
            {manifest("0.1.0", sig), "none"},
            {manifest("0.1.1", sig, "windows-x86_64"), "none"},
            {manifest("0.2.0", sig), "offer"},
            {manifest("0.2.0", sig, "windows-x86_64"),
             "이 컴퓨터(linux-x86_64)에 맞는 업데이트 파일이 없어요"},
            {manifest("0.2.0", ""),
             "업데이트 정보를 읽지 못했어요: linux-x86_64 항목에 url이나 signature가 없어요"},
            {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"http://plain.example/a.tar.gz","signature":"x"}}})",
             "업데이트 파일 주소는 HTTPS여야 해요"},
            {R"({"version":"0.2.0","pub_date":"지난주","platforms":{}})",
             "업데이트 정보를 읽지 못했어요: pub_date가 올바른 시각이 아니에요"},
            {R"({"version":"최신","platforms":{}})", "업데이트 정보를 읽지 못했어요: 버전 형식이 이상해요"},
            {R"({"platforms":{}})", "업데이트 정보를 읽지 못했어요: version이 없어요"},
            {"<html>503</html>", "업데이트 정보를 읽지 못했어요: JSON 객체가 아니에요"},
            {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://a.example/b","signature":"x","size":4096}}})",
             "offer"},
            {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://a.example/b","signature":"x","size":null}}})",
             "offer"},
            {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://a.example/b","signature":"x","size":"4096"}}})",
             "업데이트 정보를 읽지 못했어요: size가 바이트 수가 아니에요"},
            {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://a.example/b","signature":"x","size":-1}}})",
             "업데이트 정보를 읽지 못했어요: size가 바이트 수가 아니에요"},
            {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://a.example/b","signature":"x","size":1.5}}})",
             "업데이트 정보를 읽지 못했어요: size가 바이트 수가 아니에요"},
        }) {
        auto read = updates::read_manifest(c.text, "0.1.1", "linux-x86_64");
        if (c.outcome == "none" || c.outcome == "offer") {
            ASSERT_TRUE(read) << c.text << ": " << read.error().message;
            // A successful read holds an optional: empty means that nothing newer is offered,
            // which is different from a manifest that could not be read.
            EXPECT_EQ(read->has_value(), c.outcome == "offer") << c.text;
        } else {
            ASSERT_FALSE(read) << c.text;
            EXPECT_TRUE(read.error().message.starts_with(c.outcome)) << read.error().message;
        }
    }
    auto bare = updates::read_manifest(
        R"({"version":"v0.3.0","platforms":{"linux-x86_64":{"url":"https://a.example/b","signature":"x"}}})",
        "0.1.1", "linux-x86_64");
    ASSERT_TRUE(bare && *bare);
    // The leading v is dropped on reading, so v0.3.0 and 0.3.0 lead to the same version text.
    EXPECT_EQ((*bare)->version, "0.3.0");
    EXPECT_FALSE((*bare)->notes);
    EXPECT_FALSE((*bare)->date);
    EXPECT_FALSE((*bare)->size) << "a manifest without a size is read as before";
}

TEST(Minisign, ReadsBothTextFormsAndRefusesMalformedOnes) {
    TestSigner signer('A');
    const auto file = signer.sign("data");
    auto from_file = minisign::parse_signature(file);
    // The parser accepts both the file's own text and the Base64 of the whole file, the form a
    // manifest carries, and both must give the same signature.
    auto from_base64 = minisign::parse_signature(testing::base64(file));
    ASSERT_TRUE(from_file && from_base64);
    EXPECT_EQ(from_file->signature, from_base64->signature);
    EXPECT_TRUE(from_file->prehashed);
    EXPECT_EQ(from_file->trusted_comment, "timestamp:1 file:a");

    auto key = minisign::public_key_from_setting(signer.public_key_setting());
    ASSERT_TRUE(key);
    EXPECT_TRUE(
        minisign::verify(*key, *from_file, std::span(reinterpret_cast<const std::uint8_t*>("data"), 4)));
    auto key_line = minisign::parse_public_key(signer.public_key_file());
    ASSERT_TRUE(key_line);
    EXPECT_EQ(key_line->key, key->key);

    // Rebuilds the signature file without the line numbered drop, counting from 0: untrusted
    // comment, signature, trusted comment, second signature. The file ends with a line break, so
    // find succeeds for each line and the loop ends exactly at the file's size.
    auto lines = [&](size_t drop) {
        std::string text;
        size_t at = 0, index = 0;
        while (at < file.size()) {
            auto end = file.find('\n', at);
            if (index++ != drop)
                text += file.substr(at, end - at + 1);
            at = end + 1;
        }
        return text;
    };
    for (const auto& bad :
         {std::string(""), std::string("아무 말"), lines(0), lines(2), lines(3),
          file.substr(0, file.find('\n') + 1) + "AAAA\n" + file.substr(file.find("trusted"))})
        EXPECT_FALSE(minisign::parse_signature(bad)) << bad;
    EXPECT_FALSE(minisign::public_key_from_setting("not base64 at all"));
    // Four Base64 characters hold at most three bytes, far short of the 42 bytes of a key record.
    EXPECT_FALSE(minisign::parse_public_key("untrusted comment: x\nRWQ=\n"));
}

TEST(Minisign, BothFormsVerifyAndAnyChangedPieceIsRefused) {
    TestSigner signer('A');
    auto key = *minisign::parse_public_key(signer.public_key_file());
    const std::string data = "the archive";
    // The span only points into the string. Passing a temporary such as data + "!" works because
    // it lives until the whole verify call has finished.
    const auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    for (bool prehashed : {true, false}) {
        auto signature = *minisign::parse_signature(signer.sign(data, prehashed));
        EXPECT_EQ(signature.prehashed, prehashed);
        EXPECT_TRUE(minisign::verify(key, signature, bytes(data)));
        auto changed = minisign::verify(key, signature, bytes(data + "!"));
        ASSERT_FALSE(changed);
        EXPECT_EQ(changed.error().message, "서명이 맞지 않아요: 파일이 서명된 것과 달라요");

        auto comment = signature;
        // The signature over the data still fits, so only the second signature can catch this
        // edit, and it has its own error message.
        comment.trusted_comment += " (edited)";
        EXPECT_EQ(minisign::verify(key, comment, bytes(data)).error().message,
                  "서명이 맞지 않아요: 신뢰할 수 있는 설명이 바뀌었어요");
        auto form = signature;
        // With the flag flipped, the verifier checks the signature against the digest instead of
        // the data, or the other way round, so neither form passes for the other.
        form.prehashed = !prehashed;
        EXPECT_FALSE(minisign::verify(key, form, bytes(data)));
    }
    TestSigner other('B');
    auto foreign = *minisign::parse_signature(other.sign(data));
    EXPECT_EQ(minisign::verify(key, foreign, bytes(data)).error().message,
              "서명이 맞지 않아요: 다른 키로 서명된 파일이에요");
    // The same key id does not make another key's signature good.
    foreign.key_id = key.key_id;
    EXPECT_FALSE(minisign::verify(key, foreign, bytes(data)));
}

TEST(Channel, ACheckAnswersTheHandleOrNull) {
    Rig rig;
    // The timeout and headers given by the caller must reach the fetch unchanged, as the recorded
    // line shows.
    auto handle = rig.updater.check({{"timeout", 1234}, {"headers", {{"X-Channel", "stable"}}}});
    ASSERT_TRUE(handle) << handle.error().message;
    EXPECT_EQ(rig.system.take_calls(),
              Lines{"fetch " + std::string(MANIFEST_URL) + " 1234ms X-Channel=stable"});
    EXPECT_EQ((*handle)["rid"], 1);
    EXPECT_EQ((*handle)["currentVersion"], "0.1.1");
    EXPECT_EQ((*handle)["version"], "0.2.0");
    EXPECT_EQ((*handle)["date"], "2026-12-01T09:30:00Z");
    EXPECT_EQ((*handle)["body"], "가계부가 빨라졌어요");
    EXPECT_EQ((*handle)["rawJson"], nlohmann::ordered_json::parse(rig.system.documents[MANIFEST_URL]));
    // A second check gets a new rid. With no arguments the timeout is 30000 ms and no header is
    // sent.
    EXPECT_EQ((*rig.updater.check({}))["rid"], 2);
    EXPECT_EQ(rig.system.take_calls(), Lines{"fetch " + std::string(MANIFEST_URL) + " 30000ms"});

    rig.system.documents[MANIFEST_URL] = manifest("0.1.1", "x");
    // An offer that is not newer is a successful check with a JSON null, so callers have to test
    // for null before reading a rid.
    EXPECT_EQ(*rig.updater.check({}), nullptr);
}

TEST(Channel, ACheckFailsClearly) {
    Rig rig;
    updates::Updater unconfigured({.running_version = "0.1.1"}, rig.system);
    EXPECT_EQ(unconfigured.check({}).error().message,
              "이 빌드에는 업데이트 주소와 공개 키가 설정되어 있지 않아요");
    // The screens learn it before any check, and say it as a note rather than a failure.
    EXPECT_EQ(unconfigured.why_no_self_update(),
              "이 빌드는 스스로 업데이트하지 않아요: 업데이트 주소와 공개 키 없이 만들어졌어요");
    EXPECT_EQ(rig.updater.why_no_self_update(), std::nullopt);
    updates::Updater plain({.manifest_url = "http://updates.example/latest.json",
                            .public_key = rig.maker.public_key_setting(),
                            .running_version = "0.1.1"},
                           rig.system);
    EXPECT_EQ(plain.check({}).error().message, "업데이트 주소는 HTTPS여야 해요");
    // The missing settings and the plain http address were both refused before any request went
    // out.
    EXPECT_EQ(rig.system.take_calls(), Lines{});

    // A line break inside a header value would begin a second header in the request, so the value
    // is refused and the error names the header.
    EXPECT_EQ(rig.updater.check({{"headers", {{"X-A", "1\r\nHost: evil"}}}}).error().message,
              "요청 헤더 형식이 이상해요: X-A");
    EXPECT_EQ(rig.updater.check({{"timeout", -5}}).error().message, "업데이트 확인 시간 제한이 이상해요");
    // The signature's form is examined during the check, so a malformed one is reported before
    // anything is downloaded. Whether it fits the file can only be known after the download.
    rig.system.documents[MANIFEST_URL] = manifest("0.2.0", "bm90IGEgc2lnbmF0dXJl");
    EXPECT_EQ(rig.updater.check({}).error().message, "서명 형식이 올바르지 않아요");
    // With no document left to serve, the fetch itself fails, and the check has to pass on that
    // error.
    rig.system.documents.clear();
    EXPECT_TRUE(rig.updater.check({}).error().message.starts_with("요청을 보내지 못했어요"));
}

TEST(Channel, InstallsAVerifiedBundleBesideThePreviousVersionAndSwitchesCurrent) {
    Rig rig;
    auto handle = rig.offered();
    rig.system.take_calls();
    // GoogleTest evaluates the streamed message only when the assertion fails, so on success the
    // install runs exactly once.
    ASSERT_TRUE(rig.install(handle)) << rig.install(handle).error().message;

    // The order protects the running version. The archive is unpacked into a separate incoming
    // folder and takes its final name only when complete, and current is switched after that. A
    // failure before the link step therefore leaves current pointing at the old version.
    EXPECT_EQ(rig.system.take_calls(),
              (Lines{
                  "download " + std::string(ARCHIVE_URL) + " into " + ROOT,
                  "map " + ROOT + "/.download-1",
                  "unpack " + ROOT + "/.download-1 into " + ROOT + "/versions/.0.2.0.incoming",
                  "rename " + ROOT + "/versions/.0.2.0.incoming to " + ROOT + "/versions/0.2.0",
                  "link " + ROOT + "/current -> versions/0.2.0",
                  "remove " + ROOT + "/.download-1",
              }));
    // Version 0.1.1 stays complete beside the new one, while the incoming folder and the
    // downloaded file are gone.
    EXPECT_EQ(rig.system.tree(), (Lines{
                                     ROOT + "/",
                                     ROOT + "/current -> versions/0.2.0",
                                     ROOT + "/versions/",
                                     ROOT + "/versions/0.1.1/",
                                     ROOT + "/versions/0.1.1/bin/",
                                     ROOT + "/versions/0.1.1/bin/neugeut-desktop",
                                     ROOT + "/versions/0.1.1/bundle.json",
                                     ROOT + "/versions/0.2.0/",
                                     ROOT + "/versions/0.2.0/bin/",
                                     ROOT + "/versions/0.2.0/bin/neugeut-desktop",
                                     ROOT + "/versions/0.2.0/bin/neugeut-service",
                                     ROOT + "/versions/0.2.0/bundle.json",
                                 }));
    ASSERT_GE(rig.events.size(), 3u);
    EXPECT_EQ(rig.events.front().dump(), R"({"event":"Started","data":{"contentLength":1005}})");
    EXPECT_EQ(rig.events.back().dump(), R"({"event":"Finished","data":{}})");
    EXPECT_EQ(rig.progress_total(), 1005);
    // The restart path goes through the current link and names no version, so it starts whichever
    // version the link points to by then.
    EXPECT_EQ(updates::restart_program(rig.system.copy), ROOT + "/current/bin/neugeut-desktop");
}

TEST(Channel, WithoutALengthProgressStillArrives) {
    Rig rig;
    // Without an announced length, Started has no contentLength and a receiver cannot work out a
    // percentage. The chunks still have to add up to 1005 bytes.
    rig.system.downloads[ARCHIVE_URL].announces_length = false;
    rig.system.downloads[ARCHIVE_URL].piece = 100;
    ASSERT_TRUE(rig.install(rig.offered()));
    EXPECT_EQ(rig.events.front().dump(), R"({"event":"Started","data":{}})");
    EXPECT_EQ(rig.progress_total(), 1005);
}

TEST(Channel, LargeDownloadsReportProgressInPiecesOfAQuarterMebibyte) {
    Rig rig;
    // The size is 1048576 + 10 bytes: four full steps of 262144 and a last one of 10. Data arrives
    // in pieces of 16 KiB, so sixteen of them are gathered into each full step.
    rig.archive = std::string(1024 * 1024 + 10, 'y');
    rig.system.archives[rig.archive] = bundle_files("0.2.0");
    rig.system.downloads[ARCHIVE_URL] = {rig.archive, true, 16 * 1024, std::nullopt};
    rig.serve(rig.maker.sign(rig.archive));
    ASSERT_TRUE(rig.install(rig.offered()));
    std::vector<long long> pieces;
    for (const auto& event : rig.events)
        if (event["event"] == "Progress")
            pieces.push_back(event["data"]["chunkLength"].get<long long>());
    EXPECT_EQ(pieces, (std::vector<long long>{262144, 262144, 262144, 262144, 10}));
}

TEST(Channel, KeepsOnlyTheNewAndThePreviousVersion) {
    Rig rig;
    for (const auto* old : {"0.0.9", "0.1.0"})
        rig.system.folders.insert(ROOT + "/versions/" + old);
    // A folder whose name is not a version has to survive the clean-up. Of the versions, only the
    // new 0.2.0 and the 0.1.1 that was current are kept.
    rig.system.folders.insert(ROOT + "/versions/notes");
    ASSERT_TRUE(rig.install(rig.offered()));
    EXPECT_EQ(rig.system.list(ROOT + "/versions"), (Lines{"0.1.1", "0.2.0", "notes"}));
}

TEST(Channel, AnyFailureLeavesTheInstalledApplicationAsItWas) {
    TestSigner stranger('S');
    struct Case {
        std::string name;
        // Each case changes the rig before the check, and its error text is only the expected
        // start of the message.
        std::function<void(Rig&)> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"signed by another key", [&](Rig& rig) { rig.serve(stranger.sign(rig.archive)); },
         "서명이 맞지 않아요: 다른 키로 서명된 파일이에요"},
        {"a different file", [](Rig& rig) { rig.serve(rig.maker.sign(rig.archive + "?")); },
         "서명이 맞지 않아요: 파일이 서명된 것과 달라요"},
        {"an edited trusted comment",
         [](Rig& rig) {
             // The replacement is made in the finished file, after signing, so the second
             // signature still covers file:a. The version signed here is the one without
             // prehashing.
             auto text = rig.maker.sign(rig.archive, false);
             rig.serve(text.replace(text.find("file:a"), 6, "file:b"));
         },
         "서명이 맞지 않아요: 신뢰할 수 있는 설명이 바뀌었어요"},
        {"a truncated download", [](Rig& rig) { rig.system.downloads[ARCHIVE_URL].breaks_after = 600; },
         "파일을 받지 못했어요 (" + std::string(ARCHIVE_URL) + "): 연결이 끊겼어요"},
        {"a bundle of another version",
         [](Rig& rig) { rig.system.archives[rig.archive] = bundle_files("0.3.0"); },
         "받은 파일이 0.2.0 버전의 linux-x86_64 번들이 아니에요"},
        {"an archive without the program",
         [](Rig& rig) { rig.system.archives[rig.archive].erase("bin/neugeut-desktop"); },
         "받은 파일이 0.2.0 버전의 linux-x86_64 번들이 아니에요"},
        {"download fails", [](Rig& rig) { rig.system.fail("download"); }, "fake failure: download"},
        {"reading it fails", [](Rig& rig) { rig.system.fail("map"); }, "fake failure: map"},
        {"unpacking fails", [](Rig& rig) { rig.system.fail("unpack"); }, "fake failure: unpack"},
        {"renaming fails", [](Rig& rig) { rig.system.fail("rename"); }, "fake failure: rename"},
        {"switching fails", [](Rig& rig) { rig.system.fail("link"); }, "fake failure: link"},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.arrange(rig);
        // The check has to succeed in each case, since it reads the signature's form but does not
        // verify it; the error must come from the install.
        auto result = rig.install(rig.offered());
        ASSERT_FALSE(result) << c.name;
        EXPECT_TRUE(result.error().message.starts_with(c.error)) << c.name << ": " << result.error().message;
        // Comparing the whole tree also catches leftovers. When switching fails, versions/0.2.0
        // has already been renamed into place, so it has to be removed again together with the
        // download.
        EXPECT_EQ(rig.system.tree(), rig.installed_before()) << c.name;
    }
}

TEST(Channel, ACopyThatIsNotAnInstalledBundleSaysHowItIsUpdated) {
    Rig rig;
    struct Case {
        CopyKind kind;
        const char* start;
    };
    for (const auto& c :
         {Case{CopyKind::BuildTree, "빌드 폴더에서 실행 중인 앱은 스스로 업데이트하지 않아요"},
          Case{CopyKind::DebianPackage, "데비안 패키지로 설치된 앱은 스스로 업데이트하지 않아요"},
          Case{CopyKind::LooseBundle, "설치하지 않은 번들에서 실행 중이라"}}) {
        // The kind of copy does not affect the check, which still makes an offer. The install
        // refuses before downloading, and there is no restart program for such a copy.
        rig.system.copy.kind = c.kind;
        auto handle = rig.offered();
        rig.system.take_calls();
        auto result = rig.install(handle);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().message.starts_with(c.start)) << result.error().message;
        EXPECT_EQ(rig.system.take_calls(), Lines{}) << "nothing is downloaded";
        EXPECT_FALSE(updates::restart_program(rig.system.copy));
    }
}

TEST(Channel, InstallNeedsAnOfferFromACheck) {
    Rig rig;
    // No check has run, so no offer exists. A missing rid, an unknown one and a rid given as text
    // all get the same answer, and nothing is fetched.
    for (const auto& args : {nlohmann::json{{"channel", "c"}}, nlohmann::json{{"rid", 99}, {"channel", "c"}},
                             nlohmann::json{{"rid", "1"}, {"channel", "c"}}})
        EXPECT_EQ(rig.updater.download_and_install(args, rig.send).error().message,
                  "업데이트를 먼저 확인해 주세요");
    EXPECT_EQ(rig.system.take_calls(), Lines{});
}

TEST(HostUpdates, RunInTheBackgroundAndSendProgressToTheCallingWindowOnly) {
    TestSigner maker('M');
    fake::FakeUpdateSystem system;
    system.install_bundle("0.1.1");
    const std::string archive = "archive bytes";
    system.archives[archive] = bundle_files("0.2.0");
    system.downloads[ARCHIVE_URL] = {archive, true, 0, std::nullopt};
    system.documents[MANIFEST_URL] = manifest("0.2.0", testing::base64(maker.sign(archive)));
    updates::Updater updater(
        {.manifest_url = MANIFEST_URL, .public_key = maker.public_key_setting(), .running_version = "0.1.1"},
        system);
    fake::FakeShell shell;
    // The host receives a plain pointer to the updater, so the updater and the system behind it
    // are declared first and outlive the host.
    Host host(shell, nullptr, &updater);
    std::ostringstream errors;
    ASSERT_EQ(host.run(errors), 0);
    ASSERT_TRUE(host.show_window(WindowLabel::Mini));

    auto call = [&](WindowLabel label, const std::string& message) {
        std::optional<std::string> answer;
        host.bridge_call(label, "app://localhost/", message,
                         [&](std::string reply) { answer = std::move(reply); });
        // The answer comes back through work posted to the shell, so the test has to run that work
        // itself until the reply is there, for at most ten seconds.
        EXPECT_TRUE(shell.run_posted_until([&] { return answer.has_value(); }, 10s)) << message;
        return answer.value_or("");
    };
    auto checked = nlohmann::json::parse(call(WindowLabel::Mini, R"({"command":"updater.check","args":{}})"));
    ASSERT_EQ(checked["ok"], true) << checked.dump();
    EXPECT_EQ(checked["value"]["version"], "0.2.0");

    EXPECT_EQ(call(WindowLabel::Mini,
                   R"({"command":"updater.download_and_install","args":{"rid":1,"channel":"a b"}})"),
              R"({"ok":false,"error":"진행 상황을 받을 채널 이름이 이상해요"})");
    EXPECT_EQ(call(WindowLabel::Mini,
                   R"({"command":"updater.download_and_install","args":{"rid":1,"channel":"u-1"}})"),
              R"({"ok":true,"value":null})");
    // Runs whatever is still queued after the reply, so that the event list below is complete.
    shell.run_posted();
    EXPECT_EQ(shell.events(WindowLabel::Mini),
              (Lines{R"(updater://u-1 {"event":"Started","data":{"contentLength":13}})",
                     R"(updater://u-1 {"event":"Progress","data":{"chunkLength":13}})",
                     R"(updater://u-1 {"event":"Finished","data":{}})"}));
    EXPECT_EQ(shell.events(WindowLabel::Main), Lines{});

    // Other commands still answer at once; a build without the channel says so.
    std::optional<std::string> info;
    // This reply has to be there when bridge_call returns, because no posted work is run before it
    // is checked.
    host.bridge_call(WindowLabel::Main, "app://localhost/", R"({"command":"app_info"})",
                     [&](std::string reply) { info = reply; });
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->starts_with(R"({"ok":true)"));
    Host without(shell, nullptr);
    std::optional<std::string> refused;
    without.bridge_call(WindowLabel::Main, "app://localhost/", R"({"command":"updater.check"})",
                        [&](std::string reply) { refused = reply; });
    EXPECT_EQ(refused, R"({"ok":false,"error":"이 빌드에는 업데이트 기능이 없어요"})");
    std::optional<std::string> outside;
    // The video window shows external pages, so its commands are turned away as a group. The
    // answer speaks of the window and not of updates, although this host has an updater.
    host.bridge_call(WindowLabel::Video, "https://www.youtube.com/", R"({"command":"updater.check"})",
                     [&](std::string reply) { outside = reply; });
    EXPECT_EQ(outside, R"({"ok":false,"error":"이 창에서는 앱 명령을 쓸 수 없어요"})");
}

} // namespace
} // namespace neugeut::host

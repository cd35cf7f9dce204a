/*
 * Checks which server certificates RiotVerifier accepts and which RejectionKind it reports for the
 * others. The suite setup issues one certificate per situation from several roots; the tables then
 * name a leaf, the root to trust and the intermediates to offer, and the test bodies turn those
 * names into DER and call verify_server_certificate. Further tests vary the time passed in, damage
 * the encoding, and give create() text it cannot turn into a certificate.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "riot_tls/riot_verifier.hpp"
#include "test_pki.hpp"

namespace {

using riot_tls::RejectionKind;
using riot_tls::RiotVerifier;
using riot_tls::testing::TestPki;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// One PKI for the whole suite: key generation is the slow part.
class RiotVerifierTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pki = std::make_unique<TestPki>();
        // The map yields its entries sorted by name rather than as written, which does no harm
        // because no key depends on another.
        for (auto [name, algorithm] : std::map<std::string, std::string>{{"root", "RSA:2048"},
                                                                         {"other", "EC:P-256"},
                                                                         {"leaf_key", "EC:P-256"},
                                                                         {"small", "RSA:1024"},
                                                                         {"p256", "EC:P-256"},
                                                                         {"p384", "EC:P-384"},
                                                                         {"p521", "EC:P-521"},
                                                                         {"ed25519", "ED25519"},
                                                                         {"ed448", "ED448"}})
            pki->make_key(name, algorithm);
        // Several roots are needed because a certificate's signature type follows its issuer's
        // key: to test P-384 or Ed448 signatures, a root with such a key has to be the trusted
        // one.
        pki->make_root("root");
        pki->make_root("other");
        pki->make_root("small");
        pki->make_root("p256");
        pki->make_root("p384", {.options = "-sha384"});
        pki->make_root("p521", {.options = "-sha512"});
        // Ed25519 and Ed448 have their hash built in, so no digest option is passed for them,
        // neither here nor for the certificates they sign below.
        pki->make_root("ed25519", {.options = ""});
        pki->make_root("ed448", {.options = ""});

        // Starts with a space and ends with a colon so that it can be put between a digest and a
        // salt length: "-sha256" + pss + "digest" ends in "rsa_pss_saltlen:digest", a salt as long
        // as the hash, 32 bytes for SHA-256.
        const std::string pss = " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:";
        pki->issue("sha256", "leaf_key", "root");
        pki->issue("sha1", "leaf_key", "root", {.options = "-sha1"});
        pki->issue("sha384", "leaf_key", "root", {.options = "-sha384"});
        pki->issue("sha512", "leaf_key", "root", {.options = "-sha512"});
        pki->issue("sha224", "leaf_key", "root", {.options = "-sha224"});
        pki->issue("pss256", "leaf_key", "root", {.options = "-sha256" + pss + "digest"});
        pki->issue("pss512", "leaf_key", "root", {.options = "-sha512" + pss + "digest"});
        // "max" fills the space the key leaves: with a 2048-bit key and SHA-256 that is 256 - 32 -
        // 2 = 222 bytes of salt instead of 32.
        pki->issue("pss256_long_salt", "leaf_key", "root", {.options = "-sha256" + pss + "max"});
        // The signature hash stays SHA-256 and just the mask function uses SHA-1, so this differs
        // from pss256 in one parameter.
        pki->issue("pss256_mgf_sha1", "leaf_key", "root",
                   {.options = "-sha256" + pss + "digest -sigopt rsa_mgf1_md:sha1"});
        pki->issue("pss_sha1", "leaf_key", "root", {.options = "-sha1" + pss + "digest"});
        pki->issue("by_small", "leaf_key", "small");
        pki->issue("ecdsa256_p256", "leaf_key", "p256");
        pki->issue("ecdsa384_p256", "leaf_key", "p256", {.options = "-sha384"});
        pki->issue("ecdsa384_p384", "leaf_key", "p384", {.options = "-sha384"});
        pki->issue("ecdsa256_p384", "leaf_key", "p384");
        pki->issue("ecdsa512_p256", "leaf_key", "p256", {.options = "-sha512"});
        pki->issue("ecdsa256_p521", "leaf_key", "p521");
        pki->issue("by_ed25519", "leaf_key", "ed25519", {.options = ""});
        pki->issue("by_ed448", "leaf_key", "ed448", {.options = ""});
        pki->issue("by_other", "leaf_key", "other");

        pki->issue("intermediate", "p256", "root", {.certificate_authority = true});
        pki->issue("via_intermediate", "leaf_key", "intermediate");
        // Continues the chain to root, intermediate, second_intermediate, via_two, which puts two
        // certificates between the leaf and the root.
        pki->issue("second_intermediate", "p384", "intermediate", {.certificate_authority = true});
        pki->issue("via_two", "leaf_key", "second_intermediate");
        pki->issue("other_intermediate", "p384", "other", {.certificate_authority = true});
        pki->issue("via_other_intermediate", "leaf_key", "other_intermediate");
        pki->issue("expired", "leaf_key", "root",
                   {.not_before = "20200101000000Z", .not_after = "20200201000000Z"});
        pki->issue("not_yet_valid", "leaf_key", "root",
                   {.not_before = "20900101000000Z", .not_after = "20910101000000Z"});
        // Wrong in two ways, date and issuer, to settle which of the two reasons is reported.
        pki->issue("expired_by_other", "leaf_key", "other",
                   {.not_before = "20200101000000Z", .not_after = "20200201000000Z"});
    }
    static void TearDownTestSuite() { pki.reset(); }

    // Builds a verifier that trusts just the named certificate. It throws on failure because a
    // function returning a value cannot use gtest's fatal assertions.
    static std::shared_ptr<const RiotVerifier> verifier_for(const std::string& root) {
        auto verifier = RiotVerifier::create(pki->certificate_pem(root));
        if (!verifier)
            throw std::runtime_error(verifier.error().message);
        return *verifier;
    }

    static inline std::unique_ptr<TestPki> pki;
};

// One row of the tables below. The strings are certificate names in the shared PKI, and the
// intermediates are offered to the verifier in the order listed.
struct ChainCase {
    std::string leaf;
    std::string root;
    std::vector<std::string> intermediates;
    std::optional<RejectionKind> rejected; // none: accepted
};

// The certificate signature algorithms and issuer keys, each checked with a real certificate.
TEST_F(RiotVerifierTest, AcceptsExactlyTheListedSignatureAlgorithms) {
    const ChainCase cases[] = {
        {"sha256", "root", {}, std::nullopt},
        {"sha1", "root", {}, std::nullopt},
        {"sha384", "root", {}, std::nullopt},
        {"sha512", "root", {}, std::nullopt},
        {"sha224", "root", {}, RejectionKind::NotSignedByRoot},
        {"pss256", "root", {}, std::nullopt},
        {"pss512", "root", {}, std::nullopt},
        {"pss256_long_salt", "root", {}, RejectionKind::NotSignedByRoot},
        {"pss256_mgf_sha1", "root", {}, RejectionKind::NotSignedByRoot},
        {"pss_sha1", "root", {}, RejectionKind::NotSignedByRoot},
        {"by_small", "small", {}, RejectionKind::NotSignedByRoot},
        {"ecdsa256_p256", "p256", {}, std::nullopt},
        {"ecdsa384_p256", "p256", {}, std::nullopt},
        {"ecdsa384_p384", "p384", {}, std::nullopt},
        {"ecdsa256_p384", "p384", {}, std::nullopt},
        {"ecdsa512_p256", "p256", {}, RejectionKind::NotSignedByRoot},
        {"ecdsa256_p521", "p521", {}, RejectionKind::NotSignedByRoot},
        {"by_ed25519", "ed25519", {}, std::nullopt},
        {"by_ed448", "ed448", {}, RejectionKind::NotSignedByRoot},
    };
    for (const auto& test : cases) {
        auto result = verifier_for(test.root)->verify_server_certificate(pki->certificate_der(test.leaf), {},
                                                                         Clock::now());
        if (!test.rejected) {
            // The streamed text is evaluated only when the expectation fails, so error() is read
            // just when there is an error.
            EXPECT_TRUE(result) << test.leaf << ": " << result.error().message;
            continue;
        }
        // Ends the whole test on a wrongly accepted certificate, since reading error() from a
        // success is not allowed.
        ASSERT_FALSE(result) << test.leaf;
        EXPECT_EQ(result.error().kind, *test.rejected) << test.leaf;
        EXPECT_EQ(result.error().message, "라이엇 루트 인증서로 서명되지 않았어요") << test.leaf;
    }
}

// An intermediate that does not fit is passed over: via_intermediate is accepted with
// other_intermediate in front of the right one. In via_two the leaf's issuer is signed by another
// intermediate and not by the root, so offering both does not help. The last row shows that the
// date is reported ahead of the wrong issuer.
TEST_F(RiotVerifierTest, FollowsAtMostOneIntermediateToTheRoot) {
    const ChainCase cases[] = {
        {"via_intermediate", "root", {"intermediate"}, std::nullopt},
        {"via_intermediate", "root", {"other_intermediate", "intermediate"}, std::nullopt},
        {"via_intermediate", "root", {}, RejectionKind::NotSignedByRoot},
        // The intermediate is the root's, but the server's certificate was signed by another key.
        {"by_other", "root", {"intermediate"}, RejectionKind::NotSignedByRoot},
        // A whole chain under another authority.
        {"via_other_intermediate", "root", {"other_intermediate"}, RejectionKind::NotSignedByRoot},
        {"by_other", "root", {}, RejectionKind::NotSignedByRoot},
        // Two intermediates are one too many, in either order.
        {"via_two", "root", {"second_intermediate", "intermediate"}, RejectionKind::NotSignedByRoot},
        {"via_two", "root", {"intermediate", "second_intermediate"}, RejectionKind::NotSignedByRoot},
        {"expired", "root", {}, RejectionKind::Expired},
        {"not_yet_valid", "root", {}, RejectionKind::Expired},
        {"expired_by_other", "root", {}, RejectionKind::Expired},
    };
    for (const auto& test : cases) {
        std::vector<std::vector<std::uint8_t>> intermediates;
        for (const auto& name : test.intermediates)
            intermediates.push_back(pki->certificate_der(name));
        // The DER bytes stay owned by `intermediates`, which outlives the call; this list gives
        // them the type the verifier takes.
        std::vector<riot_tls::CertificateDer> views(intermediates.begin(), intermediates.end());
        auto result = verifier_for(test.root)->verify_server_certificate(pki->certificate_der(test.leaf),
                                                                         views, Clock::now());
        std::string label = test.leaf + " under " + test.root;
        if (!test.rejected) {
            EXPECT_TRUE(result) << label << ": " << result.error().message;
            continue;
        }
        ASSERT_FALSE(result) << label;
        EXPECT_EQ(result.error().kind, *test.rejected) << label;
    }
}

TEST_F(RiotVerifierTest, ChecksValidityAtTheGivenTimeButNeverTheRoots) {
    // Uses a PKI of its own because it needs a root that lasts one day and a leaf that lasts
    // thirty. One key serves for both certificates, which saves generating a second.
    TestPki short_lived;
    short_lived.make_key("root", "RSA:2048");
    short_lived.make_root("root", {.days = 1});
    short_lived.issue("leaf", "root", "root", {.days = 30});
    auto verifier = RiotVerifier::create(short_lived.certificate_pem("root"));
    ASSERT_TRUE(verifier);
    auto leaf = short_lived.certificate_der("leaf");

    // Ten days ahead the root is nine days past its end and the leaf still has twenty to go, so
    // acceptance shows that the root's dates are not looked at.
    EXPECT_TRUE((*verifier)->verify_server_certificate(leaf, {}, Clock::now() + 10 * 24h)); // root expired
    auto after = (*verifier)->verify_server_certificate(leaf, {}, Clock::now() + 40 * 24h);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().kind, RejectionKind::Expired);
    // A day before it was issued the leaf is not valid yet, and that is reported with the same
    // kind as being too old.
    auto before = (*verifier)->verify_server_certificate(leaf, {}, Clock::now() - 24h);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().kind, RejectionKind::Expired);

    // One second before the epoch gives a negative time, which has a rejection kind of its own
    // instead of counting as outside the validity period.
    auto unrepresentable = (*verifier)->verify_server_certificate(leaf, {}, Clock::time_point(-1s));
    ASSERT_FALSE(unrepresentable);
    EXPECT_EQ(unrepresentable.error().kind, RejectionKind::TimeNotRepresentable);
    EXPECT_EQ(unrepresentable.error().message, "시각 변환 실패");
}

TEST_F(RiotVerifierTest, RejectsBadlyEncodedCertificates) {
    auto verifier = verifier_for("root");
    auto good = pki->certificate_der("via_intermediate");
    auto intermediate = pki->certificate_der("intermediate");
    std::vector<std::uint8_t> garbage{0x30, 0x03, 0x02, 0x01, 0x00};
    auto trailing = good;
    // One extra byte after a complete certificate. A parser that stops at the end of the structure
    // would not notice it, so this checks that the whole input has to be used up.
    trailing.push_back(0);

    // The fatal assertion leaves just this lambda, so the remaining calls below still run after a
    // failure.
    auto expect_bad = [&](riot_tls::CertificateDer leaf,
                          std::vector<riot_tls::CertificateDer> intermediates) {
        auto result = verifier->verify_server_certificate(leaf, intermediates, Clock::now());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, RejectionKind::BadEncoding);
    };
    expect_bad(garbage, {});
    // The matching intermediate is offered too, so the added byte is the one thing wrong with this
    // chain.
    expect_bad(trailing, {intermediate});
    // A broken intermediate ends the search, even when a good one follows it.
    expect_bad(good, {garbage, intermediate});
}

// Needs no keys, so it stands outside the fixture. The empty text and the bad base64 fail while
// the PEM is read; "AAAA" is valid base64, so it gets past that step and fails when its bytes are
// parsed as a certificate.
TEST(RiotVerifierBuild, NamesWhichStepFailed) {
    struct {
        std::string pem;
        std::string prefix;
    } const cases[] = {
        {"", "인증서 PEM을 읽지 못했어요: "},
        {"-----BEGIN CERTIFICATE-----\r\nnot base64 at all\r\n-----END CERTIFICATE-----\r\n",
         "인증서 PEM을 읽지 못했어요: "},
        {"-----BEGIN CERTIFICATE-----\r\nAAAA\r\n-----END CERTIFICATE-----\r\n",
         "인증서 내용을 읽지 못했어요: "},
    };
    for (const auto& test : cases) {
        auto verifier = RiotVerifier::create(test.pem);
        ASSERT_FALSE(verifier) << test.pem;
        EXPECT_TRUE(verifier.error().message.starts_with(test.prefix)) << verifier.error().message;
        // The prefix alone is not enough: the message has to go on with the detail from the
        // reader.
        EXPECT_GT(verifier.error().message.size(), test.prefix.size())
            << "the reader's own reason is missing";
    }
}

} // namespace

/*
 * Runs HttpsClient against FakeLiveClient servers on loopback, with real TLS handshakes and
 * certificates made for the run. The suite setup creates keys and certificates and one
 * RiotVerifier that trusts the certificate called "root"; serve() starts a server with a chosen
 * chain and client() builds a client around that shared verifier. A test then scripts an answer,
 * sends a get and looks at three separate outcomes: a request error, a response with a body error,
 * or a full response. The counters kept by the server show how far the request got.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "fake_live_client.hpp"
#include "riot_tls/https_client.hpp"
#include "test_pki.hpp"

namespace {

using riot_tls::HttpsClient;
using riot_tls::IoErrorKind;
using riot_tls::RiotVerifier;
using riot_tls::testing::Answer;
using riot_tls::testing::FakeLiveClient;
using riot_tls::testing::TestPki;
using namespace std::chrono_literals;

// The PKI and the verifier are static and shared by the suite, while servers and clients are made
// inside the tests, so scripted answers, request counts and pooled connections do not carry over
// from one test to the next.
class HttpsClientTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pki = std::make_unique<TestPki>();
        // Keys come first, then roots, then the certificates they issue: an issuer must exist
        // before its name is used below.
        for (auto [name, algorithm] : {std::pair{"root", "RSA:2048"},
                                       {"other", "EC:P-384"},
                                       {"server", "RSA:2048"},
                                       {"p256", "EC:P-256"},
                                       {"p384", "EC:P-384"},
                                       {"p521", "EC:P-521"},
                                       {"ed25519", "ED25519"}})
            pki->make_key(name, algorithm);
        pki->make_root("root");
        pki->make_root("other");
        pki->issue("direct", "server", "root");
        // Marked as an authority because it signs via_intermediate in the next step. Its key is EC
        // while the root's is RSA, so that chain mixes two signature types.
        pki->issue("intermediate", "p256", "root", {.certificate_authority = true});
        pki->issue("via_intermediate", "server", "intermediate");
        pki->issue("from_other", "server", "other");
        // Fixed dates far in the past and far in the future give the same verdict whatever day the
        // tests run.
        pki->issue("expired", "server", "root",
                   {.not_before = "20200101000000Z", .not_after = "20200201000000Z"});
        pki->issue("not_yet_valid", "server", "root",
                   {.not_before = "20900101000000Z", .not_after = "20910101000000Z"});
        // The root signs these four in the same way, so their chains are equally good. They differ
        // in the server's own key, and with it in the signature made during the handshake.
        for (std::string key : {"p256", "p384", "p521", "ed25519"})
            pki->issue(key + "_server", key, "root");
        auto verifier = RiotVerifier::create(pki->certificate_pem("root"));
        ASSERT_TRUE(verifier) << verifier.error().message;
        test_root_verifier = *verifier;
    }
    static void TearDownTestSuite() {
        pki.reset();
        test_root_verifier.reset();
    }

    // The chain is listed leaf first, followed by any intermediates the server should send. The
    // key must be the one the leaf was issued for, or loading the pair makes the FakeLiveClient
    // constructor throw. The chain file is named after the leaf, so two chains with one leaf share
    // a name; the server has read its file by the time its constructor returns.
    static std::unique_ptr<FakeLiveClient> serve(std::vector<std::string> chain, const std::string& key,
                                                 bool tls12_only = false) {
        auto file = pki->chain_file(chain.front() + "-chain.pem", chain);
        auto server = std::make_unique<FakeLiveClient>(riot_tls::testing::FakeLiveClientOptions{
            .chain = file, .key = pki->key_path(key), .tls12_only = tls12_only});
        server->set_answer("/activeplayername", Answer::json(R"("Hide on bush#KR1")"));
        return server;
    }

    // Throws rather than asserts, since gtest's fatal assertions need a function that returns void
    // and this one returns the client.
    static std::unique_ptr<HttpsClient> client(std::chrono::milliseconds timeout = 2000ms) {
        auto made = HttpsClient::create(test_root_verifier, {.total_timeout = timeout});
        if (!made)
            throw std::runtime_error(made.error().message);
        return std::move(*made);
    }

    static inline std::unique_ptr<TestPki> pki;
    static inline std::shared_ptr<const RiotVerifier> test_root_verifier;
};

TEST_F(HttpsClientTest, TalksToServersThatChainToTheRoot) {
    // The certificates name no host at all, and the request goes to an IP address: names play no part.
    auto direct = serve({"direct"}, "server");
    // The server sends its intermediate along, because the client's verifier was given the root
    // alone.
    auto through_intermediate = serve({"via_intermediate", "intermediate"}, "server");
    auto https = client();
    for (auto* server : {direct.get(), through_intermediate.get()}) {
        auto response = https->get(server->base_url() + "/activeplayername");
        ASSERT_TRUE(response) << response.error().chain_text();
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, R"("Hide on bush#KR1")");
        EXPECT_FALSE(response->body_error);
    }
    // Connections are kept and reused, as an HTTP client's pool would.
    ASSERT_TRUE(https->get(direct->base_url() + "/activeplayername"));
    // The direct server was asked twice, with a request to the other server in between. A count of
    // 1 means the second get went over the connection left by the first.
    EXPECT_EQ(direct->connections(), 1);
}

TEST_F(HttpsClientTest, AnnouncesOnlyTheEightSchemesInOrder) {
    auto server = serve({"direct"}, "server");
    ASSERT_TRUE(client()->get(server->base_url() + "/activeplayername"));
    // Compared as an ordered list, so an added, missing or moved scheme fails the test.
    EXPECT_EQ(server->announced_signature_schemes(),
              (std::vector<std::uint16_t>{0x0804, 0x0805, 0x0806, 0x0401, 0x0501, 0x0601, 0x0403, 0x0503}));
}

// The caller shows the whole chain of causes, so both ends are pinned: it opens with the failed
// request and its address, and closes with the verifier's reason after the last arrow. A rejected
// certificate must not look like a refused or reset connection, hence IoErrorKind::None.
TEST_F(HttpsClientTest, RejectedCertificatesEndTheErrorChainWithTheReason) {
    struct {
        std::vector<std::string> chain;
        std::string reason;
    } const cases[] = {
        {{"from_other"}, "라이엇 루트 인증서로 서명되지 않았어요"},
        // The intermediate really is the root's, but it did not sign the server's certificate.
        {{"from_other", "intermediate"}, "라이엇 루트 인증서로 서명되지 않았어요"},
        {{"expired"}, "인증서 유효 기간이 아니에요"},
        {{"not_yet_valid"}, "인증서 유효 기간이 아니에요"},
    };
    auto https = client();
    for (const auto& test : cases) {
        // These leaves were all issued for the "server" key, so one key name fits the whole table.
        auto server = serve(test.chain, "server");
        auto response = https->get(server->base_url() + "/activeplayername");
        ASSERT_FALSE(response) << test.chain.front();
        std::string text = response.error().chain_text();
        EXPECT_TRUE(text.ends_with(" ← " + test.reason)) << text;
        EXPECT_TRUE(text.starts_with("요청을 보내지 못했어요 (" + server->base_url())) << text;
        EXPECT_EQ(response.error().io_error_kind(), IoErrorKind::None) << text;
        // Zero requests shows that the handshake stopped the exchange before the path was sent.
        EXPECT_EQ(server->requests("/activeplayername"), 0);
    }
}

// P-256 and P-384 server keys work over both protocol versions; Ed25519 and P-521 keys fail over
// both, although the root signed their certificates too.
TEST_F(HttpsClientTest, HandshakeSignaturesOutsideTheTableFail) {
    struct {
        std::string key;
        bool tls12_only;
        bool succeeds;
    } const cases[] = {
        {"p256", false, true},     {"p384", false, true},    {"p256", true, true},   {"p384", true, true},
        {"ed25519", false, false}, {"ed25519", true, false}, {"p521", false, false}, {"p521", true, false},
    };
    auto https = client();
    for (const auto& test : cases) {
        auto server = serve({test.key + "_server"}, test.key, test.tls12_only);
        auto response = https->get(server->base_url() + "/activeplayername");
        std::string label = test.key + (test.tls12_only ? " over TLS 1.2" : " over TLS 1.3");
        EXPECT_EQ(static_cast<bool>(response), test.succeeds) << label;
        if (!response) {
            // This word stands in the verifier's not-signed-by-root reason, so finding it would
            // mean the chain was blamed instead of the signature.
            EXPECT_EQ(response.error().chain_text().find("라이엇"), std::string::npos)
                << label << ": the certificate itself is fine, only the handshake signature is refused";
        }
    }
}

TEST_F(HttpsClientTest, TellsRefusedAndResetConnectionsByTheSystemError) {
    auto https = client(1000ms);

    // Nothing listens on the port that unused_port gives back, so the system itself refuses the
    // connection.
    auto refused = https->get("https://127.0.0.1:" + std::to_string(riot_tls::testing::unused_port()) + "/x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().io_error_kind(), IoErrorKind::ConnectionRefused)
        << refused.error().chain_text();

    // Built directly because serve() has no parameter for a reset. The single certificate serves
    // as the chain, and the socket is reset as soon as it is accepted.
    FakeLiveClient resets_at_once({.chain = pki->certificate_path("direct"),
                                   .key = pki->key_path("server"),
                                   .reset_before_handshake = true});
    auto during_handshake = https->get(resets_at_once.base_url() + "/activeplayername");
    ASSERT_FALSE(during_handshake);
    EXPECT_EQ(during_handshake.error().io_error_kind(), IoErrorKind::ConnectionReset)
        << during_handshake.error().chain_text();

    auto server = serve({"direct"}, "server");
    // Here the handshake succeeds and the server resets after reading the request, so the same
    // error kind must come out of a later stage.
    server->set_answer("/playerlist", Answer::reset());
    auto after_request = https->get(server->base_url() + "/playerlist");
    ASSERT_FALSE(after_request);
    EXPECT_EQ(after_request.error().io_error_kind(), IoErrorKind::ConnectionReset)
        << after_request.error().chain_text();

    // A time-out is not a missing game, even right after a refused connection on the same client.
    ASSERT_FALSE(https->get("https://127.0.0.1:" + std::to_string(riot_tls::testing::unused_port()) + "/x"));
    server->set_answer("/gamestats", Answer::stall());
    // The server keeps the connection open without answering, so the client's limit of one second
    // ends this request.
    auto stalled = https->get(server->base_url() + "/gamestats");
    ASSERT_FALSE(stalled);
    EXPECT_NE(stalled.error().io_error_kind(), IoErrorKind::ConnectionRefused)
        << stalled.error().chain_text();
    EXPECT_NE(stalled.error().io_error_kind(), IoErrorKind::ConnectionReset) << stalled.error().chain_text();
}

TEST_F(HttpsClientTest, ABodyCutShortIsABodyErrorNotARequestError) {
    auto server = serve({"direct"}, "server");
    // The server sends these 11 bytes but announces 111, then holds the connection open. Status
    // and headers have arrived, so get succeeds, and the failure is reported in body_error once
    // the client's one-second limit runs out.
    server->set_answer("/playerlist", Answer::truncated("[{\"riotId\":"));
    auto response = client(1000ms)->get(server->base_url() + "/playerlist");
    ASSERT_TRUE(response) << response.error().chain_text();
    EXPECT_EQ(response->status, 200);
    ASSERT_TRUE(response->body_error);
    EXPECT_TRUE(response->body_error->message.starts_with("응답 본문을 읽지 못했어요"))
        << response->body_error->message;
}

// The live client's answers are a few kilobytes: one past the limit ends the read and says why.
TEST_F(HttpsClientTest, ABodyPastItsLimitIsABodyErrorThatSaysSo) {
    auto server = serve({"direct"}, "server");
    // 8 * 1024 * 1024 + 1 is 8388609 bytes, a single byte over 8 MiB, so a limit raised by one
    // byte would already fail the test.
    server->set_answer("/allgamedata", Answer::json(std::string(8 * 1024 * 1024 + 1, ' ')));
    auto response = client()->get(server->base_url() + "/allgamedata");
    ASSERT_TRUE(response) << response.error().chain_text();
    ASSERT_TRUE(response->body_error);
    // Must stop the test here: front() on an empty list is undefined.
    ASSERT_FALSE(response->body_error->causes.empty());
    EXPECT_EQ(response->body_error->causes.front(), "응답 본문이 너무 커요")
        << response->body_error->chain_text();
}

TEST_F(HttpsClientTest, IgnoresProxySettingsAndPlainHttp) {
    auto server = serve({"direct"}, "server");
    std::string nowhere = "http://127.0.0.1:" + std::to_string(riot_tls::testing::unused_port());
    // The variables point at a port where nothing listens, so a client that obeyed them could not
    // reach the server. They are set before the client is created and stay set through the get,
    // which covers a client that reads them at either moment.
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy"})
        setenv(variable, nowhere.c_str(), 1);
    auto https = client();
    auto response = https->get(server->base_url() + "/activeplayername");
    // Cleared before the result is checked, because the environment belongs to the process and
    // later tests would inherit it.
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy"})
        unsetenv(variable);
    EXPECT_TRUE(response) << response.error().chain_text();

    std::string plain = server->base_url();
    // Replaces the five letters of "https" and leaves the same host, port and path, so the scheme
    // is what the client has to refuse.
    plain.replace(0, 5, "http");
    EXPECT_FALSE(https->get(plain + "/activeplayername"));
}

TEST_F(HttpsClientTest, AStopRequestEndsARequestEarly) {
    auto server = serve({"direct"}, "server");
    server->set_answer("/playerlist", Answer::stall());
    // The request's own limit is an hour, so a get that ends at all was ended by the stop, and no stopwatch
    // is needed. (A stop that did nothing would leave the test to the test runner's time limit.)
    auto https = client(1h);
    std::stop_source stop;
    // Declared after the server and the stop source it captures by reference, so it is joined
    // before they are destroyed. If the request never shows up, the wait fails after 60 seconds
    // and the stop is still sent, so the get below can end.
    std::jthread stopper([&] {
        // Once the server has the request, so the stop ends a request under way rather than one not yet sent.
        EXPECT_TRUE(server->wait_for_requests("/playerlist", 1, 60s));
        stop.request_stop();
    });
    EXPECT_FALSE(https->get(server->base_url() + "/playerlist", stop.get_token()));
}

} // namespace

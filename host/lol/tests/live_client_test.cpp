/*
 * Runs fetch_status through a real HTTPS client against the fixture's fake game server and checks
 * which GameStatus each kind of answer ends in. The status draws on three paths that fail
 * differently: a reset, a 404 or a 503 on the name means no game, a malformed name or player list
 * is an error, and bad game stats only cost the mode. A table covers those answers by replacing
 * some of the replies of a game in progress. The tests after it cover a mode known beforehand,
 * nobody listening, and a server whose certificate the root did not sign.
 */
#include "lol/live_client.hpp"

#include "game_fixture.hpp"

namespace neugeut::lol {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::GameTest;
using testing::IN_GAME_PLAYERS;

// Builds clients that trust the fixture's own test root, so the fake server passes the same
// certificate check that the impostor below must fail.
class FetchStatusTest : public GameTest {
  protected:
    std::unique_ptr<riot_tls::HttpsClient> client() const {
        auto verifier = riot_tls::RiotVerifier::create(root_pem);
        // The time-out row waits for this limit to run out, so it sets how long that row takes; it
        // must still leave the ordinary rows ample time to answer.
        auto https = riot_tls::HttpsClient::create(*verifier, {.total_timeout = 1000ms});
        // GoogleTest's ASSERT macros only work in functions returning void, so a failed set-up is
        // thrown and fails the calling test.
        if (!https)
            throw std::runtime_error(https.error().message);
        return std::move(*https);
    }
};

// What the fixture's unchanged game adds up to. A row that still expects this value shows that its
// altered answer made no difference.
const GameStatus AHRI_IN_CLASSIC = GameStatus::detected("Ahri", "아리", "CLASSIC");

TEST_F(FetchStatusTest, TurnsEachAnswerIntoOneStatus) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, Answer>> answers; // on top of a game in progress
        // Rows with an error_prefix leave this as {}, and the loop does not compare it for them.
        GameStatus expected;
        std::string error_prefix = {}; // set: an error whose message starts with it, not `expected`
    } cases[] = {
        {"a game in progress", {}, AHRI_IN_CLASSIC},
        {"the name while the game loads: 404",
         {{"/activeplayername", Answer::json("", 404)}},
         GameStatus::idle()},
        {"the name while the game loads: 503",
         {{"/activeplayername", Answer::json(R"({"errorCode":"RPC_ERROR"})", 503)}},
         GameStatus::idle()},
        {"the connection reset on the name", {{"/activeplayername", Answer::reset()}}, GameStatus::idle()},
        {"whitespace around the name",
         {{"/activeplayername", Answer::json(" \n\"Faker#KR1\"\t ")}},
         AHRI_IN_CLASSIC},
        {"a name that is not JSON",
         {{"/activeplayername", Answer::json("<html>busy</html>")}},
         {},
         "내 이름 응답 모양이 달라요: 응답 본문이 JSON이 아니에요"},
        {"a name that is not a string",
         {{"/activeplayername", Answer::json(R"(["Faker#KR1"])")}},
         {},
         "내 이름 응답 모양이 달라요: 응답이 JSON 문자열이 아니에요"},
        {"two JSON values",
         {{"/activeplayername", Answer::json(R"("a" "b")")}},
         {},
         "내 이름 응답 모양이 달라요: "},
        {"a name body cut short: the client's own message, no causes",
         {{"/activeplayername", Answer::truncated(R"("Fak)")}},
         {},
         "내 이름 응답 모양이 달라요: 응답 본문을 읽지 못했어요 ("},
        {"a player list that is an error object",
         {{"/playerlist", Answer::json(R"({"errorCode":"RESOURCE_NOT_FOUND"})", 404)}},
         {},
         "참가자 목록 응답 모양이 달라요: 응답이 JSON 배열이 아니에요"},
        {"a player that is not an object",
         {{"/playerlist", Answer::json("[1]")}},
         {},
         "참가자 목록 응답 모양이 달라요: 참가자 항목이 JSON 객체가 아니에요"},
        {"a listed key of the wrong type",
         {{"/playerlist", Answer::json(R"([{"riotId":7}])")}},
         {},
         "참가자 목록 응답 모양이 달라요: riotId 값이 문자열이 아니에요"},
        {"the list's HTTP status is not looked at",
         {{"/playerlist", Answer::json(IN_GAME_PLAYERS, 503)}},
         AHRI_IN_CLASSIC},
        {"a reset on the list is an error, not idle",
         {{"/playerlist", Answer::reset()}},
         {},
         "요청을 보내지 못했어요 ("},
        {"nobody by my name",
         {{"/playerlist", Answer::json(R"([{"riotId":"Someone#KR1","championName":"럭스"}])")}},
         GameStatus::error("게임 참가자 목록에서 내 이름을 찾지 못했어요")},
        {"an empty list",
         {{"/playerlist", Answer::json("[]")}},
         GameStatus::error("게임 참가자 목록에서 내 이름을 찾지 못했어요")},
        {"no champion name, null fields, no prefix",
         {{"/playerlist",
           Answer::json(R"([{"riotId":"Faker#KR1","championName":null,"rawChampionName":"Ahri"}])")}},
         GameStatus::detected(std::nullopt, "", "CLASSIC")},
        {"no game stats",
         {{"/gamestats", Answer::json("", 404)}},
         GameStatus::detected("Ahri", "아리", std::nullopt)},
        {"game stats without a mode",
         {{"/gamestats", Answer::json(R"({"gameMode":null})")}},
         GameStatus::detected("Ahri", "아리", std::nullopt)},
        {"a mode of the wrong type",
         {{"/gamestats", Answer::json(R"({"gameMode":3})")}},
         GameStatus::detected("Ahri", "아리", std::nullopt)},
        {"game stats reset",
         {{"/gamestats", Answer::reset()}},
         GameStatus::detected("Ahri", "아리", std::nullopt)},
        {"a time-out is an error, not idle",
         {{"/activeplayername", Answer::stall()}},
         {},
         "요청을 보내지 못했어요 ("},
    };
    // All rows share one client, so a reset, cut short or stalled answer must not spoil the
    // request of the row after it.
    auto https = client();
    for (const auto& test : cases) {
        // Each row describes only its differences from a game in progress, so the game is set up
        // anew first; a 404 left on the name would turn the next rows idle.
        play_a_game(*game);
        for (const auto& [path, answer] : test.answers)
            game->set_answer(path, answer);
        // No mode is known here, which is what makes the fetch ask for /gamestats and lets the
        // stats rows have an effect.
        GameStatus status = fetch_status(*https, game->base_url(), std::nullopt);
        // Whole statuses are compared unless a prefix is given. Prefixes serve messages whose tail
        // varies, such as "요청을 보내지 못했어요 (", which goes on with the server's address.
        if (test.error_prefix.empty()) {
            EXPECT_EQ(status, test.expected) << test.name << ": " << status.to_json_text();
            continue;
        }
        // The next line dereferences the error, so a status of another kind has to end the test
        // here.
        ASSERT_NE(status.as_error(), nullptr) << test.name << ": " << status.to_json_text();
        EXPECT_TRUE(status.as_error()->message.starts_with(test.error_prefix))
            << test.name << ": " << status.as_error()->message;
    }
}

TEST_F(FetchStatusTest, AKnownGameModeIsNotAskedAgain) {
    auto https = client();
    // The fake game would report CLASSIC, so ARAM in the result can only be the mode passed in.
    EXPECT_EQ(fetch_status(*https, game->base_url(), "ARAM"), GameStatus::detected("Ahri", "아리", "ARAM"));
    EXPECT_EQ(game->requests("/gamestats"), 0);
    // The one request for the list shows that the fetch did reach this server, which gives the
    // zero above its meaning.
    EXPECT_EQ(game->requests("/playerlist"), 1);
}

TEST_F(FetchStatusTest, NoGameClientIsIdle) {
    auto https = client();
    std::string nowhere =
        "https://127.0.0.1:" + std::to_string(riot_tls::testing::unused_port()) + "/liveclientdata";
    EXPECT_EQ(fetch_status(*https, nowhere, std::nullopt), GameStatus::idle());

    // Something does listen this time, but the connection is reset before TLS starts. That must
    // read as no game too, unlike a failed certificate check.
    auto resetting = std::make_unique<riot_tls::testing::FakeLiveClient>(
        riot_tls::testing::FakeLiveClientOptions{.chain = pki->certificate_path("server"),
                                                 .key = pki->key_path("server"),
                                                 .reset_before_handshake = true});
    EXPECT_EQ(fetch_status(*https, resetting->base_url(), std::nullopt), GameStatus::idle());
}

TEST_F(FetchStatusTest, AServerOutsideTheRootIsAnErrorNamingTheReason) {
    auto impostor = serve("impostor");
    // The impostor plays a full game, so a client that wrongly accepted it would report a detected
    // champion and not an error.
    play_a_game(*impostor);
    GameStatus status = fetch_status(*client(), impostor->base_url(), std::nullopt);
    ASSERT_NE(status.as_error(), nullptr) << status.to_json_text();
    const std::string& message = status.as_error()->message;
    // The message starts with the request that failed, and its causes follow, each after " ← ",
    // down to the certificate check's own reason.
    EXPECT_TRUE(
        message.starts_with("요청을 보내지 못했어요 (" + impostor->base_url() + "/activeplayername) ← "))
        << message;
    EXPECT_TRUE(message.ends_with(" ← 라이엇 루트 인증서로 서명되지 않았어요")) << message;
    // The refusal comes during the handshake, before the HTTP request is sent, so the impostor
    // never sees a path.
    EXPECT_EQ(impostor->requests("/activeplayername"), 0);
}

} // namespace
} // namespace neugeut::lol

#include "lol/watcher.hpp"

#include "game_fixture.hpp"

#include <future>
#include <thread>

namespace neugeut::lol {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::GameTest;
using testing::RecordingEmitter;

std::vector<std::string> lines_of(const std::ostringstream& output) {
    std::vector<std::string> lines;
    std::istringstream input(output.str());
    for (std::string line; std::getline(input, line);)
        lines.push_back(line);
    return lines;
}

TEST(Publish, AnnouncesEachChangeOnceAndLogsEachNewError) {
    LolState state;
    RecordingEmitter emitter;
    std::ostringstream log;
    const GameStatus ahri = GameStatus::detected("Ahri", "아리", "CLASSIC");
    for (const auto& status :
         {GameStatus::idle(), ahri, ahri, GameStatus::error("첫째"), GameStatus::error("첫째"),
          GameStatus::error("둘째"), GameStatus::idle(), GameStatus::idle()})
        publish(state, emitter, status, log);

    EXPECT_EQ(
        emitter.events(),
        (std::vector<std::string>{
            R"(lol-status {"kind":"detected","championKey":"Ahri","championName":"아리","gameMode":"CLASSIC"})",
            R"(lol-status {"kind":"error","message":"첫째"})",
            R"(lol-status {"kind":"error","message":"둘째"})",
            R"(lol-status {"kind":"idle"})",
        }));
    EXPECT_EQ(lines_of(log), (std::vector<std::string>{"롤 챔피언 감지: 첫째", "롤 챔피언 감지: 둘째"}));
    EXPECT_EQ(state.current(), GameStatus::idle());
}

TEST(Publish, AFailingEmitterNeitherLosesTheStatusNorBlocksTheNextOne) {
    struct ThrowingEmitter : EventEmitter {
        int calls = 0;
        void emit(std::string_view, std::string) override {
            ++calls;
            throw std::runtime_error("window gone");
        }
    } emitter;
    LolState state;
    std::ostringstream log;
    publish(state, emitter, GameStatus::error("하나"), log);
    publish(state, emitter, GameStatus::error("하나"), log);
    publish(state, emitter, GameStatus::idle(), log);
    EXPECT_EQ(emitter.calls, 2);
    EXPECT_EQ(state.current(), GameStatus::idle());
}

class WatcherTest : public GameTest {
  protected:
    WatcherOptions options_for(const std::string& base_url) {
        return {.base_url = base_url, .root_pem = root_pem, .request_timeout = 1000ms, .error_output = &log};
    }
    Watcher watcher_for(const std::string& base_url) {
        auto made = Watcher::create(options_for(base_url));
        if (!made)
            throw std::runtime_error(made.error().message);
        return std::move(*made);
    }

    LolState state;
    RecordingEmitter emitter;
    std::ostringstream log;
};

TEST_F(WatcherTest, NoGameFromTheStartSendsNothing) {
    auto watcher = watcher_for("https://127.0.0.1:" + std::to_string(riot_tls::testing::unused_port()) +
                               "/liveclientdata");
    for (int cycle = 0; cycle < 3; ++cycle)
        ASSERT_TRUE(watcher.run_cycle(state, emitter));
    EXPECT_TRUE(emitter.events().empty());
    EXPECT_TRUE(log.str().empty());
    EXPECT_EQ(state.current(), GameStatus::idle());
}

TEST_F(WatcherTest, KeepsTheGameModeForOneGame) {
    auto watcher = watcher_for(game->base_url());
    const struct {
        const char* step;
        std::vector<std::pair<std::string, Answer>> answers;
        GameStatus status;
        int game_stats_requests; // in all, so far
    } cycles[] = {
        {"the stats fail in the first cycle",
         {{"/gamestats", Answer::json("", 404)}},
         GameStatus::detected("Ahri", "아리", std::nullopt),
         1},
        {"so they are asked again",
         {{"/gamestats", Answer::json(R"({"gameMode":"ARAM"})")}},
         GameStatus::detected("Ahri", "아리", "ARAM"),
         2},
        {"then no more, even if they change",
         {{"/gamestats", Answer::json(R"({"gameMode":"URF"})")}},
         GameStatus::detected("Ahri", "아리", "ARAM"),
         2},
        {"the game ends", {{"/activeplayername", Answer::json("", 404)}}, GameStatus::idle(), 2},
        {"the next game asks again",
         {{"/activeplayername", Answer::json(R"("Faker#KR1")")}},
         GameStatus::detected("Ahri", "아리", "URF"),
         3},
        {"an error status, in a cycle that still used the known mode",
         {{"/playerlist", Answer::json("[]")}},
         GameStatus::error("게임 참가자 목록에서 내 이름을 찾지 못했어요"),
         3},
        {"clears it, so it is asked once more",
         {{"/playerlist", Answer::json(testing::IN_GAME_PLAYERS)}},
         GameStatus::detected("Ahri", "아리", "URF"),
         4},
    };
    for (const auto& cycle : cycles) {
        for (const auto& [path, answer] : cycle.answers)
            game->set_answer(path, answer);
        ASSERT_TRUE(watcher.run_cycle(state, emitter));
        EXPECT_EQ(state.current(), cycle.status) << cycle.step << ": " << state.current().to_json_text();
        EXPECT_EQ(game->requests("/gamestats"), cycle.game_stats_requests) << cycle.step;
    }
    // Seven cycles, six changes: the unchanged third cycle sent nothing.
    EXPECT_EQ(emitter.events().size(), 6u);
    EXPECT_EQ(lines_of(log),
              (std::vector<std::string>{"롤 챔피언 감지: 게임 참가자 목록에서 내 이름을 찾지 못했어요"}));
}

// The pause and the request below last an hour, so "at once" and "promptly" need no stopwatch: anything
// short of an hour shows the watcher did not wait for them. This bound is only there so that a watcher
// that does wait fails the test instead of holding up the run for an hour.
constexpr auto WELL_SHORT_OF_AN_HOUR = 60s;

// Stops the task (its destruction) on a thread of its own, and answers whether that ended in time. A task
// that does not end is left behind: it only wakes after the hour, when this test program is long gone.
bool stops_within(std::jthread task, std::chrono::seconds limit) {
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    std::thread([task = std::move(task), stopped]() mutable {
        task = std::jthread();
        stopped->set_value();
    }).detach();
    return done.wait_for(limit) == std::future_status::ready;
}

TEST_F(WatcherTest, TheTaskFetchesAtOnceAndStopsPromptly) {
    WatcherOptions options = options_for(game->base_url());
    options.pause = 1h;
    std::jthread task = start_watcher_with(state, emitter, options);
    // Not an assertion: the task must be stopped below either way, or its end would wait for the hour.
    EXPECT_TRUE(emitter.wait_for_events(1, WELL_SHORT_OF_AN_HOUR)) << "the first fetch waited for the pause";
    EXPECT_EQ(state.current(), GameStatus::detected("Ahri", "아리", "CLASSIC"));
    ASSERT_TRUE(stops_within(std::move(task), WELL_SHORT_OF_AN_HOUR))
        << "stopping waited for the pause to end";

    // And in the middle of a request that would otherwise wait for its whole time limit.
    game->set_answer("/activeplayername", Answer::stall());
    options.request_timeout = 1h;
    task = start_watcher_with(state, emitter, options);
    EXPECT_TRUE(game->wait_for_requests("/activeplayername", 2, WELL_SHORT_OF_AN_HOUR));
    ASSERT_TRUE(stops_within(std::move(task), WELL_SHORT_OF_AN_HOUR))
        << "stopping waited for the request's time limit";
    EXPECT_EQ(emitter.events().size(), 1u) << "a request cut short by stopping is not a status";
}

TEST_F(WatcherTest, WithNobodyListeningNoTlsIsSetUp) {
    // A broken root would fail the set-up at once; with no game it is never reached.
    WatcherOptions options = options_for(
        "https://127.0.0.1:" + std::to_string(riot_tls::testing::unused_port()) + "/liveclientdata");
    options.root_pem = "no certificate here";
    auto watcher = Watcher::create(options);
    ASSERT_TRUE(watcher) << watcher.error().message;
    for (int cycle = 0; cycle < 3; ++cycle)
        ASSERT_TRUE(watcher->run_cycle(state, emitter));
    EXPECT_TRUE(emitter.events().empty());
    EXPECT_EQ(state.current(), GameStatus::idle());
}

TEST_F(WatcherTest, TheGameAddressMustBeHttpsWithAHostAndPort) {
    for (const char* address :
         {"http://127.0.0.1:2999/liveclientdata", "https://:2999/liveclientdata",
          "https://127.0.0.1:29x9/liveclientdata", "https://127.0.0.1:/", "127.0.0.1:2999"}) {
        auto made = Watcher::create(options_for(address));
        ASSERT_FALSE(made) << address;
        EXPECT_EQ(made.error().message, std::string("게임 주소를 읽지 못했어요: ") + address);
    }
    EXPECT_TRUE(Watcher::create(options_for("https://localhost/liveclientdata")));
}

TEST_F(WatcherTest, AFailedSetUpPublishesItsReasonOnceTheGameAnswersAndEnds) {
    WatcherOptions options = options_for(game->base_url());
    options.root_pem = "no certificate here";
    std::jthread task = start_watcher_with(state, emitter, options);
    task.join();
    const GameStatus published = state.current();
    const auto* failed = published.as_error();
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.starts_with("인증서 PEM을 읽지 못했어요: ")) << failed->message;
    EXPECT_EQ(emitter.events().size(), 1u);
    EXPECT_EQ(lines_of(log), (std::vector<std::string>{"롤 챔피언 감지: " + failed->message}));
    EXPECT_EQ(game->requests("/activeplayername"), 0);
}

} // namespace
} // namespace neugeut::lol

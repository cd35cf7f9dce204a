#pragma once

// A fake game client for the watcher's tests: a test root, a server certificate under it, and a TLS
// server on loopback that by default answers like a game in progress with the local player "Faker#KR1".

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_live_client.hpp"
#include "lol/event_emitter.hpp"
#include "lol/game_status.hpp"
#include "test_pki.hpp"

namespace neugeut::lol {

// Failure messages show a status as the screens would see it.
inline void PrintTo(const GameStatus& status, std::ostream* out) {
    *out << status.to_json_text();
}

} // namespace neugeut::lol

namespace neugeut::lol::testing {

using riot_tls::testing::Answer;
using riot_tls::testing::FakeLiveClient;
using riot_tls::testing::TestPki;

inline const std::string IN_GAME_PLAYERS = R"([
  {"championName":"럭스","rawChampionName":"game_character_displayname_Lux","riotId":"Someone#KR1",
   "riotIdGameName":"Someone","summonerName":"Someone","team":"ORDER","level":3},
  {"championName":"아리","rawChampionName":"game_character_displayname_Ahri","riotId":"Faker#KR1",
   "riotIdGameName":"Faker","summonerName":"Faker#KR1","team":"CHAOS","level":4}
])";

class GameTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pki = std::make_unique<TestPki>();
        pki->make_key("root", "RSA:2048");
        pki->make_key("other", "EC:P-256");
        pki->make_key("server", "EC:P-256");
        pki->make_root("root");
        pki->make_root("other");
        pki->issue("server", "server", "root");
        pki->issue("impostor", "server", "other");
        root_pem = pki->certificate_pem("root");
    }
    static void TearDownTestSuite() { pki.reset(); }

    void SetUp() override {
        game = serve("server");
        play_a_game(*game);
    }

    static std::unique_ptr<FakeLiveClient> serve(const std::string& certificate) {
        return std::make_unique<FakeLiveClient>(riot_tls::testing::FakeLiveClientOptions{
            .chain = pki->certificate_path(certificate), .key = pki->key_path(certificate)});
    }

    static void play_a_game(FakeLiveClient& server) {
        server.set_answer("/activeplayername", Answer::json(R"("Faker#KR1")"));
        server.set_answer("/playerlist", Answer::json(IN_GAME_PLAYERS));
        server.set_answer("/gamestats", Answer::json(R"({"gameMode":"CLASSIC","gameTime":12.5})"));
    }

    static inline std::unique_ptr<TestPki> pki;
    static inline std::string root_pem;
    std::unique_ptr<FakeLiveClient> game;
};

// Records what the watcher sends, and lets a test wait for it.
class RecordingEmitter : public EventEmitter {
  public:
    void emit(std::string_view event, std::string payload_json) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::string(event) + " " + payload_json);
        m_changed.notify_all();
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    bool wait_for_events(size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
    }

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

} // namespace neugeut::lol::testing

// game-info answering from a data source of its own, as a source that reaches a statistics service
// would plug in: its stamp (stale data included) reaches the screens unchanged, its augments fill the
// dictionary, and a champion it does not know is refused.

#include "app.hpp"
#include "crypto.hpp"
#include "functions/game/game_source.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace neugeut::service;
using namespace neugeut::service::functions;
using nlohmann::json;
namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

// The last value marks the data as stale, which the replies must repeat.
const GameSourceStamp OLD_DATA{"OP.GG", "2026-03-01T00:00:00.000Z", true};
// The id "901" differs from the key on purpose of the lookup: the source below compares ids, so a
// request by key finds nothing.
const ChampionRef ZAAHEN{"901", "Zaahen", "자헨", "Zaahen"};

// Knows a single champion and stamps what it answers with OLD_DATA. It lists that champion and has
// augments for it but no details, so one id can lead to both a found and a refused answer.
class StaleSource final : public GameDataSource {
  public:
    Stamped<std::vector<ChampionRef>> champions() const override { return {{ZAAHEN}, OLD_DATA}; }
    std::optional<Stamped<ChampionAugments>> augments(std::string_view id) const override {
        if (id != ZAAHEN.id)
            return std::nullopt;
        // The two tiers differ, 1 and 2, so a test can tell which of them reaches the reply and
        // which the dictionary. The description carries markup and an entity for the same reason:
        // the reply keeps them, the dictionary's plain text does not.
        return Stamped<ChampionAugments>{
            {ZAAHEN, {AugmentInfo{77, "시간 왜곡", "<b>재사용</b> 대기시간&nbsp;감소", 1, 31.5, 2}}},
            OLD_DATA};
    }
    std::optional<Stamped<ChampionInfo>> champion(std::string_view) const override { return std::nullopt; }
    Stamped<std::vector<ItemInfo>> items() const override { return {{}, OLD_DATA}; }
};

// Runs a whole service on a thread of its own and talks to it over loopback HTTP, so routing,
// sign-in headers and JSON are exercised along with the source.
class GameSource : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random suffix keeps runs at the same time out of each other's data.
        m_options.data_dir =
            (std::filesystem::temp_directory_path() / ("neugeut-game-source-" + crypto::random_alnum(8)))
                .string();
        // Port 0 lets the system pick a free one; listen() returns the number that get() connects
        // to.
        m_options.port = 0;
        auto service = Service::open(m_options);
        ASSERT_TRUE(service.has_value()) << service.error().message;
        m_service = std::move(*service);
        // Added before the service's thread starts, so no request can be handled without this
        // source.
        add_game_info_function(m_service->context(), std::make_shared<const StaleSource>());
        auto port = m_service->listen();
        ASSERT_TRUE(port.has_value());
        m_port = *port;
        auto user = m_service->accounts().create_user("gamer@example.com", "unused", "{}");
        ASSERT_TRUE(user.has_value());
        // The session is opened directly on the accounts, so the password given above is never
        // used to sign in.
        m_token = m_service->accounts().start_session(*user)->access_token;
        // Started last, once the port and token are set, because run() occupies its thread until
        // TearDown stops it.
        m_thread = std::thread([this] { m_service->run(); });
    }
    // The order matters: join() waits for run() to return, so stop() comes first, and the service
    // is destroyed before its data directory is deleted from under it.
    void TearDown() override {
        m_service->stop();
        m_thread.join();
        m_service.reset();
        std::filesystem::remove_all(m_options.data_dir);
    }

    // Opens a new connection per call and blocks until the reply is read. The query goes into the
    // target as it is, so it must already be URL-encoded. The body is parsed whatever the status,
    // so a refusal that is not JSON throws.
    std::pair<int, json> get(const std::string& query) {
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), m_port});
        bhttp::request<bhttp::empty_body> request{bhttp::verb::get, "/functions/v1/game-info?" + query, 11};
        request.set(bhttp::field::host, "127.0.0.1");
        request.set("apikey", m_options.publishable_key);
        request.set(bhttp::field::authorization, "Bearer " + m_token);
        bhttp::write(socket, request);
        boost::beast::flat_buffer buffer;
        bhttp::response<bhttp::string_body> response;
        bhttp::read(socket, buffer, response);
        return {response.result_int(), json::parse(response.body())};
    }

    Options m_options;
    std::unique_ptr<Service> m_service;
    std::thread m_thread;
    unsigned short m_port = 0;
    std::string m_token;
};

TEST_F(GameSource, AnswersWithTheSourcesStampAndData) {
    auto [status, catalogue] = get("op=champions&client=desktop");
    EXPECT_EQ(status, 200);
    // Compares the whole object, so an extra or renamed field fails too.
    EXPECT_EQ(catalogue, (json{{"champions",
                                {{{"id", "901"}, {"key", "Zaahen"}, {"name", "자헨"}, {"nameEn", "Zaahen"}}}},
                               {"source", "OP.GG"},
                               {"fetchedAt", "2026-03-01T00:00:00.000Z"},
                               {"stale", true}}));

    auto [augments_status, augments] = get("op=augments&champion=901&client=desktop");
    EXPECT_EQ(augments_status, 200);
    EXPECT_EQ(augments["augments"], (json{{{"id", 77},
                                           {"name", "시간 왜곡"},
                                           {"desc", "<b>재사용</b> 대기시간&nbsp;감소"},
                                           {"tier", 1},
                                           {"popular", 31.5}}}));
    EXPECT_EQ(augments["stale"], true);
    // The dictionary keeps what the source answered, with its plain text.
    auto statement =
        m_service->database().prepare("SELECT name, plain, tier FROM game_augments WHERE id = 77");
    ASSERT_TRUE(statement.has_value());
    ASSERT_TRUE(*(*statement)->step());
    EXPECT_EQ((*statement)->text(0), "시간 왜곡");
    EXPECT_EQ((*statement)->text(1), "재사용 대기시간 감소");
    // The dictionary holds the augment's second tier, 2, where the reply above gave 1.
    EXPECT_EQ((*statement)->text(2), "2");
}

TEST_F(GameSource, RefusesAChampionTheSourceDoesNotKnow) {
    for (const char* query :
         {"op=augments&champion=Ahri&client=desktop", "op=champion&champion=901&client=desktop"}) {
        // The first query names a champion the source lacks; the second names the one it lists,
        // whose details it does not have. Both must give 404 with an error text.
        auto [status, body] = get(query);
        EXPECT_EQ(status, 404) << query;
        EXPECT_TRUE(body["error"].is_string()) << query;
    }
}

} // namespace

#include "http/router.hpp"
#include "http/server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace neugeut::service;
namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// A server function that answers as an event stream, one event every 50 ms until it has sent `count`.
void tick(std::shared_ptr<http::EventStream> stream, std::shared_ptr<asio::steady_timer> timer, int left) {
    if (left == 0) {
        stream->finish();
        return;
    }
    stream->send("event: delta\ndata: {\"text\":\"" + std::to_string(left) + "\"}\n\n");
    timer->expires_after(std::chrono::milliseconds(50));
    timer->async_wait([stream, timer, left](boost::system::error_code error) {
        if (!error && !stream->closed())
            tick(stream, timer, left - 1);
    });
}

class StreamingServer : public ::testing::Test {
  protected:
    void SetUp() override {
        m_functions.add("stream", [this](const std::shared_ptr<http::Exchange>& exchange) {
            auto stream =
                exchange->open_stream(http::Response::empty(200)
                                          .header("Content-Type", "text/event-stream; charset=utf-8")
                                          .header("Cache-Control", "no-cache"));
            tick(stream, std::make_shared<asio::steady_timer>(m_io), 5);
        });
        // Holds its stream open until the test lets go.
        m_functions.add("hold", [this](const std::shared_ptr<http::Exchange>& exchange) {
            auto stream =
                exchange->open_stream(http::Response::empty(200).header("Content-Type", "text/event-stream"));
            stream->send(": open\n\n");
            m_held.push_back(stream);
            ++m_open;
        });
        m_router.add_prefix(
            "*", std::string(http::FunctionRegistry::PREFIX),
            [this](const std::shared_ptr<http::Exchange>& exchange) { m_functions.route(exchange); });
        m_router.add("GET", "/ping", [](const std::shared_ptr<http::Exchange>& exchange) {
            exchange->respond(http::Response::json(200, R"({"ok":true})"));
        });
        // Larger than a socket takes at once, so most of it is sent after the first try.
        m_router.add("GET", "/big", [](const std::shared_ptr<http::Exchange>& exchange) {
            exchange->respond(http::Response::json(200, big_body()));
        });
        m_router.add("GET", "/empty", [](const std::shared_ptr<http::Exchange>& exchange) {
            exchange->respond(http::Response::empty(204));
        });
        m_router.add("GET", "/later", [](const std::shared_ptr<http::Exchange>& exchange) {
            std::thread([exchange] { exchange->respond(http::Response::json(200, R"("later")")); }).detach();
        });
        m_router.add("GET", "/split-header", [](const std::shared_ptr<http::Exchange>& exchange) {
            exchange->respond(
                http::Response::json(200, "{}").header("X-Bad", "a\r\nX-Injected: 1").header("X-Good", "b"));
        });
        m_settings.common_headers = {{"Access-Control-Allow-Origin", "*"}};
        auto server =
            http::Server::listen(m_io, m_settings, [this](const std::shared_ptr<http::Exchange>& exchange) {
                m_router.route(exchange);
            });
        ASSERT_TRUE(server.has_value());
        m_server = std::move(*server);
        m_thread = std::thread([this] { m_io.run(); });
    }
    void TearDown() override {
        m_io.stop();
        m_thread.join();
    }

    bhttp::response<bhttp::string_body> get(const std::string& target) {
        asio::io_context client;
        tcp::socket socket(client);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_server->port()));
        bhttp::request<bhttp::empty_body> request{bhttp::verb::get, target, 11};
        request.set(bhttp::field::host, "127.0.0.1");
        bhttp::write(socket, request);
        boost::beast::flat_buffer buffer;
        bhttp::response<bhttp::string_body> response;
        bhttp::read(socket, buffer, response);
        return response;
    }

    static const std::string& big_body() {
        static const std::string body = [] {
            std::string text(8 * 1024 * 1024, 'x');
            for (std::size_t i = 0; i < text.size(); i += 4096)
                text[i] = static_cast<char>('a' + (i / 4096) % 26);
            return text;
        }();
        return body;
    }

    tcp::socket connect(asio::io_context& client) {
        tcp::socket socket(client);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_server->port()));
        return socket;
    }

    static void send(tcp::socket& socket, bhttp::verb verb, const std::string& target,
                     unsigned version = 11) {
        bhttp::request<bhttp::empty_body> request{verb, target, version};
        request.set(bhttp::field::host, "127.0.0.1");
        bhttp::write(socket, request);
    }

    http::ServerSettings m_settings;
    asio::io_context m_io{1};
    http::Router m_router;
    http::FunctionRegistry m_functions;
    std::unique_ptr<http::Server> m_server;
    std::thread m_thread;
    std::vector<std::shared_ptr<http::EventStream>> m_held; // io thread only
    std::atomic<int> m_open{0};
};

TEST_F(StreamingServer, StreamsEventsInChunksAndAnswersUnknownFunctionsWithJson) {
    auto response = get("/functions/v1/stream");
    EXPECT_EQ(response.result_int(), 200);
    EXPECT_TRUE(response.chunked());
    EXPECT_EQ(response["Access-Control-Allow-Origin"], "*");
    EXPECT_EQ(response.body().find("event: delta\ndata: {\"text\":\"5\"}\n\n"), 0u);
    EXPECT_NE(response.body().find("{\"text\":\"1\"}"), std::string::npos);

    auto missing = get("/functions/v1/nothing");
    EXPECT_EQ(missing.result_int(), 404);
    EXPECT_NE(missing.body().find("\"error\""), std::string::npos);
}

TEST_F(StreamingServer, OpenStreamsDoNotHoldUpOtherRequests) {
    std::vector<std::thread> readers;
    std::atomic<int> finished{0};
    for (int i = 0; i < 40; ++i)
        readers.emplace_back([&] {
            if (get("/functions/v1/hold").result_int() == 200)
                ++finished;
        });
    while (m_open.load() < 40)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Forty streams are open and waiting; a plain request is still answered.
    EXPECT_EQ(get("/ping").body(), R"({"ok":true})");
    EXPECT_EQ(finished.load(), 0);
    asio::post(m_io, [this] {
        for (auto& stream : m_held)
            stream->finish();
    });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(finished.load(), 40);
}

TEST_F(StreamingServer, AnswersEveryKindOfHeadAndBodyOnOneConnection) {
    asio::io_context client;
    tcp::socket socket = connect(client);
    boost::beast::flat_buffer buffer;
    const struct {
        bhttp::verb verb;
        const char* target;
        int status;
        std::optional<std::size_t> content_length; // none: no Content-Length header
        std::string body;
    } cases[] = {
        {bhttp::verb::get, "/ping", 200, 11, R"({"ok":true})"},
        {bhttp::verb::get, "/big", 200, big_body().size(), big_body()},
        {bhttp::verb::head, "/big", 200, big_body().size(), ""},
        {bhttp::verb::get, "/empty", 204, std::nullopt, ""},
        {bhttp::verb::get, "/later", 200, 7, R"("later")"},
        {bhttp::verb::get, "/nothing", 404, std::nullopt, "없는 주소예요"},
    };
    for (const auto& c : cases) {
        send(socket, c.verb, c.target);
        bhttp::response_parser<bhttp::string_body> parser;
        parser.body_limit(16 * 1024 * 1024);
        parser.skip(c.verb == bhttp::verb::head);
        bhttp::read(socket, buffer, parser);
        const auto& response = parser.get();
        SCOPED_TRACE(c.target);
        EXPECT_EQ(response.result_int(), c.status);
        EXPECT_EQ(response["Access-Control-Allow-Origin"], "*");
        EXPECT_TRUE(response.keep_alive());
        if (c.status == 404) {
            EXPECT_NE(response.body().find(c.body), std::string::npos);
            continue;
        }
        auto length = response.find(bhttp::field::content_length);
        EXPECT_EQ(length != response.end(), c.content_length.has_value());
        if (c.content_length && length != response.end())
            EXPECT_EQ(length->value(), std::to_string(*c.content_length));
        EXPECT_TRUE(response.body() == c.body) << response.body().size() << " bytes";
    }
}

TEST_F(StreamingServer, LeavesOutAHeaderThatWouldSplitTheHeadAndClosesWhenAskedTo) {
    asio::io_context client;
    tcp::socket socket = connect(client);
    send(socket, bhttp::verb::get, "/split-header", 10);
    std::string raw;
    boost::system::error_code error;
    asio::read(socket, asio::dynamic_buffer(raw), error);
    EXPECT_EQ(error, asio::error::eof); // an HTTP/1.0 request without keep-alive: closed after the answer
    EXPECT_EQ(raw.find("X-Injected"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("X-Bad"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nX-Good: b\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nConnection: close\r\n"), std::string::npos) << raw;
}

class TimedServer : public StreamingServer {
  protected:
    TimedServer() {
        m_settings.idle_timeout = std::chrono::milliseconds(300);
        m_settings.write_timeout = std::chrono::milliseconds(300);
    }
};

TEST_F(TimedServer, KeepsBusyConnectionsAndClosesIdleOrStalledOnes) {
    asio::io_context client;
    using Clock = std::chrono::steady_clock;

    // Requests closer together than the timeouts keep a connection open well past them.
    tcp::socket busy = connect(client);
    boost::beast::flat_buffer buffer;
    auto started = Clock::now();
    while (Clock::now() - started < std::chrono::milliseconds(1000)) {
        send(busy, bhttp::verb::get, "/ping");
        bhttp::response<bhttp::string_body> response;
        bhttp::read(busy, buffer, response);
        EXPECT_EQ(response.result_int(), 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // A connection that sends nothing is closed after the idle timeout.
    tcp::socket idle = connect(client);
    started = Clock::now();
    char byte;
    boost::system::error_code error;
    idle.read_some(asio::buffer(&byte, 1), error);
    EXPECT_EQ(error, asio::error::eof);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(250));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));

    // A client that stops reading an answer is cut off after the write timeout: it gets only part of it.
    tcp::socket stalled = connect(client);
    send(stalled, bhttp::verb::get, "/big");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    std::string raw;
    asio::read(stalled, asio::dynamic_buffer(raw), error);
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset) << error.message();
    EXPECT_LT(raw.size(), big_body().size());
}

} // namespace

#include "http/router.hpp"
#include "http/server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <gtest/gtest.h>

#include <chrono>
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
        http::ServerSettings settings;
        settings.common_headers = {{"Access-Control-Allow-Origin", "*"}};
        auto server =
            http::Server::listen(m_io, settings, [this](const std::shared_ptr<http::Exchange>& exchange) {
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

} // namespace

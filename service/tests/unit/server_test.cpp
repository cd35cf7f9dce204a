#include "http/router.hpp"
#include "http/server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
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
            {
                std::lock_guard lock(m_open_mutex);
                ++m_open;
            }
            m_opened.notify_all();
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
    std::mutex m_open_mutex;
    std::condition_variable m_opened;
    int m_open = 0; // streams the "hold" function has opened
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
    {
        std::unique_lock lock(m_open_mutex);
        m_opened.wait(lock, [this] { return m_open == 40; });
    }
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

// The timeouts are a setting, and nothing below depends on how long they are: the test waits for the
// server's own doing (a connection closed) rather than for a time. Only the busy connection assumes that
// one request on loopback is answered well within the idle timeout, so raise it freely.
constexpr auto TIMEOUT = std::chrono::seconds(1);
// Not an expectation of speed: only so that a server that never closes a connection fails the test
// instead of hanging it.
constexpr auto GIVE_UP_AFTER = std::chrono::seconds(60);

class TimedServer : public StreamingServer {
  protected:
    TimedServer() {
        m_settings.idle_timeout = TIMEOUT;
        m_settings.write_timeout = TIMEOUT;
    }

    static void ping(tcp::socket& socket, boost::beast::flat_buffer& buffer) {
        send(socket, bhttp::verb::get, "/ping");
        bhttp::response<bhttp::string_body> response;
        bhttp::read(socket, buffer, response);
        EXPECT_EQ(response.result_int(), 200);
    }

    // Waits until the socket has something to read (an end of stream too), or answers false after `limit`.
    static bool wait_readable(int fd, std::chrono::milliseconds limit) {
        pollfd wanted{.fd = fd, .events = POLLIN, .revents = 0};
        return poll(&wanted, 1, static_cast<int>(limit.count())) == 1;
    }

    // The server's own end of a client's connection: the server runs in this program, so it is one of its
    // open files, the socket whose peer is the client. A duplicate, which stays open after the server has
    // closed its copy, so the server's shutdown of it can be waited for. -1 when there is none.
    static int server_end_of(const tcp::socket& client) {
        const auto local = client.local_endpoint();
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            int copy = dup(std::stoi(entry.path().filename().string()));
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            if (copy >= 0 && getpeername(copy, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
                peer.sin_family == AF_INET && ntohs(peer.sin_port) == local.port() &&
                peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
                return copy;
            if (copy >= 0)
                close(copy);
        }
        return -1;
    }
};

TEST_F(TimedServer, KeepsBusyConnectionsAndClosesIdleOrStalledOnes) {
    asio::io_context client;
    using Clock = std::chrono::steady_clock;
    boost::beast::flat_buffer buffer;

    // A connection that sends nothing is closed after the idle timeout. Meanwhile another one, opened
    // before it, sends request after request: it outlives the idle one, so it has been open longer than
    // the timeout, and is still served.
    tcp::socket busy = connect(client);
    ping(busy, buffer);
    auto started = Clock::now();
    tcp::socket idle = connect(client);
    while (!wait_readable(idle.native_handle(), std::chrono::milliseconds(0)) &&
           Clock::now() - started < GIVE_UP_AFTER)
        ping(busy, buffer);
    char byte;
    boost::system::error_code error;
    idle.non_blocking(true);
    idle.read_some(asio::buffer(&byte, 1), error);
    EXPECT_EQ(error, asio::error::eof);
    // The server counts from when it took the connection, which was after `started`.
    EXPECT_GE(Clock::now() - started, TIMEOUT);
    ping(busy, buffer);

    // A client that stops reading an answer is cut off after the write timeout: it gets only part of it.
    tcp::socket stalled = connect(client);
    send(stalled, bhttp::verb::get, "/big");
    // Once the answer has begun to arrive, the server has taken the connection.
    ASSERT_TRUE(wait_readable(stalled.native_handle(), GIVE_UP_AFTER));
    int server_end = server_end_of(stalled);
    ASSERT_GE(server_end, 0);
    // The server shuts its end down when it gives up (poll reports that unasked, as a hang-up).
    pollfd shut{.fd = server_end, .events = 0, .revents = 0};
    EXPECT_EQ(poll(&shut, 1, static_cast<int>(std::chrono::milliseconds(GIVE_UP_AFTER).count())), 1);
    EXPECT_TRUE(shut.revents & POLLHUP);
    std::string raw;
    asio::read(stalled, asio::dynamic_buffer(raw), error);
    close(server_end);
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset) << error.message();
    EXPECT_LT(raw.size(), big_body().size());
}

} // namespace

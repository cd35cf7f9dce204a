#include "http/server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include <chrono>
#include <deque>
#include <iostream>
#include <optional>

namespace neugeut::service::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto IDLE_TIMEOUT = std::chrono::seconds(120);
constexpr auto WRITE_TIMEOUT = std::chrono::seconds(30);

template <typename Message>
void apply_headers(Message& message, const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers)
        message.insert(name, value);
}

} // namespace

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, const ServerSettings& settings, const Handler& dispatch)
        : m_stream(std::move(socket)), m_settings(settings), m_dispatch(dispatch) {
        boost::system::error_code ignored;
        m_stream.socket().set_option(tcp::no_delay(true), ignored);
        auto endpoint = m_stream.socket().remote_endpoint(ignored);
        m_remote = ignored ? std::string() : endpoint.address().to_string();
    }

    void read();
    void write(Response response, bool head, bool keep_alive);
    beast::tcp_stream& stream() { return m_stream; }
    const ServerSettings& settings() const { return m_settings; }
    void close() {
        boost::system::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
    }

  private:
    void on_read(boost::system::error_code error);

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<bhttp::request_parser<bhttp::string_body>> m_parser;
    const ServerSettings& m_settings;
    const Handler& m_dispatch;
    std::string m_remote;
};

class StreamImpl final : public EventStream {
  public:
    StreamImpl(std::shared_ptr<Session> session, Response head, bool keep_alive)
        : m_session(std::move(session)), m_keep_alive(keep_alive) {
        m_head.result(static_cast<unsigned>(head.status));
        m_head.version(11);
        apply_headers(m_head, m_session->settings().common_headers);
        apply_headers(m_head, head.headers);
        m_head.chunked(true);
        m_head.keep_alive(keep_alive);
        m_serializer.emplace(m_head);
    }

    void start() {
        m_writing = true;
        m_session->stream().expires_after(WRITE_TIMEOUT);
        auto self = std::static_pointer_cast<StreamImpl>(shared_from_this());
        bhttp::async_write_header(
            m_session->stream(), *m_serializer,
            [self](boost::system::error_code error, std::size_t) { self->after_write(error); });
    }

    void send(std::string text) override {
        auto self = std::static_pointer_cast<StreamImpl>(shared_from_this());
        asio::post(m_session->stream().get_executor(), [self, text = std::move(text)]() mutable {
            if (self->m_closed || self->m_finishing || text.empty())
                return;
            self->m_queue.push_back(std::move(text));
            self->pump();
        });
    }

    void finish() override {
        auto self = std::static_pointer_cast<StreamImpl>(shared_from_this());
        asio::post(m_session->stream().get_executor(), [self] {
            if (self->m_closed || self->m_finishing)
                return;
            self->m_finishing = true;
            self->pump();
        });
    }

    bool closed() const override { return m_closed; }

    void on_close(std::function<void()> callback) override {
        auto self = std::static_pointer_cast<StreamImpl>(shared_from_this());
        asio::post(m_session->stream().get_executor(), [self, callback = std::move(callback)]() mutable {
            if (self->m_closed)
                callback();
            else
                self->m_on_close = std::move(callback);
        });
    }

  private:
    void pump() {
        if (m_writing || m_closed)
            return;
        auto self = std::static_pointer_cast<StreamImpl>(shared_from_this());
        if (!m_queue.empty()) {
            m_writing = true;
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
            m_session->stream().expires_after(WRITE_TIMEOUT);
            asio::async_write(
                m_session->stream(), bhttp::make_chunk(asio::buffer(m_current)),
                [self](boost::system::error_code error, std::size_t) { self->after_write(error); });
        } else if (m_finishing && !m_last_sent) {
            m_writing = true;
            m_last_sent = true;
            m_session->stream().expires_after(WRITE_TIMEOUT);
            asio::async_write(
                m_session->stream(), bhttp::make_chunk_last(),
                [self](boost::system::error_code error, std::size_t) { self->after_write(error); });
        }
    }

    void after_write(boost::system::error_code error) {
        m_writing = false;
        if (error) {
            end(false);
            return;
        }
        if (m_last_sent) {
            end(true);
            return;
        }
        pump();
    }

    void end(bool cleanly) {
        if (m_closed)
            return;
        m_closed = true;
        m_queue.clear();
        if (cleanly && m_keep_alive)
            m_session->read();
        else
            m_session->close();
        if (m_on_close) {
            auto callback = std::move(m_on_close);
            callback();
        }
    }

    std::shared_ptr<Session> m_session;
    bhttp::response<bhttp::empty_body> m_head;
    std::optional<bhttp::response_serializer<bhttp::empty_body>> m_serializer;
    std::deque<std::string> m_queue;
    std::string m_current;
    std::function<void()> m_on_close;
    bool m_keep_alive;
    bool m_writing = false;
    bool m_finishing = false;
    bool m_last_sent = false;
    bool m_closed = false;
};

class ExchangeImpl final : public Exchange, public std::enable_shared_from_this<ExchangeImpl> {
  public:
    ExchangeImpl(std::shared_ptr<Session> session, Request request)
        : m_session(std::move(session)), m_request(std::move(request)),
          m_head(m_request.raw.method() == bhttp::verb::head), m_keep_alive(m_request.raw.keep_alive()) {}

    const Request& request() const override { return m_request; }

    void respond(Response response) override {
        auto self = shared_from_this();
        asio::post(m_session->stream().get_executor(), [self, response = std::move(response)]() mutable {
            if (self->m_answered)
                return;
            self->m_answered = true;
            self->m_session->write(std::move(response), self->m_head, self->m_keep_alive);
        });
    }

    std::shared_ptr<EventStream> open_stream(Response head) override {
        m_answered = true;
        auto stream = std::make_shared<StreamImpl>(m_session, std::move(head), m_keep_alive);
        stream->start();
        return stream;
    }

    asio::any_io_executor executor() override { return m_session->stream().get_executor(); }

  private:
    std::shared_ptr<Session> m_session;
    Request m_request;
    bool m_head;
    bool m_keep_alive;
    bool m_answered = false;
};

void Session::read() {
    m_parser.emplace();
    m_parser->body_limit(m_settings.body_limit);
    m_parser->header_limit(32 * 1024);
    m_stream.expires_after(IDLE_TIMEOUT);
    bhttp::async_read(
        m_stream, m_buffer, *m_parser,
        [self = shared_from_this()](boost::system::error_code error, std::size_t) { self->on_read(error); });
}

void Session::on_read(boost::system::error_code error) {
    if (error == bhttp::error::body_limit) {
        write(Response::error(ApiError::make(ErrorCode::PayloadTooLarge, "요청 본문이 너무 커요",
                                             "The body is larger than " +
                                                 std::to_string(m_settings.body_limit) + " bytes")),
              false, false);
        return;
    }
    if (error) {
        if (error != bhttp::error::end_of_stream && error != asio::error::operation_aborted &&
            error != beast::error::timeout && error != asio::error::connection_reset) {
            // A malformed request gets a plain answer before the connection closes.
            write(Response::error(
                      ApiError::make(ErrorCode::QueryParse, "잘못된 HTTP 요청이에요", error.message())),
                  false, false);
            return;
        }
        close();
        return;
    }
    m_stream.expires_never();
    auto exchange =
        std::make_shared<ExchangeImpl>(shared_from_this(), make_request(m_parser->release(), m_remote));
    try {
        m_dispatch(exchange);
    } catch (const std::exception& failure) {
        std::cerr << "neugeut-service: request failed: " << failure.what() << '\n';
        exchange->respond(Response::error(ApiError::make(ErrorCode::Internal, "서버 오류가 났어요")));
    }
}

void Session::write(Response response, bool head, bool keep_alive) {
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
    message->result(static_cast<unsigned>(response.status));
    message->version(11);
    apply_headers(*message, m_settings.common_headers);
    apply_headers(*message, response.headers);
    message->keep_alive(keep_alive);
    std::size_t length = response.body.size();
    if (!head)
        message->body() = std::move(response.body);
    if (response.status != 204 && response.status != 304)
        message->content_length(length);
    m_stream.expires_after(WRITE_TIMEOUT);
    bhttp::async_write(
        m_stream, *message,
        [self = shared_from_this(), message, keep_alive](boost::system::error_code error, std::size_t) {
            if (error || !keep_alive)
                self->close();
            else
                self->read();
        });
}

class ServerImpl final : public Server {
  public:
    ServerImpl(asio::io_context& io, ServerSettings settings, Handler dispatch)
        : m_acceptor(io), m_settings(std::move(settings)), m_dispatch(std::move(dispatch)) {}

    Result<void> open() {
        boost::system::error_code error;
        auto address = asio::ip::make_address(m_settings.address, error);
        if (error)
            return fail("주소를 읽지 못했어요: " + m_settings.address);
        tcp::endpoint endpoint(address, m_settings.port);
        m_acceptor.open(endpoint.protocol(), error);
        if (!error)
            m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error)
            m_acceptor.bind(endpoint, error);
        if (!error)
            m_acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error)
            return fail(m_settings.address + ":" + std::to_string(m_settings.port) +
                        " 에서 기다리지 못했어요: " + error.message());
        m_port = m_acceptor.local_endpoint().port();
        accept();
        return {};
    }

    unsigned short port() const override { return m_port; }
    void stop() override {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
    }

  private:
    void accept() {
        m_acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted)
                return;
            if (!error)
                std::make_shared<Session>(std::move(socket), m_settings, m_dispatch)->read();
            accept();
        });
    }

    tcp::acceptor m_acceptor;
    ServerSettings m_settings;
    Handler m_dispatch;
    unsigned short m_port = 0;
};

Result<std::unique_ptr<Server>> Server::listen(asio::io_context& io, ServerSettings settings,
                                               Handler dispatch) {
    auto server = std::make_unique<ServerImpl>(io, std::move(settings), std::move(dispatch));
    NEUGEUT_TRY(server->open());
    return std::unique_ptr<Server>(std::move(server));
}

} // namespace neugeut::service::http

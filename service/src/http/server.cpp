#include "http/server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <deque>
#include <iostream>
#include <optional>
#include <vector>

namespace neugeut::service::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using IoExecutor = asio::io_context::executor_type;
// The concrete executor type instead of the type-erased default saves a copy and an indirect call on
// every operation of every connection.
using Socket = asio::basic_stream_socket<tcp, IoExecutor>;
using Acceptor = asio::basic_socket_acceptor<tcp, IoExecutor>;
using TimePoint = std::chrono::steady_clock::time_point;

namespace {

constexpr TimePoint NO_DEADLINE = TimePoint::max();

enum class BodyLength { Sized, Chunked, None };

bool has_line_break(std::string_view text) {
    // A plain loop: find_first_of looks each byte up in the set with a library call.
    for (char c : text)
        if (c == '\r' || c == '\n')
            return true;
    return false;
}

void append_headers(std::string& out, const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers) {
        // A header that would split the head in two is left out rather than let a value inject lines.
        if (has_line_break(name) || has_line_break(value))
            continue;
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
}

// The head of an answer, written straight into a buffer the connection reuses: building it through a
// generic field container and serializer cost an allocation per header and most of the write path. The
// headers every answer carries come already written (`common`), checked once when the server starts.
void write_head(std::string& out, int status, std::string_view common, const Response& response,
                BodyLength length, std::size_t body_size, bool keep_alive) {
    out.clear();
    out += "HTTP/1.1 ";
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, status).ptr);
    out += ' ';
    auto reason = bhttp::obsolete_reason(bhttp::int_to_status(static_cast<unsigned>(status)));
    out.append(reason.data(), reason.size());
    out += "\r\n";
    out += common;
    append_headers(out, response.headers);
    if (length == BodyLength::Sized) {
        out += "Content-Length: ";
        out.append(digits, std::to_chars(digits, digits + sizeof digits, body_size).ptr);
        out += "\r\n";
    } else if (length == BodyLength::Chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    }
    if (!keep_alive)
        out += "Connection: close\r\n";
    out += "\r\n";
}

} // namespace

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(Socket socket, const ServerSettings& settings, std::string_view common_head,
            const Handler& dispatch)
        : m_socket(std::move(socket)), m_timer(m_socket.get_executor()), m_settings(settings),
          m_common_head(common_head), m_dispatch(dispatch) {
        boost::system::error_code ignored;
        m_socket.set_option(tcp::no_delay(true), ignored);
        // Answers are first sent straight from the handler; only what the socket does not take at once
        // waits for the event loop.
        m_socket.non_blocking(true, ignored);
        auto endpoint = m_socket.remote_endpoint(ignored);
        m_remote = ignored ? std::string() : endpoint.address().to_string();
    }

    void read();
    void write(Response response, bool head, bool keep_alive);
    // Sends the buffers, at once when the socket takes them, then calls done(error) on the io thread.
    template <typename Done> void send(std::array<asio::const_buffer, 2> buffers, Done done);
    Socket& socket() { return m_socket; }
    const ServerSettings& settings() const { return m_settings; }
    std::string_view common_head() const { return m_common_head; }
    bool on_io_thread() { return m_socket.get_executor().running_in_this_thread(); }
    bool closed() const { return m_closed; }
    void close() {
        if (m_closed)
            return;
        m_closed = true;
        boost::system::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        m_timer.cancel();
    }

    // The connection is closed when the pending read or write has not finished by the deadline.
    void deadline_after(std::chrono::steady_clock::duration timeout) {
        set_deadline(std::chrono::steady_clock::now() + timeout);
    }
    void no_deadline() { m_deadline = NO_DEADLINE; }

  private:
    void on_read(boost::system::error_code error);
    void after_write(boost::system::error_code error, bool keep_alive);
    void linger();
    void drain(std::size_t drained);

    // The timer is re-armed only when a deadline moves earlier than the time it waits for; when it fires
    // early it waits again for the current deadline. Every request moves its deadlines, and re-arming the
    // timer each time cost two system calls per request.
    void set_deadline(TimePoint deadline) {
        m_deadline = deadline;
        if (deadline < m_timer_at)
            arm(deadline);
    }
    void arm(TimePoint at) {
        m_timer_at = at;
        m_timer.expires_at(at);
        m_timer.async_wait([weak = weak_from_this()](boost::system::error_code error) {
            auto self = weak.lock();
            if (self && !error)
                self->on_timer();
        });
    }
    void on_timer() {
        m_timer_at = NO_DEADLINE;
        if (m_closed || m_deadline == NO_DEADLINE)
            return;
        if (std::chrono::steady_clock::now() >= m_deadline)
            close();
        else
            arm(m_deadline);
    }

    Socket m_socket;
    asio::steady_timer m_timer;
    TimePoint m_deadline = NO_DEADLINE;
    TimePoint m_timer_at = NO_DEADLINE;
    beast::flat_buffer m_buffer;
    std::optional<bhttp::request_parser<bhttp::string_body>> m_parser;
    const ServerSettings& m_settings;
    std::string_view m_common_head; // owned by the server, which outlives its connections
    const Handler& m_dispatch;
    std::string m_remote;
    std::string m_head; // reused by every answer of the connection
    std::string m_body;
    std::vector<char> m_drain;
    bool m_closed = false;
};

template <typename Done> void Session::send(std::array<asio::const_buffer, 2> buffers, Done done) {
    boost::system::error_code error;
    std::size_t total = buffers[0].size() + buffers[1].size();
    std::size_t sent = m_socket.write_some(buffers, error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
        error = {};
        sent = 0;
    }
    if (error || sent == total) {
        done(error);
        return;
    }
    // The rest once the client reads; rare for the small answers of this service.
    for (auto& buffer : buffers) {
        std::size_t skip = std::min(sent, buffer.size());
        buffer += skip;
        sent -= skip;
    }
    deadline_after(m_settings.write_timeout);
    asio::async_write(m_socket, buffers,
                      [self = shared_from_this(), done = std::move(done)](boost::system::error_code error,
                                                                          std::size_t) mutable {
                          self->no_deadline();
                          done(error);
                      });
}

class StreamImpl final : public EventStream {
  public:
    StreamImpl(std::shared_ptr<Session> session, const Response& head, bool keep_alive)
        : m_session(std::move(session)), m_keep_alive(keep_alive) {
        write_head(m_head, head.status, m_session->common_head(), head, BodyLength::Chunked, 0, keep_alive);
    }

    void start() {
        m_writing = true;
        auto self = std::static_pointer_cast<StreamImpl>(shared_from_this());
        m_session->send({asio::buffer(m_head), asio::const_buffer()},
                        [self](boost::system::error_code error) { self->after_write(error); });
    }

    void send(std::string text) override {
        auto self = std::static_pointer_cast<StreamImpl>(shared_from_this());
        asio::post(m_session->socket().get_executor(), [self, text = std::move(text)]() mutable {
            if (self->m_closed || self->m_finishing || text.empty())
                return;
            self->m_queue.push_back(std::move(text));
            self->pump();
        });
    }

    void finish() override {
        auto self = std::static_pointer_cast<StreamImpl>(shared_from_this());
        asio::post(m_session->socket().get_executor(), [self] {
            if (self->m_closed || self->m_finishing)
                return;
            self->m_finishing = true;
            self->pump();
        });
    }

    bool closed() const override { return m_closed; }

    void on_close(std::function<void()> callback) override {
        auto self = std::static_pointer_cast<StreamImpl>(shared_from_this());
        asio::post(m_session->socket().get_executor(), [self, callback = std::move(callback)]() mutable {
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
            m_session->deadline_after(m_session->settings().write_timeout);
            asio::async_write(
                m_session->socket(), bhttp::make_chunk(asio::buffer(m_current)),
                [self](boost::system::error_code error, std::size_t) { self->after_write(error); });
        } else if (m_finishing && !m_last_sent) {
            m_writing = true;
            m_last_sent = true;
            m_session->deadline_after(m_session->settings().write_timeout);
            asio::async_write(
                m_session->socket(), bhttp::make_chunk_last(),
                [self](boost::system::error_code error, std::size_t) { self->after_write(error); });
        }
    }

    void after_write(boost::system::error_code error) {
        m_writing = false;
        // Between pieces nothing is pending, so a quiet stream is not timed out.
        m_session->no_deadline();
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
    std::string m_head;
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
        // Most answers are made on the io thread while the request is handled: they go out at once instead
        // of after another turn of the event loop.
        if (m_session->on_io_thread()) {
            answer(std::move(response));
            return;
        }
        asio::post(m_session->socket().get_executor(),
                   [self = shared_from_this(), response = std::move(response)]() mutable {
                       self->answer(std::move(response));
                   });
    }

    std::shared_ptr<EventStream> open_stream(Response head) override {
        m_answered = true;
        auto stream = std::make_shared<StreamImpl>(m_session, head, m_keep_alive);
        stream->start();
        return stream;
    }

    asio::any_io_executor executor() override { return m_session->socket().get_executor(); }

  private:
    void answer(Response response) {
        if (m_answered)
            return;
        m_answered = true;
        m_session->write(std::move(response), m_head, m_keep_alive);
    }

    std::shared_ptr<Session> m_session;
    Request m_request;
    bool m_head;
    bool m_keep_alive;
    bool m_answered = false;
};

void Session::read() {
    if (m_closed)
        return;
    m_parser.emplace();
    m_parser->body_limit(m_settings.body_limit);
    m_parser->header_limit(32 * 1024);
    deadline_after(m_settings.idle_timeout);
    bhttp::async_read(
        m_socket, m_buffer, *m_parser,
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
        if (!m_closed && error != bhttp::error::end_of_stream && error != asio::error::operation_aborted &&
            error != asio::error::connection_reset) {
            // A malformed request gets a plain answer before the connection closes.
            write(Response::error(
                      ApiError::make(ErrorCode::QueryParse, "잘못된 HTTP 요청이에요", error.message())),
                  false, false);
            return;
        }
        close();
        return;
    }
    no_deadline();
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
    if (m_closed)
        return;
    bool sized = response.status != 204 && response.status != 304;
    write_head(m_head, response.status, m_common_head, response, sized ? BodyLength::Sized : BodyLength::None,
               response.body.size(), keep_alive);
    if (head)
        m_body.clear();
    else
        m_body = std::move(response.body);
    send({asio::buffer(m_head), asio::buffer(m_body)},
         [this, self = shared_from_this(), keep_alive](boost::system::error_code error) {
             after_write(error, keep_alive);
         });
}

void Session::after_write(boost::system::error_code error, bool keep_alive) {
    if (error)
        close();
    else if (!keep_alive)
        linger();
    else
        read();
}

// A connection refused mid-request (an oversized or malformed body) may still have the client's bytes
// in flight; closing with them unread makes the kernel send a reset that can reach the client before our
// answer does. So the sending side is shut first and what still arrives is read and dropped, for a
// bounded time and amount, before the socket is closed.
void Session::linger() {
    boost::system::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
    deadline_after(std::chrono::seconds(2));
    m_drain.resize(64 * 1024);
    drain(0);
}

void Session::drain(std::size_t drained) {
    if (m_closed)
        return;
    constexpr std::size_t DRAIN_LIMIT = 16 * 1024 * 1024;
    m_socket.async_read_some(asio::buffer(m_drain), [self = shared_from_this(), drained](
                                                        boost::system::error_code error, std::size_t n) {
        if (error || drained + n > DRAIN_LIMIT)
            self->close();
        else
            self->drain(drained + n);
    });
}

// Failures of accept that say the process (or the machine) has no room for another connection. The
// connection waits in the listen queue meanwhile, so accepting again at once fails again at once.
bool out_of_resources(const boost::system::error_code& error) {
    namespace errc = boost::system::errc;
    return error == errc::too_many_files_open || error == errc::too_many_files_open_in_system ||
           error == errc::no_buffer_space || error == errc::not_enough_memory;
}

class ServerImpl final : public Server {
  public:
    ServerImpl(asio::io_context& io, ServerSettings settings, Handler dispatch)
        : m_acceptor(io.get_executor()), m_pause(io.get_executor()), m_settings(std::move(settings)),
          m_dispatch(std::move(dispatch)) {
        append_headers(m_common_head, m_settings.common_headers);
    }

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
        m_pause.cancel();
    }

  private:
    static constexpr std::chrono::milliseconds FIRST_PAUSE{10};
    static constexpr std::chrono::milliseconds LONGEST_PAUSE{1000};

    void accept() {
        m_acceptor.async_accept([this](boost::system::error_code error, Socket socket) {
            if (error == asio::error::operation_aborted)
                return;
            if (out_of_resources(error))
                return pause_accepting();
            if (!error) {
                m_paused_for = {};
                std::make_shared<Session>(std::move(socket), m_settings, m_common_head, m_dispatch)->read();
            }
            // Any other failure belongs to that one connection (it was reset before it was taken).
            accept();
        });
    }

    // Out of files: the connections already open go on being served while new ones wait, and accepting is
    // tried again after a pause that grows while the shortage lasts.
    void pause_accepting() {
        if (m_paused_for == std::chrono::milliseconds{})
            std::cerr << "neugeut-service: no room for another connection (too many open files); new "
                         "connections wait\n";
        m_paused_for = std::clamp(m_paused_for * 2, FIRST_PAUSE, LONGEST_PAUSE);
        m_pause.expires_after(m_paused_for);
        m_pause.async_wait([this](boost::system::error_code error) {
            if (!error && m_acceptor.is_open())
                accept();
        });
    }

    Acceptor m_acceptor;
    asio::steady_timer m_pause;
    std::chrono::milliseconds m_paused_for{};
    ServerSettings m_settings;
    std::string m_common_head;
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

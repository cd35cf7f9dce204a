#pragma once

// The asynchronous HTTP/1.1 server. One io_context thread serves every connection; a handler answers at
// once, later from another thread (after slow work such as password hashing), or as a stream of chunks
// (server-sent events) while other connections go on being served.

#include "http/message.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace neugeut::service::http {

class Session;

// An open streamed answer. Every method may be called from any thread.
class EventStream : public std::enable_shared_from_this<EventStream> {
  public:
    virtual ~EventStream() = default;
    // Sends the text as one chunk, after the ones sent before it.
    virtual void send(std::string text) = 0;
    // Ends the answer; the connection then serves its next request.
    virtual void finish() = 0;
    virtual bool closed() const = 0;
    // Runs once, on the io thread, when the stream ends: finished, or the client went away.
    virtual void on_close(std::function<void()> callback) = 0;
};

class Exchange {
  public:
    virtual ~Exchange() = default;
    virtual const Request& request() const = 0;
    // Sends the whole answer; from any thread, once.
    virtual void respond(Response response) = 0;
    // Starts a chunked answer with the head's status and headers (its body is ignored). On the io thread.
    virtual std::shared_ptr<EventStream> open_stream(Response head) = 0;
    virtual boost::asio::any_io_executor executor() = 0;
};

using Handler = std::function<void(const std::shared_ptr<Exchange>&)>;

struct ServerSettings {
    std::string address = "127.0.0.1";
    unsigned short port = 0;
    std::size_t body_limit = 1024 * 1024;
    // A connection is closed when no request arrives for this long, or an answer is not taken this long.
    std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds(120);
    std::chrono::steady_clock::duration write_timeout = std::chrono::seconds(30);
    // Added to every answer (the CORS headers).
    std::vector<std::pair<std::string, std::string>> common_headers;
};

class Server {
  public:
    static Result<std::unique_ptr<Server>> listen(boost::asio::io_context& io, ServerSettings settings,
                                                  Handler dispatch);
    virtual ~Server() = default;
    virtual unsigned short port() const = 0;
    virtual void stop() = 0;
};

} // namespace neugeut::service::http

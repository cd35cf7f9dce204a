#pragma once

// Routes by method and path. Exact paths first, then the longest matching prefix. Server functions get
// their own small registry under /functions/v1/, so adding one is a single call.

#include "http/server.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace neugeut::service::http {

class Router {
  public:
    // method "*" matches every method.
    void add(std::string method, std::string path, Handler handler);
    void add_prefix(std::string method, std::string prefix, Handler handler);
    // Answers a JSON 404 (or 405) when nothing matches.
    void route(const std::shared_ptr<Exchange>& exchange) const;

  private:
    struct Route {
        std::string method;
        std::string path;
        bool prefix;
        Handler handler;
    };
    std::vector<Route> m_routes;
};

// The server functions under /functions/v1/<name>. A name that is not registered gets a JSON 404.
class FunctionRegistry {
  public:
    static constexpr std::string_view PREFIX = "/functions/v1/";
    // Runs a function's whole handler elsewhere than the io thread (the service: on the database writer).
    using Runner = std::function<void(const std::shared_ptr<Exchange>&, std::function<void()>)>;

    void run_handlers_with(Runner runner) { m_runner = std::move(runner); }
    // A function that answers once: its handler runs through the runner, so it may do slow work.
    void add(std::string name, Handler handler) {
        m_functions[std::move(name)] = Entry{std::move(handler), false};
    }
    // A function that streams: its handler runs on the io thread, opens the stream there at once and
    // hands any slow work on by itself.
    void add_stream(std::string name, Handler handler) {
        m_functions[std::move(name)] = Entry{std::move(handler), true};
    }
    void route(const std::shared_ptr<Exchange>& exchange) const;

  private:
    struct Entry {
        Handler handler;
        bool on_io_thread;
    };
    std::map<std::string, Entry, std::less<>> m_functions;
    Runner m_runner;
};

} // namespace neugeut::service::http

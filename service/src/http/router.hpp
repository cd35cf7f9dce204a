#pragma once

// Routes by method and path. Exact paths first, then the longest matching prefix. Server functions get
// their own small registry under /functions/v1/, so adding one is a single call.

#include "http/server.hpp"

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

    void add(std::string name, Handler handler) { m_functions[std::move(name)] = std::move(handler); }
    void route(const std::shared_ptr<Exchange>& exchange) const;

  private:
    std::map<std::string, Handler, std::less<>> m_functions;
};

} // namespace neugeut::service::http

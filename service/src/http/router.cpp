/*
 * Picks one handler for a request in two independent tables. Router scans its routes and keeps the
 * best match for path and method; FunctionRegistry looks up the first path segment after its
 * prefix and calls the handler directly or through the runner.
 */
#include "http/router.hpp"

namespace neugeut::service::http {

void Router::add(std::string method, std::string path, Handler handler) {
    m_routes.push_back(Route{std::move(method), std::move(path), false, std::move(handler)});
}

void Router::add_prefix(std::string method, std::string prefix, Handler handler) {
    m_routes.push_back(Route{std::move(method), std::move(prefix), true, std::move(handler)});
}

void Router::route(const std::shared_ptr<Exchange>& exchange) const {
    const Request& request = exchange->request();
    std::string_view method = request.method();
    // HEAD is matched as GET, while the request itself keeps its own method.
    if (method == "HEAD")
        method = "GET";
    const Route* best = nullptr;
    bool path_known = false;
    for (const auto& route : m_routes) {
        bool matches = route.prefix ? request.path.starts_with(route.path) : request.path == route.path;
        if (!matches)
            continue;
        // Set before the method is checked, so a known path with the wrong method gets 405 rather
        // than 404.
        path_known = true;
        if (route.method != "*" && route.method != method)
            continue;
        // For /a/b/c the prefix /a/b/ beats /a/; between equals the route added first stays. An
        // exact path with another method was skipped above, so a prefix can still win.
        if (!best || (!route.prefix && best->prefix) ||
            (route.prefix && best->prefix && route.path.size() > best->path.size()))
            best = &route;
    }
    if (best) {
        best->handler(exchange);
        return;
    }
    if (path_known)
        exchange->respond(
            Response::error(ApiError::make(ErrorCode::MethodNotAllowed, "허용되지 않은 요청 방식이에요",
                                           std::string(request.method()) + " " + request.path)));
    else
        exchange->respond(
            Response::error(ApiError::make(ErrorCode::NotFound, "없는 주소예요", request.path)));
}

void FunctionRegistry::route(const std::shared_ptr<Exchange>& exchange) const {
    std::string_view name = exchange->request().path;
    // Nothing is checked here: the caller must pass only paths that start with PREFIX.
    name.remove_prefix(PREFIX.size());
    auto slash = name.find('/');
    if (slash != std::string_view::npos)
        name = name.substr(0, slash);
    auto found = m_functions.find(name);
    if (found == m_functions.end()) {
        exchange->respond(Response::error(ApiError::make(ErrorCode::FunctionNotFound,
                                                         "없는 서버 함수예요: " + std::string(name),
                                                         "Requested function was not found")));
        return;
    }
    const Entry& entry = found->second;
    if (entry.on_io_thread || !m_runner) {
        entry.handler(exchange);
        return;
    }
    // The task holds a pointer into m_functions, so the registry must outlive it; the captured
    // exchange keeps the request alive.
    m_runner(exchange, [handler = &entry.handler, exchange] { (*handler)(exchange); });
}

} // namespace neugeut::service::http

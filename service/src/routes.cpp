/*
 * Registers the route groups on one Context, then a general handler for the whole function prefix
 * after the functions' own routes. That handler keeps a pointer to context.functions, so the
 * Context must outlive it.
 */
#include "routes.hpp"

#include "auth/auth_routes.hpp"
#include "functions/routes.hpp"
#include "rest/rest_routes.hpp"
#include "rpc/rpc_routes.hpp"

namespace neugeut::service {

void add_routes(Context& context) {
    add_auth_routes(context);
    add_oauth_routes(context);
    add_rest_routes(context);
    add_rpc_routes(context);
    functions::add_function_routes(context);
    // A function name that is not registered answers a JSON 404.
    context.router.add_prefix(
        "*", std::string(http::FunctionRegistry::PREFIX),
        [functions = &context.functions](const std::shared_ptr<http::Exchange>& exchange) {
            functions->route(exchange);
        });
}

} // namespace neugeut::service

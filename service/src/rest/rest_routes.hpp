#pragma once

// The routes under /rest/v1 for the schema's tables, answered the way the hosted service's REST layer
// answers them. The procedures under /rest/v1/rpc/ are rpc/'s, above this layer.

#include "context.hpp"

namespace neugeut::service {

void add_rest_routes(Context& context);

} // namespace neugeut::service

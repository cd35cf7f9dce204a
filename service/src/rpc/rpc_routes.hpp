#pragma once

// The route of the remote procedures, POST /rest/v1/rpc/<name> (GET and HEAD for those that change
// nothing).

#include "context.hpp"

namespace neugeut::service {

void add_rpc_routes(Context& context);

} // namespace neugeut::service

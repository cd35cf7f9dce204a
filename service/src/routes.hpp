#pragma once

// The one place every route module is registered from, above all of them: /auth/v1, /rest/v1 (tables
// and procedures) and /functions/v1.

#include "context.hpp"

namespace neugeut::service {

void add_routes(Context& context);

} // namespace neugeut::service

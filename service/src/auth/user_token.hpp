#pragma once

// The signed-in user of an auth request: its bearer token must verify and its session must be open.

#include "auth/tokens.hpp"
#include "context.hpp"

namespace neugeut::service {

ApiResult<auth::Claims> user_claims(const Context& context, const http::Request& request);

} // namespace neugeut::service

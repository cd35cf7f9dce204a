#pragma once

// The routes under /auth/v1: sign-up, the grants, sign-out and the current user (auth_routes.cpp), and
// the OAuth consent flow (oauth.cpp).

#include "context.hpp"

namespace neugeut::service {

void add_auth_routes(Context& context);
void add_oauth_routes(Context& context);

} // namespace neugeut::service

#pragma once

// The OAuth authorization server's user-facing half: registered client applications, the browser entry
// that starts a request and sends the user to the screens' consent page, and the details and consent
// calls that page makes.

#include "clock.hpp"
#include "db/database.hpp"
#include "options.hpp"

namespace neugeut::service::auth {

const char* oauth_ddl();

// Registers an application; answers its client id.
ApiResult<std::string> register_client(db::Database& db, const Clock& clock,
                                       const OAuthClientRequest& request);

} // namespace neugeut::service::auth

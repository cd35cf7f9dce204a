#pragma once

#include "neugeut/result.hpp"

#include <string>
#include <string_view>

namespace neugeut::host {

// The content security policy every page served from the application's own assets runs under. Pages reach
// the network only at their own origin and at the hosted backend the screens were built for; inline
// styles stay allowed, inline scripts do not, and nothing can be framed.
Result<std::string> content_security_policy(std::string_view backend_address);

} // namespace neugeut::host

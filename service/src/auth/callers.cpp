// Who a request speaks for, answered from the accounts: the two questions every handler asks through its
// Context.

#include "auth/accounts.hpp"
#include "context.hpp"
#include "rest/executor.hpp"

#include <cctype>
#include <string_view>

namespace neugeut::service {

namespace {

// Lengths are compared first, so the loop can index both texts with one counter. The casts matter
// because std::tolower is undefined for a negative char.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// A request with no header and one bearing the publishable key both give an empty Caller, while
// any other scheme, such as Basic, is an error and not an anonymous visit.
ApiResult<rest::Caller> Context::caller_of(const http::Request& request) const {
    std::string_view authorization = request.header("authorization");
    if (authorization.empty())
        return rest::Caller{};
    if (authorization.size() < 7 || !iequals(authorization.substr(0, 7), "bearer "))
        return fail_with(ErrorCode::JwtInvalid, "Expected a Bearer token in the Authorization header");
    // The 7 characters dropped are "bearer" and its space.
    std::string_view token = authorization.substr(7);
    if (token == options.publishable_key)
        return rest::Caller{};
    auto claims = accounts.verify(token);
    if (!claims) {
        if (claims.error() == auth::TokenProblem::Expired)
            return fail_with(ErrorCode::JwtExpired, "JWT expired");
        return fail_with(ErrorCode::JwtInvalid, "JWSError JWSInvalidSignature");
    }
    return rest::Caller{claims->user_id, claims->session_id};
}

ApiResult<void> Context::check_session(db::Database& db, const rest::Caller& caller) const {
    if (!caller.signed_in())
        return {};
    // Only the two ids are carried over; email and both times keep their defaults, so this value
    // must not be used as full claims.
    auth::Claims claims;
    claims.user_id = caller.user_id;
    claims.session_id = caller.session_id;
    return accounts.check_session(db, claims);
}

} // namespace neugeut::service

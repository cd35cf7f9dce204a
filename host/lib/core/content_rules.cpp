#include "core/content_rules.hpp"

#include "core/address_rules.hpp"

namespace neugeut::host {

Result<std::string> content_security_policy(std::string_view backend_address) {
    // Only the backend's own origin, not every sub-domain of its provider: a page that something got
    // into could otherwise send what it reads to any other project on the same provider.
    auto backend = origin_of(backend_address);
    if (!backend)
        return fail("백엔드 주소 설정이 이상해요: " + backend.error().message);
    return "default-src 'self'; connect-src 'self' " + *backend +
           "; font-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'"
           "; frame-src 'none'; object-src 'none'; base-uri 'none'";
}

} // namespace neugeut::host

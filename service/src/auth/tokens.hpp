#pragma once

// HS256 access tokens with the claims the hosted-service client and this service read.

#include "clock.hpp"

#include <neugeut/result.hpp>

#include <string>

namespace neugeut::service::auth {

struct Claims {
    std::string user_id; // sub
    std::string email;
    std::string session_id;
    Millis issued_at = 0;  // milliseconds, written as seconds
    Millis expires_at = 0; // milliseconds, written as seconds
};

enum class TokenProblem { Malformed, BadSignature, Expired };

class TokenSigner {
  public:
    static constexpr int LIFETIME_SECONDS = 3600;

    TokenSigner(std::string secret, std::string issuer)
        : m_secret(std::move(secret)), m_issuer(std::move(issuer)) {}

    // user_metadata is the user's metadata as JSON text.
    std::string sign(const Claims& claims, const std::string& user_metadata = "{}") const;
    Result<Claims, TokenProblem> verify(std::string_view token, Millis now) const;

  private:
    std::string m_secret;
    std::string m_issuer;
};

} // namespace neugeut::service::auth

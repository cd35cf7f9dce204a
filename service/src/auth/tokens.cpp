#include "auth/tokens.hpp"

#include "crypto.hpp"

#include <nlohmann/json.hpp>

namespace neugeut::service::auth {

namespace {

Unexpected<TokenProblem> problem(TokenProblem kind) {
    return Unexpected<TokenProblem>{kind};
}

} // namespace

std::string TokenSigner::sign(const Claims& claims, const std::string& user_metadata) const {
    static const std::string header = crypto::base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
    nlohmann::json payload = {
        {"iss", m_issuer},
        {"sub", claims.user_id},
        {"aud", "authenticated"},
        {"exp", claims.expires_at / 1000},
        {"iat", claims.issued_at / 1000},
        {"email", claims.email},
        {"phone", ""},
        {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
        {"user_metadata", nlohmann::json::parse(user_metadata, nullptr, false)},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", {{{"method", "password"}, {"timestamp", claims.issued_at / 1000}}}},
        {"session_id", claims.session_id},
        {"is_anonymous", false},
    };
    if (payload["user_metadata"].is_discarded())
        payload["user_metadata"] = nlohmann::json::object();
    std::string signing_input = header + "." + crypto::base64url_encode(payload.dump());
    return signing_input + "." + crypto::base64url_encode(crypto::hmac_sha256(m_secret, signing_input));
}

Result<Claims, TokenProblem> TokenSigner::verify(std::string_view token, Millis now) const {
    // 1. Three unpadded base64url parts.
    auto first = token.find('.');
    auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return problem(TokenProblem::Malformed);
    auto header = crypto::base64url_decode(token.substr(0, first));
    auto payload = crypto::base64url_decode(token.substr(first + 1, second - first - 1));
    auto signature = crypto::base64url_decode(token.substr(second + 1));
    if (!header || !payload || !signature)
        return problem(TokenProblem::Malformed);

    // 2. Only HS256: a token that names another algorithm (or "none") is refused before any check.
    auto header_json = nlohmann::json::parse(*header, nullptr, false);
    if (!header_json.is_object() || !header_json.contains("alg") || header_json["alg"] != "HS256")
        return problem(TokenProblem::Malformed);

    // 3. The signature, compared in constant time.
    std::string expected = crypto::hmac_sha256(m_secret, token.substr(0, second));
    if (!crypto::equal_constant_time(expected, *signature))
        return problem(TokenProblem::BadSignature);

    // 4. The claims this service relies on.
    auto claims_json = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims_json.is_object() || !claims_json.contains("exp") || !claims_json["exp"].is_number() ||
        !claims_json.contains("sub") || !claims_json["sub"].is_string() ||
        claims_json.value("role", "") != "authenticated" || claims_json.value("aud", "") != "authenticated")
        return problem(TokenProblem::Malformed);

    // 5. Expiry.
    Claims claims;
    claims.expires_at = claims_json["exp"].get<std::int64_t>() * 1000;
    if (claims.expires_at <= now)
        return problem(TokenProblem::Expired);
    claims.user_id = claims_json["sub"].get<std::string>();
    claims.email = claims_json.value("email", "");
    claims.session_id = claims_json.value("session_id", "");
    claims.issued_at = claims_json.value("iat", std::int64_t{0}) * 1000;
    return claims;
}

} // namespace neugeut::service::auth

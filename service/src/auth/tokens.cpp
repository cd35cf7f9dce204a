/*
 * Builds and checks signed tokens with one shared secret. sign turns Claims into a JSON payload
 * and appends an HMAC over the encoded header and payload; verify takes the three parts apart,
 * recomputes that HMAC and only then reads the payload back into Claims. Times are milliseconds in
 * Claims and whole seconds in the token, so both directions convert. Neither method changes the
 * signer, and session state is not consulted here.
 */
#include "auth/tokens.hpp"

#include "crypto.hpp"

#include <nlohmann/json.hpp>

namespace neugeut::service::auth {

namespace {

Unexpected<TokenProblem> problem(TokenProblem kind) {
    return Unexpected<TokenProblem>{kind};
}

// The latest instant a token may name, 9999-12-31T23:59:59Z: in milliseconds it still fits with room to
// spare, so no expiry can overflow into the past or the future.
constexpr std::int64_t LATEST_SECONDS = 253402300799;

// Only a JSON string equal to the expected text passes; an array that contains it does not.
bool is_text(const nlohmann::json& claims, const char* name, std::string_view expected) {
    auto found = claims.find(name);
    return found != claims.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

// On failure out is left untouched, so a default already in it survives.
bool text_claim(const nlohmann::json& claims, const char* name, std::string& out) {
    auto found = claims.find(name);
    if (found == claims.end() || !found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

// Absent is fine, but a claim that is present with another type still fails.
bool optional_text_claim(const nlohmann::json& claims, const char* name, std::string& out) {
    return !claims.contains(name) || text_claim(claims, name, out);
}

// Whole seconds since the epoch, from the epoch to the year 9999, as milliseconds.
bool time_claim(const nlohmann::json& claims, const char* name, Millis& out) {
    auto found = claims.find(name);
    if (found == claims.end() || !found->is_number_integer())
        return false;
    // The parser keeps non-negative integers as unsigned. Comparing them as unsigned stops a value
    // above the signed 64-bit range from turning negative in a conversion.
    if (found->is_number_unsigned()
            ? found->get<std::uint64_t>() > static_cast<std::uint64_t>(LATEST_SECONDS)
            : found->get<std::int64_t>() < 0 || found->get<std::int64_t>() > LATEST_SECONDS)
        return false;
    out = found->get<std::int64_t>() * 1000;
    return true;
}

} // namespace

// Dividing by 1000 drops the fraction: an expiry of 1,700,000,000,999 ms is written as
// 1,700,000,000 and read back as 1,700,000,000,000, up to 999 ms early and never late.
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
    // Metadata that does not parse becomes an empty object, because a discarded value would be
    // written out as text that is not JSON.
    if (payload["user_metadata"].is_discarded())
        payload["user_metadata"] = nlohmann::json::object();
    std::string signing_input = header + "." + crypto::base64url_encode(payload.dump());
    return signing_input + "." + crypto::base64url_encode(crypto::hmac_sha256(m_secret, signing_input));
}

// Cheap shape checks come first, and no claim is read until the signature matches. Expiry comes
// last, so Expired is reported only for a token that is otherwise valid. A token whose exp equals
// now has expired.
Result<Claims, TokenProblem> TokenSigner::verify(std::string_view token, Millis now) const {
    // 1. Three unpadded base64url parts.
    auto first = token.find('.');
    // Without a first dot, second takes npos as well, so one test covers both. In "a.b.c" the dots
    // are at 1 and 3, and the payload is the 1 character from index 2.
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
    // The contains test must precede the lookup, since operator[] on a non-const object would
    // insert a missing key.
    if (!header_json.is_object() || !header_json.contains("alg") || header_json["alg"] != "HS256")
        return problem(TokenProblem::Malformed);

    // 3. The signature, compared in constant time.
    std::string expected = crypto::hmac_sha256(m_secret, token.substr(0, second));
    // The HMAC covers the encoded text exactly as received, up to the second dot, so the JSON is
    // never written out again to check it.
    if (!crypto::equal_constant_time(expected, *signature))
        return problem(TokenProblem::BadSignature);

    // 4. The claims this service relies on, each of the type and range it must have.
    auto claims_json = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims_json.is_object())
        return problem(TokenProblem::Malformed);
    Claims claims;
    // email and iat may be missing and then keep their defaults, empty and 0. The other claims are
    // required, and sub must also be non-empty.
    if (!text_claim(claims_json, "sub", claims.user_id) || claims.user_id.empty() ||
        !text_claim(claims_json, "session_id", claims.session_id) ||
        !optional_text_claim(claims_json, "email", claims.email) ||
        !is_text(claims_json, "role", "authenticated") || !is_text(claims_json, "aud", "authenticated") ||
        !time_claim(claims_json, "exp", claims.expires_at) ||
        (claims_json.contains("iat") && !time_claim(claims_json, "iat", claims.issued_at)))
        return problem(TokenProblem::Malformed);

    // 5. Expiry.
    if (claims.expires_at <= now)
        return problem(TokenProblem::Expired);
    return claims;
}

} // namespace neugeut::service::auth

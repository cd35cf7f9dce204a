#include "auth/tokens.hpp"
#include "crypto.hpp"

#include <gtest/gtest.h>

using namespace neugeut::service;
using namespace neugeut::service::auth;

namespace {

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xf];
    }
    return out;
}

class Tokens : public ::testing::Test {
  protected:
    void SetUp() override { crypto::initialise(); }
    TokenSigner signer{std::string(64, 'a'), "http://127.0.0.1:54321/auth/v1"};
    Claims claims{"0b6f1a1e-8a8c-4d57-9c1e-2f0e6f3c9a11", "a@x.io", "5b7c2f0e-1d2a-4f4b-8b0c-3e6f7a8b9c0d",
                  1'700'000'000'000, 1'700'003'600'000};
};

// RFC 4231, test case 2.
TEST_F(Tokens, HmacMatchesTheStandardVector) {
    EXPECT_EQ(hex(crypto::hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST_F(Tokens, SignedTokensVerifyWithTheirClaims) {
    std::string token = signer.sign(claims);
    EXPECT_EQ(token.find('='), std::string::npos); // unpadded base64url parts
    auto verified = signer.verify(token, claims.issued_at + 1000);
    ASSERT_TRUE(verified.has_value());
    EXPECT_EQ(verified->user_id, claims.user_id);
    EXPECT_EQ(verified->session_id, claims.session_id);
    EXPECT_EQ(verified->email, claims.email);
}

TEST_F(Tokens, RefusesExpiredForgedAndMalformedTokens) {
    std::string token = signer.sign(claims);
    auto dot = token.find('.');
    auto last = token.rfind('.');
    std::string other_payload = crypto::base64url_encode(
        R"({"sub":"someone-else","role":"authenticated","aud":"authenticated","exp":9999999999})");
    std::string none_header = crypto::base64url_encode(R"({"alg":"none","typ":"JWT"})");
    struct Case {
        const char* name;
        std::string token;
        Millis now;
        TokenProblem problem;
    } cases[] = {
        {"expired", token, claims.expires_at, TokenProblem::Expired},
        {"payload swapped", token.substr(0, dot + 1) + other_payload + token.substr(last), claims.issued_at,
         TokenProblem::BadSignature},
        {"other secret", TokenSigner(std::string(64, 'b'), "x").sign(claims), claims.issued_at,
         TokenProblem::BadSignature},
        {"alg none", none_header + token.substr(dot, last - dot) + ".", claims.issued_at,
         TokenProblem::Malformed},
        {"two parts", token.substr(0, last), claims.issued_at, TokenProblem::Malformed},
        {"not base64", "a.b.c!", claims.issued_at, TokenProblem::Malformed},
    };
    for (const auto& c : cases) {
        auto verified = signer.verify(c.token, c.now);
        ASSERT_FALSE(verified.has_value()) << c.name;
        EXPECT_EQ(verified.error(), c.problem) << c.name;
    }
}

TEST_F(Tokens, PasswordHashesVerifyOnlyTheirPassword) {
    std::string hash = crypto::hash_password("secret123");
    EXPECT_TRUE(hash.starts_with("$argon2id$"));
    EXPECT_TRUE(crypto::verify_password(hash, "secret123"));
    EXPECT_FALSE(crypto::verify_password(hash, "secret124"));
}

} // namespace

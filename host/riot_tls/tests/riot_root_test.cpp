/*
 * Pins the built-in root certificate in two forms: the PEM text as stored, and the DER bytes that
 * RiotVerifier::create() keeps after parsing it. Both are reduced to a SHA-256 hex string by one
 * helper and compared with fixed values.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "riot_tls/riot_root.hpp"
#include "riot_tls/riot_verifier.hpp"

namespace {

// Writes two lower-case digits per byte, high half first, so it matches the lower-case values
// below: 0xda gives 'd' (13), then 'a' (10).
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char DIGITS[] = "0123456789abcdef";
        hex += DIGITS[digest[i] >> 4];
        hex += DIGITS[digest[i] & 0xf];
    }
    return hex;
}

TEST(RiotRoot, IsThePublishedPemByteForByte) {
    EXPECT_EQ(riot_tls::RIOT_ROOT_PEM.size(), 1518u);
    EXPECT_TRUE(riot_tls::RIOT_ROOT_PEM.starts_with("-----BEGIN CERTIFICATE-----\r\n"));
    EXPECT_TRUE(riot_tls::RIOT_ROOT_PEM.ends_with("-----END CERTIFICATE-----\r\n"));
    // The SHA-256 of the file Riot Games publishes (riotgames.pem), so one changed byte shows.
    EXPECT_EQ(sha256_hex(riot_tls::RIOT_ROOT_PEM),
              "da884275737f024b33c93ae5d28bdb002768a3cb73752ab40254a32218193521");
}

TEST(RiotRoot, ParsesAsTheGameEngineeringAuthority) {
    auto verifier = riot_tls::RiotVerifier::create();
    ASSERT_TRUE(verifier) << verifier.error().message;

    // d2i_X509 moves the pointer it is given, so it gets a separate cursor.
    const unsigned char* cursor = (*verifier)->root_der.data();
    X509* root = d2i_X509(nullptr, &cursor, static_cast<long>((*verifier)->root_der.size()));
    ASSERT_NE(root, nullptr);
    char subject[512];
    X509_NAME_oneline(X509_get_subject_name(root), subject, sizeof subject);
    EXPECT_NE(std::string(subject).find("/CN=LoL Game Engineering Certificate Authority"), std::string::npos);
    // The result is -1 for an earlier time and -2 for an error, so comparing with -1 also catches
    // an unreadable date.
    EXPECT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notAfter(root), 2332310400), -1); // before 2043-11-28
    X509_free(root);
    // The certificate's SHA-256 fingerprint (`openssl x509 -fingerprint -sha256` of the published file).
    const auto& der = (*verifier)->root_der;
    EXPECT_EQ(sha256_hex({reinterpret_cast<const char*>(der.data()), der.size()}),
              "ca8c9d325b4cdc464c6c94a585c85e91ec23d40ba5bf3ae2822b951a4a504ea3");
}

} // namespace

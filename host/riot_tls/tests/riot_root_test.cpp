#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "riot_tls/riot_root.hpp"
#include "riot_tls/riot_verifier.hpp"

namespace {

TEST(RiotRoot, IsThePublishedPemByteForByte) {
    EXPECT_EQ(riot_tls::RIOT_ROOT_PEM.size(), 1518u);
    EXPECT_TRUE(riot_tls::RIOT_ROOT_PEM.starts_with("-----BEGIN CERTIFICATE-----\r\n"));
    EXPECT_TRUE(riot_tls::RIOT_ROOT_PEM.ends_with("-----END CERTIFICATE-----\r\n"));
    std::ifstream published(RIOT_ROOT_PEM_FILE, std::ios::binary);
    if (published) {
        std::string text((std::istreambuf_iterator<char>(published)), std::istreambuf_iterator<char>());
        EXPECT_EQ(riot_tls::RIOT_ROOT_PEM, text);
    }
}

TEST(RiotRoot, ParsesAsTheGameEngineeringAuthority) {
    auto verifier = riot_tls::RiotVerifier::create();
    ASSERT_TRUE(verifier) << verifier.error().message;

    const unsigned char* cursor = (*verifier)->root_der.data();
    X509* root = d2i_X509(nullptr, &cursor, static_cast<long>((*verifier)->root_der.size()));
    ASSERT_NE(root, nullptr);
    char subject[512];
    X509_NAME_oneline(X509_get_subject_name(root), subject, sizeof subject);
    EXPECT_NE(std::string(subject).find("/CN=LoL Game Engineering Certificate Authority"), std::string::npos);
    EXPECT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notAfter(root), 2332310400), -1); // before 2043-11-28
    X509_free(root);
}

} // namespace

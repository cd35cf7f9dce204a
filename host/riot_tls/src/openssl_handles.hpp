#pragma once

// One owning handle per OpenSSL type the trust code touches. Copies are impossible, moves are cheap, and
// every early return frees what it holds.

#include <memory>
#include <string>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace riot_tls {

template <typename T, void (*Free)(T*)> struct OpensslFree {
    void operator()(T* handle) const { Free(handle); }
};

using X509Handle = std::unique_ptr<X509, OpensslFree<X509, X509_free>>;
using PkeyHandle = std::unique_ptr<EVP_PKEY, OpensslFree<EVP_PKEY, EVP_PKEY_free>>;
using MdCtxHandle = std::unique_ptr<EVP_MD_CTX, OpensslFree<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Asn1TimeHandle = std::unique_ptr<ASN1_TIME, OpensslFree<ASN1_TIME, ASN1_TIME_free>>;
using PssParamsHandle = std::unique_ptr<RSA_PSS_PARAMS, OpensslFree<RSA_PSS_PARAMS, RSA_PSS_PARAMS_free>>;
using AlgorHandle = std::unique_ptr<X509_ALGOR, OpensslFree<X509_ALGOR, X509_ALGOR_free>>;

inline void free_bio(BIO* bio) {
    BIO_free(bio);
}
using BioHandle = std::unique_ptr<BIO, OpensslFree<BIO, free_bio>>;

// The newest message on this thread's OpenSSL error queue, and an empty queue afterwards so a later
// failure never reports an older one.
inline std::string take_openssl_error(const char* fallback) {
    unsigned long code = ERR_peek_last_error();
    std::string message = fallback;
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        message = buffer;
    }
    ERR_clear_error();
    return message;
}

} // namespace riot_tls

#pragma once

#include <neugeut/result.hpp>
#include <openssl/x509.h>

#include "riot_tls/riot_verifier.hpp"

namespace riot_tls {

// The check of one certificate against the certificate that should have issued it, at the time `at`:
// the subject must be within its validity period, and its signature must use one of the accepted
// algorithms and verify with the issuer's public key.
neugeut::Result<void, Rejection> check_issued_by(X509* subject, X509* issuer, const ASN1_TIME* at);

// An ECDSA key on P-256 or P-384, the only curves any accepted signature uses.
bool ec_key_on_accepted_curve(EVP_PKEY* key);

} // namespace riot_tls

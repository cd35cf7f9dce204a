#include "certificate_check.hpp"

#include <optional>
#include <string>

#include <openssl/core_names.h>
#include <openssl/objects.h>

#include "openssl_handles.hpp"

namespace riot_tls {
namespace {

Rejection expired() {
    return {RejectionKind::Expired, "인증서 유효 기간이 아니에요"};
}
Rejection not_signed() {
    return {RejectionKind::NotSignedByRoot, std::string(NOT_SIGNED_BY_ROOT_MESSAGE)};
}

enum class KeyFamily { RsaPkcs1, RsaPss, Ecdsa, Ed25519 };

// A hash named inside RSA-PSS parameters; only the SHA-2 sizes the TLS schemes use are accepted.
const EVP_MD* pss_digest(const X509_ALGOR* algorithm) {
    if (algorithm == nullptr)
        return nullptr; // the default is SHA-1, which PSS here does not allow
    switch (OBJ_obj2nid(algorithm->algorithm)) {
    case NID_sha256:
        return EVP_sha256();
    case NID_sha384:
        return EVP_sha384();
    case NID_sha512:
        return EVP_sha512();
    default:
        return nullptr;
    }
}

// RSA-PSS counts as "RSA-PSS with SHA-n" only in the form every TLS stack means by it: the mask
// generation is MGF1 with the same hash, the salt is as long as the hash and the trailer is the standard
// one. Anything else is refused rather than verified with unusual parameters.
std::optional<KeyFamily> pss_method(int parameter_type, const void* parameter) {
    if (parameter_type != V_ASN1_SEQUENCE)
        return std::nullopt;
    auto const* sequence = static_cast<const ASN1_STRING*>(parameter);
    const unsigned char* cursor = ASN1_STRING_get0_data(sequence);
    PssParamsHandle params(d2i_RSA_PSS_PARAMS(nullptr, &cursor, ASN1_STRING_length(sequence)));
    if (!params)
        return std::nullopt;
    const EVP_MD* digest = pss_digest(params->hashAlgorithm);
    if (digest == nullptr || params->maskGenAlgorithm == nullptr ||
        OBJ_obj2nid(params->maskGenAlgorithm->algorithm) != NID_mgf1)
        return std::nullopt;
    const ASN1_TYPE* mask_parameter = params->maskGenAlgorithm->parameter;
    if (mask_parameter == nullptr || mask_parameter->type != V_ASN1_SEQUENCE)
        return std::nullopt;
    AlgorHandle mask_hash(
        static_cast<X509_ALGOR*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(X509_ALGOR), mask_parameter)));
    if (!mask_hash || pss_digest(mask_hash.get()) != digest)
        return std::nullopt;
    long salt_length = params->saltLength == nullptr ? 20 : ASN1_INTEGER_get(params->saltLength);
    long trailer = params->trailerField == nullptr ? 1 : ASN1_INTEGER_get(params->trailerField);
    if (salt_length != EVP_MD_get_size(digest) || trailer != 1)
        return std::nullopt;
    return KeyFamily::RsaPss;
}

std::optional<KeyFamily> key_family_for(const X509* subject) {
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, subject);
    const ASN1_OBJECT* oid = nullptr;
    int parameter_type = 0;
    const void* parameter = nullptr;
    X509_ALGOR_get0(&oid, &parameter_type, &parameter, algorithm);
    switch (OBJ_obj2nid(oid)) {
    case NID_sha1WithRSAEncryption:
    case NID_sha1WithRSA:
        return KeyFamily::RsaPkcs1;
    case NID_sha256WithRSAEncryption:
        return KeyFamily::RsaPkcs1;
    case NID_sha384WithRSAEncryption:
        return KeyFamily::RsaPkcs1;
    case NID_sha512WithRSAEncryption:
        return KeyFamily::RsaPkcs1;
    case NID_rsassaPss:
        return pss_method(parameter_type, parameter);
    case NID_ecdsa_with_SHA256:
        return KeyFamily::Ecdsa;
    case NID_ecdsa_with_SHA384:
        return KeyFamily::Ecdsa;
    case NID_ED25519:
        return KeyFamily::Ed25519;
    default:
        return std::nullopt;
    }
}

// The issuer's key must be of the kind the algorithm names. RSA keys are held to 2048–8192 bits: a
// shorter modulus can be factored, a much longer one only costs time during the handshake.
bool key_fits(KeyFamily family, EVP_PKEY* key) {
    switch (family) {
    case KeyFamily::RsaPkcs1:
    case KeyFamily::RsaPss:
        return EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA && EVP_PKEY_get_bits(key) >= 2048 &&
               EVP_PKEY_get_bits(key) <= 8192;
    case KeyFamily::Ecdsa:
        return EVP_PKEY_get_base_id(key) == EVP_PKEY_EC && ec_key_on_accepted_curve(key);
    case KeyFamily::Ed25519:
        return EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519;
    }
    return false;
}

// The signature over the to-be-signed bytes exactly as received (OpenSSL keeps the original encoding of
// a parsed certificate), by the algorithm and parameters already approved above.
bool signature_verifies(X509* subject, EVP_PKEY* key) {
    return X509_verify(subject, key) == 1;
}

} // namespace

bool ec_key_on_accepted_curve(EVP_PKEY* key) {
    char curve[64] = {};
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, curve, sizeof curve, nullptr) != 1)
        return false;
    std::string_view name = curve;
    return name == "prime256v1" || name == "P-256" || name == "secp384r1" || name == "P-384";
}

neugeut::Result<void, Rejection> check_issued_by(X509* subject, X509* issuer, const ASN1_TIME* at) {
    // 1. Validity: not before ≤ at ≤ not after.
    int since_start = ASN1_TIME_compare(X509_get0_notBefore(subject), at);
    int until_end = ASN1_TIME_compare(at, X509_get0_notAfter(subject));
    if (since_start == -2 || until_end == -2 || since_start > 0 || until_end > 0)
        return neugeut::fail(expired());

    // 2. An accepted algorithm, a fitting issuer key, and a signature that verifies.
    auto method = key_family_for(subject);
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    bool verified = method && key != nullptr && key_fits(*method, key) && signature_verifies(subject, key);
    ERR_clear_error(); // a failed verification is an answer, not an error to report later
    if (!verified)
        return neugeut::fail(not_signed());
    return {};
}

} // namespace riot_tls

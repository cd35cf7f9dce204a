#include "riot_tls/riot_verifier.hpp"

#include <limits>

#include <openssl/pem.h>

#include "certificate_check.hpp"
#include "openssl_handles.hpp"

namespace riot_tls {
namespace {

Rejection bad_encoding() {
    return {RejectionKind::BadEncoding, "인증서 인코딩이 잘못됐어요"};
}

// Exactly one DER certificate and nothing after it.
X509Handle parse_der(CertificateDer der) {
    if (der.empty() || der.size() > static_cast<size_t>(std::numeric_limits<long>::max()))
        return nullptr;
    const unsigned char* cursor = der.data();
    X509Handle certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    ERR_clear_error();
    if (certificate && cursor != der.data() + der.size())
        return nullptr;
    return certificate;
}

// Certificate times count seconds from the Unix epoch; a clock before it, or beyond what a certificate
// time can hold, cannot be compared with any validity period.
Asn1TimeHandle certificate_time(std::chrono::system_clock::time_point now) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    if (seconds < 0 || seconds > std::numeric_limits<time_t>::max())
        return nullptr;
    Asn1TimeHandle time(ASN1_TIME_set(nullptr, static_cast<time_t>(seconds)));
    ERR_clear_error();
    return time;
}

} // namespace

std::string handshake_signature_schemes_list() {
    std::string list;
    for (const auto& scheme : HANDSHAKE_SIGNATURE_SCHEMES) {
        if (!list.empty())
            list += ':';
        list += scheme.openssl_name;
    }
    return list;
}

neugeut::Result<std::shared_ptr<const RiotVerifier>> RiotVerifier::create(std::string_view root_pem) {
    // 1. The first PEM block, whatever its label.
    BioHandle input(BIO_new_mem_buf(root_pem.data(), static_cast<int>(root_pem.size())));
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (!input || PEM_read_bio(input.get(), &name, &header, &data, &length) != 1)
        return neugeut::fail("인증서 PEM을 읽지 못했어요: " + take_openssl_error("PEM 블록이 없어요"));
    std::vector<std::uint8_t> der(data, data + length);
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);

    // 2. Only to be sure the block is a certificate; the verifier parses it again when it needs it.
    const unsigned char* cursor = der.data();
    X509Handle certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!certificate)
        return neugeut::fail("인증서 내용을 읽지 못했어요: " + take_openssl_error("X.509 인증서가 아니에요"));

    // 3.
    return std::make_shared<const RiotVerifier>(std::move(der));
}

neugeut::Result<void, Rejection>
RiotVerifier::verify_server_certificate(CertificateDer end_entity,
                                        std::span<const CertificateDer> intermediates,
                                        std::chrono::system_clock::time_point now) const {
    // 1.–2.
    X509Handle root = parse_der(root_der);
    if (!root)
        return neugeut::fail(bad_encoding());
    X509Handle leaf = parse_der(end_entity);
    if (!leaf)
        return neugeut::fail(bad_encoding());

    // 3.
    Asn1TimeHandle at = certificate_time(now);
    if (!at)
        return neugeut::fail(
            Rejection{RejectionKind::TimeNotRepresentable, std::string(TIME_NOT_REPRESENTABLE_MESSAGE)});

    // 4. Signed by the root itself.
    auto direct = check_issued_by(leaf.get(), root.get(), at.get());
    if (direct)
        return {};

    // 5. Or through one intermediate the server sent, tried in the order it sent them.
    for (CertificateDer intermediate_der : intermediates) {
        X509Handle intermediate = parse_der(intermediate_der);
        if (!intermediate)
            return neugeut::fail(bad_encoding());
        if (check_issued_by(intermediate.get(), root.get(), at.get()) &&
            check_issued_by(leaf.get(), intermediate.get(), at.get()))
            return {};
    }

    // 6. The validity period is checked before any signature, so an end-entity certificate outside its
    // period fails on every path for that reason: say so, rather than blame the signature.
    if (direct.error().kind == RejectionKind::Expired)
        return neugeut::fail(std::move(direct).error());
    return neugeut::fail(Rejection{RejectionKind::NotSignedByRoot, std::string(NOT_SIGNED_BY_ROOT_MESSAGE)});
}

neugeut::Result<void, Rejection> RiotVerifier::check_handshake_key(CertificateDer end_entity) const {
    X509Handle leaf = parse_der(end_entity);
    if (!leaf)
        return neugeut::fail(bad_encoding());
    EVP_PKEY* key = X509_get0_pubkey(leaf.get());
    bool usable =
        key != nullptr && (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ||
                           (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC && ec_key_on_accepted_curve(key)));
    ERR_clear_error();
    if (!usable)
        return neugeut::fail(
            Rejection{RejectionKind::IncompatibleHandshakeKey, "서버 키가 허용된 서명 방식과 맞지 않아요"});
    return {};
}

} // namespace riot_tls

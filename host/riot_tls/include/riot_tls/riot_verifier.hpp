#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <neugeut/result.hpp>

#include "riot_tls/riot_root.hpp"

namespace riot_tls {

// Why a server certificate was turned down. The two texts the user must be able to recognise are fixed;
// the others are this library's own wording.
enum class RejectionKind {
    BadEncoding,
    Expired,
    NotSignedByRoot,
    TimeNotRepresentable,
    IncompatibleHandshakeKey,
};

struct Rejection {
    RejectionKind kind;
    std::string message;
};

inline constexpr std::string_view NOT_SIGNED_BY_ROOT_MESSAGE = "라이엇 루트 인증서로 서명되지 않았어요";
inline constexpr std::string_view TIME_NOT_REPRESENTABLE_MESSAGE = "시각 변환 실패";

// A TLS signature scheme the verifier accepts for the handshake signature: its IANA code point and the
// name OpenSSL knows it by.
struct SignatureScheme {
    std::uint16_t code_point;
    std::string_view openssl_name;
};

// In the order they are announced to the server. Everything else (Ed25519, P-521, SHA-1, RSA-PSS keys)
// makes the handshake fail.
inline constexpr std::array<SignatureScheme, 8> HANDSHAKE_SIGNATURE_SCHEMES{{
    {0x0804, "rsa_pss_rsae_sha256"},
    {0x0805, "rsa_pss_rsae_sha384"},
    {0x0806, "rsa_pss_rsae_sha512"},
    {0x0401, "rsa_pkcs1_sha256"},
    {0x0501, "rsa_pkcs1_sha384"},
    {0x0601, "rsa_pkcs1_sha512"},
    {0x0403, "ecdsa_secp256r1_sha256"},
    {0x0503, "ecdsa_secp384r1_sha384"},
}};

// The list above in OpenSSL's colon-separated form, for SSL_CTX_set1_sigalgs_list.
std::string handshake_signature_schemes_list();

using CertificateDer = std::span<const std::uint8_t>;

// Trusts a server only when its certificate chains to one root: directly, or through one intermediate
// the server sent. Holds nothing but the root's bytes, so one instance is safe to share between threads
// and connections.
class RiotVerifier {
  public:
    // Reads the first PEM block of the root text and makes sure it is a certificate. The production
    // watcher passes the embedded game client root; tests pass a root they made themselves.
    static neugeut::Result<std::shared_ptr<const RiotVerifier>>
    create(std::string_view root_pem = RIOT_ROOT_PEM);

    // The server name and any stapled OCSP answer play no part: the chain to the root is the only
    // decision. The root's own validity period is not looked at either.
    neugeut::Result<void, Rejection>
    verify_server_certificate(CertificateDer end_entity, std::span<const CertificateDer> intermediates,
                              std::chrono::system_clock::time_point now) const;

    // Whether the server's key can sign with one of the handshake schemes at all: an RSA key, or an ECDSA
    // key on P-256 or P-384. TLS 1.3 binds each ECDSA scheme to its curve by itself, but TLS 1.2 does not,
    // and OpenSSL would otherwise accept a P-521 server there; Ed25519 and RSA-PSS keys are turned away
    // here too, before any signature is looked at.
    neugeut::Result<void, Rejection> check_handshake_key(CertificateDer end_entity) const;

    const std::vector<std::uint8_t> root_der;

    explicit RiotVerifier(std::vector<std::uint8_t> root) : root_der(std::move(root)) {}
};

} // namespace riot_tls

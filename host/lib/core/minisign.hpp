#pragma once

// minisign public keys and signatures, and their check with libsodium. A signature file is four lines:
// an untrusted comment, Base64 of the algorithm ("Ed": Ed25519 over the file itself, "ED": over the
// file's BLAKE2b-512 hash), the key id and the signature; the trusted comment; and Base64 of the global
// signature, Ed25519 over the signature followed by the trusted comment's text. The trusted comment is
// only trusted once the global signature verifies.

#include "neugeut/result.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace neugeut::host::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The public key file's text (a comment line and the key line), or the key line alone.
Result<PublicKey> parse_public_key(std::string_view text);
// The build setting's form: Base64 of the whole public key file.
Result<PublicKey> public_key_from_setting(std::string_view base64_of_file);
// The signature file's text, or Base64 of it (the form update manifests carry).
Result<Signature> parse_signature(std::string_view text);

// Whether `data` is what the key's owner signed; both signatures must verify.
Result<void> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data);

} // namespace neugeut::host::minisign

/*
 * Makes an Ed25519 key pair in memory and writes it out as minisign public key and signature text.
 * The constructor creates the keys and fills the eight id bytes from one character, so signers
 * given different characters have different key ids. Signing uses the secret key twice: over the
 * data or its hash, then over that signature joined with the trusted comment.
 */
#pragma once

// A minisign key pair made with libsodium, writing public keys and signatures in minisign's own text
// forms, for tests that need many keys quickly. The tests against the real format sign with the minisign
// tool itself (tests/update/).

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace neugeut::host::testing {

inline std::string base64(std::string_view bytes) {
    // The encoded length from libsodium counts the terminating NUL, which is dropped again below:
    // three bytes give a length of 5 and a text of 4 characters.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

class TestSigner {
  public:
    explicit TestSigner(char id) {
        // A return of 1 means libsodium was already initialised, so only a negative value is a
        // failure and many signers can be made in one process.
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium");
        crypto_sign_keypair(m_public.data(), m_secret.data());
        m_key_id.fill(static_cast<unsigned char>(id));
    }

    // The public key file's text.
    std::string public_key_file() const {
        // The encoded record is 42 bytes: two letters, the 8-byte key id and the 32-byte public
        // key.
        return "untrusted comment: minisign public key\n" + base64("Ed" + bytes(m_key_id) + bytes(m_public)) +
               "\n";
    }
    // The build setting: Base64 of the file.
    std::string public_key_setting() const { return base64(public_key_file()); }

    // The signature file's text.
    std::string sign(std::string_view data, bool prehashed = true,
                     std::string trusted = "timestamp:1 file:a") const {
        std::string message(data);
        // The prehashed form signs a 64-byte BLAKE2b digest of the data and is marked ED below;
        // the other form signs the data itself and is marked Ed.
        if (prehashed) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
            crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()),
                               data.size(), nullptr, 0);
            message = bytes(hash);
        }
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             m_secret.data());
        // Because this covers the first signature and the comment together, neither can be
        // exchanged without breaking the second signature.
        const std::string global_message = bytes(signature) + trusted;
        std::array<unsigned char, crypto_sign_BYTES> global{};
        crypto_sign_detached(global.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(global_message.data()),
                             global_message.size(), m_secret.data());
        return "untrusted comment: signature\n" +
               base64((prehashed ? "ED" : "Ed") + bytes(m_key_id) + bytes(signature)) +
               "\ntrusted comment: " + trusted + "\n" + base64(bytes(global)) + "\n";
    }

  private:
    // The length is passed explicitly because keys and signatures may contain zero bytes.
    template <size_t N> static std::string bytes(const std::array<unsigned char, N>& array) {
        return std::string(reinterpret_cast<const char*>(array.data()), N);
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret{};
    std::array<unsigned char, 8> m_key_id{};
};

} // namespace neugeut::host::testing

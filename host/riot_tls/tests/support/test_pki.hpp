#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace riot_tls::testing {

// How a certificate is signed and for how long it is valid.
struct Signing {
    // Extra arguments for the signer: "-sha256", "-sha1 -sigopt rsa_padding_mode:pss ...", or empty
    // for Ed25519.
    std::string options = "-sha256";
    int days = 365;
    // Both set: an exact validity period (openssl ca's YYYYMMDDHHMMSSZ form) instead of `days`.
    std::string not_before = {};
    std::string not_after = {};
    bool certificate_authority = false;
};

// Keys and certificates made by the real openssl command in a fresh temporary folder, removed again with
// the object. Every name refers to a key file and a certificate file of that name.
class TestPki {
  public:
    TestPki();
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // `algorithm` is what genpkey takes: "RSA", "RSA:3072", "EC:P-256", "ED25519"...
    void make_key(const std::string& name, const std::string& algorithm);

    // A self-signed root over the key `name`.
    void make_root(const std::string& name, Signing signing = {});
    // A certificate named `name` for the key `key`, issued by the certificate and key `issuer`.
    void issue(const std::string& name, const std::string& key, const std::string& issuer,
               Signing signing = {});

    // The key file of a key name, or of the key a certificate was made for.
    std::filesystem::path key_path(const std::string& name) const;
    std::filesystem::path certificate_path(const std::string& name) const;
    std::string certificate_pem(const std::string& name) const;
    std::vector<std::uint8_t> certificate_der(const std::string& name) const;
    // The certificates concatenated, as a server presents its chain.
    std::filesystem::path chain_file(const std::string& file_name,
                                     const std::vector<std::string>& names) const;

    const std::filesystem::path& folder() const { return m_folder; }

  private:
    void run(const std::string& command) const;
    std::filesystem::path m_folder;
    std::string key_of(const std::string& certificate) const;
    std::map<std::string, std::string> m_key_of;
    int m_serial = 1;
};

// Runs a shell command and fails the calling test's set-up loudly when it fails.
void run_or_throw(const std::string& command);

} // namespace riot_tls::testing

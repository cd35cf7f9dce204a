#pragma once

// The few cryptographic tools the service needs, all from libsodium.

#include <optional>
#include <string>
#include <string_view>

namespace neugeut::service::crypto {

// Must run once before anything below; safe to call again.
void initialise();

std::string random_bytes(std::size_t count);
// Letters and digits only, for identifiers that travel in addresses.
std::string random_alnum(std::size_t count);
std::string uuid_v4();
bool is_uuid(std::string_view text);

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

std::string hmac_sha256(std::string_view key, std::string_view message);
std::string sha256_hex(std::string_view bytes);
bool equal_constant_time(std::string_view a, std::string_view b);

// Argon2id in libsodium's self-describing string form.
std::string hash_password(std::string_view password);
bool verify_password(const std::string& stored_hash, std::string_view password);

} // namespace neugeut::service::crypto

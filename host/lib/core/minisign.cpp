/*
 * Reads minisign keys and signatures from text into fixed-size fields and checks data against them
 * with libsodium. Each public function prepares the library through ready() first. Both parsers
 * split the text with lines_of and decode with from_base64, and public_key_from_setting only
 * removes an outer Base64 layer before parse_public_key. verify then compares key ids, checks the
 * signature of the data and last the signature that covers the trusted comment; a failure at any
 * step is returned as an error with its own text.
 */
#include "core/minisign.hpp"

#include <sodium.h>

#include <vector>

namespace neugeut::host::minisign {

namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

Result<void> ready() {
    // sodium_init returns 1 when it has already run, so calling this before each operation is fine
    // and only a negative result is a failure.
    if (sodium_init() < 0)
        return fail(std::string("서명 확인 도구를 준비하지 못했어요"));
    return {};
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// The returned views point into `text`, which must outlive them. Blank lines at the end are
// dropped, but one in the middle is kept and counts towards the number of lines the parsers
// expect.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(trimmed(text.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

Result<std::vector<std::uint8_t>> from_base64(std::string_view text, std::string_view what) {
    // Four characters carry three bytes, and the extra 3 covers a remainder: 56 characters get
    // room for 45 bytes, and a 42-byte key is cut to size afterwards. As no end pointer is passed,
    // libsodium rejects text with anything left over after the Base64.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return fail(std::string(what) + "의 Base64가 올바르지 않아요");
    bytes.resize(length);
    return bytes;
}

bool looks_like_file(std::string_view text) {
    return trimmed(text).starts_with(UNTRUSTED_PREFIX);
}

} // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
    NEUGEUT_TRY(ready());
    auto lines = lines_of(text);
    if (!lines.empty() && lines.front().starts_with(UNTRUSTED_PREFIX))
        lines.erase(lines.begin());
    if (lines.size() != 1)
        return fail(std::string("공개 키 형식이 올바르지 않아요"));
    auto bytes = NEUGEUT_TRY(from_base64(lines.front(), "공개 키"));
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The length check must
    // come first, since the copies below rely on it.
    if (bytes.size() != 42 || bytes[0] != 'E' || bytes[1] != 'd')
        return fail(std::string("공개 키 형식이 올바르지 않아요 (Ed25519 키가 아니에요)"));
    PublicKey key;
    std::copy(bytes.begin() + 2, bytes.begin() + 10, key.key_id.begin());
    std::copy(bytes.begin() + 10, bytes.end(), key.key.begin());
    return key;
}

Result<PublicKey> public_key_from_setting(std::string_view base64_of_file) {
    NEUGEUT_TRY(ready());
    auto file = NEUGEUT_TRY(from_base64(trimmed(base64_of_file), "공개 키 설정"));
    return parse_public_key(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

Result<Signature> parse_signature(std::string_view text) {
    NEUGEUT_TRY(ready());
    // Declared outside the branch because `text`, and later the views in `lines`, point into it
    // until the function returns.
    std::string decoded;
    if (!looks_like_file(text)) {
        auto file = NEUGEUT_TRY(from_base64(trimmed(text), "서명"));
        decoded.assign(file.begin(), file.end());
        text = decoded;
    }
    const auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX))
        return fail(std::string("서명 형식이 올바르지 않아요"));
    auto body = NEUGEUT_TRY(from_base64(lines[1], "서명"));
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature. The case of the
    // second letter alone selects whether the file or its hash was signed.
    if (body.size() != 74 || body[0] != 'E' || (body[1] != 'd' && body[1] != 'D'))
        return fail(std::string("서명 형식이 올바르지 않아요 (알 수 없는 서명 방식)"));
    auto global = NEUGEUT_TRY(from_base64(lines[3], "전체 서명"));
    if (global.size() != 64)
        return fail(std::string("서명 형식이 올바르지 않아요 (전체 서명의 길이가 달라요)"));
    Signature signature;
    signature.prehashed = body[1] == 'D';
    std::copy(body.begin() + 2, body.begin() + 10, signature.key_id.begin());
    std::copy(body.begin() + 10, body.end(), signature.signature.begin());
    signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
    std::copy(global.begin(), global.end(), signature.global_signature.begin());
    return signature;
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data) {
    NEUGEUT_TRY(ready());
    if (signature.key_id != key.key_id)
        return fail(std::string("서명이 맞지 않아요: 다른 키로 서명된 파일이에요"));
    int checked = -1;
    if (signature.prehashed) {
        // BYTES_MAX is 64, the 512-bit BLAKE2b output that the prehashed form signs; another
        // length would give a different hash.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        checked =
            crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
    } else {
        checked =
            crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
    }
    if (checked != 0)
        return fail(std::string("서명이 맞지 않아요: 파일이 서명된 것과 달라요"));
    // The signed message is the 64 signature bytes followed directly by the comment, so a comment
    // taken from another signature fails here.
    std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                    global_message.size(), key.key.data()) != 0)
        return fail(std::string("서명이 맞지 않아요: 신뢰할 수 있는 설명이 바뀌었어요"));
    return {};
}

} // namespace neugeut::host::minisign

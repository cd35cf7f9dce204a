#pragma once

// Small deterministic hashes for the generated data: the same inputs give the same sample data on every
// machine and every run.

#include <cstdint>
#include <string_view>

namespace neugeut::service::functions {

// splitmix64's finaliser: spreads the bits of a counter or a combined key.
inline std::uint64_t mix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// FNV-1a of the text's bytes.
inline std::uint64_t text_hash(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace neugeut::service::functions

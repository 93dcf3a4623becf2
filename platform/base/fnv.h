// FNV-1a 64-bit hashing, the content hash used for ids and fingerprints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::base {

inline constexpr std::uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ULL;

// Continues a hash over more bytes; start from kFnv1a64OffsetBasis.
constexpr std::uint64_t fnv1a64_update(std::uint64_t hash, std::string_view bytes) {
    for (char c : bytes) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= kFnv1a64Prime;
    }
    return hash;
}

constexpr std::uint64_t fnv1a64(std::string_view bytes) { return fnv1a64_update(kFnv1a64OffsetBasis, bytes); }

// The value as exactly 16 lowercase hexadecimal digits, zero-padded.
std::string hex16(std::uint64_t value);

}  // namespace platform::base

// Hashes, strict Ed25519 signature checks and secure random bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace platform::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha512Digest = std::array<std::uint8_t, 64>;

Sha256Digest sha256(std::span<const std::uint8_t> data);
Sha256Digest sha256(std::string_view data);
Sha512Digest sha512(std::span<const std::uint8_t> data);
Sha512Digest sha512(std::string_view data);

// Incremental SHA-256 for data that arrives in pieces (downloads, files).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::span<const std::uint8_t> data);
    void update(std::string_view data);
    Sha256Digest finish();

private:
    alignas(16) unsigned char state_[128];
};

// The SHA-256 of what an open descriptor reads from its current place to
// the end, read in pieces of `piece` bytes. Refuses what is not a regular file with
// kNotRegularFile; a failed stat or read gives its errno value.
inline constexpr int kNotRegularFile = -1;
std::expected<Sha256Digest, int> sha256_of_regular_file(int fd, std::size_t piece = 64 * 1024);

// Lower-case hexadecimal form of a digest or any bytes.
std::string to_hex(std::span<const std::uint8_t> bytes);

// True when the 32 bytes are the canonical encoding of a point on the
// Ed25519 curve (RFC 8032 decoding: y below the field prime, x recoverable,
// and no "negative zero" x).
bool ed25519_point_decodes(std::span<const std::uint8_t, 32> encoded);

// True when the encoded point has an order dividing 8.
bool ed25519_has_small_order(std::span<const std::uint8_t, 32> encoded);

// Ed25519 verification with the strict acceptance rules: S below the group
// order, R and the public key decodable and not of small order, and the
// recomputed R' identical to R byte for byte (no cofactor multiplication).
bool ed25519_verify_strict(std::span<const std::uint8_t, 64> signature,
                           std::span<const std::uint8_t> message,
                           std::span<const std::uint8_t, 32> public_key);

// Fills the buffer from the system's cryptographically secure generator.
void random_bytes(std::span<std::uint8_t> out);

// n random bytes as 2n lower-case hexadecimal digits.
std::string random_hex(std::size_t n_bytes);

}  // namespace platform::crypto

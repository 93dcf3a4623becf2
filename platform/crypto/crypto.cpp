/*
 * Provides SHA-2 hashing, hex output, random bytes and a strict Ed25519 signature check. Hashing,
 * randomness and the final signature equation go to libsodium, while OpenSSL big numbers serve the
 * point decoding test. The strict check first runs its own tests on the public key and on R, the
 * first half of the signature, and only then calls libsodium. The hash object instead carries
 * state between calls: construct, update any number of times, then finish once.
 */
#include "platform/crypto/crypto.h"

#include <openssl/bn.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <memory>

namespace platform::crypto {
namespace {

// Runs during static initialisation. sodium_init returns 1 when the library was already set up, so
// only a negative result is a failure; ed25519_verify_strict then refuses every signature.
const bool sodium_ready = [] { return sodium_init() >= 0; }();

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct BnDeleter {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
struct CtxDeleter {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

Bn bn() { return Bn(BN_new()); }

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> data) {
    Sha256Digest out;
    crypto_hash_sha256(out.data(), data.data(), data.size());
    return out;
}
Sha256Digest sha256(std::string_view data) { return sha256(bytes_of(data)); }

Sha512Digest sha512(std::span<const std::uint8_t> data) {
    Sha512Digest out;
    crypto_hash_sha512(out.data(), data.data(), data.size());
    return out;
}
Sha512Digest sha512(std::string_view data) { return sha512(bytes_of(data)); }

// Sha256 keeps libsodium's state in place inside state_ through a cast, so a library whose state
// outgrows 128 bytes must stop the build.
static_assert(sizeof(crypto_hash_sha256_state) <= 128);

Sha256::Sha256() {
    crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_));
}
// An ordinary memset before the object dies could be optimised away; sodium_memzero is not.
Sha256::~Sha256() { sodium_memzero(state_, sizeof state_); }
void Sha256::update(std::span<const std::uint8_t> data) {
    crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_), data.data(), data.size());
}
void Sha256::update(std::string_view data) { update(bytes_of(data)); }
// Ends the hash: the state is not set up again here, so further data needs a new object.
Sha256Digest Sha256::finish() {
    Sha256Digest out;
    crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_), out.data());
    return out;
}

// Hashes from the descriptor's current offset to the end of the file, so a caller who wants the
// whole file must pass it at offset 0. The descriptor stays open, with its offset moved. Errors
// are errno values or kNotRegularFile.
std::expected<Sha256Digest, int> sha256_of_regular_file(int fd, std::size_t piece) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(errno);
    if (!S_ISREG(st.st_mode)) return std::unexpected(kNotRegularFile);
    Sha256 sha;
    // A piece of 0 becomes 1, because a read of zero bytes returns 0 and would pass for the end of
    // the file.
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(piece, 1));
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal came before any data was read, so the same read is tried again.
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) return sha.finish();
        sha.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    }
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first: 0xaf gives "af".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Tells whether 32 bytes encode a curve point, without computing x: it works out x^2 from y and
// asks whether that has a square root mod p. A y of p or more is refused, so each y has one
// accepted spelling.
bool ed25519_point_decodes(std::span<const std::uint8_t, 32> encoded) {
    // y is the low 255 bits (little-endian), the top bit is the sign of x.
    std::uint8_t be[32];
    // BN_bin2bn reads the most significant byte first, so the bytes are reversed, which brings the
    // sign bit to the top of be[0]. It must be cleared before y is read.
    for (int i = 0; i < 32; ++i) be[i] = encoded[31 - i];
    const bool x_sign = (be[0] & 0x80) != 0;
    be[0] &= 0x7f;

    std::unique_ptr<BN_CTX, CtxDeleter> ctx(BN_CTX_new());
    Bn p = bn(), y = bn(), d = bn(), t = bn(), u = bn(), v = bn(), w = bn(), e = bn(), one = bn();
    // A failed allocation here counts as a point that does not decode.
    if (!ctx || !p || !y || !d || !t || !u || !v || !w || !e || !one) return false;

    // p = 2^255 - 19
    BN_one(one.get());
    BN_lshift(p.get(), one.get(), 255);
    BN_sub_word(p.get(), 19);
    BN_bin2bn(be, 32, y.get());
    if (BN_cmp(y.get(), p.get()) >= 0) return false;

    // d = -121665 / 121666 mod p
    Bn num = bn(), den = bn();
    BN_set_word(num.get(), 121665);
    // p - 121665 stands for -121665, which keeps the value in 0 to p - 1.
    BN_sub(num.get(), p.get(), num.get());
    BN_set_word(den.get(), 121666);
    if (!BN_mod_inverse(den.get(), den.get(), p.get(), ctx.get())) return false;
    BN_mod_mul(d.get(), num.get(), den.get(), p.get(), ctx.get());

    // x^2 = (y^2 - 1) / (d y^2 + 1)
    BN_mod_sqr(t.get(), y.get(), p.get(), ctx.get());
    BN_mod_sub(u.get(), t.get(), one.get(), p.get(), ctx.get());
    BN_mod_mul(v.get(), d.get(), t.get(), p.get(), ctx.get());
    BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get());
    // d is not a square mod p but -1 is, so d y^2 + 1 is never 0 and an inverse exists.
    if (!BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get())) return false;
    BN_mod_mul(w.get(), u.get(), v.get(), p.get(), ctx.get());

    // This happens for y = 1 and y = p - 1. It must come before the power test, where 0 would give
    // 0 and be taken for a non-square.
    if (BN_is_zero(w.get())) return !x_sign;  // x = 0 has no negative form

    // Euler's criterion: w is a square when w^((p-1)/2) = 1.
    BN_sub(e.get(), p.get(), one.get());
    BN_rshift1(e.get(), e.get());
    // The power is 1 for a square and p - 1 for a non-square. t held y^2 until now and is free for
    // reuse.
    BN_mod_exp(t.get(), w.get(), e.get(), p.get(), ctx.get());
    return BN_is_one(t.get());
}

// Compares y alone, so both signs of x match one entry. The table is little-endian like the input,
// and entries written with a single byte are filled up with zeros.
bool ed25519_has_small_order(std::span<const std::uint8_t, 32> encoded) {
    // The points of order 1, 2, 4 and 8 have these y coordinates (the sign
    // bit of x is ignored): 1, p - 1, 0 and the two order-8 values.
    static constexpr std::uint8_t small_order_y[5][32] = {
        {0x01},
        {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
         0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
        {0x00},
        {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
         0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
        {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
         0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    };
    for (const auto& y : small_order_y) {
        // Masks out the sign bit, then compares the other bytes until one differs. Timing depends
        // on the data, which is public here: a key or part of a signature.
        bool same = (encoded[31] & 0x7f) == y[31];
        for (int i = 0; same && i < 31; ++i) same = encoded[i] == y[i];
        if (same) return true;
    }
    return false;
}

bool ed25519_verify_strict(std::span<const std::uint8_t, 64> signature,
                           std::span<const std::uint8_t> message,
                           std::span<const std::uint8_t, 32> public_key) {
    if (!sodium_ready) return false;
    auto r = signature.first<32>();
    // Both points must pass both tests. A small-order key is refused because it can make one
    // signature hold for many messages.
    if (!ed25519_point_decodes(public_key) || !ed25519_point_decodes(r)) return false;
    if (ed25519_has_small_order(public_key) || ed25519_has_small_order(r)) return false;
    // libsodium checks S < L and compares the encoding of [S]B - [k]A with R
    // without the cofactor.
    return crypto_sign_ed25519_verify_detached(signature.data(), message.data(), message.size(),
                                               public_key.data()) == 0;
}

void random_bytes(std::span<std::uint8_t> out) {
    (void)sodium_ready;
    randombytes_buf(out.data(), out.size());
}

// The result has two characters per byte, so 16 bytes give 32 characters and 0 gives an empty
// string.
std::string random_hex(std::size_t n_bytes) {
    std::string raw(n_bytes, '\0');
    random_bytes({reinterpret_cast<std::uint8_t*>(raw.data()), raw.size()});
    return to_hex(bytes_of(raw));
}

}  // namespace platform::crypto

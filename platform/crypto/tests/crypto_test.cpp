/*
 * Checks the crypto functions against fixed vectors, libsodium and inputs a strict verifier has to
 * refuse. Hex text becomes a byte vector, which is then viewed as the fixed-size span the Ed25519
 * calls take. The signature tests first show that a good signature passes, then alter the message,
 * scalar or key and expect refusal.
 */
#include "platform/crypto/crypto.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace pc = platform::crypto;

namespace {

// Reads two digits at a time: "72" gives the byte 0x72, an empty string gives no bytes and an odd
// last digit is dropped.
std::vector<std::uint8_t> hex(std::string_view h) {
    std::vector<std::uint8_t> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return out;
}

// Views the bytes without copying, so the vector must outlive the span and hold at least N bytes;
// the size is not checked here.
template <size_t N>
std::span<const std::uint8_t, N> fixed(const std::vector<std::uint8_t>& v) {
    return std::span<const std::uint8_t, N>(v.data(), N);
}

}  // namespace

TEST(Hashes, KnownDigests) {
    EXPECT_EQ(pc::to_hex(pc::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(pc::to_hex(pc::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(pc::to_hex(pc::sha512("abc")).substr(0, 32), "ddaf35a193617abacc417349ae204131");
    pc::Sha256 incremental;
    incremental.update("a");
    incremental.update("bc");
    EXPECT_EQ(incremental.finish(), pc::sha256("abc"));
}

TEST(Ed25519, Rfc8032Vectors) {
    struct Case { const char* pk; const char* msg; const char* sig; };
    const Case cases[] = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    for (const auto& c : cases) {
        auto pk = hex(c.pk), msg = hex(c.msg), sig = hex(c.sig);
        EXPECT_TRUE(pc::ed25519_verify_strict(fixed<64>(sig), msg, fixed<32>(pk))) << c.pk;
        // One extra zero byte makes a different message ("" becomes 00, 72 becomes 72 00), so the
        // same signature must fail.
        msg.push_back(0);
        EXPECT_FALSE(pc::ed25519_verify_strict(fixed<64>(sig), msg, fixed<32>(pk))) << c.pk;
    }
}

TEST(Ed25519, RefusesMalleableAndSmallOrderInputs) {
    unsigned char pk[32], sk[64], sig[64];
    crypto_sign_keypair(pk, sk);
    const std::string msg = "payload";
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sk);
    std::vector<std::uint8_t> m(msg.begin(), msg.end());
    std::vector<std::uint8_t> s(sig, sig + 64), k(pk, pk + 32);
    // Guards the refusals below, which would prove nothing if the unaltered signature did not
    // pass.
    ASSERT_TRUE(pc::ed25519_verify_strict(fixed<64>(s), m, fixed<32>(k)));

    // S + L is the same scalar but not below the group order.
    static const std::uint8_t L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                       0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    // S is bytes 32 to 63 of the signature, least significant first, so the carry runs upward from
    // index 32. For example 0xff + 0xed is 0x1ec: 0xec is stored and 1 carried. S and L are both
    // below 2^253, so the sum fits.
    auto big = s;
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        unsigned v = big[32 + i] + L[i] + carry;
        big[32 + i] = v & 0xff;
        carry = v >> 8;
    }
    EXPECT_FALSE(pc::ed25519_verify_strict(fixed<64>(big), m, fixed<32>(k)));

    // The identity as public key (small order) and a y at or above p (not canonical).
    std::vector<std::uint8_t> identity(32, 0);
    identity[0] = 1;
    EXPECT_TRUE(pc::ed25519_has_small_order(fixed<32>(identity)));
    EXPECT_FALSE(pc::ed25519_verify_strict(fixed<64>(s), m, fixed<32>(identity)));
    // The prime p = 2^255 - 19 is encoded as ed ff .. ff 7f, so this is p + 1. Reduced modulo p it
    // would be y = 1, the identity, so the refusal has to come from the range check.
    auto p_plus_1 = hex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    EXPECT_FALSE(pc::ed25519_point_decodes(fixed<32>(p_plus_1)));
    EXPECT_TRUE(pc::ed25519_point_decodes(fixed<32>(k)));
    EXPECT_FALSE(pc::ed25519_has_small_order(fixed<32>(k)));
}

TEST(Ed25519, SmallOrderTableEntriesAreCurvePoints) {
    const char* points[] = {
        "0100000000000000000000000000000000000000000000000000000000000000",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "0000000000000000000000000000000000000000000000000000000000000080",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
    };
    for (const char* h : points) {
        auto v = hex(h);
        EXPECT_TRUE(pc::ed25519_point_decodes(fixed<32>(v))) << h;
        EXPECT_TRUE(pc::ed25519_has_small_order(fixed<32>(v))) << h;
        // libsodium's own check agrees that these are not usable points.
        EXPECT_EQ(crypto_core_ed25519_is_valid_point(v.data()), 0) << h;
    }
}

TEST(Random, HexHasRequestedLengthAndVaries) {
    auto a = pc::random_hex(16), b = pc::random_hex(16);
    EXPECT_EQ(a.size(), 32u);
    // Two independent draws of 16 random bytes are equal with probability 2^-128, so this does not
    // fail by chance in practice.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The installation and signing key the update fuzzers check against: a fixed
// Ed25519 key (from a fixed seed), so that the manifest fuzzer can sign what
// it generates and reach the checks behind the signature.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nuv_windows_update/signed_manifest.h"
#include "platform/base/base64.h"

namespace update_fuzz {

inline constexpr std::int64_t kNow = 1800000000;  // 2027-01-15T08:00:00Z
inline constexpr const char* kKeyId = "nuv-update-2026-10";

struct Key {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  Key() {
    if (sodium_init() < 0) std::abort();
    unsigned char seed[crypto_sign_SEEDBYTES];
    for (std::size_t i = 0; i < sizeof seed; ++i) seed[i] = static_cast<unsigned char>(i * 7 + 1);
    crypto_sign_seed_keypair(public_key, secret_key, seed);
  }
};

inline const Key& key() {
  static const Key k;
  return k;
}

inline const signed_manifest::UpdateContext& context() {
  static const signed_manifest::UpdateContext c = [] {
    signed_manifest::UpdateContext c;
    c.app = "nuv";
    c.os = "windows";
    c.arch = "x64";
    c.target = "x86_64-pc-windows-msvc";
    c.os_version = "10.0.22631";
    c.trusted_origin = *platform::url::parse("https://updates.example.test/");
    c.current_version = *platform::base::parse_semver("1.17.127");
    c.signing_keys = {{kKeyId, platform::base::base64_encode(std::string_view(
                                   reinterpret_cast<const char*>(key().public_key), sizeof key().public_key))}};
    return c;
  }();
  return c;
}

// The envelope around a payload, signed with the fuzz key.
inline std::string signed_envelope(std::string_view payload) {
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                       key().secret_key);
  return std::string("{\"keyId\":\"") + kKeyId + "\",\"payload\":\"" + platform::base::base64_encode(payload) +
         "\",\"signature\":\"" +
         platform::base::base64_encode(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature)) +
         "\"}";
}

}  // namespace update_fuzz

// A scripted machine with a root folder on the local disk, and helpers to
// place files on its drive C.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "nuv_windows_update/native.h"
#include "platform/base/base64.h"
#include "platform/crypto/crypto.h"
#include "platform/os/files.h"
#include "platform/update_os/fake_update_os.h"

namespace test_machine {

inline const native::TrustAnchors kAnchors{"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}",
                                           "{11111111-2222-4333-8444-555555555555}", std::string(64, 'c'),
                                           "Nuvworks LLC"};

inline std::string sha_hex(const std::string& bytes) {
    auto d = platform::crypto::sha256(std::string_view(bytes));
    return platform::crypto::to_hex(d);
}

struct Disk {
    platform::os::TempFolder root = std::move(platform::os::TempFolder::create("nuv-update-test-").value());
    platform::update_os::fake::Machine machine{root.path()};

    Disk() { std::filesystem::create_directories(root.path() + "/C"); }

    // Writes a file (and its folders) at a Windows path.
    void put(const std::string& windows_path, const std::string& bytes) {
        std::string host = machine.host_path(windows_path);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        std::ofstream(host, std::ios::binary) << bytes;
    }
    void folder(const std::string& windows_path) {
        std::filesystem::create_directories(machine.host_path(windows_path));
    }
    bool exists(const std::string& windows_path) const {
        return std::filesystem::exists(std::filesystem::symlink_status(machine.host_path(windows_path)));
    }
    std::string read(const std::string& windows_path) const {
        return platform::os::read_file(machine.host_path(windows_path)).value_or("");
    }
};

// Signs release envelopes with a key pair made for the test, under the key
// id of the built-in table.
struct Signer {
    unsigned char pk[32], sk[64];
    Signer() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(pk, sk);
    }
    std::string keys_json() const {
        return "{\"nuv-update-2026-10\":\"" + platform::base::base64_encode(std::string(reinterpret_cast<const char*>(pk), 32)) + "\"}";
    }
    std::string envelope(const std::string& payload) const {
        unsigned char sig[64];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), sk);
        return "{\"keyId\":\"nuv-update-2026-10\",\"payload\":\"" + platform::base::base64_encode(payload) + "\",\"signature\":\"" +
               platform::base::base64_encode(std::string(reinterpret_cast<const char*>(sig), 64)) + "\"}";
    }
};

}  // namespace test_machine

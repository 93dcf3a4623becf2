// File fingerprints for exports: which file a path names (kept open so the
// identity cannot be reused) and the digest of its content.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>

#include "platform/os/files.h"

namespace atomic_file {

using FileError = platform::os::FileError;

inline constexpr std::string_view kNotRegularFile = "Export requires a regular file";

// Device and inode of an open file; the descriptor stays open while any copy
// of the identity exists.
struct FileIdentity {
    platform::os::FileIdentity id;
    std::shared_ptr<platform::os::UniqueFd> handle;
    bool operator==(const FileIdentity& other) const { return id == other.id; }
};

struct FileFingerprint {
    FileIdentity identity;
    std::array<std::uint8_t, 32> sha256{};
    bool operator==(const FileFingerprint&) const = default;
};

// Opens the file (links followed), keeps its identity and hashes its content.
std::expected<FileFingerprint, FileError> open_and_hash(const std::string& path);

// A path with its fingerprint, or the text of the failure that prevented it.
struct InputFingerprint {
    std::string path;
    std::variant<FileFingerprint, std::string> result;
    bool operator==(const InputFingerprint&) const = default;
};

InputFingerprint input_fingerprint(const std::string& path);

}  // namespace atomic_file

// The files a media viewer watches for changes made by other programs: the
// owner's document and the local picture it shows, each with a fingerprint
// of its bytes taken when the viewer opened.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media_viewer {

inline constexpr std::size_t HASH_READ_SIZE = 64 * 1024;

// The SHA-256 of a file's bytes, or the kind of error that kept it from
// being read (an errno value; kNotRegularFile for folders).
struct Fingerprint {
  std::optional<std::array<std::uint8_t, 32>> digest;
  int error = 0;
  static constexpr int kNotRegularFile = -1;
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// Reads the file through one 64 KiB buffer; symbolic links are followed.
Fingerprint hash_file(const std::string& path);

enum class WatchedFileKind : std::uint8_t { Document = 0, Image = 1 };

struct WatchedFile {
  std::string path;
  WatchedFileKind kind = WatchedFileKind::Document;
  Fingerprint fingerprint;
  friend bool operator==(const WatchedFile&, const WatchedFile&) = default;
};

// The first entry whose file no longer has its recorded fingerprint; the
// entries after it are not read.
std::optional<WatchedFile> first_changed_file(const std::vector<WatchedFile>& files);

}  // namespace media_viewer

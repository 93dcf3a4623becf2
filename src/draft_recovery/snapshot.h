// Recovery copies: the file that brings back one window's unsaved document
// after a crash (its Markdown, style, location and staged images), how it is
// read with size caps, written compactly, and turned back into a document.
// Nothing here changes the recovery folder.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_package/package.h"
#include "document_style/document_style.h"

namespace draft_recovery {

// Sizes checked before any data is used.
inline constexpr std::size_t kMaxRecoveryFileBytes = 134'217'728;       // a copy that is read
inline constexpr std::size_t kMaxSnapshotBytes = 134'217'728;           // the encoded JSON that is written
inline constexpr std::size_t kMaxImportedImageBytes = 33'554'432;       // one staged image
inline constexpr std::size_t kMaxImportedImagesTotalBytes = 67'108'864; // all staged images of a copy
inline constexpr std::size_t kMaxAssetDataChars = 44'739'244;           // Base64 of 32 MiB
inline constexpr std::size_t kMaxAssetDataTotalChars = 89'478'488;      // Base64 of 64 MiB

// Copies are written in the framed form: a first line "NUV-DRAFT/3 " with
// the byte length of a compact JSON header and the header's CRC-32, the
// header (every field of the snapshot but the text, plus the text's byte
// length and CRC-32), then the Markdown bytes exactly as they are. So every
// byte after the first line is checked: a changed letter of a path or of the
// style makes the copy damaged, not a copy of another document. Earlier
// forms are still read: "NUV-DRAFT/2 " (the same without the header's
// checksum, whose header is taken as it stands) and one JSON object with
// the text as a JSON string.
inline constexpr std::uint32_t kSnapshotVersion = 3;
inline constexpr std::uint32_t kUncheckedHeaderVersion = 2;
inline constexpr std::uint32_t kJsonSnapshotVersion = 1;
inline constexpr std::string_view kFramedMagic = "NUV-DRAFT/3 ";
inline constexpr std::string_view kUncheckedHeaderMagic = "NUV-DRAFT/2 ";

inline constexpr std::string_view kFileTooLarge = "Recovery file exceeds its size limit";
inline constexpr std::string_view kNotRegularFile = "Recovery file is not a regular file";
inline constexpr std::string_view kInvalidSnapshot = "Unsupported or invalid recovery snapshot";
inline constexpr std::string_view kDamagedSnapshot = "Recovery copy is damaged or incomplete";
inline constexpr std::string_view kAssetsTooLarge = "Recovery assets exceed size limit";
inline constexpr std::string_view kUnexpectedImageEntry = "Unexpected imported image entry";
inline constexpr std::string_view kImportedMediaTooLarge = "Imported media exceeds recovery size limit";
inline constexpr std::string_view kSnapshotTooLarge = "Recovery snapshot exceeds size limit";
inline constexpr std::string_view kRecoveryFolderUnavailable = "Local recovery folder is unavailable";

// One image an import staged, carried inside the copy.
struct DraftAsset {
  std::string source;    // full path of the staged file when the copy was written
  std::string portable;  // staging folder name + "/" + file name
  std::string name;      // file name
  std::string data;      // the bytes in standard Base64
  bool operator==(const DraftAsset&) const = default;
};

// Markdown held elsewhere (a window's document text, kept in shared
// pieces), which a copy is written from without a copy of its own: its
// bytes are `pieces` in order, kept alive by `owner`.
struct SharedMarkdown {
  std::vector<std::string_view> pieces;
  std::shared_ptr<const void> owner;
  bool operator==(const SharedMarkdown&) const = default;
};

struct DraftSnapshot {
  std::uint32_t version = kSnapshotVersion;
  std::uint32_t owner_pid = 0;
  std::optional<std::string> original_path;  // none for a never-saved document
  std::optional<std::string> base_dir;       // folder relative links resolved against
  std::string source;                        // rich Markdown
  // The rich Markdown when it is held elsewhere (`source` is then empty):
  // a copy being written; a copy read back holds `source`.
  std::optional<SharedMarkdown> shared_source;
  document_style::DocumentStyle style;
  std::uint64_t modified_at = 0;  // whole Unix seconds
  std::vector<DraftAsset> assets;
  bool operator==(const DraftSnapshot&) const = default;

  // The rich Markdown's bytes in order: the shared pieces, else `source`.
  std::vector<std::string_view> source_pieces() const;
};

// Non-empty, not starting with ".", only ASCII letters, digits, "-" and ".".
bool is_valid_asset_name(std::string_view name);

// Whole Unix seconds of a time point; 0 before 1970.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point when);

// "{pid}-{random as 16 lower-case hex digits}.json".
std::string copy_file_name(std::uint32_t pid, std::uint64_t random);

// The folder of every recovery copy: "drafts" in the per-user data folder;
// kRecoveryFolderUnavailable when there is none.
std::expected<std::string, std::string> recovery_folder();

// Reads a whole regular file (a symbolic link is not followed) that must not
// be larger than `limit`: checked from its size first and again while
// reading, so a huge or growing file is never read whole.
std::expected<std::string, std::string> read_capped(const std::string& path, std::size_t limit);

// Parses and checks the bytes of a copy in any form: kDamagedSnapshot for
// bytes that do not parse into a snapshot, a framed copy whose lengths or
// checksums do not hold, or a cut one; kInvalidSnapshot and kAssetsTooLarge
// for the version, asset-name and asset-size checks.
std::expected<DraftSnapshot, std::string> parse_snapshot(std::string_view bytes);

// read_capped with kMaxRecoveryFileBytes, then parse_snapshot.
std::expected<DraftSnapshot, std::string> read_snapshot(const std::string& path);

// Packs the image files of a staging folder, in listing order.
std::expected<std::vector<DraftAsset>, std::string> collect_imported_images(const std::string& folder);

// The framed bytes of a copy (header keys in fixed order, the text as it is).
std::expected<std::string, std::string> encode_snapshot(const DraftSnapshot& snapshot);
// The framed bytes before the text (the first line and the header): a copy
// is these followed by the snapshot's source pieces.
std::expected<std::string, std::string> encode_snapshot_head(const DraftSnapshot& snapshot);

struct MaterializedSnapshot {
  std::string markdown;
  std::shared_ptr<nuv_package::StagedImages> staged_images;  // null without assets
};

// Rebuilds the document text for a restore: the images are staged in a new
// private folder (in `staging_parent`, else the system's temporary folder)
// and destinations that named them, in the body and in stored block copies
// of tracked changes, are pointed at the new files.
std::expected<MaterializedSnapshot, std::string> materialize_snapshot(
    const DraftSnapshot& snapshot, const std::optional<std::string>& staging_parent = std::nullopt);

}  // namespace draft_recovery

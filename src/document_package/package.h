// The document package (.nuvpack, also read as .mdpack): one ZIP archive of
// stored entries holding "document.nuv.md", "manifest.yaml", an optional
// "styles.yaml" and the document's local images as "assets/image-<k>[.ext]".
//
// Writing builds the archive in memory and writes nothing; it refuses
// (before building) what a reader would refuse: per-entry limits, at most
// 512 entries, 128 MiB of entry data and a 64 MiB archive. Only regular
// files whose bytes are an image are packaged; a file outside the
// document's folder only when the caller confirms it.
//
// Reading treats the package as untrusted: the file size, the end record,
// the entry count, every entry path, and every declared and actual size are
// checked before the data is used, reads are capped at their limit plus one
// byte, entry names never become paths (images are staged under generated
// names in a new private temporary folder), and a refused package leaves
// nothing on disk. Reader failures read "Invalid or unsupported NUV
// package: " and a reason; writer refusals of limits read "Cannot save NUV
// package: " and a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document_style/document_style.h"

namespace nuv_package {

// ---- Limits ------------------------------------------------------------------

inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{64} << 20;
inline constexpr std::size_t kMaxEntries = 512;
inline constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{32} << 20;
inline constexpr std::uint64_t kMaxTotalBytes = std::uint64_t{128} << 20;
inline constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t{8} << 20;
inline constexpr std::uint64_t kMaxTextBytes = std::uint64_t{128} << 10;  // manifest and styles file

inline constexpr std::string_view kDocumentEntry = "document.nuv.md";
inline constexpr std::string_view kManifestEntry = "manifest.yaml";
inline constexpr std::string_view kStylesEntry = "styles.yaml";

inline constexpr std::string_view kSavePrefix = "Cannot save NUV package: ";
inline constexpr std::string_view kReadPrefix = "Invalid or unsupported NUV package: ";

// The limit of an entry by its name.
std::uint64_t entry_limit(std::string_view name);

struct PlannedEntry {
  std::string name;
  std::uint64_t size = 0;
};

// One entry alone: its own limit, then whether it alone would pass 64 MiB.
std::expected<void, std::string> check_entry_size(std::string_view name, std::uint64_t size);
// An ordered entry list: count, each entry's limit, running total, running estimate.
std::expected<void, std::string> check_archive_size(const std::vector<PlannedEntry>& entries);

// ---- Shared operations -----------------------------------------------------------

// http://, https:// (any ASCII case), data:, mailto:, xmpp:; never for texts under 5 bytes.
bool is_external_destination(std::string_view destination);
// "assets/image-<k>" + "." + the lowered extension when it is 1 to 10 ASCII letters or digits.
std::string asset_entry_name(std::string_view path, std::size_t k);
// YAML double-quoted: backslash, double quote, tab, line feed and carriage
// return as \\ \" \t \n \r, every other non-printable character escaped too.
std::string yaml_quote(std::string_view text);
// The package path a destination names: "file://" dropped, cut at "?" or "#",
// %XX decoded, invalid UTF-8 replaced; none for an empty destination or "file://" alone.
std::optional<std::string> decode_file_reference(std::string_view destination);
// Destinations of every image of the body after the front matter, in order.
std::vector<std::string> image_destinations(std::string_view markdown);
// Whether an entry path or manifest path is safe: 1 to 4,096 bytes, no
// leading "/", no NUL, ":" or "\", no empty, "." or ".." piece.
bool is_safe_package_path(std::string_view path);

// The writer's destination mapping: the mapped text, or the destination unchanged.
std::string lookup_asset_name(const std::map<std::string, std::string, std::less<>>& mapping,
                              std::string_view destination);
// The reader's mapping: a destination decoding to a listed asset becomes the
// staged file's path plus the destination's "#" fragment; others stay.
std::string map_asset_path(const std::map<std::string, std::string, std::less<>>& listed_assets,
                           std::string_view staging_folder, std::string_view destination);

// ---- Writing -------------------------------------------------------------------

struct WriteOptions {
  // Asked for an image file outside the document's folder (its canonical
  // path); such a file is packaged only when this returns true.
  std::function<bool(const std::string& canonical_path)> confirm_outside_folder;
};

// The archive bytes, or the user-facing message. Writes no file.
std::expected<std::string, std::string> write_package(std::string_view markdown,
                                                      const document_style::DocumentStyle& style,
                                                      const std::optional<std::string>& document_folder,
                                                      bool embed_style, const WriteOptions& options = {});

// The manifest and styles texts as the writer lays them out.
std::string manifest_text(bool with_styles, bool embed_style, std::string_view title,
                          const std::vector<std::string>& assets);
std::string styles_text(const document_style::DocumentStyle& style);
// Front-matter title, else first level-1 heading, else "Untitled Document".
std::string package_title(std::string_view markdown);

// ---- Reading -------------------------------------------------------------------

// Images written into a private temporary folder ("nuv-images-" + 6
// characters) that is removed with its files when the last holder lets go.
class StagedImages {
 public:
  StagedImages(const StagedImages&) = delete;
  StagedImages& operator=(const StagedImages&) = delete;
  ~StagedImages();
  const std::string& folder() const { return folder_; }
  const std::vector<std::string>& files() const { return files_; }

  // Writes each (name, bytes) into a new folder; names may hold only ASCII
  // letters, digits, "-" and ".", must not start with "." and must be unique.
  static std::expected<std::shared_ptr<StagedImages>, std::string> stage(
      const std::vector<std::pair<std::string, std::string>>& images,
      const std::optional<std::string>& parent = std::nullopt);

 private:
  StagedImages() = default;
  std::string folder_;
  std::vector<std::string> files_;
};

struct PackageContents {
  std::string archive;   // the package file as read
  std::string document;  // destinations rewritten to the staged images
  std::optional<document_style::DocumentStyle> style;
  std::shared_ptr<StagedImages> staged_images;  // null without assets
  std::optional<bool> embed_style;
};

struct Manifest {
  std::string document;
  std::optional<std::string> styles;
  std::optional<bool> embed_style;
  std::vector<std::string> assets;
};

// Entry path to data, as the reader collected them.
using EntryTable = std::map<std::string, std::string, std::less<>>;

std::expected<std::string, std::string> read_text_entry(const EntryTable& entries, std::string_view name,
                                                        std::uint64_t limit);
// Reads and checks a styles file; the reason alone (no prefix).
std::expected<document_style::DocumentStyle, std::string> read_package_style(const EntryTable& entries,
                                                                             std::string_view name);
// Reads and checks a manifest text; the reason alone (no prefix).
std::expected<Manifest, std::string> read_manifest(std::string_view text);

struct ReadOptions {
  std::optional<std::string> staging_parent;  // the system's temporary folder when none
};

std::expected<PackageContents, std::string> read_package(const std::string& path, const ReadOptions& options = {});
// The same over bytes already in memory (from step 4 on).
std::expected<PackageContents, std::string> read_package_bytes(std::string archive, const ReadOptions& options = {});

// Whether a path names a package (".nuvpack" or ".mdpack", any ASCII case).
bool is_package_path(std::string_view path);

}  // namespace nuv_package

// Reading a document file for a window, away from the UI thread: the text
// (or a document package's document), its parse and the style it opens with.
// Touches no window state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document_package/package.h"
#include "document_style/document_style.h"
#include "nuv_document/block.h"

namespace nuv::file_lifecycle {

// The largest document file a window reads (128 MiB); larger files are
// refused with a message instead of being read.
inline constexpr std::size_t kDocumentReadCap = std::size_t{128} << 20;

// Size, times and identity of a file: equal signatures of one path mean the
// file was not written in between.
struct FileSignature {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t mtime_ns = 0, ctime_ns = 0;
  bool operator==(const FileSignature&) const = default;
};
std::optional<FileSignature> file_signature(const std::string& path);

struct LoadedDocument {
  std::string path;  // as requested
  std::string text;  // the file's bytes unchanged (byte-order mark and CRLF kept), or the package's document
  nuv_document::ParsedDocument parsed;
  std::string style_name = "default";
  document_style::DocumentStyle style;
  bool style_embedded = false;
  std::shared_ptr<nuv_package::StagedImages> package_assets;  // packages only
  std::optional<std::string> package_bytes;                   // packages only
  bool rich = false;
  // The file as it was while its bytes were read (none for a package).
  std::optional<FileSignature> signature;
};

// Reads, parses and styles the document at `path`. Errors read "could not
// read " + path + ": " + the reason (missing file, folder, no permission,
// over the read cap, not UTF-8, binary content, changed while being read),
// or the package reader's own message. Removes stale temporary files of
// killed saves from the document's folder.
std::expected<LoadedDocument, std::string> read_document(const std::string& path);

// The whole file as text, within the read cap; the reason alone on failure.
// `signature`, when given, takes the file's as it was while it was read.
std::expected<std::string, std::string> read_document_text(const std::string& path,
                                                           std::size_t cap = kDocumentReadCap,
                                                           std::optional<FileSignature>* signature = nullptr);

bool is_package_path(std::string_view path);

}  // namespace nuv::file_lifecycle

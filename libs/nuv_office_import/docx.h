// The DOCX importer: a Word document (transitional Office Open XML) turned
// into the blocks of a new rich Markdown document, with its comments and
// tracked changes when asked to keep them, its images ready for staging,
// the dominant typography of each style role, and a report of what was
// simplified or left out.
//
// Contract:
// - A Word file is untrusted input. The file is read up to 32 MiB plus one
//   byte; the archive may list at most 512 entries whose declared sizes are
//   at most 32 MiB each and 64 MiB together; an entry that is read may hold
//   at most 8 MiB and may not inflate more than kMaxCompressionRatio times
//   its stored size; entry names that start with "/", hold "\" or ":", or
//   have a "." or ".." piece are refused; XML is read without document type
//   declarations, entity expansion or network access, with at most 150,000
//   nodes per part and 63 ancestors per node; the whole import has a
//   15-second budget and stops at its cancel flag.
// - Nothing is written anywhere: the result holds the image bytes; staging
//   them in a folder is assets.h.
// - Every failure is one OfficeImportError; no partial result survives it.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace nuv_office_import {

enum class DocxImportMode : std::uint8_t { PreserveReview = 0, FinalText = 1 };

struct OfficeImportError {
  enum class Kind : std::uint8_t { InvalidDocument = 0, LimitExceeded = 1, Canceled = 2, ReadFailed = 3 };
  Kind kind = Kind::InvalidDocument;
  std::string message;  // InvalidDocument and ReadFailed

  static OfficeImportError invalid(std::string message) { return {Kind::InvalidDocument, std::move(message)}; }
  static OfficeImportError limit() { return {Kind::LimitExceeded, {}}; }
  static OfficeImportError canceled() { return {Kind::Canceled, {}}; }
  static OfficeImportError read_failed(std::string message) { return {Kind::ReadFailed, std::move(message)}; }
  bool operator==(const OfficeImportError&) const = default;
};

inline constexpr std::string_view kInvalidPrefix = "Invalid or unsupported DOCX: ";
inline constexpr std::string_view kLimitText = "Document exceeds import size, complexity, or time limits";
inline constexpr std::string_view kCanceledText = "Import canceled";
inline constexpr std::string_view kReadFailedPrefix = "Could not read document: ";

// The sentence the user sees.
std::string error_text(const OfficeImportError& error);

// One image taken from the package: "image-" + counter (at least three
// digits) + "." + "png", "jpg", "gif" or "webp", and its bytes unchanged.
struct StagedImage {
  std::string name;
  std::string bytes;
  bool operator==(const StagedImage&) const = default;
};

// Resolved font, size and spacing of some text (Word units: half-points and
// twips; `line` in 240ths of a line for Auto, twips for Fixed, 0 unset).
struct TypographySignature {
  enum class LineRule : std::uint8_t { Fixed = 0, Auto = 1 };
  std::optional<std::string> font_family;
  std::optional<std::uint16_t> font_size;
  std::optional<std::uint16_t> spacing_before;
  std::optional<std::uint16_t> spacing_after;
  std::optional<LineRule> line_rule;
  std::uint16_t line = 0;

  bool operator==(const TypographySignature&) const = default;
  auto operator<=>(const TypographySignature&) const = default;
  bool empty() const { return !font_family && !font_size && !spacing_before && !spacing_after && !line_rule; }
};

struct DocxImportResult {
  std::vector<nuv_document::BlockData> blocks;  // never empty
  nuv_document::FrontMatter front_matter;        // comments and revisions only
  std::vector<StagedImage> staged_images;
  std::vector<std::string> report_notes;  // ascending byte order, each once
  std::map<std::string, TypographySignature> role_typography;
};

// Image blocks refer to their staged image by this prefix and the name.
inline constexpr std::string_view kImportDestinationPrefix = "nuv-import:";

// Limits.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{32} << 20;
inline constexpr std::uint64_t kMaxEntryDeclaredBytes = std::uint64_t{32} << 20;
inline constexpr std::uint64_t kMaxTotalDeclaredBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxReadEntryBytes = std::uint64_t{8} << 20;
inline constexpr std::size_t kMaxEntries = 512;
// Declared over stored size above which an entry is not inflated.
inline constexpr std::uint64_t kMaxCompressionRatio = 200;
inline constexpr std::size_t kMaxXmlNodes = 150000;
inline constexpr std::size_t kMaxAncestors = 63;
inline constexpr double kBudgetSeconds = 15.0;

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

namespace docx {

// The file at `path` (extension "docx" in any letter case, a regular file).
std::expected<DocxImportResult, OfficeImportError> import_docx_file(const std::string& path, const CancelFlag& cancel,
                                                                    DocxImportMode mode);
// The same over bytes already in memory.
std::expected<DocxImportResult, OfficeImportError> import_docx_bytes(std::string_view bytes, const CancelFlag& cancel,
                                                                     DocxImportMode mode);

}  // namespace docx

}  // namespace nuv_office_import

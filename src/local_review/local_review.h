// Local feedback: comments on plain Markdown documents, kept beside the
// document in one per-user store file ("local-feedback-v1.json" in the
// per-user data folder) so that the Markdown itself is never touched.
//
// Each remark anchors its passage by the block's section headings, a label,
// the SHA-256 of the block's whole text and the quoted bytes, so that it is
// found again while its blocks are unchanged and reported as unresolved
// once they changed or became ambiguous.
//
// The store is read whole and rewritten whole, atomically, by each change.
// A file that cannot be read, is larger than 16 MiB, has another schema or
// breaks a limit is refused with a message and left exactly as it is: no
// operation ever replaces it, until it is repaired or removed by hand.
// load_remarks, save_remarks and move_feedback hold one process-wide lock
// from their read to their write; nothing else touches the file.
//
// Every operation returns its result or a sentence for the user; none shows
// anything itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace local_review {

// ---- Texts ----------------------------------------------------------------

inline constexpr std::string_view kAppDataUnavailable = "Local application data is unavailable";
inline constexpr std::string_view kStoreTooLarge = "Local feedback storage exceeds 16 MiB; existing data was preserved";
inline constexpr std::string_view kStoreUnreadable = "Local feedback could not be read; existing data was preserved: ";
inline constexpr std::string_view kUnsupportedVersion = "Unsupported local feedback version; existing data was preserved";
inline constexpr std::string_view kInvalidData = "Invalid local feedback data; existing storage was preserved";
inline constexpr std::string_view kStoreFull = "Local feedback storage is full; existing data was preserved";
inline constexpr std::string_view kTooManyRemarks =
    "This document has 512 local comments. Resolve a comment before adding another.";
inline constexpr std::string_view kFeedbackChanged =
    "Feedback changed in another window. Reopen Review before retrying; your comment text is kept.";
inline constexpr std::string_view kDestinationHasFeedback =
    "Destination already has local feedback; existing feedback was preserved";
inline constexpr std::string_view kSelectPassage =
    "Select a passage and enter a reviewer name and a comment (up to 64 KiB).";
inline constexpr std::string_view kPassageUnavailable = "The selected passage is no longer available";
inline constexpr std::string_view kSelectNonEmptyText = "Select non-empty text for the comment";
inline constexpr std::string_view kSelectSmallerPassage = "Select a smaller passage (up to 64 KiB per block).";
inline constexpr std::string_view kUnresolvedNote = "**Unresolved — original passage was removed or is ambiguous.**";

// ---- Limits ----------------------------------------------------------------

inline constexpr std::size_t kMaxStoreBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxRemarksPerDocument = 512;
inline constexpr std::size_t kMaxIdBytes = 128;
inline constexpr std::size_t kMaxAuthorBytes = 256;
inline constexpr std::size_t kMaxBodyBytes = 65536;
inline constexpr std::size_t kMaxAnchors = 32;
inline constexpr std::size_t kMaxQuoteBytes = 65536;
inline constexpr std::size_t kMaxHeadings = 6;
inline constexpr std::uint8_t kSchema = 1;
inline constexpr std::string_view kStoreFileName = "local-feedback-v1.json";

// ---- Records ----------------------------------------------------------------

// One heading of a passage's section path: written as [level, text].
struct AnchorHeading {
  std::uint8_t level = 0;
  std::string text;  // normalized as reading anchors normalize it
  bool operator==(const AnchorHeading&) const = default;
};

// Where one block's part of a passage was.
struct RemarkAnchor {
  std::vector<AnchorHeading> headings;  // outermost first; a heading's own heading last
  std::string heading_label;            // display only
  std::string context_id;               // SHA-256 of the block's whole text, 64 hex digits
  std::string quote;                    // the commented bytes of the block's text
  bool operator==(const RemarkAnchor&) const = default;
};

struct Remark {
  std::string id;
  std::string author;
  std::string body;
  std::vector<RemarkAnchor> anchors;  // one per commented block, in document order
  bool operator==(const Remark&) const = default;
};

struct FileRemarks {
  std::string path;  // normalized, as of the last save or move
  std::vector<Remark> remarks;
  bool operator==(const FileRemarks&) const = default;
};

struct Store {
  std::uint8_t schema = kSchema;
  std::map<std::string, FileRemarks> files;  // by document key, in byte order
  bool operator==(const Store&) const = default;
};

// A selected passage of one top-level block: byte offsets into its text,
// end exclusive.
struct PassageRange {
  std::size_t block = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const PassageRange&) const = default;
};

// ---- Paths ------------------------------------------------------------------

// The store file in the per-user data folder.
std::expected<std::string, std::string> store_path();

// The canonical path when the path exists; else the normalized parent
// joined with the last name; else an absolute path as it is; else the
// current folder joined with the path. Never fails.
std::string normalize_path(std::string_view path);

// The SHA-256 of the normalized path in 64 lowercase hexadecimal digits.
std::string document_key(std::string_view document_path);

// ---- The store ---------------------------------------------------------------

// Reading and writing the whole store without the lock (for the locked
// operations below, and for tests).
std::expected<Store, std::string> load_store(const std::string& store_path);
// The store held by a file's bytes, checked as load_store checks them.
std::expected<Store, std::string> parse_store(std::string_view bytes);
std::expected<void, std::string> save_store(const std::string& store_path, const Store& store);
// The compact JSON text of a store.
std::expected<std::string, std::string> serialize_store(const Store& store);

// The document's remarks (empty when it has none). Creates nothing.
std::expected<std::vector<Remark>, std::string> load_remarks(const std::string& store_path,
                                                             std::string_view document_path);

// Replaces the document's remarks, provided the store still holds
// `expected` for it (another window may have changed them). An empty list
// removes the document's entry. The store file is written in every
// successful case.
std::expected<void, std::string> save_remarks(const std::string& store_path, std::string_view document_path,
                                              std::span<const Remark> expected, std::span<const Remark> remarks);

// After a document or folder moved: its entries (and those of documents
// below a moved folder) go under the keys of their new paths. Writes only
// when something moved; refuses, changing nothing, when a new key is taken.
std::expected<void, std::string> move_feedback(const std::string& store_path, std::string_view old_path,
                                               std::string_view new_path);

// ---- Remarks over the document's blocks ---------------------------------------

// A new remark (not stored) over consecutive passages, or a refusal.
std::expected<Remark, std::string> new_remark(std::span<const nuv_document::BlockData> blocks,
                                              std::span<const PassageRange> passages, std::string_view author,
                                              std::string_view body);

// The block where the remark's passage starts, when exactly one run of
// consecutive blocks matches all its anchors.
std::optional<std::size_t> resolve_remark(const Remark& remark, std::span<const nuv_document::BlockData> blocks);

// The first anchor's label; else its headings joined with " / "; else "Document".
std::string remark_label(const Remark& remark);

// The quotes of all anchors, separated by a blank line.
std::string remark_quote(const Remark& remark);

// The Markdown feedback report of a document's remarks.
std::string feedback_markdown(std::string_view document_path, std::span<const Remark> remarks,
                              std::span<const nuv_document::BlockData> blocks);

}  // namespace local_review

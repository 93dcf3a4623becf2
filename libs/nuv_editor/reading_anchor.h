// Reading anchors: a place in a document (a block and a byte offset in its
// text) kept in a form that survives edits, reloads and outside changes: the
// block's section (its chain of enclosing headings), its kind label, its
// normalized text, which occurrence of that combination it is, the offset
// and, as a last resort, the old block number. Plus the bounded, change-
// checked reads of a document file that another program changed.
//
// Every operation takes the document's blocks, or blocks described by what
// anchoring needs of them (AnchorBlock): the heading level, the kind label
// of the block's type and its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace reading_anchor {

inline constexpr size_t kNormalizedChars = 256;

// Whitespace removed, every other character replaced by its full lowercase
// mapping; past 256 characters cut, with "#" and the FNV-1a hash of the whole
// sequence as 16 lowercase hexadecimal digits appended.
std::string normalize_text(std::string_view text);

// What anchoring needs of one block.
struct AnchorBlock {
  uint8_t heading_level = 0;  // 1 to 6 for a heading, 0 for any other block
  std::string kind_label;     // "heading-N", or the block type in debug notation
  std::string_view text;
};

// "heading-" and the level, for headings of level 1 to 6.
std::string heading_kind_label(uint8_t level);

// A text value as kind labels write it: in double quotes, with a double
// quote or backslash preceded by a backslash, tab, carriage return, line
// feed and NUL as \t, \r, \n and \0, and other non-printable characters as
// \u{hex}. Labels of other block types are built from such values by the
// caller ("FencedCodeBlock { info: \"text\" }").
std::string label_text(std::string_view text);

struct SectionHeading {
  uint8_t level = 0;
  std::string text;  // normalized
  uint32_t occurrence = 0;
  bool operator==(const SectionHeading&) const = default;
};

using SectionContext = std::vector<SectionHeading>;

struct StoredAnchor {
  SectionContext headings;
  std::string kind;
  std::string context;
  uint32_t occurrence = 0;
  size_t offset = 0;
  size_t ordinal = 0;
  bool operator==(const StoredAnchor&) const = default;
};

struct AnchorPosition {
  size_t block = 0;
  size_t offset = 0;
  bool operator==(const AnchorPosition&) const = default;
};

// "heading-N" for headings; otherwise the block type in debug notation, e.g.
// "Paragraph", "BulletList { indent: 0 }" or
// "Image { src: \"markdown.svg\", width_percent: Some(50) }".
std::string kind_label(const nuv_document::BlockType& type);

// What anchoring needs of a document block (the text is not copied).
AnchorBlock anchor_block(const nuv_document::BlockData& block);

// One section context per block, in block order.
std::vector<SectionContext> block_contexts(std::span<const AnchorBlock> blocks);
std::vector<SectionContext> block_contexts(std::span<const nuv_document::BlockData> blocks);

// The anchor of a place; nothing when the index is out of range.
std::optional<StoredAnchor> anchor_for_block(std::span<const AnchorBlock> blocks, size_t index, size_t offset);
std::optional<StoredAnchor> anchor_for_block(std::span<const nuv_document::BlockData> blocks, size_t index,
                                             size_t offset);

// The best matching place in a possibly different block list; nothing for an
// empty list.
std::optional<AnchorPosition> resolve_anchor(const StoredAnchor& anchor, std::span<const AnchorBlock> blocks);
std::optional<AnchorPosition> resolve_anchor(const StoredAnchor& anchor,
                                             std::span<const nuv_document::BlockData> blocks);

// ---- External document reads ---------------------------------------------------

inline constexpr size_t kExternalReadLimit = 16'777'216;

inline constexpr std::string_view kNotARegularFile = "not a regular file";
inline constexpr std::string_view kExceedsRefreshLimit = "external document exceeds refresh size limit";
inline constexpr std::string_view kChangedWhileRead = "external document changed while being read";

struct ExternalDocument {
  std::string path;
  std::string text;
  bool operator==(const ExternalDocument&) const = default;
};

struct ExternalReadError {
  enum class Category : uint8_t { InvalidInput, InvalidData, WouldBlock, System };
  Category category = Category::System;
  std::string message;
  int system_error = 0;  // the errno of a system failure
};

// Reads the file whole, refusing what is not a regular file, files over
// `limit` bytes, files that change during the read and text that is not
// UTF-8. Blocking; for a background task.
std::expected<ExternalDocument, ExternalReadError> read_external_document(const std::string& path,
                                                                          size_t limit = kExternalReadLimit);

// Reports a fresh read only when the slot holds a read of the same path with
// the same text; otherwise the fresh read replaces the slot's content.
std::optional<ExternalDocument> settle_external_read(std::optional<ExternalDocument>& slot, ExternalDocument fresh);

// Whether a finished read still applies to the window's document.
bool external_read_still_current(const ExternalDocument& read, std::string_view expected_path,
                                 std::string_view expected_text, uint64_t generation_at_start,
                                 uint64_t current_generation, std::optional<std::string_view> current_path,
                                 bool refused);

// Path equality by components: "/" and "\" both separate; repeated and
// trailing separators and interior "." components do not matter; case does.
bool same_document_path(std::string_view a, std::string_view b);

}  // namespace reading_anchor

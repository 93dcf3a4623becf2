// The block clipboard: a copied selection goes to the system clipboard as
// one text entry (plain text or Markdown, for every program) whose metadata
// is a JSON record of the selected blocks (for this program).
//
// The record read back is untrusted input: it is refused whole when it is
// larger than the reader's cap, malformed, of another format, does not match
// the entry's text, or holds a block that breaks the document's invariants.
// A refused record is no error: the paste takes the entry's text instead.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "document_selection/document_selection.h"

namespace document_selection {

inline constexpr std::string_view kBlockClipboardFormat = "nuv-blocks-v1";
// Limits a record must keep to be read.
inline constexpr std::size_t kMaxRecordBytes = block_editor::kMaxClipboardJsonBytes;
inline constexpr std::uint64_t kMaxListIndent = 256;

struct ClipboardEntry {
  std::string text;
  std::string metadata;  // the BlockClipboard JSON
};

// The compact JSON of a record, members in their fixed order.
std::string write_block_clipboard(const BlockClipboard& clipboard);

// The entry for a selection: nothing when the selection is empty or invalid.
std::optional<ClipboardEntry> copy_to_block_clipboard(const DocumentSelection& selection,
                                                      std::span<const nd::BlockData> blocks);

// The record carried by a clipboard entry, only when it is valid for `text`.
std::optional<BlockClipboard> read_block_clipboard(std::string_view text, std::string_view metadata);

}  // namespace document_selection

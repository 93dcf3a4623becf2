// Selections that run from a position in one block to a position in
// another, and the pastes that replace such a selection: blocks read back
// from the block clipboard, or plain text turned into blocks.
//
// Everything here is a pure function over the document's blocks; positions
// are byte offsets into a block's UTF-8 text. An operation that meets a
// block index past the end or an offset inside a multi-byte character
// answers nothing rather than guessing.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "block_editor/block_json.h"
#include "nuv_document/block.h"

namespace document_selection {

namespace nd = nuv_document;

struct DocumentPosition {
  std::size_t block = 0;
  std::size_t offset = 0;
  auto operator<=>(const DocumentPosition&) const = default;
};

struct DocumentSelection {
  DocumentPosition anchor, head;
  DocumentPosition start() const { return anchor < head ? anchor : head; }
  DocumentPosition end() const { return anchor < head ? head : anchor; }
};

// New blocks for the old blocks first..last (both included), with the caret
// afterwards. `structured`: the blocks came from Markdown or the block
// clipboard ("Pasted Markdown"), not from plain lines ("Pasted text").
struct BlockReplacement {
  std::vector<nd::BlockData> blocks;
  std::size_t first = 0, last = 0;
  std::size_t caret_block = 0, caret_offset = 0;
  bool structured = false;
};

using BlockClipboard = block_editor::BlockClipboard;

// Mermaid, rules, images and tables: always taken whole, never cut.
bool is_whole_block_kind(const nd::BlockType& type);

// The part start..end of a block's text as a block of its own, with the
// style ranges that overlap it cut to it; nothing when the bounds are not
// character boundaries inside the text or end < start.
std::optional<nd::BlockData> block_piece(const nd::BlockData& block, std::size_t start, std::size_t end);

std::optional<std::vector<nd::BlockData>> selected_blocks(const DocumentSelection& selection,
                                                          std::span<const nd::BlockData> blocks);
// Plain text when every selected block is an unstyled paragraph (joined by
// line feeds), else the Markdown of the selected blocks.
std::optional<std::string> selected_text(const DocumentSelection& selection, std::span<const nd::BlockData> blocks);
// The clipboard text of blocks already taken from a selection.
std::string text_of_blocks(std::span<const nd::BlockData> taken);

// The clipboard text of taken blocks cut into pieces that can be written
// apart: the pieces k = 0, 1, ... joined in order are text_of_blocks.
// Piece k holds the blocks cuts[k] to cuts[k + 1]; there are at most about
// `parts` pieces (one when the blocks must be written in one go).
struct TextPieces {
  bool plain = false;  // unstyled paragraphs joined by line feeds, not Markdown
  std::vector<std::size_t> cuts;
  std::size_t count() const { return cuts.size() - 1; }
};
TextPieces text_pieces(std::span<const nd::BlockData> taken, std::size_t parts);
std::string text_piece(std::span<const nd::BlockData> taken, const TextPieces& pieces, std::size_t k);

// The blocks spliced into start..end: merged into the text around the
// selection when merging is allowed and one paragraph is inserted, else
// placed between the head of the start block and the tail of the end block.
std::optional<BlockReplacement> splice_blocks_into_selection(DocumentPosition start, DocumentPosition end,
                                                             const nd::BlockData& start_block,
                                                             const nd::BlockData& end_block,
                                                             std::vector<nd::BlockData> inserted, bool merge);

// A block clipboard record pasted over the selection. `in_cross_selection`:
// the block editor that received the paste lies inside the window's
// selection across blocks.
std::optional<BlockReplacement> paste_blocks(const BlockClipboard& clipboard, std::span<const nd::BlockData> blocks,
                                             const DocumentSelection& selection, bool in_cross_selection);

// One block per pasted line: the first keeps the start block's kind, later
// lines continue a list (numbers counting on, tasks unticked) or become
// paragraphs.
std::vector<nd::BlockData> blocks_from_lines(std::span<const std::string> lines, const nd::BlockData& start_block);

// Text pasted over the selection: Markdown structure or inline styles are
// pasted as the blocks they make, plain lines line by line.
std::optional<BlockReplacement> paste_plain_text(std::span<const nd::BlockData> blocks,
                                                 const DocumentSelection& selection, std::string_view text);

}  // namespace document_selection

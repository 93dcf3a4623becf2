// Indenting and outdenting a list item in the Markdown source: the item's
// lines (with everything nested under it) get leading spaces added or removed,
// and the result is accepted only when it parses back to the same blocks with
// the moved items one level deeper or shallower.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"

namespace nuv_document::list_indent {

struct BlockSpan {
  std::size_t first = 0;
  std::size_t last = 0;
  bool operator==(const BlockSpan&) const = default;
};

struct MarkerColumns {
  std::size_t marker = 0;
  std::size_t content = 0;
  bool operator==(const MarkerColumns&) const = default;
};

struct FoundItem {
  const StructureNode* item = nullptr;
  const StructureNode* previous = nullptr;
  const StructureNode* parent = nullptr;
  const StructureNode* list = nullptr;  // the list that holds the item
};

std::optional<BlockSpan> item_block_span(const StructureNode& node);
std::expected<MarkerColumns, SourceEditError> marker_columns(std::string_view source, const StructureNode& item);
std::optional<FoundItem> find_list_item(const ParsedDocument& doc, std::size_t block_index);
std::expected<std::string, SourceEditError> reindent_lines(std::string_view text, std::size_t current,
                                                           std::size_t target);
// The same for lines that stand behind the markers `quotes` of the quotes
// they are in (columns then count from the last marker): each line that
// holds text keeps those markers in front of it; a line of the markers
// alone stays as it is, and so does a line the quotes take lazily (behind
// fewer markers, right after a line of text: it goes on that paragraph).
// Refused where another line holding text does not start with them.
std::expected<std::string, SourceEditError> reindent_quoted_lines(std::string_view text, std::string_view quotes,
                                                                  std::size_t current, std::size_t target);
// Blocks `span` of `blocks`, their list items one level deeper or shallower.
std::vector<BlockData> reindented_blocks(std::span<const BlockData> blocks, BlockSpan span, bool deeper);
// Whether `got`, read from the source with an item moved, is `want` (a
// block as the move leaves it): the same but for the number of a numbered
// item, which its list gives.
bool reads_reindented(const BlockData& got, const BlockData& want);
bool source_uses_crlf(std::string_view source);

// The lines of the list item whose first block is a given one (its own and
// those nested under it) moved one level in or out: `text` in place of
// bytes [start, end) of the source, the item's blocks `span` then one level
// deeper or shallower. An item moved in that does not stay under the item
// above it so may with a line break above it, and one moved out over the
// items after it in its list with a blank line after it: `apart`.
//
// An empty item moved out goes past the blocks after it in the item it
// leaves (`goes_past`): in its place it would hold them, and an empty item
// that holds a list reads as no block of its own. Those blocks take its
// place, the items nested in it (blocks span.first + 1..own_last) one level
// out, and it follows them; `span` then covers them all.
struct IndentChange {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
  std::string apart;
  BlockSpan span;
  bool goes_past = false;
  std::size_t own_last = 0;
};
// Blocks `change.span` of `blocks` as the change leaves them.
std::vector<BlockData> moved_blocks(std::span<const BlockData> blocks, const IndentChange& change, bool deeper);
// Whether `new_source` reads as `old_doc` with the change made.
bool verify_reindented(const ParsedDocument& old_doc, std::string_view new_source, const IndentChange& change,
                       bool deeper, ParseMode mode);
// The change for block `block_index` of `doc`, the parse of `source`; not
// yet checked to read back.
std::variant<IndentChange, NoChange, SourceEditError> plan_list_indent(std::string_view source,
                                                                       const ParsedDocument& doc,
                                                                       std::size_t block_index, bool deeper);

// No change, an edit, or a refusal.
SourceEditOutcome change_list_indent(std::string_view source, std::size_t block_index, bool deeper, ParseMode mode);

}  // namespace nuv_document::list_indent

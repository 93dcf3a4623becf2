// Indenting and outdenting a list item in the Markdown source: the item's
// lines (with everything nested under it) get leading spaces added or removed,
// and the result is accepted only when it parses back to the same blocks with
// the moved items one level deeper or shallower.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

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
};

std::optional<BlockSpan> item_block_span(const StructureNode& node);
std::expected<MarkerColumns, SourceEditError> marker_columns(std::string_view source, const StructureNode& item);
std::optional<FoundItem> find_list_item(const ParsedDocument& doc, std::size_t block_index);
std::expected<std::string, SourceEditError> reindent_lines(std::string_view text, std::size_t current,
                                                           std::size_t target);
bool verify_reindented(const ParsedDocument& old_doc, std::string_view new_source, BlockSpan span, bool deeper,
                       ParseMode mode);
bool source_uses_crlf(std::string_view source);

// No change, an edit, or a refusal.
SourceEditOutcome change_list_indent(std::string_view source, std::size_t block_index, bool deeper, ParseMode mode);

}  // namespace nuv_document::list_indent

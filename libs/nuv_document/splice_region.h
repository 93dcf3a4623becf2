// The part of a Markdown source that an edit can affect: the stretch of whole
// top-level nodes around the changed bytes that parses alone exactly as it
// does inside the document, so that the read-back checks of the splice parse
// only that stretch instead of the whole new source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"

namespace nuv_document::source_document {

// A stretch of the current source, from the first line of the top-level node
// before the change (or the start of the body) to the end of the top-level
// node after it (or the end of the source). Its blocks are the old blocks
// first_block..end_block.
struct ReadBackRegion {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t first_block = 0;
  std::size_t end_block = 0;
  // The region starts after the start of the body: it is parsed behind one
  // blank line, so that nothing reads it as the start of a document.
  bool inner_start = false;
  // The top-level node that closes the region, when there is one; an edited
  // source is local only when this node still starts a top-level node at the
  // same place (moved by the length change).
  struct Closing {
    StructureNode::Kind kind = StructureNode::Kind::Block;
    std::size_t start = 0;
    std::size_t end = 0;
  };
  std::optional<Closing> closing;
  std::size_t closing_line = 0;  // start of the closing node's first line
};

// The first and last block index under a structure node: nothing when a
// leaf under it has no block, or when it is raw HTML or an empty container.
struct BlockIndexSpan {
  std::size_t first = 0;
  std::size_t last = 0;
};
std::optional<BlockIndexSpan> node_block_span(const StructureNode& node);

// Whether a text holds "]:", which every link reference and footnote
// definition does.
bool has_definition_mark(std::string_view text);

// The region around `touched` (the old source bytes of the changed blocks),
// when the document allows one: nothing when block ranges are empty or
// overlap its edges, or when the region would be the whole body. The region
// does not account for definitions: its inline content can depend on the
// document's link reference and footnote definitions.
std::optional<ReadBackRegion> read_back_region(std::string_view source, const ParsedDocument& doc, TextRange touched);

// The text a region of `text` (start..end) is parsed as, and where the
// region's first byte stands in it.
struct RegionText {
  std::string text;
  std::size_t lead = 0;
};
RegionText region_text(std::string_view text, std::size_t start, std::size_t end, bool inner_start);

enum class RegionCheck : std::uint8_t {
  Same,       // the new source parses to the wanted blocks
  Different,  // the region does not read back as wanted
  NotLocal,   // locality could not be shown: the whole new source must be read
};

// Whether `edited`, which is `source` with `replaced` swapped for
// `new_length` bytes, parses to the old blocks with old blocks first..end
// replaced by `replacement`. Only the region around `touched` (the source of
// the changed blocks) is parsed, with the document's definitions; neither the
// old nor the new region may hold one. `same` compares a parsed block with a wanted
// one.
using SameBlock = bool (*)(const BlockData& parsed, const BlockData& wanted);
RegionCheck check_region_read_back(std::string_view source, const ParsedDocument& doc, std::string_view edited,
                                   TextRange touched, TextRange replaced, std::size_t new_length,
                                   std::size_t first, std::size_t end, std::span<const BlockData> replacement,
                                   ParseMode mode, SameBlock same);

}  // namespace nuv_document::source_document

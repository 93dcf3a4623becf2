// Footnote numbering for pages: a copy of the document's blocks in which
// every numbered footnote reference reads "[n]" and every numbered footnote
// definition is labelled n. The blocks given are never changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace export_print {

using FootnoteReferenceMap = std::map<std::string, std::uint64_t>;   // label -> number
using FootnoteDefinitionMap = std::map<std::size_t, std::uint64_t>;  // block index -> number

// The renumbered blocks (same length and order), or nothing when no
// reference of the document has a definition.
std::optional<std::vector<nuv_document::BlockData>> number_footnotes_for_pages(
    std::span<const nuv_document::BlockData> blocks);

nuv_document::BlockData number_block_footnotes(const nuv_document::BlockData& block, std::size_t index,
                                               const FootnoteReferenceMap& references,
                                               const FootnoteDefinitionMap& definitions);

// The shown text of a block: each footnote reference whose label has a
// number replaced by "[n]", the style ranges moved to match (a reference's
// own range covers exactly its bracketed number).
struct FootnoteDisplayText {
  std::string text;
  std::vector<nuv_document::StyleRange> ranges;
};
FootnoteDisplayText footnote_display_text(std::string_view text, std::span<const nuv_document::StyleRange> ranges,
                                          const FootnoteReferenceMap& numbers);

}  // namespace export_print

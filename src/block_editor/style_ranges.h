// Maintenance of a block's style ranges under edits. The list has no
// required order and ranges may overlap; every operation keeps start < end
// for the ranges it keeps.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "nuv_document/block.h"

namespace block_editor {

// A byte range [start, end) of a block's text.
struct ByteSpan {
  size_t start = 0, end = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

namespace StyleRanges {

// Removes bytes [a, b): ranges after it move left, ranges across it shrink,
// ranges inside it go.
void remove_span(std::vector<nuv_document::StyleRange>& ranges, size_t a, size_t b);
// Inserts n bytes at p: a range strictly around p is split in two (text
// inserted at a range's end does not extend it), ranges at or after p move
// right; then each style is added over the new bytes with add_merged.
void insert_span(std::vector<nuv_document::StyleRange>& ranges, size_t p, size_t n,
                 std::span<const nuv_document::InlineStyle> styles);
// Adds [a, b) with `style`, merging it with every touching or overlapping
// range of the same style. A merged range stands where the first range it
// took stood, one of the new bytes alone at the end: edits keep the order of
// the list as the reader gave it.
void add_merged(std::vector<nuv_document::StyleRange>& ranges, size_t a, size_t b,
                const nuv_document::InlineStyle& style);

}  // namespace StyleRanges

}  // namespace block_editor

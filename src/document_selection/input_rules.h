// Markdown input rules: a line marker typed at the start of a paragraph
// ("# " to "###### ", "- ") turns the paragraph into a heading or a bullet
// item, the marker removed.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "nuv_document/block.h"

namespace input_rules {

namespace nd = nuv_document;

// The block kind of the marker made by the first `length` bytes of `text`
// (the marker's space included); nothing when they make no marker.
std::optional<nd::BlockType> marker_block_type(std::string_view text, std::size_t length);

// For a single-line paragraph that begins with a marker: the marker's length
// in bytes and the converted block (marker removed, styles moved with the
// text); nothing otherwise.
std::optional<std::pair<std::size_t, nd::BlockData>> detect_block_rule(const nd::BlockData& block);

}  // namespace input_rules

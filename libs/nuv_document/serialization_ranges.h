// The cleaned-up copy of a block's style ranges that the Markdown writer
// places its markers from.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace nuv_document::serialization_ranges {

std::vector<StyleRange> normalized_ranges(std::string_view text, std::span<const StyleRange> ranges);

// The ranges the writer puts markers around: the normalized ones that cover
// something (emphasis over whitespace alone writes nothing). Two blocks of one
// kind and text whose written ranges are equal write the same Markdown.
std::vector<StyleRange> written_ranges(std::string_view text, std::span<const StyleRange> ranges);

}  // namespace nuv_document::serialization_ranges

// The cleaned-up copy of a block's style ranges that the Markdown writer
// places its markers from.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace nuv_document::serialization_ranges {

std::vector<StyleRange> normalized_ranges(std::string_view text, std::span<const StyleRange> ranges);

}  // namespace nuv_document::serialization_ranges

// Formulas between "$" (inline) and "$$" (display) delimiters: which spans the
// document model accepts as formulas, and the formulas of a block list.
#pragma once

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "nuv_document/block.h"

namespace nuv_document {

struct MathSpan {
  std::string tex;
  TextRange range;  // delimiters included
  TextRange inner;  // delimiters excluded
  bool display = false;
  bool operator==(const MathSpan&) const = default;
};

namespace math_regions {

std::optional<MathSpan> recognize_math_span(std::string_view source, std::size_t start, std::size_t end,
                                            std::string_view tex, bool display);

// (span text with delimiters, display) of every formula of the blocks.
std::set<std::pair<std::string, bool>> collect_math_spans(std::span<const BlockData> blocks);

}  // namespace math_regions
}  // namespace nuv_document

// Short builders of the document model's values for tests.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "nuv_document/block.h"

namespace nuv_document::test_blocks {

// Values are taken by copy and moved into the model's own structs, so callers can pass
// temporaries; alignment is fixed to Left.
inline BlockData block(BlockType type, std::string text, std::vector<StyleRange> ranges = {}) {
  return BlockData{std::move(type), std::move(text), std::move(ranges), BlockAlignment::Left};
}

inline StyleRange range(std::size_t s, std::size_t e, InlineStyle style) { return StyleRange{{s, e}, std::move(style)}; }
// Takes a bare kind, so a style with an address, such as a link, needs the overload above.
inline StyleRange range(std::size_t s, std::size_t e, InlineStyle::Kind kind) { return range(s, e, InlineStyle::of(kind)); }

}  // namespace nuv_document::test_blocks

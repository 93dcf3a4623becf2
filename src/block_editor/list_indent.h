// How far a list item is drawn in from the left edge of its column.
#pragma once

#include <algorithm>
#include <cstdint>

namespace block_editor {

// Levels deeper than this are drawn at this depth, so that the text of a
// deeply nested item still wraps within the column.
inline constexpr std::uint64_t kDeepestDrawnListLevel = 16;

// 24 px a level, before zoom.
inline float list_indent_px(std::uint64_t level) {
  return static_cast<float>(std::min(level, kDeepestDrawnListLevel)) * 24;
}

}  // namespace block_editor

// Carrying a selection across a whole-text replacement: the one changed
// region is found by the common prefix and suffix of the two texts, and the
// selection's ends keep their place relative to it.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace text_offsets {

// Maps two byte offsets of `old_text` into `new_text`; returns them ordered
// (start <= end), clamped and on character boundaries of the new text.
std::pair<size_t, size_t> map_offset_across_edit(std::string_view old_text, std::string_view new_text, size_t first,
                                                 size_t second);

}  // namespace text_offsets

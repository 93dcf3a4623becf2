// Helpers shared by the line-based branches (line-based kinds, ER, mindmap
// branch moves). Internal to this module.
#pragma once

#include <string>
#include <string_view>

#include "diagram_edit/operations.h"

namespace diagram_editing::detail {

// The line end of the last item of the item's block.
std::size_t block_end_offset(const EditableDiagram& d, std::size_t index);

// Re-indents each non-blank line: its run of leading spaces becomes
// max(0, count + delta) spaces. Blank lines stay as they are.
std::string reindent_lines(std::string_view text, long delta);

bool at_line_start(std::string_view source, std::size_t offset);

// Swaps the texts [a_start, a_end) and [b_start, b_end) (a before b), keeping
// the gap between them; each text is given a line ending when it lacks one.
TextEdit swap_texts(const EditableDiagram& d, std::size_t a_start, std::size_t a_end, std::size_t b_start,
                    std::size_t b_end);

}  // namespace diagram_editing::detail

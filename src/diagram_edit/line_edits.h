// Helpers shared by the line-based branches (line-based kinds, ER, mindmap
// branch moves). Internal to this module.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>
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

// Offset just past the first line whose trimmed text is one of `texts`; the
// end of the source when there is none.
std::size_t after_line_matching(std::string_view source, std::initializer_list<std::string_view> texts);

// `text` as whole lines at `offset`: a line ending before it unless the
// offset starts a line, and one after it unless it already ends with one.
std::string whole_lines_at(const EditableDiagram& d, std::size_t offset, std::string_view text);

// The start of the line holding the last "}" before `end`.
std::optional<std::size_t> closing_brace_line_start(std::string_view source, std::size_t end);

// Deletions of line ranges, sorted by start (longer first on equal starts);
// a range starting inside an earlier kept one is dropped.
std::vector<TextEdit> range_deletions(std::vector<std::pair<std::size_t, std::size_t>> ranges);

}  // namespace diagram_editing::detail

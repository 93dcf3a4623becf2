// Alignment comment lines ("<!-- nuv:align=center -->") that keep a
// paragraph's or heading's alignment in plain Markdown.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace nuv_document::alignment {

inline constexpr std::string_view kCommentPrefix = "<!-- nuv:align=";

bool contains_alignment_comment(std::string_view text);
std::optional<BlockAlignment> alignment_of_comment_line(std::string_view line);
std::size_t leading_alignment_comment_len(std::string_view text);
std::string alignment_comment_line(BlockAlignment alignment);

// Gives each paragraph or heading that directly follows a comment line the
// comment's alignment and widens its range (body-relative) over the comment.
void apply_alignment_comments(std::string_view body, std::span<BlockData> blocks, std::span<TextRange> ranges);

}  // namespace nuv_document::alignment

// Carrying review data across a new text of the document. When the window's
// blocks are read again from a text that was edited elsewhere (in Source, by
// a merge with the file on disk, by a reload), the comments and changes still
// name the blocks of the text before. The two block lists are set side by
// side with the line diff, each block taken as one line, and every index
// follows its block; a block that is gone takes nobody else's comments: its
// comments and changes point past the last block ("Missing block").
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "review/review_state.h"

namespace review {

struct BlockCarry {
  // Old block i is new block blocks[i]; none when it is gone.
  std::vector<std::optional<std::size_t>> blocks;
  // The place in front of old block i (i up to the old count: the end) is
  // the place in front of new block places[i].
  std::vector<std::size_t> places;
};

// Matches the blocks by their content: equal blocks (a list item's counted
// number aside) in the order both lists share them; in a stretch that
// differs, a block is matched with a similar one (same text but for a part,
// at least half of it kept), and between those, blocks in equal numbers on
// both sides, each of the other's kind, are the same blocks edited.
BlockCarry carry_blocks(std::span<const BlockData> before, std::span<const BlockData> after);

// Moves every comment and change from the blocks `before` to the blocks
// `after`: a Deleted change keeps its place, the others and the comments
// their block. Returns how many lost their block.
std::size_t carry_review_across(ReviewState& state, std::span<const BlockData> before,
                                std::span<const BlockData> after);

// The status sentence for `lost` comments and changes that lost their block.
std::string lost_blocks_text(std::size_t lost);

}  // namespace review

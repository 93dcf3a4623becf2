// Changes of the window's block list as the caches kept per block follow
// them: each change replaced blocks [first, first + old_count) of the list
// as it stood by new_count blocks; an edit inside block i alone is {i, 1, 1}.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/base/vector_gap.h"
#include "platform/base/vector_room.h"

namespace nuv::editor_app {

struct BlockEdit {
  std::size_t first = 0, old_count = 0, new_count = 0;
  // The blocks are those of before at their place but for their number (a
  // list counting on): a cache of what does not show the number keeps
  // theirs. (Only for an edit in place, as many blocks as before.)
  bool numbered = false;
  bool operator==(const BlockEdit&) const = default;
};

// The review entries of blocks outside a stretch that an edit put in the
// place of blocks [first, first + old_count) by new_count blocks, which are
// not those of before at the same blocks (moved along with them): the least
// and one past the greatest block of the list after the edit that such
// entries name, widened into `lo` and `hi`. False when the lists are too
// long to compare.
template <class Entry>
bool widen_to_changed_entries(const std::vector<Entry>& before, const std::vector<Entry>& after, std::size_t first,
                              std::size_t old_count, std::size_t new_count, std::size_t& lo, std::size_t& hi) {
  constexpr std::size_t kMostCompared = 256;
  if (before.size() > kMostCompared || after.size() > kMostCompared) return false;
  // An entry of the list before at a block outside the stretch, as it names
  // that block after the edit (none inside the stretch).
  auto moved = [&](const Entry& entry) -> std::optional<Entry> {
    if (entry.block >= first && entry.block < first + old_count) return std::nullopt;
    Entry m = entry;
    if (m.block >= first + old_count) m.block = m.block - old_count + new_count;
    return m;
  };
  auto outside = [&](std::size_t block) { return block < first || block >= first + new_count; };
  auto widen = [&](std::size_t block) {
    lo = std::min(lo, block);
    hi = std::max(hi, block + 1);
  };
  std::vector<bool> matched(after.size());
  for (const Entry& was : before) {
    const std::optional<Entry> now = moved(was);
    if (!now) continue;
    bool found = false;
    for (std::size_t k = 0; k < after.size() && !found; ++k)
      if (!matched[k] && after[k] == *now) matched[k] = found = true;
    if (!found) widen(now->block);
  }
  for (std::size_t k = 0; k < after.size(); ++k)
    if (!matched[k] && outside(after[k].block)) widen(after[k].block);
  return true;
}

// Edits in order, those after the first in place and at or after its end,
// as one edit from the first one's start to the last block any of them
// reached; none when they are not such edits (or there are none).
inline std::optional<BlockEdit> one_edit(std::span<const BlockEdit> edits) {
  if (edits.empty()) return std::nullopt;
  BlockEdit one = edits.front();
  for (const BlockEdit& d : edits.subspan(1)) {
    if (d.old_count != d.new_count || d.first < one.first + one.new_count) return std::nullopt;
    const std::size_t more = d.first + d.new_count - (one.first + one.new_count);
    one.old_count += more;
    one.new_count += more;
  }
  one.numbered = false;
  return one;
}

// Whether any of the edits added or removed blocks.
inline bool blocks_came_or_went(std::span<const BlockEdit> edits) {
  return std::any_of(edits.begin(), edits.end(), [](const BlockEdit& d) { return d.old_count != d.new_count; });
}

// What a cache of one entry per block takes again after edits, in the list
// as they left it: the blocks to read again (ascending), and the stretch
// [from, to) that changed, outside which the blocks are those of before
// (the ones from `to` on moved by `shift`). `from` == `to` where blocks only
// went.
struct BlockEditsDone {
  std::vector<std::size_t> reread;
  // The stretches [first, end) of reread blocks, ascending and apart, that
  // are the blocks of before but for their number.
  std::vector<std::pair<std::size_t, std::size_t>> numbered;
  std::size_t from = 0, to = 0;
  std::ptrdiff_t shift = 0;
  bool changed = false;
};

// The edits' outcome for a list that had `count` blocks before them and has
// `now` after; none when they do not fit those lists.
std::optional<BlockEditsDone> block_edits_done(std::span<const BlockEdit> edits, std::size_t count, std::size_t now);

// Replays the edits on `items` (one per block before them): the entries of
// the blocks that went are passed to `gone` and leave, new blocks take `T{}`
// (the reread ones of block_edits_done). An edit inside a block moves nothing.
template <class T, class Gone>
void splice_block_edits(std::vector<T>& items, std::span<const BlockEdit> edits, Gone&& gone) {
  for (const BlockEdit& d : edits) {
    if (d.old_count == d.new_count) continue;
    const auto at = items.begin() + static_cast<std::ptrdiff_t>(d.first);
    const std::size_t kept = std::min(d.old_count, d.new_count);
    for (auto it = at + static_cast<std::ptrdiff_t>(kept); it != at + static_cast<std::ptrdiff_t>(d.old_count); ++it)
      gone(*it);
    // A long list moves the entries after the edit in a few parts at once,
    // and keeps room for the next blocks that come.
    if (d.old_count > d.new_count) {
      platform::base::close_gap(items, d.first + kept, d.old_count - kept);
    } else {
      platform::base::reserve_with_room(items, items.size() + (d.new_count - d.old_count));
      platform::base::open_gap(items, d.first + kept, d.new_count - d.old_count);
      std::fill(items.begin() + static_cast<std::ptrdiff_t>(d.first + kept),
                items.begin() + static_cast<std::ptrdiff_t>(d.first + d.new_count), T{});
    }
  }
}

// The same for a list of block indices in ascending order (of the blocks
// that have some property): those of blocks that went or were replaced
// leave, the others move with their blocks.
void splice_block_indices(std::vector<std::size_t>& indices, std::span<const BlockEdit> edits);

}  // namespace nuv::editor_app

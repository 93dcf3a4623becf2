#include "review/carry.h"

#include <algorithm>
#include <string_view>

#include "nuv_document/lib.h"
#include "nuv_editor/line_diff.h"

namespace review {

namespace nd = nuv_document;

namespace {

// How far from its place a block is looked for among the blocks it might
// have become, past the number the stretch gained or lost.
constexpr std::size_t kSimilarReach = 64;

// Two blocks of a stretch that differs are the same block edited when they
// are of one kind and at least half of the longer text is kept at its ends.
bool similar(const BlockData& a, const BlockData& b) {
  const std::string_view x = a.text, y = b.text;
  const std::size_t longer = std::max(x.size(), y.size());
  if (longer == 0) return a.block_type.kind == b.block_type.kind;
  const std::size_t shorter = std::min(x.size(), y.size());
  std::size_t head = 0;
  while (head < shorter && x[head] == y[head]) ++head;
  std::size_t tail = 0;
  while (tail < shorter - head && x[x.size() - 1 - tail] == y[y.size() - 1 - tail]) ++tail;
  return 2 * (head + tail) >= longer;
}

// What a block is matched by: its annotation, save for the number of a list
// item, which is counted from the items above it and changes with them.
std::string match_key(const BlockData& block) {
  if (!block.block_type.number.has_value()) return nd::write_block_annotation(block);
  BlockData key = block;
  key.block_type.number = nd::BlockType::Number{1};
  return nd::write_block_annotation(key);
}

}  // namespace

BlockCarry carry_blocks(std::span<const BlockData> before, std::span<const BlockData> after) {
  BlockCarry carry;
  carry.blocks.assign(before.size(), std::nullopt);
  carry.places.assign(before.size() + 1, after.size());
  // The blocks both ends share stay as they are; in between, each block is
  // one line of the diff, its annotation saying all of it.
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t head = 0;
  while (head < shorter && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
  std::vector<std::string> old_keys, new_keys;
  old_keys.reserve(before.size() - head - tail);
  new_keys.reserve(after.size() - head - tail);
  for (std::size_t i = head; i < before.size() - tail; ++i) old_keys.push_back(match_key(before[i]));
  for (std::size_t i = head; i < after.size() - tail; ++i) new_keys.push_back(match_key(after[i]));
  const std::vector<std::string_view> old_lines(old_keys.begin(), old_keys.end());
  const std::vector<std::string_view> new_lines(new_keys.begin(), new_keys.end());
  const std::vector<document_versions::LineEdit> edits =
      document_versions::diff_line_range(old_lines, new_lines, head);

  std::size_t o = 0, n = 0;
  auto same_until = [&](std::size_t old_end) {
    for (; o < old_end; ++o, ++n) carry.blocks[o] = carry.places[o] = n;
  };
  for (const document_versions::LineEdit& edit : edits) {
    same_until(edit.old_start);
    const std::size_t old_count = edit.old_end - edit.old_start, new_count = edit.lines.size();
    // First the similar blocks, in the order both sides have them. A block
    // is looked for near its place after the last one found: within as many
    // blocks as the stretch gained or lost, and a few more.
    const std::size_t reach = kSimilarReach + (std::max(old_count, new_count) - std::min(old_count, new_count));
    std::size_t next = n, found_old = edit.old_start, found_new = n;
    for (std::size_t i = edit.old_start; i < edit.old_end; ++i) {
      const std::size_t place = found_new + (i - found_old);
      const std::size_t last = std::min(n + new_count, place + reach + 1);
      for (std::size_t j = std::max(next, place - std::min(place, reach)); j < last; ++j)
        if (similar(before[i], after[j])) {
          carry.blocks[i] = j;
          next = j + 1;
          found_old = i + 1;
          found_new = j + 1;
          break;
        }
    }
    // Between them, as many blocks on both sides, each of the kind of the
    // other, are the same blocks edited.
    std::size_t old_gap = edit.old_start, new_gap = n;
    auto pair_gap = [&](std::size_t old_end, std::size_t new_end) {
      const std::size_t count = old_end - old_gap;
      bool alike = count == new_end - new_gap;
      for (std::size_t k = 0; alike && k < count; ++k)
        alike = before[old_gap + k].block_type.kind == after[new_gap + k].block_type.kind;
      for (std::size_t k = 0; alike && k < count; ++k) carry.blocks[old_gap + k] = new_gap + k;
    };
    for (std::size_t i = edit.old_start; i < edit.old_end; ++i)
      if (carry.blocks[i]) {
        pair_gap(i, *carry.blocks[i]);
        old_gap = i + 1;
        new_gap = *carry.blocks[i] + 1;
      }
    pair_gap(edit.old_end, n + new_count);
    // A place in the stretch goes in front of the next block that stays.
    std::size_t place = n + new_count;
    for (std::size_t i = edit.old_end; i-- > edit.old_start;) {
      if (carry.blocks[i]) place = *carry.blocks[i];
      carry.places[i] = place;
    }
    o = edit.old_end;
    n += new_count;
  }
  same_until(before.size());
  return carry;
}

std::size_t carry_review_across(ReviewState& state, std::span<const BlockData> before,
                                std::span<const BlockData> after) {
  const BlockCarry carry = carry_blocks(before, after);
  std::size_t lost = 0;
  // A block that is gone points past the last block, where every later
  // insertion or removal leaves it.
  auto follow = [&](std::size_t& block) {
    if (block < before.size() && carry.blocks[block]) {
      block = *carry.blocks[block];
      return;
    }
    if (block < before.size()) ++lost;
    block = after.size();
  };
  for (ReviewComment& c : state.comments) follow(c.block);
  for (TrackedChange& c : state.changes) {
    if (c.kind == TrackedChangeKind::Deleted)
      c.block = carry.places[std::min(c.block, before.size())];
    else
      follow(c.block);
  }
  return lost;
}

std::string lost_blocks_text(std::size_t lost) {
  if (lost == 1) return "1 comment or change lost its block and shows as \"Missing block\"";
  return std::to_string(lost) + " comments or changes lost their blocks and show as \"Missing block\"";
}

}  // namespace review

/*
 * Keeps a block's style ranges in step with its text as bytes go or come, and tells which events
 * count as edits. Each range operation rebuilds the list and then replaces the caller's. Insertion
 * first shifts and splits ranges, then merges the new bytes' styles in one at a time.
 */
#include "block_editor/style_ranges.h"

#include <algorithm>

#include "block_editor/events.h"

namespace block_editor {

using nuv_document::InlineStyle;
using nuv_document::StyleRange;

void StyleRanges::remove_span(std::vector<StyleRange>& ranges, size_t a, size_t b) {
  if (b <= a) return;
  const size_t removed = b - a;
  std::vector<StyleRange> kept;
  kept.reserve(ranges.size());
  for (StyleRange& r : ranges) {
    size_t rs = r.range.start, re = r.range.end;
    if (re <= a) {
      // before the span
    } else if (rs >= b) {
      rs -= removed;
      re -= removed;
    } else {
      // Clips to what survives, in offsets after the removal. With a = 2 and b = 5, [3, 8) becomes
      // [2, 5), while [3, 5) comes out empty and is dropped.
      const size_t ns = std::min(rs, a);
      const size_t ne = re <= b ? a : re - removed;
      if (ns >= ne) continue;
      rs = ns;
      re = ne;
    }
    r.range = {rs, re};
    kept.push_back(std::move(r));
  }
  ranges = std::move(kept);
}

void StyleRanges::insert_span(std::vector<StyleRange>& ranges, size_t p, size_t n, std::span<const InlineStyle> styles) {
  if (n == 0) return;
  std::vector<StyleRange> out;
  out.reserve(ranges.size() + 1);
  for (StyleRange& r : ranges) {
    const size_t rs = r.range.start, re = r.range.end;
    if (p >= re) {
      out.push_back(std::move(r));
    } else if (rs < p) {
      // The style is copied here because the next line moves it. Inserting 3 bytes at 4 turns [2,
      // 6) into [2, 4) and [7, 9); add_merged joins them again if the new bytes carry the same
      // style.
      out.push_back(StyleRange{{rs, p}, r.style});
      out.push_back(StyleRange{{p + n, re + n}, std::move(r.style)});
    } else {
      r.range = {rs + n, re + n};
      out.push_back(std::move(r));
    }
  }
  ranges = std::move(out);
  for (const InlineStyle& s : styles) add_merged(ranges, p, p + n, s);
}

void StyleRanges::add_merged(std::vector<StyleRange>& ranges, size_t a, size_t b, const InlineStyle& style) {
  std::vector<StyleRange> same;
  for (const StyleRange& r : ranges)
    if (r.style == style) same.push_back(r);
  same.push_back(StyleRange{{a, b}, style});
  std::stable_sort(same.begin(), same.end(),
                   [](const StyleRange& x, const StyleRange& y) { return x.range.start < y.range.start; });
  std::vector<StyleRange> merged;
  for (StyleRange& r : same) {
    // Sorting by start makes comparing with the last merged range enough. The max keeps the longer
    // end when one range lies inside another.
    if (!merged.empty() && r.range.start <= merged.back().range.end) {
      merged.back().range.end = std::max(merged.back().range.end, r.range.end);
    } else {
      merged.push_back(std::move(r));
    }
  }
  // Each merged range stands where the first range it took stood, one of the
  // new span alone at the end: typing keeps the ranges in the order the
  // reader gave them, the order the source's read-back of the block has.
  std::vector<bool> placed(merged.size(), false);
  std::vector<StyleRange> out;
  out.reserve(ranges.size() + 1);
  for (StyleRange& r : ranges) {
    if (!(r.style == style)) {
      out.push_back(std::move(r));
      continue;
    }
    const auto after = std::upper_bound(merged.begin(), merged.end(), r.range.start,
                                        [](size_t at, const StyleRange& m) { return at < m.range.start; });
    // The last merged range starting at or before r holds r. The first merged start is the
    // smallest of all, so the subtraction cannot go below zero.
    const auto k = static_cast<std::size_t>(after - merged.begin()) - 1;
    if (!placed[k]) out.push_back(merged[k]);
    placed[k] = true;
  }
  for (std::size_t k = 0; k < merged.size(); ++k)
    if (!placed[k]) out.push_back(std::move(merged[k]));
  ranges = std::move(out);
}

bool is_edit_event(const BlockEditorEvent& e) {
  // The cases follow event_number's numbering; an unlisted number counts as no edit.
  switch (event_number(e)) {
    case 11: case 12: case 13: case 16: case 17: case 18: case 19: case 32: case 35: case 38: case 40: case 44:
      return true;
    default:
      return false;
  }
}

}  // namespace block_editor

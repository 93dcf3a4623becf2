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
  std::vector<StyleRange> others, same;
  others.reserve(ranges.size() + 1);
  for (StyleRange& r : ranges) (r.style == style ? same : others).push_back(std::move(r));
  same.push_back(StyleRange{{a, b}, style});
  std::stable_sort(same.begin(), same.end(),
                   [](const StyleRange& x, const StyleRange& y) { return x.range.start < y.range.start; });
  std::vector<StyleRange> merged;
  for (StyleRange& r : same) {
    if (!merged.empty() && r.range.start <= merged.back().range.end) {
      merged.back().range.end = std::max(merged.back().range.end, r.range.end);
    } else {
      merged.push_back(std::move(r));
    }
  }
  for (StyleRange& r : merged) others.push_back(std::move(r));
  ranges = std::move(others);
}

bool is_edit_event(const BlockEditorEvent& e) {
  switch (event_number(e)) {
    case 11: case 12: case 13: case 16: case 17: case 18: case 19: case 32: case 35: case 38: case 40: case 44:
      return true;
    default:
      return false;
  }
}

}  // namespace block_editor

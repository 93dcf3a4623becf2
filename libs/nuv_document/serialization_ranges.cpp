/*
 * Turns a block's style ranges into a sorted list the writer can use. Malformed ranges are
 * dropped, touching emphasis of one kind is joined, and then whitespace is trimmed off the ends of
 * emphasis. Joining has to come first: bold [0, 2) and [2, 3) over "a b" become [0, 3), while
 * trimming first would leave [0, 1) and [2, 3), which no longer touch.
 */
#include "nuv_document/serialization_ranges.h"

#include <algorithm>

#include "nuv_document/text_util.h"

namespace nuv_document::serialization_ranges {

namespace {
bool is_emphasis(InlineStyle::Kind k) {
  return k == InlineStyle::Kind::Bold || k == InlineStyle::Kind::Italic || k == InlineStyle::Kind::Strikethrough;
}
}  // namespace

std::vector<StyleRange> normalized_ranges(std::string_view text, std::span<const StyleRange> ranges) {
  std::vector<const StyleRange*> sorted;
  sorted.reserve(ranges.size());
  for (const StyleRange& r : ranges) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(), [](const StyleRange* a, const StyleRange* b) {
    return a->range.start != b->range.start ? a->range.start < b->range.start : a->range.end < b->range.end;
  });
  std::vector<StyleRange> out;
  out.reserve(sorted.size());
  // The last range of each emphasis kind in `out`.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t last_of[3] = {kNone, kNone, kNone};
  // Any kind but bold and italic lands in slot 2, so check is_emphasis before calling.
  auto slot = [](InlineStyle::Kind k) -> std::size_t {
    return k == InlineStyle::Kind::Bold ? 0 : k == InlineStyle::Kind::Italic ? 1 : 2;
  };
  for (const StyleRange* r : sorted) {
    std::size_t s = r->range.start, e = r->range.end;
    // A bad range is skipped whole, not clamped; the substr and decoding below rely on these
    // bounds.
    if (s > e || e > text.size() || !detail::is_char_boundary(text, s) || !detail::is_char_boundary(text, e)) continue;
    if (is_emphasis(r->style.kind)) {
      std::size_t last = last_of[slot(r->style.kind)];
      // Only an exact touch joins; overlapping ranges stay separate.
      if (last != kNone && out[last].range.end == s) {
        out[last].range.end = r->range.end;
        continue;
      }
      last_of[slot(r->style.kind)] = out.size();
    }
    out.push_back(*r);
  }
  for (StyleRange& r : out) {
    if (!is_emphasis(r.style.kind)) continue;
    std::string_view t = std::string_view(text).substr(r.range.start, r.range.end - r.range.start);
    std::size_t lead = 0;
    while (lead < t.size()) {
      auto d = detail::decode_at(t, lead);
      if (!detail::is_white(d.c)) break;
      lead += d.len;
    }
    std::size_t trail_end = t.size();
    while (trail_end > lead) {
      auto d = detail::decode_before(t, trail_end);
      if (!detail::is_white(d.c)) break;
      trail_end -= d.len;
    }
    // Whitespace alone collapses to an empty range at its end.
    if (lead == t.size()) {
      r.range.start = r.range.end;
    } else {
      // Both offsets count from the old start: " ab " at [4, 8) gives lead 1 and trail_end 3, so
      // [5, 7).
      std::size_t old_start = r.range.start;
      r.range = {old_start + lead, old_start + trail_end};
    }
  }
  return out;
}

std::vector<StyleRange> written_ranges(std::string_view text, std::span<const StyleRange> ranges) {
  std::vector<StyleRange> out = normalized_ranges(text, ranges);
  // Drops empty ranges of non-emphasis kinds too.
  std::erase_if(out, [](const StyleRange& r) { return r.range.start == r.range.end; });
  return out;
}

}  // namespace nuv_document::serialization_ranges

#include <algorithm>
#include <cmath>

#include "platform/text/line_layout.h"
#include "platform/unicode/unicode.h"

namespace platform::text {

namespace uc = platform::unicode;

namespace detail {

namespace {

// Spaces that may hang past the end of a wrapped row (not the no-break ones).
bool hanging_space(char32_t c) {
  if (c == ' ' || c == '\t') return true;
  if (c < 0x80 || c == 0xA0 || c == 0x2007 || c == 0x202F) return false;
  return uc::is_space_separator(c);
}

constexpr float kFitTolerance = 0.001f;

}  // namespace

void segment(LineLayout& line) {
  const std::string& text = line.text;
  size_t n = text.size();
  std::vector<size_t> raw = uc::grapheme_boundaries(text);
  line.clusters.clear();
  line.clusters.reserve(raw.size());
  for (size_t b : raw) {
    if (b > n) b = n;
    if (line.clusters.empty() || b > line.clusters.back()) line.clusters.push_back(b);
  }
  if (line.clusters.empty() || line.clusters.front() != 0) line.clusters.insert(line.clusters.begin(), 0);
  if (line.clusters.back() != n) line.clusters.push_back(n);
  size_t count = line.clusters.size() - 1;
  line.break_before.assign(count, 0);
  line.hangs.assign(count, 0);
  if (count == 0) return;
  std::vector<uc::LineBreak> breaks = uc::line_breaks(text);
  size_t k = 0;
  for (const uc::LineBreak& br : breaks) {
    while (k < count && line.clusters[k] < br.offset) ++k;
    if (k < count && line.clusters[k] == br.offset) line.break_before[k] = 1;
  }
  for (size_t g = 0; g < count; ++g)
    line.hangs[g] = hanging_space(uc::decode(text, line.clusters[g]).value) ? 1 : 0;
}

void measure_clusters(LineLayout& line) {
  const std::vector<size_t>& cl = line.clusters;
  size_t count = cl.size() - 1;
  std::vector<float> width(count, 0.0f);
  const auto& glyphs = line.glyphs;
  size_t i = 0;
  size_t g0 = 0;  // first grapheme starting at or after the cluster; clusters never go backwards
  while (i < glyphs.size()) {
    size_t start = glyphs[i].index;
    float advance = 0;
    size_t j = i;
    while (j < glyphs.size() && glyphs[j].index == start) advance += glyphs[j++].advance;
    size_t end = j < glyphs.size() ? std::max(glyphs[j].index, start + 1) : line.text.size();
    i = j;
    if (count == 0 || start >= line.text.size()) continue;
    if (g0 > 0 && cl[g0 - 1] >= start) g0 = 0;  // out of order: search from the start again
    while (g0 < count && cl[g0] < start) ++g0;
    size_t g1 = g0;
    while (g1 < count && cl[g1] < end) ++g1;
    if (g1 == g0) {
      // the cluster starts inside a grapheme: it belongs to that grapheme
      width[g0 > 0 ? g0 - 1 : 0] += advance;
    } else {
      float share = advance / static_cast<float>(g1 - g0);
      for (size_t g = g0; g < g1; ++g) width[g] += share;
    }
  }
  line.cluster_x.assign(count + 1, 0.0f);
  for (size_t g = 0; g < count; ++g) line.cluster_x[g + 1] = line.cluster_x[g] + width[g];
}

namespace {

struct Unit {
  size_t start, end;
  float width;
  float orig_x;  // unwrapped x of its start before boxes
  bool brk, hang, box;
};

std::vector<InlineBox> normalize_boxes(const LineLayout& s, std::vector<InlineBox> boxes) {
  const auto& cl = s.clusters;
  size_t n = s.text.size();
  std::vector<InlineBox> out;
  std::sort(boxes.begin(), boxes.end(),
            [](const InlineBox& a, const InlineBox& b) { return a.start < b.start; });
  for (InlineBox b : boxes) {
    if (b.start >= n || b.end <= b.start) continue;  // boxes replace at least one byte
    b.end = std::min(b.end, n);
    // snap outwards to grapheme boundaries
    b.start = *(std::upper_bound(cl.begin(), cl.end(), b.start) - 1);
    b.end = *std::lower_bound(cl.begin(), cl.end(), b.end);
    if (!std::isfinite(b.width) || b.width < 0) b.width = 0;
    if (!out.empty() && b.start < out.back().end) continue;  // overlapping: keep the first
    out.push_back(b);
  }
  return out;
}

}  // namespace

Line wrap(std::shared_ptr<const LineLayout> shaped, std::vector<InlineBox> boxes_in, float first_line_x,
          std::optional<float> wrap_width) {
  auto line = std::make_shared<WrappedLine>();
  const LineLayout& s = *shaped;
  std::vector<InlineBox> boxes = normalize_boxes(s, std::move(boxes_in));
  if (!std::isfinite(first_line_x) || first_line_x < 0) first_line_x = 0;
  const bool wrapping = wrap_width.has_value() && std::isfinite(wrap_width.value_or(0));
  const float w = wrapping ? wrap_width.value_or(0) : 0;
  if (wrapping) first_line_x = std::min(first_line_x, std::max(0.0f, w - 1));

  line->len = s.text.size();
  line->font_size = s.font_size;
  line->ascent = s.ascent;
  line->descent = s.descent;
  line->first_line_x = first_line_x;
  line->runs = s.runs;
  for (const InlineBox& b : boxes) {
    line->ascent = std::max(line->ascent, b.ascent);
    line->descent = std::max(line->descent, b.descent);
  }

  // Units: graphemes, with each box as one unbreakable unit.
  const auto& cl = s.clusters;
  size_t count = cl.size() - 1;
  std::vector<Unit> units;
  units.reserve(count + boxes.size());
  size_t bi = 0;
  for (size_t k = 0; k < count;) {
    if (bi < boxes.size() && boxes[bi].start == cl[k]) {
      const InlineBox& b = boxes[bi++];
      units.push_back({b.start, b.end, b.width, s.cluster_x[k], s.break_before[k] != 0, false, true});
      while (k < count && cl[k] < b.end) ++k;
      continue;
    }
    units.push_back({cl[k], cl[k + 1], s.cluster_x[k + 1] - s.cluster_x[k], s.cluster_x[k],
                     s.break_before[k] != 0, s.hangs[k] != 0, false});
    ++k;
  }

  // Greedy rows.
  std::vector<size_t> row_starts{0};  // unit indices
  if (wrapping) {
    constexpr size_t kNone = SIZE_MAX;
    size_t i = 0, row_start = 0;
    size_t last_opportunity = kNone;
    float x = 0;
    while (i < units.size()) {
      const Unit& u = units[i];
      if (i > row_start && u.brk) last_opportunity = i;
      float avail = (row_starts.size() == 1 ? w - first_line_x : w) + kFitTolerance;
      // An indented first row may stay empty when its first piece does not fit.
      bool indented_first = row_starts.size() == 1 && first_line_x > 0;
      if (!u.hang && (i > row_start || indented_first) && x + u.width > avail) {
        size_t b = last_opportunity != kNone ? last_opportunity : (indented_first ? 0 : i);
        row_starts.push_back(b);
        row_start = i = b;
        x = 0;
        last_opportunity = kNone;
        continue;
      }
      x += u.width;
      ++i;
    }
  }

  // Adjusted x (boxes applied) at each unit start.
  std::vector<float> ux(units.size() + 1, 0.0f);
  for (size_t i = 0; i < units.size(); ++i) ux[i + 1] = ux[i] + units[i].width;

  size_t rows = row_starts.size();
  line->wrap_boundaries.reserve(rows - 1);
  line->row_widths.reserve(rows);
  std::vector<uint32_t> unit_row(units.size(), 0);
  for (size_t r = 0; r < rows; ++r) {
    size_t us = row_starts[r];
    size_t ue = r + 1 < rows ? row_starts[r + 1] : units.size();
    if (r > 0) line->wrap_boundaries.push_back(units[us].start);
    for (size_t i = us; i < ue; ++i) unit_row[i] = static_cast<uint32_t>(r);
    size_t content_end = ue;
    if (wrapping)  // spaces at the end of a row hang, the last row's too
      while (content_end > us && units[content_end - 1].hang) --content_end;
    float row_w = ux[content_end] - ux[us] + (r == 0 ? first_line_x : 0);
    line->row_widths.push_back(row_w);
    line->width = std::max(line->width, row_w);
  }

  // Glyphs in row coordinates; glyphs under a box are hidden.
  line->glyphs.reserve(s.glyphs.size());
  size_t u = 0;
  for (const ShapedGlyph& g : s.glyphs) {
    if (units.empty()) break;
    while (u + 1 < units.size() && units[u + 1].start <= g.index) ++u;
    size_t gu = u;
    const Unit& unit = units[gu];
    if (unit.box && g.index >= unit.start && g.index < unit.end) continue;
    uint32_t r = unit_row[gu];
    float row_x = ux[row_starts[r]];
    Glyph out;
    out.font = g.font;
    out.id = g.id;
    out.index = g.index;
    out.x = ux[gu] - row_x + (g.x - unit.orig_x) + (r == 0 ? first_line_x : 0);
    out.y = g.y;
    out.row = r;
    line->glyphs.push_back(out);
  }
  line->inline_boxes = std::move(boxes);
  line->layout = std::move(shaped);
  return line;
}

namespace {

// The x of a byte offset in the unwrapped line with the boxes in place.
float adjusted_x(const LineLayout& s, const std::vector<InlineBox>& boxes, size_t b) {
  const auto& cl = s.clusters;
  auto x_at = [&](size_t byte) {
    size_t k = static_cast<size_t>(std::upper_bound(cl.begin(), cl.end(), byte) - cl.begin()) - 1;
    return s.cluster_x[k];
  };
  float shift = 0;
  for (const InlineBox& box : boxes) {
    if (b >= box.end) {
      shift += box.width - (x_at(box.end) - x_at(box.start));
    } else if (b > box.start) {
      return x_at(box.start) + shift;
    } else {
      break;
    }
  }
  return x_at(b) + shift;
}

size_t inside_box_start(const std::vector<InlineBox>& boxes, size_t b) {
  for (const InlineBox& box : boxes)
    if (b > box.start && b < box.end) return box.start;
  return b;
}

struct RowSpan {
  size_t start, end;
  float left;  // first_line_x on row 0
};

RowSpan row_span(const WrappedLine& line, size_t r) {
  const auto& wb = line.wrap_boundaries;
  return {r == 0 ? 0 : wb[r - 1], r < wb.size() ? wb[r] : line.len, r == 0 ? line.first_line_x : 0};
}

// The last cluster index in [ks, ke] whose adjusted x is <= target; nullopt if none.
std::optional<size_t> last_at_or_before(const LineLayout& s, const std::vector<InlineBox>& boxes, size_t ks,
                                        size_t ke, float target) {
  if (adjusted_x(s, boxes, s.clusters[ks]) > target) return std::nullopt;
  size_t lo = ks, hi = ke;
  while (lo < hi) {
    size_t mid = lo + (hi - lo + 1) / 2;
    if (adjusted_x(s, boxes, s.clusters[mid]) <= target)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

size_t cluster_index(const LineLayout& s, size_t byte) {
  return static_cast<size_t>(std::upper_bound(s.clusters.begin(), s.clusters.end(), byte) - s.clusters.begin()) - 1;
}

}  // namespace

}  // namespace detail

size_t WrappedLine::row_for_index(size_t index) const {
  return static_cast<size_t>(std::lower_bound(wrap_boundaries.begin(), wrap_boundaries.end(), index) -
                             wrap_boundaries.begin());
}

std::optional<Point> WrappedLine::position_for_index(size_t index, float lh) const {
  if (index > len || !layout) return std::nullopt;
  size_t r = row_for_index(index);
  detail::RowSpan row = detail::row_span(*this, r);
  float x = detail::adjusted_x(*layout, inline_boxes, index) - detail::adjusted_x(*layout, inline_boxes, row.start);
  return Point{x + row.left, static_cast<float>(r) * lh};
}

std::optional<size_t> WrappedLine::index_for_position(Point p, float lh) const {
  if (!layout || !(lh > 0) || !(p.y >= 0) || !std::isfinite(p.x)) return std::nullopt;
  size_t r = static_cast<size_t>(std::floor(p.y / lh));
  if (r >= row_count()) return std::nullopt;
  detail::RowSpan row = detail::row_span(*this, r);
  if (p.x < row.left) return std::nullopt;
  const detail::LineLayout& s = *layout;
  float target = p.x - row.left + detail::adjusted_x(s, inline_boxes, row.start);
  size_t ks = detail::cluster_index(s, row.start), ke = detail::cluster_index(s, row.end);
  if (ks == ke) return std::nullopt;
  auto k = detail::last_at_or_before(s, inline_boxes, ks, ke, target);
  if (!k || *k == ke) return std::nullopt;
  return detail::inside_box_start(inline_boxes, s.clusters[*k]);
}

size_t WrappedLine::closest_index_for_position(Point p, float lh) const {
  if (!layout) return 0;
  size_t r = 0;
  if (lh > 0 && p.y > 0 && std::isfinite(p.y))
    r = std::min(static_cast<size_t>(std::floor(p.y / lh)), row_count() - 1);
  detail::RowSpan row = detail::row_span(*this, r);
  const detail::LineLayout& s = *layout;
  float base = detail::adjusted_x(s, inline_boxes, row.start);
  float target = (std::isfinite(p.x) ? p.x : 0) - row.left + base;
  size_t ks = detail::cluster_index(s, row.start), ke = detail::cluster_index(s, row.end);
  auto k = detail::last_at_or_before(s, inline_boxes, ks, ke, target);
  if (!k) return row.start;
  if (*k == ke) return row.end;
  size_t lo = detail::inside_box_start(inline_boxes, s.clusters[*k]);
  size_t hi = s.clusters[*k + 1];
  for (const InlineBox& box : inline_boxes)
    if (hi > box.start && hi < box.end) hi = box.end;
  float xl = detail::adjusted_x(s, inline_boxes, lo), xh = detail::adjusted_x(s, inline_boxes, hi);
  return target - xl < xh - target ? lo : hi;
}

Line with_inline_boxes(const WrappedLine& line, std::span<const InlineBox> boxes, std::optional<float> wrap) {
  if (!line.layout) return std::make_shared<WrappedLine>(line);
  return detail::wrap(line.layout, std::vector<InlineBox>(boxes.begin(), boxes.end()), line.first_line_x, wrap);
}

Line with_first_line_offset(const WrappedLine& line, float dx, std::optional<float> wrap) {
  if (!line.layout) return std::make_shared<WrappedLine>(line);
  return detail::wrap(line.layout, line.inline_boxes, dx, wrap);
}

}  // namespace platform::text

/*
 * Lays out one paragraph of UTF-8 text and answers geometry questions about it. start_shaping cuts
 * the text into graphemes with break, hang and bidi data, and scale_line turns shaped glyphs into
 * positions at a font size. wrap then replaces ranges with inline boxes, picks rows greedily and
 * places the glyphs of each row in visual order. The result keeps its unwrapped layout, so
 * LineGeometry can convert between byte indices and points, and the line can be wrapped again
 * without new shaping. Indices are byte offsets, and grapheme boundaries run from 0 to the text
 * length, which the binary searches here depend on.
 */
#include <unicode/ubidi.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/text/line_layout.h"
#include "platform/unicode/unicode.h"

namespace platform::text {

namespace uc = platform::unicode;

namespace detail {

namespace {

// Spaces that may hang past the end of a wrapped row (not the no-break ones).
bool hanging_space(char32_t c) {
  if (c == ' ' || c == '\t') return true;
  // The remaining ASCII characters leave early. The three no-break spaces must be refused here,
  // because they are space separators too and the general test below would let them hang.
  if (c < 0x80 || c == 0xA0 || c == 0x2007 || c == 0x202F) return false;
  return uc::is_space_separator(c);
}

// Slack for rounding in summed float widths: a piece that ends at 100.0005 still fits a row 100
// wide.
constexpr float kFitTolerance = 0.001f;

// No character below U+0590 is right-to-left or a directional control.
bool surely_left_to_right(std::string_view text) {
  // U+0590 is encoded as D6 90, and UTF-8 continuation bytes stay below 0xC0, so one comparison
  // per byte is enough. The test may refuse plain left-to-right text, such as a line with a curly
  // quote (lead byte E2); that only costs the full analysis.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0xD6) return false;
  return true;
}

}  // namespace

// Gives one embedding level per byte plus one for the end position, or an empty vector when the
// text is purely left-to-right or the analysis fails. Callers must read empty as "level 0
// everywhere". rtl reports the paragraph direction and stays false on each exit before the
// paragraph has been set.
std::vector<uint8_t> bidi_levels(std::string_view text, bool& rtl) {
  rtl = false;
  if (text.empty() || surely_left_to_right(text)) return {};
  std::u16string u16 = uc::to_utf16(text);
  if (u16.size() > static_cast<size_t>(INT32_MAX)) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_openSized(static_cast<int32_t>(u16.size()), 0, &status),
                                                 ubidi_close);
  if (U_FAILURE(status) || !bidi) return {};
  // The paragraph's direction is that of its first strong character.
  const bool right_to_left = uc::starts_right_to_left(text);
  ubidi_setPara(bidi.get(), u16.data(), static_cast<int32_t>(u16.size()), right_to_left ? 1 : 0, nullptr, &status);
  if (U_FAILURE(status)) return {};
  rtl = right_to_left;
  if (ubidi_getDirection(bidi.get()) == UBIDI_LTR) return {};
  const UBiDiLevel* lv = ubidi_getLevels(bidi.get(), &status);
  if (U_FAILURE(status) || !lv) return {};
  // Filling with the paragraph level gives the extra end slot its value, and also covers bytes
  // left over if the UTF-16 text runs out first.
  std::vector<uint8_t> out(text.size() + 1, ubidi_getParaLevel(bidi.get()));
  size_t unit = 0;
  for (size_t i = 0; i < text.size();) {
    uc::CodePoint cp = uc::decode(text, i);
    // At least one byte is consumed even if decoding reports length 0, so the loop always
    // advances.
    size_t len = std::max<size_t>(1, cp.length);
    uint8_t level = unit < u16.size() ? lv[unit] : out[i];
    // ICU's levels are per UTF-16 unit, so each byte of a character takes the level of its first
    // unit. For "a" followed by a two-byte Hebrew letter, ICU levels {0, 1} become {0, 1, 1, 0},
    // the last being the end slot.
    for (size_t k = i; k < i + len && k < text.size(); ++k) out[k] = level;
    // Characters above U+FFFF take a surrogate pair, so the unit index must step by two to stay
    // aligned with the bytes.
    unit += cp.value > 0xFFFF ? 2 : 1;
    i += len;
  }
  return out;
}

// Per-grapheme arrays have count entries while clusters has count + 1, the last being the text
// length. Empty text gives clusters {0} and no graphemes.
Segmentation segment(std::string_view text) {
  Segmentation line;
  size_t n = text.size();
  std::vector<size_t> raw = uc::grapheme_boundaries(text);
  line.clusters.reserve(raw.size());
  for (size_t b : raw) {
    // Clamping, dropping repeats and forcing both ends make the boundaries strictly increasing
    // from 0 to n, whatever the raw list holds. Later code subtracts 1 from upper_bound results
    // and relies on the leading 0.
    if (b > n) b = n;
    if (line.clusters.empty() || b > line.clusters.back()) line.clusters.push_back(b);
  }
  if (line.clusters.empty() || line.clusters.front() != 0) line.clusters.insert(line.clusters.begin(), 0);
  if (line.clusters.back() != n) line.clusters.push_back(n);
  size_t count = line.clusters.size() - 1;
  line.break_before.assign(count, 0);
  line.hangs.assign(count, 0);
  if (count == 0) return line;
  std::vector<uc::LineBreak> breaks = uc::line_breaks(text);
  size_t k = 0;
  for (const uc::LineBreak& br : breaks) {
    while (k < count && line.clusters[k] < br.offset) ++k;
    // Only a break that falls exactly on a grapheme start counts; one inside a grapheme or at the
    // end of the text is dropped. k never moves back, so the breaks have to come in ascending
    // order.
    if (k < count && line.clusters[k] == br.offset) line.break_before[k] = 1;
  }
  for (size_t g = 0; g < count; ++g)
    line.hangs[g] = hanging_space(uc::decode(text, line.clusters[g]).value) ? 1 : 0;
  std::vector<uint8_t> levels = bidi_levels(text, line.rtl);
  if (!levels.empty()) {
    line.levels.resize(count);
    // A grapheme takes the level of its first byte, so it is never split between two directions.
    for (size_t g = 0; g < count; ++g) line.levels[g] = levels[line.clusters[g]];
  }
  return line;
}

// The text is copied into the segmented line, so the result doesn't depend on the caller's buffer.
// The segmentation holds only offsets and flags, which fit the copy equally well.
std::shared_ptr<LineShaping> start_shaping(std::string_view text) {
  auto segmented = std::make_shared<SegmentedLine>();
  segmented->text = std::string(text);
  segmented->segmentation = segment(text);
  auto line = std::make_shared<LineShaping>();
  line->line = std::move(segmented);
  return line;
}

// Converts font units to the given size: an advance of 500 in a 1000-unit em at size 16 becomes 8.
// Each glyph uses the em of its own face, since faces in one line may differ. measure_clusters
// must come last because it reads the finished advances.
std::shared_ptr<LineLayout> scale_line(const LineShaping& shaping, float font_size, std::vector<TextRun> runs) {
  auto line = std::make_shared<LineLayout>(shaping.line);
  line->font_size = font_size;
  for (size_t r = 0; r < shaping.run_faces.size(); ++r) {
    const LineShaping::RunFace& f = shaping.run_faces[r];
    // The underline follows the first run's face alone, while ascent and descent grow to the
    // largest of all run faces.
    if (r == 0) {
      line->underline_position = f.underline_position * font_size / f.units_per_em;
      line->underline_thickness = f.underline_thickness * font_size / f.units_per_em;
    }
    line->ascent = std::max(line->ascent, f.ascent * font_size / f.units_per_em);
    line->descent = std::max(line->descent, f.descent * font_size / f.units_per_em);
  }
  const float bold = font_size / 24;
  line->glyphs.reserve(shaping.glyphs.size());
  float pen = 0;
  for (const LineShaping::Glyph& g : shaping.glyphs) {
    const LineShaping::Face& face = shaping.faces[g.face];
    const float scale = font_size / face.units_per_em;
    float advance = g.advance * scale;
    // Synthetic bold widens each advancing glyph by 1/24 of the size, so by 1 at size 24. Glyphs
    // without an advance, such as combining marks, must stay at zero or they would push the
    // following text away.
    if (advance != 0 && face.synthetic_bold) advance += bold;
    ShapedGlyph& out = line->glyphs.emplace_back();
    out.font = g.font;
    out.id = g.id;
    // x is the pure pen position. dx stays separate until wrap places the glyph, because
    // right-to-left runs mirror the pen but not this offset.
    out.x = pen;
    out.y = g.y * scale;
    out.advance = advance;
    out.index = g.index;
    out.dx = g.dx * scale;
    pen += advance;
  }
  line->runs = std::move(runs);
  measure_clusters(*line);
  return line;
}

// Fills cluster_x with the x of each grapheme boundary, from glyph advances. Glyphs sharing an
// index form one shaping cluster, which covers the text up to the next cluster's index. clusters
// must hold at least its leading 0, or the count would underflow.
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
    // The range is kept at least one byte long even if the next index is lower. The last cluster
    // reaches to the end of the text.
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
      // A ligature's advance is split evenly over the graphemes it covers: an "fi" glyph 10 wide
      // gives f and i 5 each, so a caret can stand between them.
      float share = advance / static_cast<float>(g1 - g0);
      for (size_t g = g0; g < g1; ++g) width[g] += share;
    }
  }
  // Running sums with one entry more than there are graphemes; the last entry is the full
  // unwrapped width.
  line.cluster_x.assign(count + 1, 0.0f);
  for (size_t g = 0; g < count; ++g) line.cluster_x[g + 1] = line.cluster_x[g] + width[g];
}

namespace {

// The smallest piece that row breaking can move: one grapheme, or a whole inline box together with
// the text it replaces. width is what the unit takes up in a row, so for a box it is the box's
// width and not that of its text.
struct Unit {
  size_t start, end;
  float width;
  float orig_x;  // unwrapped x of its start before boxes
  bool brk, hang, box;
  uint8_t level;
};

// Returns boxes sorted by start, without overlaps and aligned to graphemes. wrap and adjusted_x
// walk them in a single forward pass and need all three properties.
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
    // With boundaries 0, 3, 4 a box over [1, 2) becomes [0, 3). The end was clamped to n above, so
    // the search always finds a boundary.
    b.end = *std::lower_bound(cl.begin(), cl.end(), b.end);
    if (!std::isfinite(b.width) || b.width < 0) b.width = 0;
    // The test comes after snapping, since two boxes that were apart can meet inside one grapheme.
    // Boxes that merely touch are both kept.
    if (!out.empty() && b.start < out.back().end) continue;  // overlapping: keep the first
    out.push_back(b);
  }
  return out;
}

// A row's units [us, ue) as runs of one level, in visual order (the
// reordering of the bidirectional algorithm: from the highest level down to
// the lowest odd one, every maximal sequence at or above it is reversed).
struct LevelRun {
  size_t us, ue;
  uint8_t level;
};

// Only whole runs are reordered here. The units inside a run keep their logical order, and the
// caller lays out odd-level runs from the right.
std::vector<LevelRun> visual_order(const std::vector<Unit>& units, size_t us, size_t ue, uint8_t para_level,
                                   bool wrapping) {
  std::vector<LevelRun> runs;
  // Spaces at the end of a row take the paragraph's level.
  size_t trailing = ue;
  while (trailing > us && units[trailing - 1].hang) --trailing;
  (void)wrapping;
  for (size_t i = us; i < ue; ++i) {
    uint8_t level = i >= trailing ? para_level : units[i].level;
    if (!runs.empty() && runs.back().level == level) runs.back().ue = i + 1;
    else runs.push_back({i, i + 1, level});
  }
  if (runs.empty()) return runs;
  // With no odd level lowest_odd stays 255, so the loop below does nothing for purely
  // left-to-right levels.
  uint8_t highest = 0, lowest_odd = 255;
  for (const LevelRun& r : runs) {
    highest = std::max(highest, r.level);
    if (r.level & 1) lowest_odd = std::min(lowest_odd, r.level);
  }
  // Runs A0 B1 C2 D1 show the steps: level 2 reverses C alone, then level 1 reverses B C D, which
  // gives A D C B.
  for (uint8_t level = highest; level >= lowest_odd && level > 0; --level) {
    for (size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runs[j].level >= level) ++j;
      std::reverse(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(j));
      i = j;
    }
  }
  return runs;
}

}  // namespace

// Builds a new line from the shared layout, which is only read. Without a finite wrap width
// everything goes on one row. Invalid boxes and indents are adjusted rather than reported.
Line wrap(std::shared_ptr<const LineLayout> shaped, std::vector<InlineBox> boxes_in, float first_line_x,
          std::optional<float> wrap_width) {
  auto line = std::make_shared<WrappedLine>();
  const LineLayout& s = *shaped;
  std::vector<InlineBox> boxes = normalize_boxes(s, std::move(boxes_in));
  if (!std::isfinite(first_line_x) || first_line_x < 0) first_line_x = 0;
  const bool wrapping = wrap_width.has_value() && std::isfinite(wrap_width.value_or(0));
  const float w = wrapping ? wrap_width.value_or(0) : 0;
  // At least 1 of the first row's width is left beside the indent: at width 100 an indent of 150
  // becomes 99. Widths below 1 force the indent to 0.
  if (wrapping) first_line_x = std::min(first_line_x, std::max(0.0f, w - 1));

  line->len = s.text.size();
  line->font_size = s.font_size;
  line->ascent = s.ascent;
  line->descent = s.descent;
  line->first_line_x = first_line_x;
  line->runs = s.runs;
  line->rtl = s.rtl;
  line->underline_position = s.underline_position;
  line->underline_thickness = s.underline_thickness;
  for (const InlineBox& b : boxes) {
    line->ascent = std::max(line->ascent, b.ascent);
    line->descent = std::max(line->descent, b.descent);
  }

  // Units: graphemes, with each box as one unbreakable unit.
  const auto& cl = s.clusters;
  size_t count = cl.size() - 1;
  const uint8_t para_level = s.rtl ? 1 : 0;
  auto level_of = [&](size_t k) { return s.levels.empty() ? uint8_t{0} : s.levels[k]; };
  std::vector<Unit> units;
  units.reserve(count + boxes.size());
  size_t bi = 0;
  for (size_t k = 0; k < count;) {
    if (bi < boxes.size() && boxes[bi].start == cl[k]) {
      const InlineBox& b = boxes[bi++];
      // A box may be broken before but never within: only the break flag at its start is kept, and
      // the graphemes under it are skipped. Being no space, it doesn't hang.
      units.push_back({b.start, b.end, b.width, s.cluster_x[k], s.break_before[k] != 0, false, true, level_of(k)});
      while (k < count && cl[k] < b.end) ++k;
      continue;
    }
    units.push_back({cl[k], cl[k + 1], s.cluster_x[k + 1] - s.cluster_x[k], s.cluster_x[k],
                     s.break_before[k] != 0, s.hangs[k] != 0, false, level_of(k)});
    ++k;
  }

  // The widest unbreakable piece.
  {
    float piece = 0, content = 0;
    for (const Unit& u : units) {
      if (u.brk) piece = content = 0;
      piece += u.width;
      // content lags behind piece while spaces hang, so trailing spaces don't count. For "ab cd"
      // with units 10 wide, "ab " has piece 30 but content 20, and the result is 20.
      if (!u.hang) content = piece;
      line->min_content_width = std::max(line->min_content_width, content);
    }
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
      // Recorded before the fit test, so a break directly in front of the unit that overflows can
      // be used. The row's own start doesn't count, as breaking there would make no progress.
      if (i > row_start && u.brk) last_opportunity = i;
      float avail = (row_starts.size() == 1 ? w - first_line_x : w) + kFitTolerance;
      // An indented first row may stay empty when its first piece does not fit.
      bool indented_first = row_starts.size() == 1 && first_line_x > 0;
      // Hanging spaces never cause a break. Outside an indented first row, the first unit is
      // accepted however wide it is, so every such row takes at least one unit and the loop ends.
      if (!u.hang && (i > row_start || indented_first) && x + u.width > avail) {
        // Without an opportunity the row breaks in front of the overflowing unit, even inside a
        // word; an indented first row is left empty instead. With width 50 and units 10 wide, "abc
        // def" overflows at e, and the new row starts at d.
        size_t b = last_opportunity != kNone ? last_opportunity : (indented_first ? 0 : i);
        row_starts.push_back(b);
        // Goes back to the start of the new row, so units already measured past the break are
        // counted again there.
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
  // Running sums, so the width of any unit range is a single subtraction.
  for (size_t i = 0; i < units.size(); ++i) ux[i + 1] = ux[i] + units[i].width;

  // The glyphs of each unit: glyphs are in logical order.
  std::vector<size_t> unit_glyphs(units.size() + 1, s.glyphs.size());
  {
    // Unit u owns the glyphs from unit_glyphs[u] up to unit_glyphs[u + 1]; the extra last entry is
    // the glyph count. A unit without glyphs gets an empty range.
    size_t g = 0;
    for (size_t u = 0; u < units.size(); ++u) {
      while (g < s.glyphs.size() && s.glyphs[g].index < units[u].start) ++g;
      unit_glyphs[u] = g;
    }
  }

  size_t rows = row_starts.size();
  line->wrap_boundaries.reserve(rows - 1);
  line->row_widths.reserve(rows);
  line->glyphs.reserve(s.glyphs.size());
  for (size_t r = 0; r < rows; ++r) {
    size_t us = row_starts[r];
    size_t ue = r + 1 < rows ? row_starts[r + 1] : units.size();
    if (r > 0) line->wrap_boundaries.push_back(units[us].start);
    size_t content_end = ue;
    if (wrapping)  // spaces at the end of a row hang, the last row's too
      while (content_end > us && units[content_end - 1].hang) --content_end;
    const float left = r == 0 ? first_line_x : 0;
    // The row's width includes the indent but not the spaces that hang. Without wrapping no space
    // hangs, so trailing ones are counted.
    float row_w = ux[content_end] - ux[us] + left;
    line->row_widths.push_back(row_w);
    line->width = std::max(line->width, row_w);

    const uint32_t row = static_cast<uint32_t>(r);
    // Happens for empty text and for a first row left empty by its indent. The zero-length run
    // gives a caret on that row a place to stand.
    if (us == ue) {
      size_t at = us < units.size() ? units[us].start : line->len;
      line->visual_runs.push_back({at, at, left, 0, row, s.rtl});
      continue;
    }
    // Hanging spaces of a right-to-left row lie left of its start.
    float x = left - (s.rtl && wrapping ? ux[ue] - ux[content_end] : 0);
    for (const LevelRun& lr : visual_order(units, us, ue, para_level, wrapping)) {
      VisualRun run{units[lr.us].start, lr.ue < units.size() ? units[lr.ue].start : line->len, x,
                    ux[lr.ue] - ux[lr.us], row, (lr.level & 1) != 0};
      line->visual_runs.push_back(run);
      auto place = [&](size_t gi, size_t u) {
        const ShapedGlyph& g = s.glyphs[gi];
        const Unit& unit = units[u];
        // Text under a box is replaced, so its glyphs are not drawn.
        if (unit.box && g.index >= unit.start && g.index < unit.end) return;
        // g.x - unit.orig_x is the glyph's offset within its unit in the unwrapped line. Adding
        // the unit's new start moves it past any boxes and row breaks before it.
        float pen = ux[u] + (g.x - unit.orig_x) - ux[lr.us];  // from the run's logical start
        Glyph out;
        out.font = g.font;
        out.id = g.id;
        out.index = g.index;
        // In a right-to-left run the pen counts from the right edge. In a run 30 wide at x 0, the
        // first glyph with advance 10 lands at 20 and the next at 10.
        out.x = run.rtl ? run.x + run.width - pen - g.advance + g.dx : run.x + pen + g.dx;
        out.y = g.y;
        out.row = row;
        line->glyphs.push_back(out);
      };
      if (!run.rtl) {
        for (size_t u = lr.us; u < lr.ue; ++u)
          for (size_t gi = unit_glyphs[u]; gi < unit_glyphs[u + 1]; ++gi) place(gi, u);
      } else {
        // Walks units and glyphs backwards, so the glyphs of such a run are also emitted from left
        // to right. Testing before the decrement lets the unsigned counters stop at zero.
        for (size_t u = lr.ue; u-- > lr.us;)
          for (size_t gi = unit_glyphs[u + 1]; gi-- > unit_glyphs[u];) place(gi, u);
      }
      x += run.width;
    }
  }
  // The stored boxes are the normalized ones, as LineGeometry passes them straight to adjusted_x.
  line->inline_boxes = std::move(boxes);
  line->layout = std::move(shaped);
  return line;
}

namespace {

// The x of a byte offset in the unwrapped line with the boxes in place.
float adjusted_x(const LineLayout& s, const std::vector<InlineBox>& boxes, size_t b) {
  // The result never falls as b grows if advances aren't negative, which the binary search below
  // needs. Example: a box 50 wide replaces [2, 4), where each byte was 10 wide. Byte 3 gives the
  // box's start, 20, and byte 4 gives 40 + 30 = 70.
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

// The last cluster index in [ks, ke] whose adjusted x is <= target; nullopt if none.
std::optional<size_t> last_at_or_before(const LineLayout& s, const std::vector<InlineBox>& boxes, size_t ks,
                                        size_t ke, float target) {
  if (adjusted_x(s, boxes, s.clusters[ks]) > target) return std::nullopt;
  size_t lo = ks, hi = ke;
  while (lo < hi) {
    // Rounding up is what ends the loop: with lo 3 and hi 4, mid must be 4, or lo = mid would
    // repeat forever.
    size_t mid = lo + (hi - lo + 1) / 2;
    if (adjusted_x(s, boxes, s.clusters[mid]) <= target)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// For the text length this gives the index of the final boundary, which is one past the last
// grapheme.
size_t cluster_index(const LineLayout& s, size_t byte) {
  return static_cast<size_t>(std::upper_bound(s.clusters.begin(), s.clusters.end(), byte) - s.clusters.begin()) - 1;
}

}  // namespace

}  // namespace detail

// ---- Geometry ----

std::vector<float> row_offsets(const WrappedLine& line, RowAlign align, float width) {
  std::vector<float> out(line.row_count(), 0.0f);
  if (align == RowAlign::Left) return out;
  for (size_t k = 0; k < out.size(); ++k) {
    float w = k < line.row_widths.size() ? line.row_widths[k] : line.width;
    // Negative for a row wider than the given width, which then sticks out on the left, or on both
    // sides when centred. At width 100 a row of 60 gets 20 centred and 40 otherwise.
    float free = width - w;
    out[k] = align == RowAlign::Center ? free / 2 : free;
  }
  return out;
}

// Keeps a pointer to the line, which must outlive this object, but copies the offsets. Rows beyond
// the given offsets count as unshifted.
LineGeometry::LineGeometry(const WrappedLine& line, float line_height, std::span<const float> offsets)
    : line_(&line), lh_(line_height), offsets_(offsets.begin(), offsets.end()) {}

float LineGeometry::row_offset(size_t row) const { return row < offsets_.size() ? offsets_[row] : 0.0f; }

float LineGeometry::height() const { return static_cast<float>(line_->row_count()) * lh_; }

size_t LineGeometry::row_at(float y) const {
  // Written as negated comparisons so that NaN is caught too. An infinite y also gives row 0; a
  // finite one below the text gives the last row.
  if (!(lh_ > 0) || !(y > 0) || !std::isfinite(y)) return 0;
  return std::min(static_cast<size_t>(std::floor(y / lh_)), line_->row_count() - 1);
}

std::span<const VisualRun> LineGeometry::runs_of(size_t row) const {
  const auto& v = line_->visual_runs;
  // wrap appends runs row by row, so they are sorted by row, and left to right within each row.
  auto lo = std::lower_bound(v.begin(), v.end(), row, [](const VisualRun& r, size_t k) { return r.row < k; });
  auto hi = std::upper_bound(lo, v.end(), row, [](size_t k, const VisualRun& r) { return k < r.row; });
  return {lo, hi};
}

float LineGeometry::x_in_run(const VisualRun& run, size_t index) const {
  if (!line_->layout) return run.x;
  const detail::LineLayout& s = *line_->layout;
  // Distance from the run's logical start, measured in the unwrapped line with boxes applied. It
  // is taken from the right edge when the run is right-to-left.
  float d = detail::adjusted_x(s, line_->inline_boxes, index) - detail::adjusted_x(s, line_->inline_boxes, run.start);
  return run.rtl ? run.x + run.width - d : run.x + d;
}

const VisualRun* LineGeometry::run_for(size_t row, size_t index, Affinity affinity) const {
  const VisualRun* best = nullptr;
  int best_score = -1;
  for (const VisualRun& r : runs_of(row)) {
    if (index < r.start || index > r.end) continue;
    int score = 1;
    // An index at the seam of two runs belongs to both. With runs [0, 3) and [3, 6), index 3 goes
    // to the second for Downstream and to the first for Upstream; an edge that doesn't match the
    // affinity still scores 1.
    if (index > r.start && index < r.end) score = 3;
    else if ((affinity == Affinity::Downstream && index == r.start) || (affinity == Affinity::Upstream && index == r.end))
      score = 2;
    if (score > best_score) best = &r, best_score = score;
  }
  if (!best) {
    auto runs = runs_of(row);
    if (!runs.empty()) best = index <= runs.front().start ? &runs.front() : &runs.back();
  }
  return best;
}

Point LineGeometry::caret_position(Caret caret) const {
  size_t index = std::min(caret.index, line_->len);
  size_t row = line_->row_for_index(index, caret.affinity);
  const VisualRun* run = run_for(row, index, caret.affinity);
  float x = run ? x_in_run(*run, index) : 0;
  return {x + row_offset(row), static_cast<float>(row) * lh_};
}

std::vector<Rect> LineGeometry::selection_rects(size_t start, size_t end) const {
  if (start > end) std::swap(start, end);
  std::vector<Rect> out;
  if (start == end) return out;
  for (const VisualRun& r : line_->visual_runs) {
    // Each run is cut separately, so one logical range can give several rectangles on a row of
    // mixed direction. Hanging spaces are part of their run and are covered too.
    size_t a = std::max(start, r.start), b = std::min(end, r.end);
    if (a >= b) continue;
    float xa = x_in_run(r, a), xb = x_in_run(r, b);
    float left = std::min(xa, xb) + row_offset(r.row), right = std::max(xa, xb) + row_offset(r.row);
    float top = static_cast<float>(r.row) * lh_;
    // Comparing with the last rectangle alone is enough because a row's runs come left to right.
    // Tops are compared exactly, as both come from the same multiplication.
    if (!out.empty() && out.back().y == top && std::abs(out.back().x + out.back().width - left) < 0.01f) {
      out.back().width = right - out.back().x;
      continue;
    }
    out.push_back({left, top, right - left, lh_});
  }
  return out;
}

Rect LineGeometry::range_rect(size_t start, size_t end) const {
  if (start > end) std::swap(start, end);
  // Downstream puts a start on a wrap boundary onto the lower row. Only that row is covered, as
  // one rectangle that spans any gaps; an empty range yields the caret's place with width 0.
  Point caret = caret_position({start, Affinity::Downstream});
  Rect out{caret.x, caret.y, 0, lh_};
  bool first = true;
  for (const Rect& r : selection_rects(start, end)) {
    if (r.y != caret.y) continue;
    if (first) out = r;
    else {
      float right = std::max(out.x + out.width, r.x + r.width);
      out.x = std::min(out.x, r.x);
      out.width = right - out.x;
    }
    first = false;
  }
  return out;
}

std::vector<Rect> LineGeometry::underline_rects(size_t start, size_t end) const {
  std::vector<Rect> out = selection_rects(start, end);
  // The font's underline position is the middle of the stroke.
  const float thickness = std::max(1.0f, line_->underline_thickness);
  // Moves from the middle of the stroke to its top: position 3 and thickness 2 give 2 below the
  // baseline. If the font has no thickness, 0.4 of the descent is used, but at least 1.
  const float position = line_->underline_thickness > 0 ? line_->underline_position - thickness / 2
                                                        : std::max(1.0f, line_->descent * 0.4f);
  const float y = line_->baseline_y(0, lh_) + position;
  for (Rect& r : out) {
    r.y += y;
    r.height = thickness;
  }
  return out;
}

// Always answers with the nearest caret when there is a layout: points beside the text are pulled
// to the nearest end of a run, and points above or below to a row. index_at is the strict
// counterpart.
Caret LineGeometry::hit(Point p) const {
  if (!line_->layout) return {};
  size_t row = row_at(p.y);
  auto runs = runs_of(row);
  if (runs.empty()) return {};
  float px = (std::isfinite(p.x) ? p.x : 0) - row_offset(row);
  const VisualRun* run = &runs.back();
  for (const VisualRun& r : runs)
    if (px < r.x + r.width) {
      run = &r;
      break;
    }
  const detail::LineLayout& s = *line_->layout;
  const auto& boxes = line_->inline_boxes;
  float d = std::clamp(run->rtl ? run->x + run->width - px : px - run->x, 0.0f, run->width);
  float base = detail::adjusted_x(s, boxes, run->start);
  float target = base + d;
  size_t ks = detail::cluster_index(s, run->start), ke = detail::cluster_index(s, run->end);
  size_t index = run->start;
  if (auto k = detail::last_at_or_before(s, boxes, ks, ke, target)) {
    if (*k == ke) {
      index = run->end;
    } else {
      // A box has no caret stops inside, so lo falls back to its start and hi moves on to its end.
      // The nearer side wins and a tie goes to hi: between 10 and 20, a target of 14 picks lo and
      // 15 picks hi.
      size_t lo = detail::inside_box_start(boxes, s.clusters[*k]);
      size_t hi = s.clusters[*k + 1];
      for (const InlineBox& box : boxes)
        if (hi > box.start && hi < box.end) hi = box.end;
      hi = std::min(hi, run->end);
      float xl = detail::adjusted_x(s, boxes, lo), xh = detail::adjusted_x(s, boxes, hi);
      index = target - xl < xh - target ? lo : hi;
    }
  }
  // Upstream at the end of a run keeps the caret where the click was. Past the end of a wrapped
  // row the index equals the next row's start, and Downstream would show it there.
  Affinity affinity = index == run->end && run->end > run->start ? Affinity::Upstream : Affinity::Downstream;
  return {index, affinity};
}

std::optional<size_t> LineGeometry::index_at(Point p) const {
  if (!line_->layout || !(lh_ > 0) || !(p.y >= 0) || !std::isfinite(p.x)) return std::nullopt;
  size_t row = static_cast<size_t>(std::floor(p.y / lh_));
  if (row >= line_->row_count()) return std::nullopt;
  float px = p.x - row_offset(row);
  const detail::LineLayout& s = *line_->layout;
  const auto& boxes = line_->inline_boxes;
  for (const VisualRun& r : runs_of(row)) {
    // Left edge included and right edge excluded, so touching runs never both claim a point.
    if (r.start == r.end || px < r.x || px >= r.x + r.width) continue;
    float target = detail::adjusted_x(s, boxes, r.start) + (r.rtl ? r.x + r.width - px : px - r.x);
    size_t ks = detail::cluster_index(s, r.start), ke = detail::cluster_index(s, r.end);
    auto k = detail::last_at_or_before(s, boxes, ks, ke, target);
    if (!k || *k == ke) return std::nullopt;
    // Returns the grapheme under the point without rounding to the nearer side. Anywhere on a box
    // gives the box's start.
    return detail::inside_box_start(boxes, s.clusters[*k]);
  }
  return std::nullopt;
}

// Only the sign of direction matters. Every caret stop of the row is compared by its drawn x,
// since logical order doesn't give the visual neighbour in mixed text. The result is nullopt when
// no stop lies further that way on this row.
std::optional<Caret> LineGeometry::move_visually(Caret caret, int direction) const {
  if (!line_->layout || direction == 0) return std::nullopt;
  const detail::LineLayout& s = *line_->layout;
  size_t index = std::min(caret.index, line_->len);
  size_t row = line_->row_for_index(index, caret.affinity);
  float from = caret_position({index, caret.affinity}).x - row_offset(row);
  std::optional<Caret> best;
  float best_x = 0;
  for (const VisualRun& r : runs_of(row)) {
    size_t ks = detail::cluster_index(s, r.start), ke = detail::cluster_index(s, r.end);
    for (size_t k = ks; k <= ke; ++k) {
      // Stops within a box collapse onto its start, so one move crosses the whole box. Clamping
      // keeps each stop in the run whose x is being computed.
      size_t at = std::min(detail::inside_box_start(line_->inline_boxes, s.clusters[k]), r.end);
      at = std::max(at, r.start);
      float x = x_in_run(r, at);
      // The margin keeps float noise from offering the caret's present place again as a move.
      bool ahead = direction > 0 ? x > from + 0.01f : x < from - 0.01f;
      if (!ahead) continue;
      // Between two places drawn at the same x, the one logically nearer.
      bool tie = best && std::abs(x - best_x) < 0.01f;
      auto distance = [&](size_t i) { return i > index ? i - index : index - i; };
      bool closer = !best || (tie ? distance(at) < distance(best->index)
                                  : (direction > 0 ? x < best_x : x > best_x));
      if (closer) {
        best = Caret{at, at == r.end && r.end > r.start ? Affinity::Upstream : Affinity::Downstream};
        best_x = x;
      }
    }
  }
  return best;
}

bool LineGeometry::has_right_to_left() const {
  for (const VisualRun& r : line_->visual_runs)
    if (r.rtl) return true;
  return false;
}

// ---- WrappedLine ----

size_t WrappedLine::row_for_index(size_t index, Affinity affinity) const {
  // A wrap boundary is both the end of one row and the start of the next. With a boundary at 4,
  // index 4 is on row 1 for Downstream and on row 0 for Upstream; other indices don't depend on
  // the affinity.
  auto it = affinity == Affinity::Upstream
                ? std::lower_bound(wrap_boundaries.begin(), wrap_boundaries.end(), index)
                : std::upper_bound(wrap_boundaries.begin(), wrap_boundaries.end(), index);
  return static_cast<size_t>(it - wrap_boundaries.begin());
}

std::optional<Point> WrappedLine::position_for_index(size_t index, float lh, Affinity affinity) const {
  // An index past the end is refused here, whereas caret_position would clamp it.
  if (index > len || !layout) return std::nullopt;
  return LineGeometry(*this, lh).caret_position({index, affinity});
}

std::optional<size_t> WrappedLine::index_for_position(Point p, float lh) const {
  // Needed although index_at checks the runs: hanging spaces of a right-to-left row can lie at
  // negative x and would otherwise be found.
  if (p.x < 0) return std::nullopt;
  return LineGeometry(*this, lh).index_at(p);
}

size_t WrappedLine::closest_index_for_position(Point p, float lh) const {
  return closest_caret_for_position(p, lh).index;
}

Caret WrappedLine::closest_caret_for_position(Point p, float lh) const { return LineGeometry(*this, lh).hit(p); }

Line with_inline_boxes(const WrappedLine& line, std::span<const InlineBox> boxes, std::optional<float> wrap) {
  // Without a layout there is nothing to wrap again, so the line comes back as an unchanged copy.
  if (!line.layout) return std::make_shared<WrappedLine>(line);
  // The given boxes replace the line's present ones rather than adding to them, while the stored
  // first-row indent is kept.
  return detail::wrap(line.layout, std::vector<InlineBox>(boxes.begin(), boxes.end()), line.first_line_x, wrap);
}

// The counterpart of with_inline_boxes: the boxes stay and the indent is replaced by dx, which
// wrap limits to the range it accepts.
Line with_first_line_offset(const WrappedLine& line, float dx, std::optional<float> wrap) {
  if (!line.layout) return std::make_shared<WrappedLine>(line);
  return detail::wrap(line.layout, line.inline_boxes, dx, wrap);
}

}  // namespace platform::text

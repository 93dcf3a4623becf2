// Caret stops, selection setters, geometry over the laid-out lines and the
// movements a block performs by itself.
#include <algorithm>
#include <cmath>

#include "block_editor/block_editor.h"
#include "block_editor/block_rules.h"
#include "platform/unicode/unicode.h"
#include "text_input/text_input.h"

namespace block_editor {

namespace uc = platform::unicode;
using namespace events;

// ---- Words ----

size_t previous_word_start(std::string_view s, size_t offset) { return text_input::previous_word_start(s, offset); }
size_t next_word_end(std::string_view s, size_t offset) { return text_input::next_word_end(s, offset); }

// Grows outward from the offset in both directions, so an offset just after a word still finds it:
// in "ab cd", 2 gives 0..2 and 3 gives 3..5. With no word character on either side there is no
// range.
std::optional<ByteSpan> word_range_at(std::string_view s, size_t offset) {
  offset = std::min(offset, s.size());
  size_t start = offset, end = offset;
  while (start > 0) {
    const auto cp = uc::decode_before(s, start);
    if (!text_input::is_word_char(cp.value)) break;
    // A step of at least one byte keeps the loop moving even if the decoder reports a length of 0.
    start -= std::max<size_t>(cp.length, 1);
  }
  while (end < s.size()) {
    const auto cp = uc::decode(s, end);
    if (!text_input::is_word_char(cp.value)) break;
    end += std::max<size_t>(cp.length, 1);
  }
  if (start == end) return std::nullopt;
  return ByteSpan{start, end};
}

// ---- Caret stops ----

bool BlockEditor::layout_is_current() const {
  // Cached offsets can stand for block offsets only if the layout shows the block's own text: not
  // a placeholder, not a display that emits its own offsets, and laid out with the present ranges
  // and text.
  if (!layout_cache || emits_offsets_in_display() || layout_cache->key.placeholder ||
      layout_cache->key.display_ranges != ranges)
    return false;
  return layout_holds_text(*layout_cache, text);
}

// Spans the caret may touch at either end but not enter. Those known from the layout are used only
// while it is current, since stale offsets would point into other text. Inline HTML comes straight
// from the style ranges, so it counts even before any layout; empty ranges and ranges past the
// text are skipped.
std::vector<AtomicRange> BlockEditor::atomic_ranges() const {
  std::vector<AtomicRange> out;
  if (layout_cache && !layout_cache->atomic_ranges.empty() && layout_is_current()) out = layout_cache->atomic_ranges;
  for (const nd::StyleRange& r : ranges)
    if (r.style.kind == nd::InlineStyle::Kind::InlineHtml && r.range.start < r.range.end && r.range.end <= text.size())
      out.push_back({r.range.start, r.range.end, false});
  return out;
}

// An atomic range is crossed in one step. With a range 3..8, offsets 4 to 8 all go to 3, while 3
// itself lies outside the test and steps back by one grapheme.
size_t BlockEditor::previous_caret_stop(size_t offset) const {
  offset = std::min(offset, text.size());
  for (const AtomicRange& a : atomic_ranges())
    if (a.start < offset && offset <= a.end) return a.start;
  if (offset == 0) return 0;
  return uc::previous_grapheme_boundary(text, offset);
}

// Mirror of previous_caret_stop: with a range 3..8, offsets 3 to 7 go to 8, while 8 steps on by
// one grapheme. The end of the text returns itself.
size_t BlockEditor::next_caret_stop(size_t offset) const {
  offset = std::min(offset, text.size());
  for (const AtomicRange& a : atomic_ranges())
    if (a.start <= offset && offset < a.end) return a.end;
  if (offset >= text.size()) return text.size();
  return uc::next_grapheme_boundary(text, offset);
}

size_t BlockEditor::next_word_end(size_t offset) const { return block_editor::next_word_end(text, offset); }

// `reference` is where the caret comes from and decides which edge of an atomic range it lands on,
// so that it keeps its direction. For a range 3..8 and offset 5, coming from 10 gives 3 and coming
// from 1 gives 8; a reference equal to the offset gives the end.
size_t BlockEditor::normalized_caret(size_t offset, size_t reference) const {
  offset = std::min(offset, text.size());
  // Inside a character or a grapheme cluster: back to the cluster's start.
  if (offset > 0 && offset < text.size() && !uc::is_grapheme_boundary(text, offset))
    offset = uc::previous_grapheme_boundary(text, offset);
  for (const AtomicRange& a : atomic_ranges()) {
    if (a.start < offset && offset < a.end) return offset < reference ? a.start : a.end;
  }
  return offset;
}

// Reads the stored selection without changing it: both ends are cut to the text, moved back to a
// grapheme boundary and put in order. Atomic ranges are not considered here, unlike in
// normalized_caret.
Selection BlockEditor::clamped_selection() const {
  auto fix = [&](size_t o) {
    o = std::min(o, text.size());
    if (o > 0 && o < text.size() && !uc::is_grapheme_boundary(text, o)) o = uc::previous_grapheme_boundary(text, o);
    return o;
  };
  size_t a = fix(selection.start), b = fix(selection.end);
  if (b < a) std::swap(a, b);
  return {a, b};
}

// ---- Selection setters ----

void BlockEditor::clear_document_selection_if_flagged(ui::Context<BlockEditor>& cx) {
  // While the pointer is selecting, the event is held back, so a drag does not clear the document
  // selection it may be part of.
  if (in_document_selection && !pointer_selecting) cx.emit(BlockEditorEvent{ClearDocumentSelection{}});
}

// Collapses the selection to one offset and drops the pending typing style. The affinity goes back
// to Downstream, so a caller that wants the caret at the end of a wrapped row must set the
// affinity after this call.
void BlockEditor::set_caret(size_t offset, ui::Context<BlockEditor>& cx) {
  set_marker_end(std::nullopt);
  clear_document_selection_if_flagged(cx);
  // The old head has to be read before the selection is overwritten, as it gives the direction of
  // the move.
  const size_t n = normalized_caret(offset, head());
  set_typing_style(std::nullopt);
  selection = {n, n};
  reversed = false;
  caret_affinity = pt::Affinity::Downstream;
  cx.notify();
}

// Moves the head and leaves the anchor in place. The document selection and the typing style are
// not touched; the select_* methods deal with both before they call this.
void BlockEditor::extend_selection_to(size_t offset, ui::Context<BlockEditor>& cx) {
  set_marker_end(std::nullopt);
  const size_t n = normalized_caret(offset, head());
  // The head is the start when reversed, else the end. If it crosses the anchor, the ends swap and
  // the flag flips: 4..6 extended to 2 becomes 2..4 reversed, with the anchor still at 4.
  if (reversed) selection.start = n;
  else selection.end = n;
  if (selection.end < selection.start) {
    std::swap(selection.start, selection.end);
    reversed = !reversed;
  }
  caret_affinity = pt::Affinity::Downstream;
  cx.notify();
}

void BlockEditor::select_at_point(ui::Point point, int click_count, bool shift, ui::Window& window,
                                  ui::Context<BlockEditor>& cx) {
  // A table's cells take their own presses.
  if (block_type.kind == nd::BlockType::Kind::Table) return;
  set_marker_end(std::nullopt);
  focus_handle.focus(window);
  pointer_selecting = true;
  // The hit test in block offsets (a reader's footnote numbers map back to their references).
  pt::Caret hit = caret_for_point(point);
  // Only the index is converted; the affinity of the hit stays as it was, for use after set_caret.
  if (emits_offsets_in_display()) hit.index = display_to_block_offset(hit.index);
  bool done = false;
  if (click_count == 3) {
    selection = {0, text.size()};
    reversed = false;
    set_typing_style(std::nullopt);
    done = true;
  } else if (click_count == 2) {
    // A double click away from any word leaves `done` false and is then handled as a single click.
    if (auto word = word_range_at(text, hit.index)) {
      selection = {word->start, word->end};
      reversed = false;
      set_typing_style(std::nullopt);
      done = true;
    }
  }
  if (!done) {
    if (shift) {
      extend_selection_to(hit.index, cx);
    } else {
      set_caret(hit.index, cx);
      // set_caret has just reset the affinity. The hit's own is restored only if the caret landed
      // exactly there; once the offset was moved out of an atomic range or a cluster, the side of
      // the hit no longer applies.
      if (selection.end == hit.index) caret_affinity = hit.affinity;
    }
  }
  // The last field reports an extension only if shift really extended the selection; a word or
  // whole-block selection is sent as a fresh one even with shift held.
  cx.emit(BlockEditorEvent{PointerSelectionStarted{anchor(), head(), shift && !done}});
  cx.notify();
}

// ---- Geometry ----

float BlockEditor::line_height() const {
  if (layout_cache && layout_cache->line_height > 0) return layout_cache->line_height;
  return text_style().line_height;
}

// Each start is the sum of the extents of the lines before it, the same sum that locate and the
// hit tests build, so their offsets agree.
std::vector<size_t> BlockEditor::line_starts() const {
  std::vector<size_t> starts;
  starts.reserve(laid_out_lines().size());
  size_t start = 0;
  for (const pt::Line& line : laid_out_lines()) {
    starts.push_back(start);
    start += line->extent();
  }
  return starts;
}

// A hard line that is one display formula is never shifted.
static bool display_formula_line(const Boxed<LayoutCache>& cache, size_t start, size_t len) {
  // The formula must fill the line exactly; one with text beside it on the line follows the normal
  // alignment.
  if (!cache) return false;
  for (const AtomicRange& a : cache->atomic_ranges)
    if (a.display && a.start == start && a.end == start + len) return true;
  return false;
}

// `line` must be a valid index, as it is not checked here. The geometry is relative to the top of
// that line, so callers add the rows above it themselves. Without text bounds the width is 0.
pt::LineGeometry BlockEditor::line_geometry(size_t line) const {
  size_t start = 0;
  for (size_t i = 0; i < line; ++i) start += laid_out_lines()[i]->extent();
  return geometry_of(*laid_out_lines()[line], start, text_bounds() ? text_bounds()->size.width : 0);
}

pt::LineGeometry BlockEditor::geometry_of(const pt::WrappedLine& l, size_t start, float width) const {
  const pt::RowAlign align =
      display_formula_line(layout_cache, start, l.len) ? pt::RowAlign::Left : row_align(alignment, l.rtl);
  return pt::LineGeometry(l, line_height(), pt::row_offsets(l, align, width));
}

// N wrap boundaries make N + 1 rows, the last of which ends at the line's length. With length 20
// and boundaries 8 and 15, rows 0 to 2 end at 8, 15 and 20, and row 3 has no end.
std::optional<size_t> BlockEditor::row_end(const pt::WrappedLine& line, size_t row) const {
  if (row < line.wrap_boundaries.size()) return line.wrap_boundaries[row];
  if (row == line.wrap_boundaries.size()) return line.len;
  return std::nullopt;
}

std::optional<ui::Point> BlockEditor::position_in_line(size_t line, size_t offset, size_t row) const {
  if (line >= laid_out_lines().size()) return std::nullopt;
  const pt::WrappedLine& l = *laid_out_lines()[line];
  if (offset > l.len || row >= l.row_count()) return std::nullopt;
  // A wrap boundary is both the end of one row and the start of the next. The requested row
  // settles which: Upstream draws the caret at the end of this row, Downstream at the start of its
  // own row.
  const bool ends_row = row < l.wrap_boundaries.size() && l.wrap_boundaries[row] == offset;
  const pt::Point p = line_geometry(line).caret_position(
      {offset, ends_row ? pt::Affinity::Upstream : pt::Affinity::Downstream});
  return ui::Point{p.x, p.y};
}

namespace {

// `start` is the block offset where the line begins, `offset` counts from there, and `rows_before`
// is the number of visual rows in all earlier lines.
struct Located {
  size_t line = 0, start = 0, offset = 0;
  size_t rows_before = 0;
};

// The line holding `offset`; the end of a line that the next one continues
// belongs, downstream, to the start of the next, as a wrap boundary does.
std::optional<Located> locate(const std::vector<pt::Line>& lines, size_t offset,
                              pt::Affinity affinity = pt::Affinity::Upstream) {
  Located l;
  for (size_t i = 0; i < lines.size(); ++i) {
    // If a first line of length 10 continues, offset 10 stays on it Upstream (10 >= 10) but goes
    // to the second line Downstream (10 > 10 fails). The last line has no successor, so it keeps
    // its own end.
    const bool goes_on = lines[i]->continues && i + 1 < lines.size() && affinity == pt::Affinity::Downstream;
    if (goes_on ? l.start + lines[i]->len > offset : l.start + lines[i]->len >= offset) {
      l.line = i;
      l.offset = offset - l.start;
      return l;
    }
    l.rows_before += lines[i]->row_count();
    l.start += lines[i]->extent();
  }
  return std::nullopt;
}

}  // namespace

// The position is relative to the top of the text. With 3 rows in earlier lines and a line height
// of 20, 60 is added to the y within the line.
std::optional<ui::Point> BlockEditor::caret_position(size_t offset, pt::Affinity affinity) const {
  auto at = locate(laid_out_lines(), offset, affinity);
  if (!at) return std::nullopt;
  const pt::Point p = line_geometry(at->line).caret_position({at->offset, affinity});
  return ui::Point{p.x, p.y + line_height() * static_cast<float>(at->rows_before)};
}

std::optional<size_t> BlockEditor::global_row(size_t offset, pt::Affinity affinity) const {
  auto at = locate(laid_out_lines(), offset, affinity);
  if (!at) return std::nullopt;
  return at->rows_before + laid_out_lines()[at->line]->row_for_index(at->offset, affinity);
}

// Takes the width from the caller instead of the laid-out bounds, and keeps display formulas at 0
// as geometry_of does.
std::optional<float> BlockEditor::alignment_offset(size_t line, size_t row, float width) const {
  if (line >= laid_out_lines().size()) return std::nullopt;
  const pt::WrappedLine& l = *laid_out_lines()[line];
  if (row >= l.row_count()) return std::nullopt;
  size_t start = 0;
  for (size_t i = 0; i < line; ++i) start += laid_out_lines()[i]->extent();
  if (display_formula_line(layout_cache, start, l.len)) return 0.0f;
  return pt::row_offsets(l, row_align(alignment, l.rtl), width)[row];
}

// `row` counts visual rows over the whole block and is reduced line by line until it falls inside
// one. A row past the last gives none, which move_vertically takes as the sign to leave the block.
std::optional<pt::Caret> BlockEditor::caret_at_row_x(size_t row, float x) const {
  size_t start = 0;
  const float lh = line_height();
  for (size_t i = 0; i < laid_out_lines().size(); ++i) {
    const size_t rows = laid_out_lines()[i]->row_count();
    if (row < rows) {
      // Aims at the middle of the row, so rounding cannot pick a neighbour: row 2 at line height
      // 20 is hit at y 50.
      pt::Caret c = line_geometry(i).hit({x, (static_cast<float>(row) + 0.5f) * lh});
      c.index += start;
      return c;
    }
    row -= rows;
    start += laid_out_lines()[i]->extent();
  }
  return std::nullopt;
}

std::optional<size_t> BlockEditor::offset_at_row_x(size_t row, float x) const {
  auto c = caret_at_row_x(row, x);
  if (!c) return std::nullopt;
  return c->index;
}

// The index is in display offsets when emits_offsets_in_display() holds, and then needs
// display_to_block_offset before it is used on `text`. Points below the text give its end, on the
// upper side of any wrap.
pt::Caret BlockEditor::caret_for_point(ui::Point point) const {
  const bool display = emits_offsets_in_display();
  const size_t length = layout_cache && display ? laid_out_text(*layout_cache, text).size() : text.size();
  if (text.empty() || !text_bounds() || laid_out_lines().empty()) return {};
  const ui::Bounds& b = *text_bounds();
  if (point.y < b.top()) return {};
  if (point.y > b.bottom()) return {length, pt::Affinity::Upstream};
  float ry = point.y - b.top();
  const float rx = point.x - b.left();
  const float lh = line_height();
  size_t start = 0;
  size_t i = 0;
  // Stopping one short lets the last line take whatever height remains. `ry` shrinks to a height
  // within the found line, and a point exactly on a border belongs to the lower line.
  for (; i + 1 < laid_out_lines().size(); ++i) {
    const float h = static_cast<float>(laid_out_lines()[i]->row_count()) * lh;
    if (h > ry) break;
    ry -= h;
    start += laid_out_lines()[i]->extent();
  }
  pt::Caret c = line_geometry(i).hit({rx, ry});
  c.index = std::min(c.index + start, length);
  return c;
}

size_t BlockEditor::offset_for_point(ui::Point point) const {
  const size_t hit = caret_for_point(point).index;
  return emits_offsets_in_display() ? display_to_block_offset(hit) : hit;
}

// Shifts a display offset by the length differences of the footnote references before it. If a
// reference fills block bytes 5..9 and shows as display 5..6, display offset 5 maps to 5, and 8
// maps to 11 (8 plus 4 - 1).
size_t BlockEditor::display_to_block_offset(size_t result) const {
  DisplayText d = display_text();
  std::vector<FootnoteMapping> pairs = d.mappings;
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const FootnoteMapping& a, const FootnoteMapping& b) { return a.block.start < b.block.start; });
  size_t correction = 0;
  const FootnoteMapping* previous = nullptr;
  for (const FootnoteMapping& p : pairs) {
    // Several mappings may share one block range; after the sort they are neighbours, and counting
    // only the first keeps the shift from being added twice.
    if (previous && previous->block == p.block) continue;
    previous = &p;
    if (p.display.start > result) break;
    if (result < p.display.end) return p.block.start;
    const size_t block_len = p.block.end > p.block.start ? p.block.end - p.block.start : 0;
    const size_t display_len = p.display.end > p.display.start ? p.display.end - p.display.start : 0;
    correction += block_len - std::min(block_len, display_len);
    // A number longer than its reference reduces the shift; the minimum keeps the unsigned value
    // from wrapping below 0.
    if (display_len > block_len) correction -= std::min(correction, display_len - block_len);
  }
  return std::min(text.size(), result + correction);
}

// An offset on a wrap boundary counts as the start of the lower row. With boundaries 8 and 15,
// offset 8 has row start 8 and row end 15. An offset that no line holds falls back to the ends of
// the text.
size_t BlockEditor::row_boundary_offset(size_t offset, bool to_end) const {
  auto at = locate(laid_out_lines(), offset, pt::Affinity::Downstream);
  if (!at) return to_end ? text.size() : 0;
  const pt::WrappedLine& l = *laid_out_lines()[at->line];
  const size_t row = l.row_for_index(at->offset, pt::Affinity::Downstream);
  if (to_end) return at->start + row_end(l, row).value_or(at->offset);
  return at->start + (row == 0 ? 0 : l.wrap_boundaries[row - 1]);
}

// The x is returned even when there is no row to go to, so the caller still knows the caret's
// column.
BlockEditor::AdjacentLine BlockEditor::offset_on_adjacent_line(size_t offset, bool down) const {
  auto pos = caret_position(offset, caret_affinity);
  if (!pos) return {std::nullopt, 0};
  const size_t row = global_row(offset, caret_affinity).value_or(0);
  if (!down && row == 0) return {std::nullopt, pos->x};
  if (auto target = offset_at_row_x(down ? row + 1 : row - 1, pos->x)) return {*target, pos->x};
  return {std::nullopt, pos->x};
}

// `point` is relative to the top of the given line, like the rectangles it is compared with.
std::optional<std::string> BlockEditor::link_at_point(size_t line, ui::Point point) const {
  if (line >= laid_out_lines().size()) return std::nullopt;
  const auto starts = line_starts();
  const size_t start = starts[line];
  const size_t end = start + laid_out_lines()[line]->len;
  const pt::LineGeometry geometry = line_geometry(line);
  for (const nd::StyleRange& r : ranges) {
    if (!r.style.is_link()) continue;
    // The link is cut to this line and then made relative to it: a link at 8..14 on a line
    // covering 10..20 is tested as 0..4. A link that wraps has a rectangle for each piece, so the
    // gaps between them do not count.
    const size_t g = std::max<size_t>(r.range.start, start), h = std::min<size_t>(r.range.end, end);
    if (g >= h) continue;
    for (const pt::Rect& rect : geometry.selection_rects(g - start, h - start)) {
      if (point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y && point.y <= rect.y + rect.height)
        return std::string(r.style.url());
    }
  }
  return std::nullopt;
}

// ---- Movements ----

void BlockEditor::move_vertically(int direction, ui::Context<BlockEditor>& cx) {
  // A block that shows no text has no rows to move through, so the caret leaves at once, at x 0.
  if (!shows_text(block_type)) {
    cx.emit(BlockEditorEvent{ClearDocumentSelection{}});
    if (direction < 0) cx.emit(BlockEditorEvent{CaretExitUp{0}});
    else cx.emit(BlockEditorEvent{CaretExitDown{0}});
    return;
  }
  const size_t h = normalized_head();
  const auto pos = caret_position(h, caret_affinity);
  if (pos) {
    const size_t row = global_row(h, caret_affinity).value_or(0);
    // Going up from row 0 must not reach the lookup, because row - 1 would wrap around in size_t.
    if (direction > 0 || row > 0) {
      if (auto c = caret_at_row_x(direction > 0 ? row + 1 : row - 1, pos->x)) {
        set_caret(c->index, cx);
        // Keeps the caret on the row it moved to when the offset is also the start of the row
        // below.
        if (selection.end == c->index) caret_affinity = c->affinity;
        return;
      }
    }
  }
  // The column travels with the event so that the receiver can place the caret at the same x.
  const float x = pos ? pos->x : 0;
  if (direction < 0) cx.emit(BlockEditorEvent{CaretExitUp{x}});
  else cx.emit(BlockEditorEvent{CaretExitDown{x}});
}

// Nothing moves here; the block only reports the column of its caret and leaves the page step to
// the receiver.
void BlockEditor::page_up(ui::Context<BlockEditor>& cx) {
  const auto pos = caret_position(normalized_head(), caret_affinity);
  cx.emit(BlockEditorEvent{CaretPageUp{pos ? pos->x : 0}});
}

void BlockEditor::page_down(ui::Context<BlockEditor>& cx) {
  const auto pos = caret_position(normalized_head(), caret_affinity);
  cx.emit(BlockEditorEvent{CaretPageDown{pos ? pos->x : 0}});
}

void BlockEditor::move_left(ui::Context<BlockEditor>& cx) {
  if (!shows_text(block_type)) {
    cx.emit(BlockEditorEvent{ClearDocumentSelection{}});
    cx.emit(BlockEditorEvent{CaretExitUp{0}});
    return;
  }
  const Selection s = clamped_selection();
  // A selection collapses to its left edge without a further step; only a bare caret moves by one
  // stop. At offset 0 nothing happens and no exit event is sent.
  if (!s.empty()) return set_caret(s.start, cx);
  const size_t h = normalized_head();
  if (h == 0) return;
  set_caret(previous_caret_stop(h), cx);
}

void BlockEditor::move_right(ui::Context<BlockEditor>& cx) {
  if (!shows_text(block_type)) {
    cx.emit(BlockEditorEvent{ClearDocumentSelection{}});
    cx.emit(BlockEditorEvent{CaretExitDown{0}});
    return;
  }
  const Selection s = clamped_selection();
  // Collapses to the right edge, the counterpart of move_left; at the end of the text the caret
  // stays in the block.
  if (!s.empty()) return set_caret(s.end, cx);
  const size_t h = normalized_head();
  if (h >= text.size()) return;
  set_caret(next_caret_stop(h), cx);
}

void BlockEditor::word_left(ui::Context<BlockEditor>& cx) {
  // Starts from the head even when there is a selection, so unlike move_left it steps a word on
  // instead of stopping at the selection's edge.
  set_caret(previous_word_start(text, normalized_head()), cx);
}

void BlockEditor::word_right(ui::Context<BlockEditor>& cx) { set_caret(next_word_end(normalized_head()), cx); }

// extend_selection_to neither clears a flagged document selection nor drops the typing style, so
// both are done first, as in the other select_* methods.
void BlockEditor::select_left(ui::Context<BlockEditor>& cx) {
  clear_document_selection_if_flagged(cx);
  set_typing_style(std::nullopt);
  extend_selection_to(previous_caret_stop(normalized_head()), cx);
}

void BlockEditor::select_right(ui::Context<BlockEditor>& cx) {
  clear_document_selection_if_flagged(cx);
  set_typing_style(std::nullopt);
  extend_selection_to(next_caret_stop(normalized_head()), cx);
}

void BlockEditor::select_word_left(ui::Context<BlockEditor>& cx) {
  const size_t target = previous_word_start(text, normalized_head());
  clear_document_selection_if_flagged(cx);
  set_typing_style(std::nullopt);
  extend_selection_to(target, cx);
}

void BlockEditor::select_word_right(ui::Context<BlockEditor>& cx) {
  const size_t target = next_word_end(normalized_head());
  clear_document_selection_if_flagged(cx);
  set_typing_style(std::nullopt);
  extend_selection_to(target, cx);
}

void BlockEditor::select_to_start(ui::Context<BlockEditor>& cx) {
  clear_document_selection_if_flagged(cx);
  set_typing_style(std::nullopt);
  // The anchor stays: 4..6 with its head at 6 becomes 0..4 reversed.
  extend_selection_to(0, cx);
}

void BlockEditor::select_to_end(ui::Context<BlockEditor>& cx) {
  clear_document_selection_if_flagged(cx);
  set_typing_style(std::nullopt);
  extend_selection_to(text.size(), cx);
}

}  // namespace block_editor

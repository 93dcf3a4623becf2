// What a field puts on the screen: the container with its listeners and the
// text element that shapes, scrolls and paints, plus the geometry shared
// with the input-method handler and the pointer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "text_input/text_input.h"
#include "math_layout/math_layout.h"
#include "nuv_document/lib.h"
#include "nuv_document/table_inline.h"
#include "nuv_editor/source_editor.h"
#include "theme/palette.h"

namespace text_input {

namespace pt = platform::text;
using ui::Bounds;
using ui::Point;

namespace {

// Line height as a multiple of the font size: the floor for a field without an override, and the
// fallback when no line height has been recorded. A 16 px font gives 21.6 px.
constexpr float kLineFactor = 1.35f;
// Pixels kept between the caret and the left or right edge when a field scrolls sideways.
constexpr float kScrollMargin = 8;
// How far the text may scroll past its end. It exceeds kScrollMargin, so the clamp in prepaint
// still lets a caret at the end of the text keep its margin.
constexpr float kScrollSlack = 16;
// Also subtracted when placing the caret of an empty right-aligned field, so that it stays inside
// the bounds.
constexpr float kCaretWidth = 2;

// Maps the field's alignment to the one the platform uses for rows. Painting and hit testing both
// go through it, so they agree on where a row starts.
pt::RowAlign row_align(Alignment alignment) {
  switch (alignment) {
    case Alignment::Center: return pt::RowAlign::Center;
    case Alignment::Right: return pt::RowAlign::Right;
    case Alignment::Left: break;
  }
  return pt::RowAlign::Left;
}

}  // namespace

// ---- Geometry ----

pt::LineGeometry line_geometry(Alignment alignment, const pt::WrappedLine& layout, float lh, float available_width) {
  // The row offsets are computed as in paint. If the two differed, clicks and the caret would miss
  // the drawn glyphs in centred and right-aligned fields.
  return pt::LineGeometry(layout, lh, pt::row_offsets(layout, row_align(alignment), available_width));
}

// The caret's place relative to the top left of the text, before any sideways scroll. At a soft
// wrap one offset belongs to two rows, and the affinity picks between them.
std::optional<Point> caret_position(Alignment alignment, const pt::WrappedLine& layout, size_t offset,
                                    float lh, float available_width, pt::Affinity affinity) {
  // An offset past the laid-out text gives no position instead of being clamped, so a caller
  // holding a newer text than the layout must handle the empty result.
  if (offset > layout.len || !layout.layout) return std::nullopt;
  const pt::Point p = line_geometry(alignment, layout, lh, available_width).caret_position({offset, affinity});
  return Point{p.x, p.y};
}

// The height recorded with the last layout wins. Without one it is estimated from the font size,
// and it is at least 1 even when no line has been shaped.
float TextInput::geometry_line_height() const {
  if (last_line_height) return *last_line_height;
  const float size = last_layout && last_layout->line ? last_layout->line->font_size : 0;
  return std::max(1.0f, size * kLineFactor);
}

// The width rows are aligned in: that of the cached bounds, then the fixed width, then 0 for a
// field that has neither.
float TextInput::available_width() const {
  if (last_bounds) return last_bounds->size.width;
  return fixed_width.value_or(0);
}

// Turns a window position into a caret and gives a result for any point: above the field is the
// start of the text, at or below its bottom edge is the end. Without a cached layout or bounds it
// is also the start.
pt::Caret TextInput::caret_for_mouse_position(Point point) const {
  if (text.empty() || !last_bounds || !last_layout || !last_layout->line) return {};
  if (point.y < last_bounds->top()) return {};
  if (point.y >= last_bounds->bottom()) return {text.size(), pt::Affinity::Upstream};
  const float lh = geometry_line_height();
  // The scroll is added back to get from the window to the text: with the field's left edge at 100
  // and a scroll of 30, a press at x = 150 hits the text at x = 80.
  const pt::Caret hit = line_geometry(alignment, *last_layout->line, lh, available_width())
                            .hit({point.x - last_bounds->left() + scroll_x, point.y - last_bounds->top()});
  // The cached layout is not checked against the current text here, so its index may lie past the
  // end of a text that has since become shorter.
  return {std::min(hit.index, text.size()), hit.affinity};
}

// Stricter than caret_for_mouse_position: a point outside the bounds, a layout that is not current
// or a point that hits no character gives nothing, not the nearest caret. The result counts UTF-16
// units, not bytes.
std::optional<uint32_t> TextInput::index_for_point(Point point) const {
  if (!last_bounds) return std::nullopt;
  const Bounds& b = *last_bounds;
  if (point.x < b.left() || point.x > b.right() || point.y < b.top() || point.y > b.bottom()) return std::nullopt;
  if (!layout_is_current() || !last_layout->line) return std::nullopt;
  const float lh = geometry_line_height();
  auto index = line_geometry(alignment, *last_layout->line, lh, available_width())
                   .index_at({point.x - b.left() + scroll_x, point.y - b.top()});
  if (!index) return std::nullopt;
  // Layout indices are UTF-8 byte offsets: after a leading "é" the byte offset is 2 but the UTF-16
  // offset is 1.
  return static_cast<uint32_t>(offset_to_utf16(*index));
}

std::optional<uint32_t> TextInput::character_index_for_point(Point point, ui::Window&, ui::Context<TextInput>&) {
  return index_for_point(point);
}

// The window rectangle of a UTF-16 range, for the input method. Rows are aligned within the
// element bounds passed in, not the cached ones, and the sideways scroll is subtracted, the
// reverse of the hit tests.
std::optional<Bounds> TextInput::bounds_for_range(U16Range range, Bounds element, ui::Window&,
                                                  ui::Context<TextInput>&) {
  if (!last_layout || !last_layout->line) return std::nullopt;
  const ByteRange r = range_from_utf16(range);
  const float lh = geometry_line_height();
  const auto& layout = *last_layout->line;
  // The range comes from the current text while the layout may hold an earlier one, so a range
  // that does not fit is refused before it reaches the geometry.
  if (r.start > layout.len || r.end > layout.len) return std::nullopt;
  const pt::Rect rect = line_geometry(alignment, layout, lh, element.size.width).range_rect(r.start, r.end);
  return Bounds{{element.origin.x + rect.x - scroll_x, element.origin.y + rect.y}, {rect.width, rect.height}};
}

// ---- Drawing ----

const theme::InterfacePalette& TextInput::palette() const {
  // Table cells keep to the built-in colours, whatever palette_for returns for other fields.
  return table_cell ? theme::built_in_palette(dark) : theme::palette_for(dark);
}

// Returns the font family name. A family overridden by the palette replaces the field's own,
// except in a table cell, whose own family is resolved.
std::string TextInput::text_style() const {
  const theme::InterfacePalette& p = palette();
  if (p.font_family_overridden && !table_cell) return p.font_family;
  return source_editor::resolve_font_family(font_family);
}

// Shapes a cell's source text outside the draw cycle, so that caret geometry is available before
// the next paint. It leaves last_bounds alone, and a failed shaping keeps the previous layout.
void TextInput::refresh_cell_layout(const CellMetrics& m, ui::App& app) {
  if (layout_is_current()) return;
  std::vector<pt::TextRun> runs;
  // An empty text is shaped without runs, as a run covers a stretch of the text and there is none.
  if (!text.empty()) {
    pt::TextRun run;
    run.len = text.size();
    run.font = {text_style(), m.font_weight, m.italic};
    run.color = palette()[theme::Slot::input_text];
    runs.push_back(run);
  }
  auto lines = app.text_system().shape(text, m.font_size, runs, fixed_width);
  if (!lines || lines->empty()) return;
  last_layout = std::make_shared<const ShapedText>(ShapedText{text, lines->back()});
  last_line_height = m.line_height;
}

// Puts the caret into this field when vertical movement arrives from a neighbour. A negative mode
// means the end of the text and a positive one the start; with 0 the caret goes as near as
// possible to x on the first or last row.
void TextInput::offset_on_adjacent_line(int direction, int mode, float x, ui::Context<TextInput>& cx) {
  size_t caret = 0;
  if (mode < 0) {
    caret = text.size();
  } else if (mode > 0 || text.empty()) {
    caret = 0;
  } else if (layout_is_current() && last_layout->line) {
    const auto& layout = *last_layout->line;
    const float lh = geometry_line_height();
    const float height = static_cast<float>(layout.row_count()) * lh;
    // Aims at the middle of a row to stay clear of row edges. With three rows of 20 px, moving up
    // into the field hits y = 50, in the last row, and moving down hits y = 10, in the first.
    const float y = direction < 0 ? std::max(0.0f, height - lh / 2) : lh / 2;
    caret = std::min(line_geometry(alignment, layout, lh, available_width()).hit({x, y}).index, text.size());
  } else {
    // Without a current layout x cannot be resolved, so the caret goes to the end of the text
    // nearest to where the movement came from.
    caret = direction >= 0 ? 0 : text.size();
  }
  // The selection collapses to the caret and any composition range is dropped, since both referred
  // to the caret's former place.
  selected_range = {caret, caret};
  selection_reversed = false;
  marked_range.reset();
  cx.notify();
}

// Drops the layout together with its bounds, so hit tests stop answering from either. The last
// line height stays and still serves geometry_line_height.
void TextInput::invalidate_layout() {
  last_layout.reset();
  last_bounds.reset();
}

// Layout, bounds and line height are replaced together: hit tests combine all three, and a mix
// from different frames would map points to the wrong characters.
void TextInput::cache_layout(std::shared_ptr<const ShapedText> layout, Bounds bounds, float line_height) {
  last_layout = std::move(layout);
  last_bounds = bounds;
  last_line_height = line_height;
}

namespace {

// What is drawn for one frame, which may differ from the field's text: the placeholder, a cell's
// rendered form or the text itself. Offsets into it match the field's text only in the last case.
struct Displayed {
  std::string text;
  std::vector<nuv_document::StyleRange> ranges;  // the rendered form of a cell
  pt::Hsla color;
  std::string family;
  float font_size = 0;
  float line_height = 0;
  bool dark = false;
};

// The rendered form of a cell's text. A large table draws the same cells
// frame after frame: the forms of styled texts are kept (up to a bound),
// valid until the next call.
const nuv_document::BlockData& rendered_cell(const std::string& text) {
  // Reused for each text that needs no rendering, which is why a returned reference lasts only
  // until the next call. Its ranges are never filled, so it carries no styles.
  thread_local nuv_document::BlockData plain;
  if (nuv_document::table_inline::reads_as_itself(text)) {
    plain.text = text;
    return plain;
  }
  thread_local std::unordered_map<std::string, nuv_document::BlockData> kept;
  if (const auto at = kept.find(text); at != kept.end()) return at->second;
  // At the bound the whole map is emptied rather than single entries evicted. This destroys the
  // forms earlier calls returned references to.
  if (kept.size() >= 4096) kept.clear();
  return kept.emplace(text, nuv_document::table_inline::cell_inline_runs(text)).first->second;
}

// Decides what the field shows. An empty field shows its placeholder even with the focus, and a
// cell switches from its rendered form to its source text once focused, so that the caret and
// edits work on the real offsets.
Displayed displayed(const TextInput& field, ui::Window& window) {
  const theme::InterfacePalette& palette = field.palette();
  Displayed d;
  if (field.text.empty()) {
    d.text = field.placeholder;
    d.color = palette[theme::Slot::input_placeholder];
  } else if (field.table_cell && !field.focus_handle.is_focused(window)) {
    const nuv_document::BlockData& rendered = rendered_cell(field.text);
    d.text = rendered.text;
    // Copied out, because the reference from rendered_cell may not outlive another call to it.
    d.ranges.assign(rendered.ranges.begin(), rendered.ranges.end());
    d.color = palette[theme::Slot::input_text];
  } else {
    d.text = field.text;
    d.color = palette[theme::Slot::input_text];
  }
  d.family = field.text_style();
  d.dark = field.dark;
  const ui::TextStyle& style = window.text_style();
  d.font_size = style.font_size;
  // Without an override the larger height wins: at 16 px, a style height of 20 px is raised to
  // 21.6 px, while one of 24 px is kept.
  d.line_height = field.line_height_override.value_or(
      std::max(style.line_height_px(window.rem_size()), kLineFactor * d.font_size));
  return d;
}

// One run per stretch of equal inline styles (one run without styles).
// Inline code keeps the field's face, as a table measures its cells' lines
// with it (a wider face would wrap lines the table did not count), and shows
// in the inline code colour on its background; struck text is struck in its
// final colour.
std::vector<pt::TextRun> styled_runs(const Displayed& d, const ui::TextStyle& style) {
  using Kind = nuv_document::InlineStyle::Kind;
  // Collects every edge where a style may change. For 10 bytes with bold on 2 to 6 and italic on 4
  // to 8 the cuts are 0, 2, 4, 6, 8 and 10, which makes five runs, the third both bold and italic.
  std::vector<size_t> cuts = {0, d.text.size()};
  for (const auto& r : d.ranges) {
    // Range ends are clamped to the text, so that the run lengths add up to exactly its size.
    cuts.push_back(std::min<size_t>(r.range.start, d.text.size()));
    cuts.push_back(std::min<size_t>(r.range.end, d.text.size()));
  }
  std::sort(cuts.begin(), cuts.end());
  // Repeated cuts would produce runs of length 0. For an empty text a single cut remains, and so
  // no run.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<pt::TextRun> runs;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const size_t a = cuts[i], b = cuts[i + 1];
    pt::TextRun run;
    run.len = b - a;
    run.font = {d.family, style.font_weight, style.italic};
    run.color = d.color;
    bool code = false, strike = false;
    for (const auto& r : d.ranges) {
      // As every range edge is a cut, a range either covers the whole stretch or none of it, and
      // this test needs no partial case.
      if (r.range.start > a || r.range.end < b) continue;
      switch (r.style.kind) {
        case Kind::Bold: run.font.weight = 700; break;
        case Kind::Italic: run.font.italic = true; break;
        case Kind::Code: code = true; break;
        case Kind::Strikethrough: strike = true; break;
        default: break;
      }
    }
    // Applied after all ranges have been seen, so the result does not depend on the order in which
    // overlapping styles are listed.
    if (code) {
      run.color = ui::rgb(d.dark ? 0x8FBCBB : 0x0F766E);
      run.background = ui::rgb(d.dark ? 0x27272A : 0xF1F5F9);
    }
    if (strike) run.strike = pt::Strike{run.color, 1};
    runs.push_back(run);
  }
  return runs;
}

// Shapes the text without formulas. Without a wrap width it is not wrapped; a failure or an empty
// result gives null, which request_layout counts as one row and prepaint treats as an empty field.
pt::Line shape(const Displayed& d, const ui::TextStyle& style, ui::App& app, std::optional<float> wrap) {
  std::vector<pt::TextRun> runs;
  if (!d.text.empty()) runs = styled_runs(d, style);
  auto lines = app.text_system().shape(d.text, d.font_size, runs, wrap);
  if (!lines || lines->empty()) return nullptr;
  return lines->back();
}

// The rendered form of a cell holds a formula.
bool has_formula(const Displayed& d) {
  // Ranges are filled only for the rendered form of a cell, so for other fields this is false
  // without looking at the text.
  for (const auto& r : d.ranges)
    if (nuv_document::math_span_source(r, d.text)) return true;
  return false;
}

// The counterpart of row_align for the formula painter; the two must agree or formula images would
// drift from the gaps left in the text.
math_layout::TextAlign formula_align(Alignment alignment) {
  switch (alignment) {
    case Alignment::Center: return math_layout::TextAlign::Center;
    case Alignment::Right: return math_layout::TextAlign::Right;
    case Alignment::Left: break;
  }
  return math_layout::TextAlign::Left;
}

// The display text laid out with its formulas as mathematics.
std::optional<math_layout::LaidOutText> lay_out_with_math(const Displayed& d, const ui::TextStyle& style,
                                                          bool dark, ui::Window& window,
                                                          std::optional<float> wrap) {
  // Uses the same runs as shape, so text around a formula looks the same as in a cell without one.
  // An empty result sends the callers back to plain shaping.
  const std::vector<pt::TextRun> runs = styled_runs(d, style);
  auto laid = math_layout::layout_runs_with_math(d.text, d.ranges, d.font_size, d.line_height, runs, wrap, dark,
                                                 window);
  // The last line is checked because prepaint takes it as the field's geometry and dereferences
  // it.
  if (!laid || laid->lines.empty() || !laid->lines.back()) return std::nullopt;
  return std::move(*laid);
}

// The height of a text with formulas: a whole number of line heights that
// holds every visual row at the formula line height.
float formula_text_height(const math_layout::LaidOutText& laid, float line_height) {
  // Three rows at a formula line height of 30 px, in a field with 20 px lines, need 4.5 lines;
  // this rounds up to 5 and gives 100 px.
  size_t rows = 0;
  for (const auto& line : laid.lines) rows += line->row_count();
  const float needed = static_cast<float>(rows) * laid.line_height() / line_height;
  // A hair of tolerance keeps float noise from adding a whole line.
  return line_height * std::max(1.0f, std::ceil(needed - 1e-4f));
}

// Draws one field in three steps: request_layout measures, prepaint shapes and stores the geometry
// in the members, and paint draws from them. Paint relies on prepaint having run with the same
// bounds in the same frame.
class TextInputElement final : public ui::Element {
 public:
  explicit TextInputElement(ui::Entity<TextInput> field) : field_(std::move(field)) {}

  // Measures without changing the field. The width is left to the parent; the height follows from
  // the number of rows when wrapped at the fixed width, if there is one.
  ui::LayoutId request_layout(ui::Window& window, ui::App& app) override {
    const TextInput& f = field_.read(app);
    const Displayed d = displayed(f, window);
    ui::Style style;
    style.width = ui::percent(100);
    if (has_formula(d)) {
      if (auto laid = lay_out_with_math(d, window.text_style(), f.dark, window, f.fixed_width)) {
        style.height = ui::px(formula_text_height(*laid, d.line_height));
        return window.request_layout(style, {});
      }
    }
    const pt::Line line = shape(d, window.text_style(), app, f.fixed_width);
    // Null counts as one row, so an empty field without a placeholder keeps its height.
    const float rows = line ? static_cast<float>(line->row_count()) : 1.0f;
    style.height = ui::px(rows * d.line_height);
    return window.request_layout(style, {});
  }

  // Computes all that paint needs, and writes the new scroll and line height back to the field so
  // that later hit tests match what is drawn.
  void prepaint(Bounds bounds, ui::Window& window, ui::App& app) override {
    field_.update(app, [&](TextInput& f, ui::Context<TextInput>&) {
      const Displayed d = displayed(f, window);
      std::optional<float> wrap;
      // A boxed field stays on one line and scrolls sideways, so it gets no wrap width. The others
      // wrap at their fixed width or the given bounds, at least 1 px.
      if (!f.boxed) wrap = std::max(1.0f, f.fixed_width.value_or(bounds.size.width));
      // A field drawn as a kept view is prepainted again each frame.
      formulas_.reset();
      lines_.clear();
      selections_.clear();
      underlines_.clear();
      caret_.reset();
      std::optional<math_layout::LaidOutText> laid;
      if (has_formula(d)) laid = lay_out_with_math(d, window.text_style(), f.dark, window, wrap);
      if (laid) {
        // The last laid-out line is the field's geometry; every line is drawn.
        line_ = laid->lines.back();
        // Formulas can need taller rows than the field's own line height, so caret, selection and
        // painting use the height from the layout. The last line is copied out above, before the
        // lines are moved away.
        lh_ = laid->line_height();
        lines_ = std::move(laid->lines);
        formulas_ = std::move(laid->formulas);
      } else {
        line_ = shape(d, window.text_style(), app, wrap);
        lh_ = d.line_height;
      }
      // Kept for paint, so that both steps act on the same focus state.
      focused_ = f.focus_handle.is_focused(window);
      if (!line_) {
        // An empty field: the caret at the start of its only line.
        float x = 0;
        // In a 200 px field the caret stands at x = 100 when centred and at 198 when
        // right-aligned, which leaves room for its 2 px.
        if (f.alignment == Alignment::Center) x = bounds.size.width / 2;
        else if (f.alignment == Alignment::Right) x = std::max(0.0f, bounds.size.width - kCaretWidth);
        caret_ = ui::QuadPrimitive{{{bounds.origin.x + x, bounds.origin.y}, {kCaretWidth, lh_}},
                                   f.palette()[theme::Slot::input_cursor], {}, {}, {}};
        return;
      }
      // Stores the line with the text it was shaped from, which for a placeholder or a rendered
      // cell is not the field's own text.
      shaped_ = std::make_shared<const ShapedText>(ShapedText{d.text, line_});
      const pt::LineGeometry geometry = line_geometry(f.alignment, *line_, lh_, bounds.size.width);
      // The cursor is an offset into the field's text, and the shown text may be shorter, as in a
      // rendered cell, hence the clamp.
      const pt::Point caret_at =
          geometry.caret_position({std::min(f.cursor_offset(), line_->len), f.caret_affinity});
      const Point caret{caret_at.x, caret_at.y};
      float scroll = 0;
      // An empty or fixed-width field is drawn unscrolled, which also resets a scroll left over
      // from earlier text.
      if (!f.text.empty() && !f.fixed_width) {
        scroll = f.scroll_x;
        const float width = bounds.size.width;
        // Moves the scroll just far enough to bring the caret inside the margins. In a 200 px
        // field with the caret at 260, a scroll of 0 becomes 68 and the caret appears at 192; if
        // it then goes back to 50, the scroll becomes 42.
        if (caret.x - scroll > width - kScrollMargin) scroll = caret.x - width + kScrollMargin;
        if (caret.x - scroll < kScrollMargin) scroll = caret.x - kScrollMargin;
        // Limits the scroll to the text plus its slack: a 260 px line in a 200 px field scrolls at
        // most 76 px. A line that fits with room for the slack does not scroll at all, and
        // deleting text pulls the scroll back.
        const float upper = std::max(0.0f, line_->width - width + kScrollSlack);
        scroll = std::clamp(scroll, 0.0f, upper);
      }
      // The next frame starts from this value, so the text stays put while the caret remains
      // within the margins.
      f.scroll_x = scroll;
      f.last_line_height = lh_;
      scroll_ = scroll;
      const theme::InterfacePalette& palette = f.palette();
      const ByteRange sel = f.selected_range;
      // A field set to focus_only_selection hides its selection without the focus. The test for
      // empty text keeps a placeholder from being highlighted.
      if (sel.start != sel.end && (!f.focus_only_selection || focused_) && !f.text.empty()) {
        for (const pt::Rect& r : geometry.selection_rects(std::min(sel.start, line_->len), std::min(sel.end, line_->len)))
          selections_.push_back({{{bounds.origin.x + r.x - scroll, bounds.origin.y + r.y}, {r.width, r.height}},
                                 palette[theme::Slot::input_selection], {}, {}, {}});
      }
      // Text being composed is underlined.
      if (f.marked_range && focused_)
        for (const pt::Rect& r : geometry.underline_rects(std::min(f.marked_range->start, line_->len),
                                                          std::min(f.marked_range->end, line_->len)))
          underlines_.push_back({{{bounds.origin.x + r.x - scroll, bounds.origin.y + r.y}, {r.width, r.height}},
                                 palette[theme::Slot::input_text], {}, {}, {}});
      // The caret is prepared for a collapsed selection whether or not the field has the focus;
      // paint decides whether to draw it.
      if (sel.start == sel.end) {
        caret_ = ui::QuadPrimitive{{{bounds.origin.x + caret.x - scroll, bounds.origin.y + caret.y}, {kCaretWidth, lh_}},
                                   palette[theme::Slot::input_cursor], {}, {}, {}};
      }
      // Relative to the top of the field; paint uses it to tell whether the caret has been
      // scrolled out of view.
      caret_y_ = caret.y;
      alignment_ = f.alignment;
    });
  }

  // Draws from back to front: selection, text, composition underline, caret. It then registers the
  // input handler and refreshes the layout the field uses for hit tests.
  void paint(Bounds bounds, ui::Window& window, ui::App& app) override {
    for (const auto& q : selections_) window.paint_quad(q);
    if (!line_) {
      // Nothing to draw (an empty field without a placeholder), but the
      // field still takes typed text while it has the focus.
      if (focused_ && caret_) window.paint_quad(*caret_);
      // With no line to hit, the old layout is dropped; otherwise later presses would be resolved
      // against text that is no longer shown.
      field_.update(app, [&](TextInput& f, ui::Context<TextInput>&) {
        f.invalidate_layout();
        ui::handle_input(window, app, f.focus_handle, field_.downgrade(), bounds);
      });
      return;
    }
    if (formulas_) {
      paint_with_formulas(bounds, window);
    } else {
      ui::TextPrimitive t;
      t.origin = {bounds.origin.x - scroll_, bounds.origin.y};
      t.line_height = lh_;
      t.line = line_;
      t.row_offsets = pt::row_offsets(*line_, row_align(alignment_), bounds.size.width);
      window.paint_text(std::move(t));
    }
    for (const auto& q : underlines_) window.paint_quad(q);
    if (focused_ && caret_) window.paint_quad(*caret_);

    // The part of the field its ancestors do not clip away. Presses outside it must not count,
    // even if they fall within the full bounds.
    Bounds visible = intersect(bounds, window.content_mask());
    auto weak = field_.downgrade();
    auto shaped = shaped_;
    const float lh = lh_;
    // A press restores the layout seen on screen before it is resolved, as the caching below may
    // have been skipped for this frame. The capture phase comes ahead of the bubble phase, and the
    // weak handle keeps the listener from holding the field alive.
    window.on_mouse<ui::MouseDownEvent>(
        [weak, shaped, bounds, visible, lh](const ui::MouseDownEvent& e, ui::DispatchPhase phase, ui::Window&,
                                            ui::App& a) {
          if (phase != ui::DispatchPhase::Capture || e.button != ui::MouseButton::Left) return;
          if (!visible.contains(e.position)) return;
          weak.update(a, [&](TextInput& f, ui::Context<TextInput>&) { f.cache_layout(shaped, bounds, lh); });
        });
    bool use_last = false;
    Bounds handler_bounds = bounds;
    field_.update(app, [&](TextInput& f, ui::Context<TextInput>&) {
      if (focused_) {
        // When the focused caret is out of view, the input method keeps the previous bounds and
        // the cache stays as it was. With the field at y = 100, a caret at 60 and a visible bottom
        // of 150, 160 lies outside. On a first paint there are no previous bounds and the current
        // ones are used.
        const float caret_top = bounds.origin.y + caret_y_;
        if ((caret_top < visible.top() || caret_top >= visible.bottom()) && f.last_bounds) {
          handler_bounds = *f.last_bounds;
          use_last = true;
        }
      }
      ui::handle_input(window, app, f.focus_handle, field_.downgrade(), handler_bounds);
      // Skipped together with the handler's bounds, so that the cached layout and the bounds given
      // to the input method belong to the same frame.
      if (!use_last) f.cache_layout(shaped_, bounds, lh_);
    });
  }

 private:
  // The text first, then the formula images over their places in it.
  void paint_with_formulas(Bounds bounds, ui::Window& window) {
    float y = bounds.origin.y;
    // Byte offset of the current line in the whole shown text, which is how the formula layout
    // addresses its places.
    size_t line_start = 0;
    for (const pt::Line& line : lines_) {
      const size_t line_end = line_start + line->len;
      // A line that is one display formula was centred while shaping.
      const bool centred = formulas_->display_fills_line(line_start, line_end);
      ui::TextPrimitive t;
      t.origin = {bounds.origin.x - scroll_, y};
      t.line_height = lh_;
      t.line = line;
      // Aligning such a line again would shift it twice, so its rows start at the left.
      t.row_offsets = pt::row_offsets(*line, centred ? pt::RowAlign::Left : row_align(alignment_), bounds.size.width);
      window.paint_text(std::move(t));
      y += static_cast<float>(line->row_count()) * lh_;
      // One byte is skipped for the line break, which belongs to neither line: lines of 5 and 3
      // bytes cover 0 to 5 and 6 to 9.
      line_start = line_end + 1;
    }
    // Uses the same scrolled origin as the text above, so that the images land in the gaps
    // reserved for them.
    const math_layout::TextBounds text_bounds{bounds.origin.x - scroll_, bounds.origin.y, bounds.size.width};
    math_layout::paint_inline_formulas(*formulas_, lines_, text_bounds, formula_align(alignment_), window);
  }

  // Rectangles that do not meet give a size of 0, not a negative one: spans 0 to 10 and 20 to 30
  // yield a left edge of 20 and a width of 0.
  static Bounds intersect(Bounds a, Bounds b) {
    const float l = std::max(a.left(), b.left()), t = std::max(a.top(), b.top());
    const float r = std::min(a.right(), b.right()), bo = std::min(a.bottom(), b.bottom());
    return {{l, t}, {std::max(0.0f, r - l), std::max(0.0f, bo - t)}};
  }

  ui::Entity<TextInput> field_;
  // The line that caret, selection and hit tests refer to; null when nothing could be shaped. With
  // formulas it is the last of lines_.
  pt::Line line_;
  std::vector<pt::Line> lines_;                        // with formulas: every laid-out line
  std::optional<math_layout::FormulaLayout> formulas_;  // with formulas
  // Shared with the field's cache and the mouse listener, both of which may outlive this element's
  // frame.
  std::shared_ptr<const ShapedText> shaped_;
  // Line height, sideways scroll and caret top as prepaint computed them; paint must not recompute
  // them, or text and caret could part.
  float lh_ = 0, scroll_ = 0, caret_y_ = 0;
  bool focused_ = false;
  Alignment alignment_ = Alignment::Left;
  std::vector<ui::QuadPrimitive> selections_;
  std::vector<ui::QuadPrimitive> underlines_;
  // Empty while a range is selected. Being set does not mean it is drawn, as that also takes the
  // focus.
  std::optional<ui::QuadPrimitive> caret_;
};

}  // namespace

ui::AnyElement TextInput::render(ui::Window& window, ui::Context<TextInput>& cx) {
  // Subscribed once, at the first render, since it needs the window. The handle is weak because
  // the field itself holds the subscription and would otherwise keep itself alive.
  if (!blur_subscription) {
    auto weak = cx.weak_entity();
    blur_subscription = window.on_blur(focus_handle, [weak](ui::Window& w, ui::App& app) {
      weak.update(app, [&](TextInput& f, ui::Context<TextInput>& c) { f.on_blur(w, c); });
    });
  }
  const theme::InterfacePalette& palette = this->palette();
  using C = ui::Context<TextInput>;
  const bool focused = focus_handle.is_focused(window);
  auto el = ui::div()
                .id(ui::ElementId("text-input", cx.entity_id()))
                .key_context(std::string(kKeyContext))
                .track_focus(focus_handle)
                .on_mouse_down(ui::MouseButton::Left, cx.listener([](TextInput& f, const ui::MouseDownEvent& e, ui::Window& w, C& c) {
                  f.mouse_down(e, w, c);
                }))
                .on_mouse_up(ui::MouseButton::Left, cx.listener([](TextInput& f, const ui::MouseUpEvent&, ui::Window&, C&) {
                  f.is_selecting = false;
                }))
                .on_mouse_up_out(ui::MouseButton::Left, cx.listener([](TextInput& f, const ui::MouseUpEvent&, ui::Window&, C&) {
                  // Also ends the drag when the button is released outside the field; otherwise
                  // the selection would go on following the pointer.
                  f.is_selecting = false;
                }));
  el.style().cursor = ui::CursorStyle::IBeam;
  // A table cell drags a selection only once it has the focus (a press
  // focuses it; the next frame binds the moves).
  if (!table_cell || focused)
    el = std::move(el).on_mouse_move(cx.listener([](TextInput& f, const ui::MouseMoveEvent& e, ui::Window& w, C& c) {
      f.mouse_move(e, w, c);
    }));
  // A table cell binds its editing keys only while it has the focus (keys
  // reach only the focused field): a large table draws many cells a frame.
  if (!table_cell || focused) {
    // Up, Down, Left and Right pass the action on when the field does not use it, so that a
    // surrounding view can move to a neighbour. Home, End, PageUp and PageDown act on the whole
    // text, not on a visual row.
    el = std::move(el)
             .on_action<Backspace>(cx.listener([](TextInput& f, const Backspace&, ui::Window& w, C& c) { f.backspace(w, c); }))
             .on_action<Delete>(cx.listener([](TextInput& f, const Delete&, ui::Window& w, C& c) { f.delete_forward(w, c); }))
             .on_action<Left>(cx.listener([](TextInput& f, const Left&, ui::Window&, C& c) {
                 if (!f.on_left(c)) c.propagate();
               }))
             .on_action<Right>(cx.listener([](TextInput& f, const Right&, ui::Window&, C& c) {
                 if (!f.on_right(c)) c.propagate();
               }))
             .on_action<Up>(cx.listener([](TextInput& f, const Up&, ui::Window&, C& c) {
                 if (!f.move_vertically(-1, c)) c.propagate();
               }))
             .on_action<Down>(cx.listener([](TextInput& f, const Down&, ui::Window&, C& c) {
                 if (!f.move_vertically(1, c)) c.propagate();
               }))
             .on_action<WordLeft>(cx.listener([](TextInput& f, const WordLeft&, ui::Window&, C& c) {
                 f.move_to(previous_word_start(f.text, f.cursor_offset()), c);
               }))
             .on_action<WordRight>(cx.listener([](TextInput& f, const WordRight&, ui::Window&, C& c) {
                 f.move_to(next_word_end(f.text, f.cursor_offset()), c);
               }))
             .on_action<DocumentStart>(cx.listener([](TextInput& f, const DocumentStart&, ui::Window&, C& c) { f.move_to(0, c); }))
             .on_action<DocumentEnd>(cx.listener([](TextInput& f, const DocumentEnd&, ui::Window&, C& c) { f.move_to(f.text.size(), c); }))
             .on_action<PageUp>(cx.listener([](TextInput& f, const PageUp&, ui::Window&, C& c) { f.move_to(0, c); }))
             .on_action<PageDown>(cx.listener([](TextInput& f, const PageDown&, ui::Window&, C& c) { f.move_to(f.text.size(), c); }))
             .on_action<SelectLeft>(cx.listener([](TextInput& f, const SelectLeft&, ui::Window&, C& c) {
                 // Steps by whole graphemes, so a selection edge does not fall inside a character
                 // made of several code points.
                 f.select_to(previous_grapheme(f.text, f.cursor_offset()), c);
               }))
             .on_action<SelectRight>(cx.listener([](TextInput& f, const SelectRight&, ui::Window&, C& c) {
                 f.select_to(next_grapheme(f.text, f.cursor_offset()), c);
               }))
             .on_action<SelectWordLeft>(cx.listener([](TextInput& f, const SelectWordLeft&, ui::Window&, C& c) {
                 f.select_to(previous_word_start(f.text, f.cursor_offset()), c);
               }))
             .on_action<SelectWordRight>(cx.listener([](TextInput& f, const SelectWordRight&, ui::Window&, C& c) {
                 f.select_to(next_word_end(f.text, f.cursor_offset()), c);
               }))
             .on_action<SelectDocumentStart>(cx.listener([](TextInput& f, const SelectDocumentStart&, ui::Window&, C& c) { f.select_to(0, c); }))
             .on_action<SelectDocumentEnd>(cx.listener([](TextInput& f, const SelectDocumentEnd&, ui::Window&, C& c) { f.select_to(f.text.size(), c); }))
             .on_action<SelectPageUp>(cx.listener([](TextInput& f, const SelectPageUp&, ui::Window&, C& c) { f.select_to(0, c); }))
             .on_action<SelectPageDown>(cx.listener([](TextInput& f, const SelectPageDown&, ui::Window&, C& c) { f.select_to(f.text.size(), c); }))
             .on_action<SelectHome>(cx.listener([](TextInput& f, const SelectHome&, ui::Window&, C& c) { f.select_to(0, c); }))
             .on_action<SelectEnd>(cx.listener([](TextInput& f, const SelectEnd&, ui::Window&, C& c) { f.select_to(f.text.size(), c); }))
             .on_action<SelectAll>(cx.listener([](TextInput& f, const SelectAll&, ui::Window&, C& c) { f.select_all(c); }))
             .on_action<Home>(cx.listener([](TextInput& f, const Home&, ui::Window&, C& c) { f.move_to(0, c); }))
             .on_action<End>(cx.listener([](TextInput& f, const End&, ui::Window&, C& c) { f.move_to(f.text.size(), c); }))
             .on_action<Paste>(cx.listener([](TextInput& f, const Paste&, ui::Window& w, C& c) { f.paste(w, c); }))
             .on_action<Cut>(cx.listener([](TextInput& f, const Cut&, ui::Window& w, C& c) { f.cut(w, c); }))
             .on_action<Copy>(cx.listener([](TextInput& f, const Copy&, ui::Window&, C& c) { f.copy(c); }))
             .on_action<Submit>(cx.listener([](TextInput&, const Submit&, ui::Window&, C& c) { c.emit(TextInputEvent::Submitted); }));
  }
  // A fixed width sizes the field exactly; otherwise it fills its parent and clips, which hides
  // the text scrolled out at the sides.
  if (fixed_width) {
    el.style().width = ui::px(*fixed_width);
    // A cell clips its text to its column's text width.
    if (table_cell) el.style().overflow_x = el.style().overflow_y = ui::Overflow::Hidden;
  } else {
    el = std::move(el).w_full().overflow_hidden();
  }
  // The padding lies outside the inner element, so the width that prepaint scrolls against is that
  // of the text area, not of the box.
  if (boxed) {
    el = std::move(el)
             .min_h(ui::px(38))
             .pl(ui::px(10))
             .pr(ui::px(10))
             .items_center()
             .border(1)
             .rounded(6)
             .border_color(focused ? palette[theme::Slot::accent] : palette[theme::Slot::selected_border])
             .bg(palette[theme::Slot::page_bg]);
  }
  if (accessibility) {
    ui::AccessNode node;
    node.role = "text input";
    node.identifier = accessibility->first;
    node.name = accessibility->second;
    // The field's own text, so an empty field reports an empty value and not its placeholder.
    node.value = text;
    node.read_only = read_only;
    node.settable = !read_only;
    el = std::move(el).accessibility(std::move(node));
    if (!read_only) {
      // Assistive technology replaces the whole text, as a user edit would.
      el = std::move(el).on_access_action(
          {ui::AccessActionKind::SetValue}, cx.listener([](TextInput& f, const ui::AccessAction& a, ui::Window& w, C& c) {
            // A request without a value is ignored rather than taken as an empty text, which would
            // erase the field.
            if (!a.value) return;
            // The range must be in UTF-16 units: for "é!" it is 0 to 2, although the text has 3
            // bytes.
            f.replace_text_in_range(ui::U16Range{0, f.offset_to_utf16(f.text.size())}, *a.value, w, c);
          }));
    }
  }
  // The element holds just the data of drawing; text, selection and scroll live in the field and
  // so survive a new render.
  ui::AnyElement inner = TextInputElement(cx.entity());
  // A second clip inside the padding; without it scrolled text would run into the padding up to
  // the border.
  if (boxed) inner = ui::div().w_full().overflow_hidden().child(std::move(inner));
  return std::move(el).child(std::move(inner));
}

}  // namespace text_input

// Collecting a text's formulas, shaping the text around them and the table
// typography that makes room for formulas in cells.
#include "math_layout/math_layout.h"

#include <algorithm>
#include <cmath>

#include "nuv_document/lib.h"
#include "nuv_document/table_inline.h"
#include "platform/ui/window.h"

namespace math_layout {

namespace pt = platform::text;

// Rendering options carry the size in 64ths of a pixel, so 12 px becomes 768. Sizes of about 1024
// px and up saturate at 65535, and zero or negative sizes become 1. The colour belongs to the
// options too, so light and dark text ask for different renderings of the same TeX.
nuv_math::FormulaOptions formula_options(float font_size, bool dark, bool display) {
  nuv_math::FormulaOptions o;
  const float unit = std::round(kFontSizeUnit * font_size);
  // Also 1 for a size that is not a number.
  o.font_size = unit >= 65535.0f ? std::uint16_t{65535}
                : unit >= 1.0f   ? static_cast<std::uint16_t>(unit)
                                 : std::uint16_t{1};
  const std::uint8_t* c = dark ? kDarkFormulaColor : kLightFormulaColor;
  o.red = c[0];
  o.green = c[1];
  o.blue = c[2];
  o.display = display;
  return o;
}

// Each range passes three gates in turn: the TeX must render, the result must fit, and it must
// rasterize. A formula that fails one adds a message and no box, so its source bytes are later
// shaped as ordinary text. Boxes keep the order of the ranges, which need not be the order of the
// text.
FormulaLayout collect_inline_formulas(std::string_view text, std::span<const nuv_document::StyleRange> ranges,
                                      float font_size, float line_height, float max_width, bool dark) {
  FormulaLayout out;
  out.line_height = line_height;
  out.base_line_height = line_height;
  for (const auto& range : ranges) {
    // A range without a formula source, such as bold text, is passed over silently: it leaves
    // neither a box nor a note.
    const auto source = nuv_document::math_span_source(range, text);
    if (!source) continue;
    auto rendered = math_layout::render_formula(source->tex, formula_options(font_size, dark, source->display));
    if (!rendered) {
      std::string note(kRendererNotePrefix);
      note += rendered.error();
      note += kShowingSourceSuffix;
      out.messages.push_back(std::move(note));
      continue;
    }
    const SharedFormula& formula = *rendered;
    // Both comparisons are negated so that a width or height that is not a number also counts as
    // not fitting. A size exactly at the limit is accepted.
    if (!(formula->width <= max_width) || !(formula->height <= kMaxFormulaHeight)) {
      out.messages.emplace_back(kDoesNotFit);
      continue;
    }
    // Rasterizing happens before the box is made, so each box collected here has an image to
    // paint. Otherwise shaping would reserve room for a formula that never appears.
    FormulaImage image = formula_image(formula);
    if (!image) {
      out.messages.emplace_back(kNotRasterized);
      continue;
    }
    // This comes after all the gates, so a formula shown as source does not raise the line height.
    // With a 16 px font, a formula 30 px high asks for 30 + 8 = 38 px. The largest demand wins and
    // applies to the whole text, not just to the formula's own row.
    out.line_height = std::max(out.line_height, formula->height + kFormulaLeadingFactor * font_size);
    out.boxes.push_back({formula, std::move(image), range.range.start, range.range.end, source->display});
  }
  return out;
}

namespace {

// Indents the first visual row of a line (an offset of 0 or less does
// nothing; with a wrap width at most wrap width - 1).
pt::Line offset_line(const pt::Line& line, float offset, std::optional<float> wrap) {
  // Keeps at least one pixel of the first row free: with a wrap width of 8, an indent of 12
  // becomes 7. A wrap width of 1 or less leaves no positive offset, and the line is returned as it
  // was.
  if (wrap) offset = std::min(offset, *wrap - 1);
  if (!(offset > 0)) return line;
  return pt::with_first_line_offset(*line, offset, wrap);
}

// The path for text without boxes. The shaper wraps the text itself, and only the first hard line
// then gets the indent.
std::expected<std::vector<pt::Line>, pt::TextError> shape_plain(std::string_view text, float font_size,
                                                                std::span<const StyledRun> runs,
                                                                std::optional<float> wrap, float first_line_indent,
                                                                pt::TextSystem& text_system) {
  auto lines = text_system.shape(text, font_size, runs, wrap);
  if (!lines) return std::unexpected(lines.error());
  if (!lines->empty() && (*lines)[0]) (*lines)[0] = offset_line((*lines)[0], first_line_indent, wrap);
  return lines;
}

}  // namespace

// Works in two passes: the masked text is shaped without wrapping, then each hard line gets its
// boxes and is wrapped with their real widths. `formulas` is both input and output: its line
// height may rise and its boxes may be cleared, so callers must read it after this call, not
// before.
std::expected<std::vector<pt::Line>, pt::TextError> shape_with_formulas(FormulaLayout& formulas,
                                                                        std::string_view text, float font_size,
                                                                        std::span<const StyledRun> runs,
                                                                        std::optional<float> wrap_width,
                                                                        float first_line_indent,
                                                                        pt::TextSystem& text_system) {
  // Masking keeps every byte offset, so runs and boxes still line up, and
  // removes line breaks inside a formula.
  std::string masked(text);
  // The ends are clamped to the text, so a box reaching past it masks only the bytes that exist.
  // The letter is a placeholder; the box's own width takes its place below.
  for (const FormulaBox& box : formulas.boxes) {
    const std::size_t end = std::min(box.end, masked.size());
    for (std::size_t i = std::min(box.start, end); i < end; ++i) masked[i] = 'x';
  }
  // No wrap width yet: breaks chosen now would follow the width of the placeholder letters instead
  // of the formulas.
  auto shaped = text_system.shape(masked, font_size, runs, std::nullopt);
  if (!shaped) return std::unexpected(shaped.error());

  std::vector<pt::Line> lines;
  lines.reserve(shaped->size());
  std::size_t line_start = 0;
  std::size_t rows = 0;
  for (std::size_t i = 0; i < shaped->size(); ++i) {
    const pt::Line& raw = (*shaped)[i];
    // A line's length leaves out its line break, hence the extra 1 when moving on. For "ab\ncd"
    // the lines cover offsets 0 to 2 and 3 to 5.
    const std::size_t line_end = line_start + raw->len;
    std::vector<pt::InlineBox> inline_boxes;
    float offset = i == 0 ? first_line_indent : 0;
    for (const FormulaBox& box : formulas.boxes) {
      // Only boxes lying wholly within this hard line are taken, and their offsets are made
      // relative to the line's start.
      if (box.start < line_start || box.end > line_end) continue;
      const float baseline = box.formula->baseline;
      // The last value is the depth below the baseline. It is negative when the image ends above
      // the baseline: height 6 with baseline 10 gives -4.
      inline_boxes.push_back({box.start - line_start, box.end - line_start, box.formula->width, baseline,
                              box.formula->height - baseline});
    }
    // A display formula alone on its hard line is centred by means of the first-row offset, which
    // replaces the indent. At a wrap width of 600, a formula 200 px wide starts at 200. Without a
    // wrap width there is nothing to centre in, so the indent stays.
    if (wrap_width) {
      for (const FormulaBox& box : formulas.boxes) {
        if (box.display && box.start == line_start && box.end == line_end) {
          offset = std::max(0.0f, (*wrap_width - box.formula->width) * 0.5f);
          break;
        }
      }
    }
    pt::Line line = pt::with_inline_boxes(*raw, inline_boxes, wrap_width);
    line = offset_line(line, offset, wrap_width);
    // The collected line height allows for the formulas alone. This step also covers rows where
    // text and formula together need more room, and it must run for every line before the height
    // check below.
    formulas.line_height = std::max(formulas.line_height, line->ascent + line->descent + kLineSlack);
    rows += line->row_count();
    lines.push_back(std::move(line));
    line_start = line_end + 1;
  }

  const bool has_display =
      std::any_of(formulas.boxes.begin(), formulas.boxes.end(), [](const FormulaBox& b) { return b.display; });
  // The check uses the final line height for all rows: 20 rows at 30 px make 600 px, which is over
  // the limit. Text with inline formulas only is never rejected here.
  if (has_display && static_cast<float>(rows) * formulas.line_height > kMaxDisplayParagraphHeight) {
    // Inline formulas fall back along with the display ones. The original text is shaped again,
    // since the masked copy would show placeholder letters, and the line height returns to the
    // caller's. Notes gathered earlier are kept.
    formulas.boxes.clear();
    formulas.messages.emplace_back(kParagraphTooTall);
    formulas.line_height = formulas.base_line_height;
    return shape_plain(text, font_size, runs, wrap_width, first_line_indent, text_system);
  }
  return lines;
}

std::expected<LaidOutText, pt::TextError> layout_runs_with_math(std::string_view text,
                                                                std::span<const nuv_document::StyleRange> ranges,
                                                                float font_size, float line_height,
                                                                std::span<const StyledRun> runs,
                                                                std::optional<float> wrap_width,
                                                                float first_line_indent, bool dark,
                                                                pt::TextSystem& text_system) {
  // The wrap width doubles as the widest formula allowed, so an accepted formula fits on a row by
  // itself.
  const float max_width = wrap_width.value_or(kUnwrappedMaxFormulaWidth);
  LaidOutText out;
  out.formulas = collect_inline_formulas(text, ranges, font_size, line_height, max_width, dark);
  // Collection has to come first, because its boxes decide which shaping path is taken. A shaping
  // error discards the collected formulas and notes as well.
  auto lines = out.formulas.boxes.empty()
                   ? shape_plain(text, font_size, runs, wrap_width, first_line_indent, text_system)
                   : shape_with_formulas(out.formulas, text, font_size, runs, wrap_width, first_line_indent,
                                         text_system);
  if (!lines) return std::unexpected(lines.error());
  out.lines = std::move(*lines);
  return out;
}

std::expected<LaidOutText, pt::TextError> layout_runs_with_math(std::string_view text,
                                                                std::span<const nuv_document::StyleRange> ranges,
                                                                float font_size, float line_height,
                                                                std::span<const StyledRun> runs,
                                                                std::optional<float> wrap_width,
                                                                float first_line_indent, bool dark,
                                                                platform::ui::Window& window) {
  return layout_runs_with_math(text, ranges, font_size, line_height, runs, wrap_width, first_line_indent, dark,
                               window.app().text_system());
}

std::expected<LaidOutText, pt::TextError> layout_runs_with_math(std::string_view text,
                                                                std::span<const nuv_document::StyleRange> ranges,
                                                                float font_size, float line_height,
                                                                std::span<const StyledRun> runs,
                                                                std::optional<float> wrap_width, bool dark,
                                                                platform::ui::Window& window) {
  return layout_runs_with_math(text, ranges, font_size, line_height, runs, wrap_width, 0.0f, dark,
                               window.app().text_system());
}

// The result has one line height for the whole table, set by its tallest formula, and never lower
// than the one given. At 14 px, a formula 20 px high asks for 28 + 20 = 48 px.
RoleTypography table_typography(const RoleTypography& typography, std::span<const std::string> header,
                                std::span<const std::vector<std::string>> rows) {
  RoleTypography out = typography;
  const auto raise = [&](const std::string& cell) {
    // A cheap test that spares most plain cells the parsing. A dollar sign alone proves nothing:
    // "$5" passes here but yields no box.
    if (cell.find('$') == std::string::npos) return;
    const nuv_document::BlockData inline_text = nuv_document::table_inline::cell_inline_runs(cell);
    // Used for measuring only: the boxes' heights are read, while the notes, the images and this
    // layout's own line height are dropped.
    const FormulaLayout formulas =
        collect_inline_formulas(inline_text.text, inline_text.ranges, typography.font_size, typography.line_height,
                                kUnwrappedMaxFormulaWidth, false);
    for (const FormulaBox& box : formulas.boxes)
      out.line_height = std::max(out.line_height, 2 * typography.font_size + box.formula->height);
  };
  for (const std::string& cell : header) raise(cell);
  for (const auto& row : rows)
    for (const std::string& cell : row) raise(cell);
  return out;
}

}  // namespace math_layout

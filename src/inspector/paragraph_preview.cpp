/*
 * Shapes the text, indents its first row and paints the result. request_layout puts the inherited
 * style into a new Lines object that it shares with the measuring callback; the callback fills in
 * the shaped lines, and paint reads them. Painting therefore relies on a layout pass before it and
 * draws what the last measurement left.
 */
#include "inspector/paragraph_preview.h"

#include <algorithm>

namespace nuv::inspector {

namespace ui = platform::ui;
namespace text_ns = platform::text;

namespace {

// The line with its first row moved right by `shift` after wrapping: the rows
// keep their breaks, so the first may reach past the wrap width by up to the
// shift, and the rows after it stay where they are.
text_ns::Line with_first_row_shifted(const text_ns::WrappedLine& line, float shift) {
  // The shift is made on a copy, so other holders of the shaped line do not see it.
  auto out = std::make_shared<text_ns::WrappedLine>(line);
  for (text_ns::Glyph& g : out->glyphs)
    if (g.row == 0) g.x += shift;
  for (text_ns::VisualRun& r : out->visual_runs)
    if (r.row == 0) r.x += shift;
  if (!out->row_widths.empty()) out->row_widths.front() += shift;
  out->first_line_x += shift;
  out->width += shift;
  return out;
}

}  // namespace

ui::Size ParagraphPreview::measure(Lines& l, std::optional<float> wrap) {
  auto shaped = l.system->shape(l.text, l.font_size, std::span<const text_ns::TextRun>(&l.run, 1), wrap);
  l.lines = shaped ? std::move(*shaped) : std::vector<text_ns::Line>{};
  if (l.indent > 0 && !l.lines.empty()) {
    float shift = l.indent;
    // Leaves at least one pixel of the wrap width: an indent of 40 at a wrap of 30 becomes 29. The
    // outer maximum keeps a wrap below 1 from giving a negative shift.
    if (wrap) shift = std::max(0.0f, std::min(shift, *wrap - 1));
    l.lines.front() = with_first_row_shifted(*l.lines.front(), shift);
  }
  float height = 0, width = 0;
  for (const auto& line : l.lines) {
    height += static_cast<float>(line->row_count()) * l.line_height;
    width = std::max(width, line->width);
  }
  // Text that gave no lines, or could not be shaped, still takes the height of one row.
  if (l.lines.empty()) height = l.line_height;
  return {wrap ? *wrap : width, height};
}

ui::LayoutId ParagraphPreview::request_layout(ui::Window& window, ui::App& app) {
  const ui::TextStyle& ts = window.text_style();
  auto l = std::make_shared<Lines>();
  l->text = text_;
  l->font_size = ts.font_size;
  l->line_height = ts.line_height_px(window.rem_size());
  l->indent = indent_;
  l->system = &app.text_system();
  l->run.len = text_.size();
  l->run.font = {ts.font_family, ts.font_weight, ts.italic};
  l->run.color = ts.color;
  lines_ = l;
  return window.request_measured_layout(
      ui::Style{}, [l](std::optional<float> known, std::optional<float>, ui::AvailableSpace available, ui::AvailableSpace) {
        // A width already fixed by the layout wins over the available one; with neither, the text
        // stays unwrapped.
        std::optional<float> wrap = known;
        if (!wrap && available.is_definite()) wrap = available.value;
        return measure(*l, wrap);
      });
}

void ParagraphPreview::paint(ui::Bounds bounds, ui::Window& window, ui::App&) {
  float y = bounds.top();
  for (const auto& line : lines_->lines) {
    ui::TextPrimitive t;
    t.origin = {bounds.left(), y};
    t.line_height = lines_->line_height;
    t.line = line;
    window.paint_text(std::move(t));
    y += static_cast<float>(line->row_count()) * lines_->line_height;
  }
}

}  // namespace nuv::inspector

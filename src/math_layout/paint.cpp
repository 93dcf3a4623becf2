// Painting formula images over the lines they were shaped into: each image
// sits on its box, its baseline on the text baseline of the box's row.
#include <cmath>

#include "math_layout/math_layout.h"
#include "platform/ui/scene.h"
#include "platform/ui/window.h"

namespace math_layout {

namespace pt = platform::text;

// The match must be exact, so even a trailing space on the line makes it false. It repeats the
// test used while shaping, and the two must stay in step or a centred formula would be shifted
// twice.
bool FormulaLayout::display_fills_line(std::size_t line_start, std::size_t line_end) const {
  for (const FormulaBox& box : boxes)
    if (box.display && box.start == line_start && box.end == line_end) return true;
  return false;
}

// Walks the hard lines with the same offset arithmetic as shaping. The lines must therefore come
// from the same text and layout, with `line_height` unchanged since.
std::vector<FormulaPlacement> FormulaLayout::placements(std::span<const pt::Line> lines, TextBounds bounds,
                                                        TextAlign align) const {
  std::vector<FormulaPlacement> out;
  if (boxes.empty()) return out;
  const float lh = line_height;
  float y = bounds.y;
  std::size_t line_start = 0;
  for (const pt::Line& line_ptr : lines) {
    if (!line_ptr) continue;
    const pt::WrappedLine& line = *line_ptr;
    const std::size_t line_end = line_start + line.len;
    const bool centred = display_fills_line(line_start, line_end);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const FormulaBox& box = boxes[i];
      if (box.start < line_start || box.end > line_end) continue;
      const std::size_t rel = box.start - line_start;
      // A box without a position is left out, so there may be fewer placements than boxes. That is
      // why each placement carries its box index.
      const auto pos = line.position_for_index(rel, lh);
      if (!pos) continue;
      float x = pos->x, y_row = pos->y;
      // A box that starts a row is reported at the end of the row before.
      for (std::size_t k = 0; k < line.wrap_boundaries.size(); ++k) {
        // Boundary k is the byte where row k + 1 begins. With a boundary at byte 12 and rows of 20
        // px, a box starting at byte 12 moves to x = 0, y = 20.
        if (line.wrap_boundaries[k] == rel) {
          x = 0;
          y_row = static_cast<float>(k + 1) * lh;
          break;
        }
      }
      float shift = 0;
      if (!centred && align != TextAlign::Left) {
        // Recovers the row number from its top: 40 / 20 gives row 2. Rounding absorbs small
        // floating-point errors.
        const float r = lh > 0 ? std::round(y_row / lh) : 0;
        const std::size_t row = r > 0 ? static_cast<std::size_t>(r) : 0;
        // The row's width as the line reports it, which is also what the
        // text painters align rows by (a row's hanging spaces do not count).
        float row_width = 0;
        if (row < line.row_widths.size()) {
          row_width = line.row_widths[row];
        } else {
          const std::size_t row_end = row < line.wrap_boundaries.size() ? line.wrap_boundaries[row] : line.len;
          if (auto end = line.position_for_index(row_end, lh)) row_width = end->x;
        }
        // With 400 px of width and a row of 100, right alignment shifts by 300 and centring by
        // 150. A row wider than the bounds is not shifted left.
        const float free = bounds.width - row_width;
        shift = align == TextAlign::Right ? free : free * 0.5f;
        if (!(shift > 0)) shift = 0;
      }
      const nuv_math::RenderedFormula& f = *box.formula;
      // Spare height is split evenly above and below the text. For a 30 px row with ascent 12,
      // descent 4 and formula baseline 10, the top is 7 + 12 - 10 = 9 px below the row's top,
      // which puts both baselines at 19.
      const float top = y + y_row + (lh - line.ascent - line.descent) * 0.5f + line.ascent - f.baseline;
      out.push_back({i, {{bounds.x + x + shift, top}, {f.width, f.height}}});
    }
    // Every wrapped row counts, so the next hard line starts below all rows of this one.
    y += static_cast<float>(line.row_count()) * lh;
    line_start = line_end + 1;
  }
  return out;
}

void FormulaLayout::paint(std::span<const pt::Line> lines, TextBounds bounds, TextAlign align,
                          platform::ui::Window& window) const {
  // Placements are computed anew on every call, so nothing has to be invalidated when the bounds
  // or the alignment change.
  for (const FormulaPlacement& p : placements(lines, bounds, align)) {
    const FormulaBox& box = boxes[p.box];
    if (!box.image) continue;
    platform::ui::ImagePrimitive image;
    image.bounds = p.rect;
    image.source = platform::ui::ImageSource::from_bitmap(box.image);
    window.paint_image(std::move(image));
  }
}

void paint_inline_formulas(const FormulaLayout& formulas, std::span<const pt::Line> lines, TextBounds bounds,
                           TextAlign align, platform::ui::Window& window) {
  formulas.paint(lines, bounds, align, window);
}

void paint_formulas(const FormulaLayout& formulas, std::span<const pt::Line> lines, TextBounds bounds,
                    TextAlign align, platform::ui::Window& window) {
  formulas.paint(lines, bounds, align, window);
}

}  // namespace math_layout

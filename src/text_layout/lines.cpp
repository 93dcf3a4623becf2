// Laying out styled text: the wrapped lines of a text and the line count of
// a table cell.
#include <cmath>
#include <limits>

#include "nuv_document/table_inline.h"
#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "text_layout/text_layout.h"

namespace text_layout {

namespace {

// Shapes styled text and reports it as visual rows or as a row count for a table cell. The
// overloads that take a window only fetch the app's text system and forward to the ones that do
// the work. layout_styled_text is the single way into shaping: line_ranges cuts its result into
// rows with byte offsets into the whole text, and layout_text uses both to size a cell.
pt::TextSystem& text_system_of(platform::ui::Window& window) { return window.app().text_system(); }

}  // namespace

std::expected<LaidOutText, pt::TextError> layout_styled_text(std::string_view text,
                                                             std::span<const nd::StyleRange> ranges, bool dark,
                                                             const RoleTypography& typography, float wrap_width,
                                                             pt::TextSystem& text_system) {
  // The base font comes from the role's typography, and the runs lay the style ranges over it. The
  // same ranges go on to the math layout, which also takes the wrap width and first line indent.
  const pt::Font font = base_font(typography);
  const std::vector<StyledRun> runs = text_runs(text.size(), ranges, std::nullopt, dark, {}, font);
  return math_layout::layout_runs_with_math(text, ranges, typography.font_size, typography.line_height, runs,
                                            wrap_width, typography.first_line_indent, dark, text_system);
}

std::expected<LaidOutText, pt::TextError> layout_styled_text(std::string_view text,
                                                             std::span<const nd::StyleRange> ranges, bool dark,
                                                             const RoleTypography& typography, float wrap_width,
                                                             platform::ui::Window& window) {
  return layout_styled_text(text, ranges, dark, typography, wrap_width, text_system_of(window));
}

std::vector<VisualLine> line_ranges(std::string_view text, std::span<const nd::StyleRange> ranges, bool dark,
                                    const RoleTypography& typography, float wrap_width, pt::TextSystem& text_system) {
  if (text.empty()) return {};
  auto laid = layout_styled_text(text, ranges, dark, typography, wrap_width, text_system);
  // If shaping fails, the whole text is reported as one row of zero width, so callers still get a
  // range that covers it.
  if (!laid) return {VisualLine{0, text.size(), 0, 0}};
  const float lh = laid->line_height() > 0 ? laid->line_height() : typography.line_height;
  std::vector<VisualLine> out;
  // Offsets within a shaped line start at 0, and base turns them into offsets of the whole text.
  std::size_t base = 0;
  for (const pt::Line& line : laid->lines) {
    std::size_t prev = 0, row = 0;
    auto emit = [&](std::size_t idx) {
      // The first line indent applies only to the row that starts a shaped line; it is taken off
      // the extent below.
      const float offset = prev == 0 ? line->first_line_x : 0;
      // A right-to-left row ends at its left edge: its extent is the row's
      // width.
      float x = 0;
      if (line->rtl && row < line->row_widths.size()) {
        x = line->row_widths[row];
      } else if (const auto pos = line->position_for_index(idx, lh, pt::Affinity::Upstream)) {
        x = pos->x;
      }
      out.push_back(VisualLine{base + prev, base + idx, std::max(x - offset, 0.0f), offset, line->rtl});
      prev = idx;
      ++row;
    };
    for (std::size_t boundary : line->wrap_boundaries) emit(boundary);
    // Wrap boundaries lie between rows, so the last row has none of its own and n boundaries give
    // n + 1 rows. An empty line still gives one.
    emit(line->len);
    // The extra 1 steps over the newline between lines: in "ab\ncd" the second line starts at 2 +
    // 1 = 3.
    base += line->len + 1;
  }
  return out;
}

std::vector<VisualLine> line_ranges(std::string_view text, std::span<const nd::StyleRange> ranges, bool dark,
                                    const RoleTypography& typography, float wrap_width, platform::ui::Window& window) {
  return line_ranges(text, ranges, dark, typography, wrap_width, text_system_of(window));
}

std::size_t layout_text(std::string_view cell_markdown, bool dark, const RoleTypography& typography, float width,
                        pt::TextSystem& text_system) {
  // The raw markdown is counted without styles, so the cell has room for its source as well as for
  // its rendered form.
  const std::size_t source_lines = line_ranges(cell_markdown, {}, dark, typography, width, text_system).size();
  const nd::BlockData visible = nd::table_inline::cell_inline_runs(cell_markdown);
  std::size_t rendered = 1;
  if (auto laid = layout_styled_text(visible.text, visible.ranges, dark, typography, width, text_system)) {
    double visual = 0;
    for (const pt::Line& line : laid->lines) visual += static_cast<double>(line->wrap_boundaries.size() + 1);
    // Rows can be taller than the typography's line height, so the total height is converted to
    // lines of that height and rounded up: 2 rows of 25 at a line height of 20 give 2.5, hence 3.
    const double lines = std::ceil(visual * laid->line_height() / typography.line_height);
    // The limits are checked before the cast, because converting a NaN or an out-of-range double
    // to an integer is undefined.
    if (!(lines > 0)) rendered = 0;  // negative or not a number
    else if (lines >= static_cast<double>(std::numeric_limits<std::size_t>::max()))
      rendered = std::numeric_limits<std::size_t>::max();
    else rendered = static_cast<std::size_t>(lines);
  }
  // An empty cell has no source rows, yet it still takes one line.
  return std::max({source_lines, rendered, std::size_t{1}});
}

std::size_t layout_text(std::string_view cell_markdown, bool dark, const RoleTypography& typography, float width,
                        platform::ui::Window& window) {
  return layout_text(cell_markdown, dark, typography, width, text_system_of(window));
}

}  // namespace text_layout

/*
 * Turns the line counts of a table's rows into cumulative pixel offsets and uses them to build
 * only the rows near the visible area. The layout request takes the full height from the last
 * offset; prepaint picks rows by binary search and keeps their elements for paint. The offsets
 * need at least the leading 0 that row_offsets puts there.
 */
#include "block_editor/table_viewport.h"

#include <algorithm>

namespace block_editor::table_viewport {

std::vector<float> row_offsets(const std::vector<size_t>& cells_per_row, float line_height, float zoom,
                               const std::function<size_t(size_t, size_t)>& line_count) {
  std::vector<size_t> row_lines(cells_per_row.size(), 1);
  // A row without cells keeps the initial count of 1.
  for (size_t r = 0; r < cells_per_row.size(); ++r)
    for (size_t c = 0; c < cells_per_row[r]; ++c)
      row_lines[r] = c == 0 ? line_count(r, c) : std::max(row_lines[r], line_count(r, c));
  return row_offsets(row_lines, line_height, zoom);
}

std::vector<float> row_offsets(const std::vector<size_t>& row_lines, float line_height, float zoom) {
  std::vector<float> offsets{0};
  offsets.reserve(row_lines.size() + 1);
  for (size_t r = 0; r < row_lines.size(); ++r) {
    const size_t lines = std::max<size_t>(row_lines[r], 1);
    const float border = r + 1 < row_lines.size() ? 1.0f : 0.0f;
    const float padding = r == 0 ? 12.0f : 8.0f;
    // With line counts {1, 2}, line height 20 and zoom 1, row 0 takes 20 + 1 + 12 = 33 and row 1
    // takes 40 + 0 + 8 = 48, giving {0, 33, 81}.
    offsets.push_back(offsets.back() + static_cast<float>(lines) * line_height + (border + padding) * zoom);
  }
  return offsets;
}

std::pair<size_t, size_t> visible_rows(const std::vector<float>& offsets, float top, float bottom) {
  const size_t rows = offsets.empty() ? 0 : offsets.size() - 1;
  // The last offset at or above `top` starts the row that holds it.
  const auto after = std::upper_bound(offsets.begin(), offsets.end(), top);
  size_t first = after == offsets.begin() ? 0 : static_cast<size_t>(after - offsets.begin()) - 1;
  first = std::min(first, rows);
  const size_t below = static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), bottom) - offsets.begin());
  // The search can return rows + 1 when the band reaches past the table, and clamping to first
  // keeps the range from turning negative. For offsets {0, 33, 81} and the band 40 to 81 the
  // result is {1, 2}.
  const size_t end = std::clamp(below, first, rows);
  return {first, end};
}

ui::LayoutId TableViewport::request_layout(ui::Window& window, ui::App&) {
  ui::Style style;
  style.width = ui::percent(100);
  style.height = ui::px(offsets_->back());
  return window.request_layout(style, {});
}

void TableViewport::prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) {
  window.record_element(bounds);
  const ui::Bounds visible = window.content_mask();
  const float top = visible.top() - bounds.top() - kOverscan;
  const float bottom = visible.bottom() - bounds.top() + kOverscan;
  auto [first, end] = visible_rows(*offsets_, top, bottom);
  std::vector<size_t> build;
  for (size_t r = first; r < end; ++r) build.push_back(r);
  const size_t rows = offsets_->size() - 1;
  // The pinned row is added only when outside the range, so no row is built twice. It may come out
  // of order, which is harmless because each row is placed by its own offset.
  if (pinned_row_ && *pinned_row_ < rows && (*pinned_row_ < first || *pinned_row_ >= end)) build.push_back(*pinned_row_);
  rows_.clear();
  for (size_t r : build) {
    const float height = (*offsets_)[r + 1] - (*offsets_)[r];
    ui::AnyElement row = render_row_(r, height, window, app);
    const ui::LayoutId id = row.request_layout(window, app);
    window.layout_engine().compute_layout(id, {bounds.size.width, height});
    row.prepaint({bounds.left(), bounds.top() + (*offsets_)[r]}, window, app);
    rows_.emplace_back(r, std::move(row));
  }
}

void TableViewport::paint(ui::Bounds, ui::Window& window, ui::App& app) {
  for (auto& [r, row] : rows_) row.paint(window, app);
}

}  // namespace block_editor::table_viewport

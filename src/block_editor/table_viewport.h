// The viewport of a large table: an element as tall as the whole table that
// builds, lays out and paints only the rows near the visible area (160 px
// above and below it) plus the row of the focused cell. Row heights come
// from line counts kept as a list of cumulative row offsets, so scrolling
// never measures the cells again.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"

namespace block_editor {

class BlockEditor;

// Listens to the cells of grid row `row` (once): a large table's rows are
// listened to when the viewport first builds them.
void subscribe_table_row(BlockEditor& editor, size_t row, platform::ui::Context<BlockEditor>& cx);

}  // namespace block_editor

namespace block_editor::table_viewport {

namespace ui = platform::ui;

inline constexpr float kOverscan = 160;

// Held while the table view builds a table (the block and its grid do not
// change meanwhile): the table's text style is read once and the row stamps
// are renewed once, however many of the table's measurements ask for them.
class TableBuildScope {
 public:
  explicit TableBuildScope(const BlockEditor& editor);
  ~TableBuildScope();
  TableBuildScope(const TableBuildScope&) = delete;
  TableBuildScope& operator=(const TableBuildScope&) = delete;

 private:
  const BlockEditor& editor_;
};

// Row offsets: [0, h0, h0 + h1, ...], one more entry than rows. A row is
// lines x line_height + (border + padding) x zoom tall, where lines is the
// largest line count of its cells (1 for a row without cells), border is 1
// on every row but the last and padding 12 on the header row (row 0), 8 on
// body rows. `line_count` gives the lines of a cell (row, column).
std::vector<float> row_offsets(const std::vector<size_t>& cells_per_row, float line_height, float zoom,
                               const std::function<size_t(size_t row, size_t column)>& line_count);
// The same from the line count of every row (at least 1 each).
std::vector<float> row_offsets(const std::vector<size_t>& row_lines, float line_height, float zoom);

// The rows [first, end) whose offsets meet the band [top, bottom) (the
// visible area widened by the overscan, relative to the table's top).
std::pair<size_t, size_t> visible_rows(const std::vector<float>& offsets, float top, float bottom);

// Builds the element of one row, given its grid row and height.
using RowRenderer = std::function<ui::AnyElement(size_t row, float height, ui::Window&, ui::App&)>;

class TableViewport : public ui::Element {
 public:
  TableViewport(std::shared_ptr<const std::vector<float>> offsets, RowRenderer render_row,
                std::optional<size_t> pinned_row)
      : offsets_(std::move(offsets)), render_row_(std::move(render_row)), pinned_row_(pinned_row) {}
  ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
  void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
  void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

 private:
  std::shared_ptr<const std::vector<float>> offsets_;
  RowRenderer render_row_;
  std::optional<size_t> pinned_row_;  // the focused cell's row, built wherever it is
  std::vector<std::pair<size_t, ui::AnyElement>> rows_;
};

}  // namespace block_editor::table_viewport

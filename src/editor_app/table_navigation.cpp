// The caret's moves between blocks and into tables, and the reveal of the
// table cell that took the caret.
#include "editor_app/table_navigation.h"

#include <algorithm>

#include "editor_app/editor_app.h"

namespace nuv::editor_app::table_navigation {

namespace be = block_editor;

namespace {

// The number of visual rows of a block's last layout (at least 1).
std::size_t visual_rows(const be::BlockEditor& e) {
  std::size_t rows = 0;
  // A wrapped line counts once per row: lines of 2 and 1 rows give 3.
  for (const auto& line : e.laid_out_lines()) rows += line->row_count();
  return std::max<std::size_t>(rows, 1);
}

}  // namespace

// Stores one request, replacing an earlier one, and queues apply_pending_focus for the next frame.
// If two calls land before that frame, the first callback to run consumes the newer request and
// the second finds nothing.
void set_pending_cell_focus(EditorApp& app, ui::EntityId block, std::size_t row, std::size_t column,
                            ui::Window& window, ui::Context<EditorApp>& cx) {
  app.pending_cell_focus = PendingCellFocus{block, row, column};
  cx.notify();
  // The cell is measured in the next frame; its caret is revealed after it.
  auto weak = cx.weak_entity();
  window.on_next_frame([weak](ui::Window& w, ui::App& a) {
    weak.update(a, [&](EditorApp& self, ui::Context<EditorApp>& c) { apply_pending_focus(self, w, c); });
  });
}

// Offers the caret to the block's table first; only when no cell takes it is a text offset worked
// out from x and the row.
void move_caret_into_block(EditorApp& app, std::size_t index, float x, bool moving_up, ui::Window& window,
                           ui::Context<EditorApp>& cx) {
  if (index >= app.block_editors.size()) return;
  const auto& editor = app.block_editors[index];
  // Filled inside the update callback; still empty afterwards when no table cell took the caret.
  std::optional<be::BlockEditor::EnteredCell> entered;
  editor.update(cx.app(), [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
    entered = e.move_table_cell(x, moving_up, window, c);
  });
  ui::FocusHandle target;
  if (entered) {
    target = entered->focus;
    set_pending_cell_focus(app, editor.entity_id(), entered->row, entered->column, window, cx);
  } else {
    editor.update(cx.app(), [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      // Moving up into a block of three visual rows picks row 2. visual_rows is at least 1, so the
      // unsigned subtraction cannot wrap.
      const std::size_t row = moving_up ? visual_rows(e) - 1 : 0;
      // Without an offset for x on that row, the caret falls to the text's end when moving up and
      // to its start when moving down.
      const std::size_t offset = e.offset_at_row_x(row, x).value_or(moving_up ? e.text.size() : 0);
      e.set_caret(std::min(offset, e.text.size()), c);
    });
    target = editor.read(cx.app()).focus_handle;
  }
  app.focused_block = index;
  target.focus(window);
  // The handle is captured by value, since the local is gone when the callback runs.
  window.on_next_frame([target](ui::Window& w, ui::App&) { target.focus(w); });
  // An entered cell is revealed through the pending focus instead, once it has been measured.
  if (!entered) app.reveal_block(index, window, cx);
  cx.notify();
}

void apply_pending_focus(EditorApp& app, ui::Window& window, ui::Context<EditorApp>& cx) {
  (void)window;
  if (!app.pending_cell_focus) return;
  // Nothing drawn depends on the pending focus: the window is drawn again
  // only when the caret is scrolled into view.
  const PendingCellFocus pending = *app.pending_cell_focus;
  // Cleared before the checks below, so a request that fails one of them is dropped, not retried.
  // The copy above must come first.
  app.pending_cell_focus.reset();
  // Found by entity id, not index, because blocks may have been added or removed since the
  // request.
  auto found = std::find_if(app.block_editors.begin(), app.block_editors.end(),
                            [&](const auto& e) { return e.entity_id() == pending.block; });
  if (found == app.block_editors.end()) return;
  const be::BlockEditor& e = found->read(cx.app());
  // The row is checked before it is used to index the columns.
  if (pending.row >= e.table().table_rows.size() || pending.column >= e.table().table_rows[pending.row].size()) return;
  const text_input::TextInput& cell = e.table().table_rows[pending.row][pending.column].read(cx.app());
  if (!cell.last_bounds) return;
  // Stays 0, the cell's top, when there is no current layout or caret position.
  float caret = 0;
  if (cell.layout_is_current() && cell.last_layout->line) {
    const float lh = cell.line_height_override.value_or(cell.geometry_line_height());
    if (auto p = text_input::caret_position(cell.alignment, *cell.last_layout->line, cell.cursor_offset(), lh,
                                            cell.available_width(), cell.caret_affinity))
      caret = p->y;
  }
  const float c = cell.last_bounds->top() + caret;
  const float h = cell.line_height_override.value_or(20.0f);
  ui::ScrollHandle& scroll =
      app.view_mode == ViewMode::Source && app.source_preview_visible ? app.preview_scroll_handle : app.canvas_scroll_handle;
  const ui::Bounds visible = scroll.bounds();
  if (visible.size.height <= 0) return;
  const float v = visible.top(), height = visible.size.height;
  float delta = 0;  // positive: scroll down
  // With the view at 0 to 100 and a caret line from 130 to 150, delta is 50.
  if (c < v) delta = c - v;
  else if (c + h > v + height) delta = c + h - (v + height);
  if (delta == 0) return;
  ui::Point offset = scroll.offset();
  // Offsets run from 0 at the top down to minus the maximum, so scrolling down by 50 takes -60 to
  // -110.
  offset.y = std::clamp(offset.y - delta, -scroll.max_offset().y, 0.0f);
  scroll.set_offset(offset);
  cx.notify();
}

// The caller's cell may be out of date, so its indices are checked against the current table
// before its input is read.
std::optional<std::pair<std::size_t, std::size_t>> focused_table_cell(
    const be::BlockEditor& editor, std::optional<std::pair<std::size_t, std::size_t>> cell, ui::Window& window) {
  if (!cell) return std::nullopt;
  const auto [r, c] = *cell;
  if (r >= editor.table().table_rows.size() || c >= editor.table().table_rows[r].size()) return std::nullopt;
  if (!editor.table().table_rows[r][c].read(window.app()).focus_handle.is_focused(window)) return std::nullopt;
  return cell;
}

}  // namespace nuv::editor_app::table_navigation

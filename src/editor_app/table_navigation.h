// Moving the caret between blocks and into tables: when the caret leaves a
// block upward or downward at a horizontal position, the neighbouring block
// takes it at that position; a table takes it into a cell of its last or
// first row and the window remembers that cell (the pending cell focus) so
// that its caret is scrolled into view once the table has been laid out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "block_editor/block_editor.h"
#include "platform/ui/ui.h"

namespace nuv::editor_app {

class EditorApp;

namespace table_navigation {

namespace ui = platform::ui;

// Moves the caret into block `index` at x (from the block's left edge):
// onto its last visual line (moving up) or its first (moving down), or into
// the last or first row of its table; that block becomes the focused one.
// Nothing for an index outside the document.
void move_caret_into_block(EditorApp& app, std::size_t index, float x, bool moving_up, ui::Window& window,
                           ui::Context<EditorApp>& cx);

// Takes the pending cell focus and scrolls the window's block list so that
// the cell's caret line is visible (nothing moves when it already is).
void apply_pending_focus(EditorApp& app, ui::Window& window, ui::Context<EditorApp>& cx);

// The given cell when the table has it and its input holds the window's focus.
std::optional<std::pair<std::size_t, std::size_t>> focused_table_cell(
    const block_editor::BlockEditor& editor, std::optional<std::pair<std::size_t, std::size_t>> cell,
    ui::Window& window);

// Points the pending cell focus at a cell of block editor `block`.
void set_pending_cell_focus(EditorApp& app, ui::EntityId block, std::size_t row, std::size_t column,
                            ui::Window& window, ui::Context<EditorApp>& cx);

}  // namespace table_navigation
}  // namespace nuv::editor_app

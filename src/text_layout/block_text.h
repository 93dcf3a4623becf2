// The text layout operations that work on a block editor: measuring it for
// a page sheet, a pointer press in its text and its caret rectangle.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "block_editor/block_editor.h"
#include "text_layout/text_layout.h"

namespace text_layout {

// What measurement reads of the editor (it refers to the editor's fields).
BlockSource block_source(const block_editor::BlockEditor& editor);
// The editor's page settings in page-geometry form.
PaperSize paper_of(const block_editor::BlockEditor& editor);
PageMargins margins_of(const block_editor::BlockEditor& editor);

float measure_block(const block_editor::BlockEditor& editor, bool dark, const PaperSize& paper,
                    const PageMargins& margins, platform::ui::Window& window);
TableRowHeights table_row_heights(const block_editor::BlockEditor& editor, std::span<const std::string> header,
                                  std::span<const std::vector<std::string>> rows, const PaperSize& paper,
                                  const PageMargins& margins, platform::ui::Window& window);

// A pointer press in the block: a triple press selects the whole text, a
// double press the word under the pointer, any other press places the caret
// (or, with shift, moves the selection's head); the block takes the focus,
// a pointer selection starts and the selection is announced.
void select_at_point(block_editor::BlockEditor& editor, platform::ui::Point position, int click_count, bool shift,
                     platform::ui::Window& window, platform::ui::Context<block_editor::BlockEditor>& cx);

// The caret rectangle (window coordinates, 1 px wide, one line high) of a
// source offset; none until the block has been painted.
std::optional<platform::ui::Bounds> caret_bounds(const block_editor::BlockEditor& editor, std::size_t offset);

}  // namespace text_layout

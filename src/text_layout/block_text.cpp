// Measurement, pointer presses and caret rectangles of a block editor.
#include "text_layout/block_text.h"

#include <algorithm>

#include "platform/ui/app.h"
#include "platform/ui/window.h"

namespace text_layout {

namespace be = block_editor;
namespace ui = platform::ui;

// Connects a block editor to the page measurement, pointer and caret code. The editor's fields and
// stored page settings are repacked into the types that layout takes, and measuring hands them to
// the app's text system. A press becomes an offset, then a selection, then an event for listeners.
// The caret rectangle goes the other way, from a source offset to window coordinates, and relies
// on bounds that exist only after a paint.
BlockSource block_source(const be::BlockEditor& editor) {
  const be::ImagePart* picture = editor.image_if_any();
  return BlockSource{editor.block_type,
                     editor.text,
                     editor.ranges,
                     editor.document_style(),
                     editor.dark(),
                     editor.mermaid_adapt_to_page(),
                     picture ? picture->image_size : std::nullopt};
}

PaperSize paper_of(const be::BlockEditor& editor) {
  return PaperSize::from_setting(editor.paper_size().variant, editor.paper_size().custom_width);
}

PageMargins margins_of(const be::BlockEditor& editor) {
  const be::PageMargins& m = editor.page_margins();
  return PageMargins::from_setting(m.preset, m.left, m.right);
}

// Paper, margins and the dark flag come from the caller, so a block can be measured for a sheet
// other than its own; paper_of and margins_of give the editor's own settings.
float measure_block(const be::BlockEditor& editor, bool dark, const PaperSize& paper, const PageMargins& margins,
                    ui::Window& window) {
  return measure_block(block_source(editor), dark, paper, margins, window.app().text_system());
}

TableRowHeights table_row_heights(const be::BlockEditor& editor, std::span<const std::string> header,
                                  std::span<const std::vector<std::string>> rows, const PaperSize& paper,
                                  const PageMargins& margins, ui::Window& window) {
  return table_row_heights(block_source(editor), header, rows, paper, margins, window.app().text_system());
}

void select_at_point(be::BlockEditor& editor, ui::Point position, int click_count, bool shift, ui::Window& window,
                     ui::Context<be::BlockEditor>& cx) {
  editor.menu_open = false;
  if (be::ImagePart* picture = editor.image_if_any()) picture->image_menu_anchor.reset();
  editor.focus_handle.focus(window);
  editor.pointer_selecting = true;
  const std::size_t offset = editor.offset_for_point(position);
  auto select_whole = [&](std::size_t start, std::size_t end) {
    editor.set_typing_style(std::nullopt);
    editor.selection = {start, end};
    editor.reversed = false;
    cx.emit(be::BlockEditorEvent{be::events::PointerSelectionStarted{start, end}});
    cx.notify();
  };
  // The test is for exactly three, so a fourth quick press falls through and places the caret.
  if (click_count == 3) return select_whole(0, editor.text.size());
  // Where no word touches the offset, as between two spaces, the press goes on as a single one.
  if (click_count == 2)
    if (auto word = word_range_at(editor.text, offset)) return select_whole(word->start, word->end);
  if (shift) {
    editor.set_typing_style(std::nullopt);
    editor.extend_selection_to(offset, cx);
  } else {
    editor.set_caret(offset, cx);
  }
  // Emitted last, because anchor and head must be read after the selection has moved.
  cx.emit(be::BlockEditorEvent{be::events::PointerSelectionStarted{editor.anchor(), editor.head(), shift}});
  cx.notify();
}

std::optional<ui::Bounds> caret_bounds(const be::BlockEditor& editor, std::size_t offset) {
  std::size_t shown = offset;
  // The block lays out its display text while it is read in the reading presentation.
  if (editor.read_only && editor.reading_presentation && !editor.text.empty())
    shown = display_offset(offset, replacement_spans(editor.text, editor.ranges, editor.footnote_numbers()));
  if (!editor.text_bounds()) return std::nullopt;
  const auto point = editor.caret_position(shown);
  if (!point) return std::nullopt;
  const ui::Point origin = editor.text_bounds()->origin;
  return ui::Bounds{{origin.x + point->x, origin.y + point->y}, {1.0f, editor.line_height()}};
}

}  // namespace text_layout

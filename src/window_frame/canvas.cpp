/*
 * Draws the document area and keeps each window's block list alive between frames. install_canvas
 * registers render_canvas as a hook; on each call it turns the editor's state into a FrameLayout,
 * derives the column from it, and lays out either the source editor or the blocks. The source
 * preview and the full canvas go through the same blocks_canvas, so they share one list per
 * window.
 */
#include "window_frame/canvas.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "editor_app/hooks.h"
#include "theme/palette.h"

namespace window_frame {

namespace {

namespace ea = nuv::editor_app;
using ea::EditorApp;

// Page sheet geometry in page pixels: an A4 sheet with normal margins.
constexpr float kPageWidth = 720;
// Taken off on both sides by column_layout: at a scale of 1 the column is 720 - 80 - 80 = 560
// wide, unless the minimum column is wider.
constexpr float kPageMargin = 80;
constexpr float kSheetGap = 24;
constexpr float kListOverdraw = 400;

// The rows of one window's block list, kept between frames.
struct BlockList {
  // These pointers are shared with the row callback stored in the list. Each frame writes through
  // them, so the callback sees new data; pointing them at new objects would leave it reading the
  // old ones.
  std::shared_ptr<std::vector<ea::BlockEditorHandle>> rows = std::make_shared<std::vector<ea::BlockEditorHandle>>();
  std::shared_ptr<ColumnLayout> column = std::make_shared<ColumnLayout>();
  std::shared_ptr<View> view = std::make_shared<View>(View::Pages);
  std::shared_ptr<theme::InterfacePalette> palette = std::make_shared<theme::InterfacePalette>();
  // Empty until the first draw, because the list needs a row count and the row callback.
  std::optional<ui::ListState> list;
};

struct BlockLists {
  std::map<ui::WindowId, BlockList> by_window;
};

// Creates the global store and the window's entry on first use. Adding other windows to a std::map
// does not move existing entries, so the reference stays valid meanwhile.
BlockList& block_list(ui::App& app, ui::WindowId window) {
  if (!app.has_global<BlockLists>()) app.set_global(BlockLists{});
  return app.global<BlockLists>().by_window[window];
}

ui::AnyElement row(const ea::BlockEditorHandle& block, const ColumnLayout& column, View view,
                   const theme::InterfacePalette& palette) {
  auto cell = ui::div().w(ui::px(column.width)).child(ui::view(block));
  // The outer element spans the full width and only centres the cell, which keeps its own fixed
  // column width.
  if (view != View::Pages) return ui::div().w_full().flex_row().justify_center().child(std::move(cell));
  // Pages: the rows sit on a sheet with its side margins.
  auto sheet = ui::div().bg(palette[theme::Slot::page_bg]).px_(ui::px(kPageMargin * 0.5f)).child(std::move(cell));
  return ui::div().w_full().flex_row().justify_center().child(std::move(sheet));
}

ui::AnyElement blocks_canvas(EditorApp& e, ui::Window& window, ui::App& app, const ColumnLayout& column, View view,
                             const theme::InterfacePalette& palette) {
  // The copies below must come before the list is created or measured against the row count, since
  // both steps read the shared rows.
  BlockList& state = block_list(app, window.id());
  *state.rows = e.block_editors;
  *state.column = column;
  *state.view = view;
  *state.palette = palette;
  if (!state.list) {
    // The callback captures the shared pointers by value, so it outlives this call and still
    // reaches the current rows. The function's own parameters are references for this frame and
    // must not be captured.
    state.list.emplace(state.rows->size(), ui::ListAlignment::Top, kListOverdraw,
                       [rows = state.rows, col = state.column, v = state.view, pal = state.palette](
                           size_t ix, ui::Window&, ui::App&) -> ui::AnyElement {
                         // Guards against an index from before the rows shrank by drawing an empty
                         // element.
                         if (ix >= rows->size()) return ui::div();
                         return row((*rows)[ix], *col, *v, *pal);
                       });
  }
  // Reset only when the count differs, so an unchanged count keeps the list state. Blocks replaced
  // one for one still show up, because the callback reads the shared rows.
  if (state.list->item_count() != state.rows->size()) state.list->reset(state.rows->size());
  // The zero minimum height lets this flex child become smaller than its content, so the list
  // inside is bounded by the window and not by the document's length.
  auto canvas = ui::div().id("document-canvas").flex_col().flex_grow(1).w_full().min_h(ui::px(0));
  if (view == View::Pages) canvas = std::move(canvas).bg(palette[theme::Slot::bg]).pt(ui::px(kSheetGap));
  return std::move(canvas).child(ui::list(*state.list).w_full().flex_grow(1));
}

}  // namespace

// No hooks, or hooks without right_panel_shown, count as not drawn, so no width is reserved for an
// absent panel.
bool right_panel_drawn(const EditorApp& e, ui::App& app) {
  if (!e.show_right_sidebar) return false;
  const auto* hooks = app.try_global<ea::EditorAppHooks>();
  return hooks && hooks->right_panel_shown && hooks->right_panel_shown(e, app);
}

FrameLayout frame_layout(const EditorApp& e, const ui::Window& window) {
  FrameLayout f;
  f.viewport_width = window.viewport_size().width;
  // The cast relies on view_mode using the same numbers as View.
  f.view = static_cast<View>(e.view_mode);
  f.focus_mode = e.focus_mode;
  f.show_left_sidebar = e.show_left_sidebar;
  f.show_right_sidebar = right_panel_drawn(e, window.app());
  f.preview_visible = e.source_preview_visible;
  f.split_ratio = e.source_preview_split_ratio;
  f.page_base_scale = e.physical_page_scale;
  f.screen_size_correction = e.page_scale_adjustment;
  f.zoom = e.zoom;
  return f;
}

ui::AnyElement render_canvas(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  const theme::InterfacePalette palette = theme::palette_for(e.dark_appearance);
  FrameLayout f = frame_layout(e, window);
  const float available = available_width(f);
  const ColumnLayout column = column_layout(f, available, kPageWidth, kPageMargin, kPageMargin, Paper::A4);
  if (f.view == View::Source) {
    // The zero minimum width allows the pane to get narrower than its longest line.
    auto source = ui::div().id("source-pane").flex_col().h_full().min_w(ui::px(0)).child(ui::view(e.source_editor));
    if (!f.preview_visible)
      return ui::div().id("document-canvas").flex_row().flex_grow(1).w_full().min_h(ui::px(0)).child(
          std::move(source).flex_grow(1));
    const float width = window.viewport_size().width;
    // The preview passes View::Flow although the frame's view is Source, so its rows have no page
    // sheets. This fits the column computed above, as column_layout treats every view but Pages
    // alike.
    return ui::div()
        .id("document-canvas")
        .flex_row()
        .flex_grow(1)
        .w_full()
        .min_h(ui::px(0))
        .child(std::move(source).w(ui::px(width * e.source_preview_split_ratio)))
        .child(ui::div().id("source-preview-divider").w(ui::px(kSplitterGap)).h_full().bg(palette[theme::Slot::border]))
        .child(ui::div().id("source-preview").flex_col().flex_grow(1).h_full().min_w(ui::px(0)).child(
            blocks_canvas(e, window, app, column, View::Flow, palette)));
  }
  return blocks_canvas(e, window, app, column, f.view, palette);
}

void install_canvas(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  auto& hooks = app.global<ea::EditorAppHooks>();
  // A renderer already in place is kept, which also makes a repeated call do nothing.
  if (hooks.render_document) return;
  hooks.render_document = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { return render_canvas(e, w, cx); };
}

// The zero minimum width lets the document area shrink below the width of a wide page. Without it
// the page could push the side column out of the row; the hidden overflow then cuts what does not
// fit.
ui::AnyElement document_beside_column(std::string id, ui::AnyElement document, ui::AnyElement column) {
  return ui::AnyElement(ui::div()
                            .id(std::move(id))
                            .flex_row()
                            .flex_1()
                            .size_full()
                            .min_h(ui::px(0))
                            .child(ui::div()
                                       .id("document-area")
                                       .flex_col()
                                       .flex_1()
                                       .min_w(ui::px(0))
                                       .h_full()
                                       .overflow_hidden()
                                       .child(std::move(document)))
                            .child(std::move(column)));
}

}  // namespace window_frame

/*
 * Keeps the per-window view state and connects the document area to the window through hooks and
 * mode services. Each frame, the render hook fits the page scale to the room available, renders
 * the page area, and then adds the typewriter wrapper and the scrollbar where they apply. Ruler
 * drags run from begin_margin_drag through mouse moves to end_margin_drag, sharing the drag fields
 * of ViewState, and each accepted move goes through set_page_margins. The list hooks let the rest
 * of the window read and scroll the row list of a large document.
 */
#include "editor_app_views/views.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "app_ui/scrollbar.h"
#include "block_editor/block_editor.h"
#include "editor_app/hooks.h"
#include "editor_app/reveal.h"
#include "editor_app/rescale.h"
#include "editor_modes/window_modes.h"
#include "window_frame/canvas.h"

namespace editor_app_views {

namespace {

namespace ea = nuv::editor_app;

// A std::map keeps references to its records valid while other windows are added, which matters
// because callers hold a ViewState reference across further lookups.
struct ViewStates {
  std::map<ui::WindowId, ViewState> by_window;
};

}  // namespace

// Creates the global and the window's record on first use, so the result is always usable, with
// default values for a new window.
ViewState& view_state(ui::App& app, ui::WindowId window) {
  if (!app.has_global<ViewStates>()) app.set_global(ViewStates{});
  return app.global<ViewStates>().by_window[window];
}

// Caches the answer under the layout revision and block count, so the blocks are examined again
// only when one of them changes. This is asked several times per frame, and all callers need the
// same answer to pick the same scroll area.
bool large_document(const EditorApp& e, ui::App& app) {
  ViewState& s = view_state(app, e.window_id);
  const std::pair<std::uint64_t, std::size_t> key{e.layout_revision, e.blocks().size()};
  if (!s.large || s.large->first != key) s.large = std::pair{key, is_large_document(e.blocks())};
  return s.large->second;
}

// Takes the part after the last separator, with both kinds of slash accepted: "docs/notes.md/"
// first loses its trailing slash and then gives "notes.md".
std::string document_title(std::optional<std::string_view> path) {
  if (!path) return std::string(kUntitledDocument);
  std::string_view p = *path;
  while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
  const std::size_t cut = p.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? p : p.substr(cut + 1));
}

// Leaves `style`, `title` and `weak` at their defaults; a caller that needs them fills them in.
FrameValues frame_values(const EditorApp& e, const ui::Window& window) {
  FrameValues f;
  f.mode = static_cast<std::uint8_t>(e.view_mode);
  f.focus_mode = e.focus_mode;
  f.preview = e.view_mode == ea::ViewMode::Source && e.source_preview_visible;
  f.editable = e.editing_enabled && !e.preparing_update;
  // Mode 2 is Source, which has no typewriter scrolling. The render hook wraps the page area by
  // this flag.
  f.typewriter = f.focus_mode && f.mode != 2 && f.editable;
  f.scale = e.view_mode == ea::ViewMode::Pages ? e.block_scale() : e.zoom;
  // The paper size is capped before it is narrowed to a byte; without the cap, 256 would wrap
  // round to 0 and select another paper.
  block_editor::PaperSize paper{static_cast<std::uint8_t>(std::min<std::uint32_t>(e.paper_size, 6)),
                                e.custom_paper_width};
  f.page_width = block_editor::page_width(paper);
  f.page_height = page_height(paper.variant, f.page_width);
  f.margins = preset_margins(e.margin_preset, e.custom_margins);
  window_frame::FrameLayout layout = window_frame::frame_layout(e, window);
  const float available = window_frame::available_width(layout);
  // Pages and focus mode wrap text at the paper's width between its margins. Flow and Source
  // otherwise use the window's free width, kept at 1 or more so that a very narrow window still
  // gives a positive width.
  f.column_width = e.view_mode == ea::ViewMode::Pages || f.focus_mode
                       ? text_column_width(f.scale, f.page_width, f.margins.first, f.margins.second)
                       : std::max(available - window_frame::kFlowColumnInset, 1.0f);
  f.viewport_height = window.viewport_size().height;
  f.palette = theme::palette_for(e.dark_appearance);
  return f;
}

// ---- Page margins ----

namespace {

// Screen pixels per page unit. It must make the same choice as `scale` in frame_values, or a ruler
// drag would not keep pace with the drawn page.
float block_zoom_factor(const EditorApp& e) { return e.view_mode == ea::ViewMode::Pages ? e.block_scale() : e.zoom; }

}  // namespace

// The edit gate comes before any change, so a refusal leaves the margins and blocks as they were.
bool set_page_margins(EditorApp& e, std::uint32_t preset, std::pair<float, float> custom, ui::Context<EditorApp>& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingPageMargins, cx)) return false;
  e.margin_preset = preset;
  // Custom values are stored only with preset 3, so choosing another preset keeps the earlier
  // custom margins.
  if (preset == 3) e.custom_margins = custom;
  e.mark_changed();
  const block_editor::PageMargins margins{static_cast<std::uint8_t>(std::min<std::uint32_t>(preset, 3)),
                                          e.custom_margins.first, e.custom_margins.second};
  for (const auto& editor : e.block_editors)
    editor.update(cx.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& c) {
      // Blocks that already have these margins keep their cached layout. For the others the cache
      // must go, since their lines were wrapped for the old width.
      if (b.page_margins() == margins) return;
      b.change_settings([&](block_editor::EditorSettings& s) { s.page_margins = margins; });
      b.layout_cache.reset();
      c.notify();
    });
  cx.notify();
  return true;
}

// Records where the drag began. The drag becomes active only after the gate has agreed, so a
// refused press leaves no drag behind.
void begin_margin_drag(EditorApp& e, MarginHandle handle, float pointer_x, ui::Context<EditorApp>& cx) {
  if (handle == MarginHandle::None) return;
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingPageMargins, cx)) return;
  ViewState& s = view_state(cx.app(), e.window_id);
  const auto margins = preset_margins(e.margin_preset, e.custom_margins);
  s.drag_start_x = pointer_x;
  // Held in screen pixels, like the pointer's movement: a margin of 80 at a zoom of 1.5 is stored
  // as 120.
  s.drag_start_margin = (handle == MarginHandle::Left ? margins.first : margins.second) * block_zoom_factor(e);
  s.active_margin = handle;
  cx.notify();
}

// Works out each margin from the values at the start of the drag and the whole distance moved
// since, so rounding in one move does not carry into the next.
void set_page_margins_from_ruler(EditorApp& e, const ui::MouseMoveEvent& event, ui::Context<EditorApp>& cx) {
  ViewState& s = view_state(cx.app(), e.window_id);
  // Ends the drag when a move arrives without the left button held, as when the button was
  // released where end_margin_drag was not called.
  if (event.pressed_button != ui::MouseButton::Left) {
    s.active_margin = MarginHandle::None;
    return;
  }
  if (s.active_margin == MarginHandle::None) return;
  // Checked again on each move, because the document can stop being editable during a drag.
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingPageMargins, cx)) return;
  block_editor::PaperSize paper{static_cast<std::uint8_t>(std::min<std::uint32_t>(e.paper_size, 6)),
                                e.custom_paper_width};
  const auto margins = margins_from_ruler(s.active_margin, s.drag_start_margin, event.position.x - s.drag_start_x,
                                          block_zoom_factor(e), block_editor::page_width(paper),
                                          preset_margins(e.margin_preset, e.custom_margins), e.margin_preset >= 3);
  if (!margins) return;
  // A drag stores its result as preset 3, so dragging from a fixed preset turns the margins into
  // custom ones.
  if (!set_page_margins(e, 3, *margins, cx)) return;
  e.set_status(margins_status(*margins), ea::StatusKind::Neutral);
}

// Swapping the handle out makes repeated calls harmless: only the call that ends an active drag
// asks for a redraw.
void end_margin_drag(EditorApp& e, ui::Context<EditorApp>& cx) {
  ViewState& s = view_state(cx.app(), e.window_id);
  if (std::exchange(s.active_margin, MarginHandle::None) != MarginHandle::None) cx.notify();
}

// ---- Pages that fit the document area ----

namespace {

constexpr float kPagesAreaPadding = 20;  // each side of the Pages scroll area
// Lower limit of the shrink factor: room 300 for a sheet of 800 would need 0.375, but 0.5 is used
// and the sheet stays wider than the area.
constexpr float kSmallestFit = 0.5f;

// At the view's own zoom or less, a sheet wider than the area between the
// side panels is drawn smaller to fit it (the pages stay the same: only the
// display scale changes); a zoom above 100 % is the reader's choice and
// scrolls sideways instead. True when the window's physical page scale
// changed.
bool fit_pages_to_area(EditorApp& e, ui::Window& window, ui::App& app) {
  // A physical scale that differs from the last fitted one was set elsewhere and becomes the base.
  // With base 1 and fitted 0.8, finding 0.8 keeps the base at 1, while finding 1.25 makes 1.25 the
  // base.
  ViewState& s = view_state(app, e.window_id);
  // A scale set by the display or the paper since the last fit is the new base.
  if (!s.fitted_page_scale || *s.fitted_page_scale != e.physical_page_scale) s.base_page_scale = e.physical_page_scale;
  // Starting from the base, not from the current scale, lets the sheet grow back when room
  // returns, and undoes the fit in focus mode, in another view or above 100 %.
  float target = s.base_page_scale;
  if (e.view_mode == ea::ViewMode::Pages && !e.focus_mode && e.zoom <= 1.0f) {
    const block_editor::PaperSize paper{static_cast<std::uint8_t>(std::min<std::uint32_t>(e.paper_size, 6)),
                                        e.custom_paper_width};
    const float room = window_frame::available_width(window_frame::frame_layout(e, window)) - 2 * kPagesAreaPadding;
    const float sheet = block_editor::page_width(paper) * s.base_page_scale * e.page_scale_adjustment * e.zoom;
    // Room 600 for a sheet of 800 gives a factor of 0.75. No room at all, as in a collapsed
    // window, leaves the base scale.
    if (room > 0 && sheet > room) target = s.base_page_scale * std::max(room / sheet, kSmallestFit);
  }
  // Recorded even when nothing changes, so that the next call recognises this scale as its own and
  // does not take it for a new base.
  s.fitted_page_scale = target;
  if (target == e.physical_page_scale) return false;
  e.physical_page_scale = target;
  return true;
}

// Pages and Flow: the canvas with the document scrollbar at its right edge,
// over the row list of a large document or the plain scroll area otherwise.
ui::AnyElement with_document_scrollbar(const EditorApp& e, ui::AnyElement canvas, const InterfacePalette& palette,
                                       ui::App& app) {
  const ViewState& s = view_state(app, e.window_id);
  scrollbar::ScrollSource source = e.canvas_scroll_handle;
  // The scrollbar has to drive the same area that shows the document; until the canvas exists,
  // that is the plain scroll handle.
  if (large_document(e, app) && s.canvas) source = s.canvas->list;
  return ui::div()
      .relative()
      .flex()
      .flex_col()
      .flex_1()
      .h(ui::px(0))
      .min_w(ui::px(0))
      .w_full()
      .overflow_hidden()
      .child(std::move(canvas))
      .child(scrollbar::document_scrollbar(std::move(source), palette));
}

}  // namespace

// ---- Installation ----

void install_editor_app_views(ui::App& app) {
  // Hooks already installed are kept: only the fields assigned below are replaced.
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  auto& hooks = app.global<ea::EditorAppHooks>();
  hooks.fit_pages_to_area = fit_pages_to_area;
  hooks.render_document = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) -> ui::AnyElement {
    // Source shows no block with a caret to reveal.
    if (e.view_mode == ea::ViewMode::Source) ea::pending_reveal(cx.app(), e.window_id).reset();
    ViewState& vs = view_state(cx.app(), e.window_id);
    // The rows are cleared before the new frame is drawn, and their view mode is set with them, so
    // that positions from the previous frame are not taken for current ones.
    vs.painted_rows->clear();
    vs.painted_mode = static_cast<std::uint8_t>(e.view_mode);
    // A change of the area (a side panel shown or hidden, the window
    // resized) fits the pages again. This frame draws the blocks from their
    // new state: none asks for another.
    if (fit_pages_to_area(e, w, cx.app()) && ea::restyle_blocks(e, cx.app())) ea::relayout_at_new_scale(e);
    // Rendered after the fit, so that the page area is built at the scale just chosen.
    ui::AnyElement area = render_page_sheet::render_source_preview_split(e, w, cx);
    const FrameValues f = frame_values(e, w);
    // Outside typewriter mode a leftover animation is ended here, because only the wrapper steps
    // it and it would otherwise wait in the state until the mode came back.
    if (f.typewriter) area = typewriter_canvas::wrap(std::move(area), e, cx);
    else typewriter_canvas::finish_typewriter_animation(e, cx.app());
    if (e.view_mode == ea::ViewMode::Source) return area;
    return with_document_scrollbar(e, std::move(area), f.palette, cx.app());
  };
  // A view switch keeps the reading position: the place at the top of the
  // view is remembered before the switch and brought back after it.
  editor_modes::ModeServices services;
  services.remember_reading_position = [](EditorApp& e, ui::Context<EditorApp>& cx) {
    ea::remember_reading_position(e, cx);
  };
  services.remember_reading_position_and_measure = services.remember_reading_position;
  // Clears all three places where a scroll to a block can wait, so that none of them moves the
  // view after the switch.
  services.drop_scroll_request = [](EditorApp& e, ui::Context<EditorApp>& cx) {
    ViewState& s = view_state(cx.app(), e.window_id);
    s.pending_scroll_block.reset();
    s.flow_scroll_request.reset();
    ea::pending_reveal(cx.app(), e.window_id).reset();
  };
  // The map and the memo go together: the memo describes a position reached with the old map, and
  // resetting it also makes it invalid, so the preview is synchronised afresh.
  services.reset_source_preview_map = [](EditorApp& e, ui::Context<EditorApp>& cx) {
    ViewState& s = view_state(cx.app(), e.window_id);
    s.source_map.reset();
    s.preview_memo = {};
  };
  editor_modes::set_mode_services(app, std::move(services));
  // The row list of a large document, for the window's reveals, drags and
  // reading positions.
  hooks.ensure_block_laid_out = [](EditorApp& e, std::size_t block, ui::App& app) {
    return virtual_canvas::ensure_block_laid_out(e, block, app);
  };
  hooks.first_shown_page_block = [](const EditorApp& e, ui::App& app) {
    return virtual_canvas::first_shown_page_block(e, app);
  };
  hooks.is_block_row_measured = [](const EditorApp& e, std::size_t block, ui::App& app) {
    return virtual_canvas::is_block_row_measured(e, block, app);
  };
  // Tests the document's size as well as the canvas, since a canvas may remain in the state after
  // the document has become small and shows through the plain scroll area.
  hooks.list_viewport = [](const EditorApp& e, ui::App& app) -> std::optional<ui::Bounds> {
    const ViewState& s = view_state(app, e.window_id);
    if (!s.canvas || !large_document(e, app)) return std::nullopt;
    return s.canvas->list.viewport_bounds();
  };
  hooks.scroll_list_by = [](EditorApp& e, float dy, ui::App& app) {
    if (ViewState& s = view_state(app, e.window_id); s.canvas) s.canvas->list.scroll_by(dy);
  };
  // The index is a row of the list, not a block: a page row can hold several blocks, and Flow has
  // a leading row before them. The offset is the distance into that row.
  hooks.list_scroll_position = [](const EditorApp& e,
                                  ui::App& app) -> std::optional<std::pair<std::size_t, float>> {
    const ViewState& s = view_state(app, e.window_id);
    if (!s.canvas || !large_document(e, app)) return std::nullopt;
    const ui::ListOffset top = s.canvas->list.logical_scroll_top();
    return std::pair{top.item_ix, top.offset_in_item};
  };
  // Takes the same pair that list_scroll_position gives, so a saved place can be restored
  // directly. Without a list in use it returns early and leaves waiting scroll requests untouched.
  hooks.scroll_list_to_item = [](EditorApp& e, std::size_t row, float offset, ui::App& app) {
    ViewState& s = view_state(app, e.window_id);
    if (!s.canvas || !large_document(e, app)) return;
    // This place replaces a block that was still to be brought into view.
    s.pending_scroll_block.reset();
    s.flow_scroll_request.reset();
    s.canvas->list.scroll_to({row, offset});
    e.mark_changed();
  };
}

}  // namespace editor_app_views

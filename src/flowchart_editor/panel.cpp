/*
 * Draws the diagram editor for one frame and routes key and pointer events from the root element
 * to the editor's handlers. render_panel first settles what earlier operations left open, a label
 * to reopen and a focus request, and then gives the whole panel to the structured editor if there
 * is one. Otherwise it stacks the toolbar, the gallery or the source and canvas split, and the
 * status line, with a delete confirmation as the last child. The opening steps can change state
 * that the drawing reads, so they have to stay ahead of it.
 */
#include "flowchart_editor/panel.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "flowchart_editor/canvas.h"
#include "flowchart_editor/controls.h"
#include "flowchart_editor/gallery.h"

namespace flowchart_editor {

namespace {

using theme::Slot;
using EditorCtx = ui::Context<FlowchartEditor>;

// The editor's pointer handlers take plain pairs; the coordinates pass through unchanged.
std::pair<float, float> point_of(ui::Point p) { return {p.x, p.y}; }

}  // namespace

namespace panel {

// The first match wins. A message in `status` hides all hints until it is cleared, and with source
// mode on and a valid model the source hint is shown, not the visual one.
std::string status_line_text(const FlowchartEditor& editor) {
  if (!editor.status.empty()) return editor.status;
  if (editor.label_edit) return std::string(kLabelHint);
  if (editor.shows_gallery()) return std::string(kGalleryHint);
  if (editor.source_mode) return std::string(kSourceHint);
  if (editor.model) return std::string(kVisualHint);
  return std::string(kPreviewHint);
}

// Tells the user why there is no visual editing. It stays silent when a model exists, when the
// source has no visible text, and when the source surface already carries an error marker.
std::optional<std::string> fallback_notice(const FlowchartEditor& editor, const ui::App& app) {
  if (editor.model || !controls::has_visible_text(editor.source) || editor.source_surface.read(app).error_marker) return std::nullopt;
  // error() may be read here because the test above has returned if the model holds a value.
  if (editor.source_mode) return "Visual editing unavailable: " + editor.model.error() + " Diagram shows a preview.";
  return std::string(kFallbackPreview);
}

// Builds the row with the source half in source mode, or an empty row otherwise. The caller
// appends the visual half, which then stands beside the source or fills the row alone.
ui::Div source_split(std::string_view split_id, std::string_view surface_id, bool source_mode,
                     const ui::ScrollHandle& scroll, const ui::Entity<MarkupEditor>& surface) {
  ui::Div split = ui::div()
                      .id(std::string(split_id))
                      .flex()
                      .flex_row()
                      .flex_grow(1)
                      .flex_shrink(1)
                      .flex_basis(ui::px(0))
                      .h(ui::px(0))
                      .overflow_hidden();
  if (!source_mode) return split;
  return std::move(split).child(
      split_half().id(std::string(surface_id)).flex_col().overflow_y_scroll().track_scroll(scroll).child(ui::view(surface)));
}

// Zero basis and zero width with equal growth make the halves share the row evenly whatever they
// contain: in a row 1000 wide two halves get 500 each, and a single one gets 1000.
ui::Div split_half() {
  return ui::div().flex_grow(1).flex_shrink(1).flex_basis(ui::px(0)).w(ui::px(0)).h_full().flex();
}

// render_panel pulls the focus back whenever this is false, so a focusable part that none of these
// tests covers would lose the focus on the next frame. For the panel and the source surface, focus
// on a deeper element counts too.
bool focus_is_inside(const FlowchartEditor& editor, const ui::Window& window, const ui::App& app) {
  return editor.dialog_cancel_focus.is_focused(window) || editor.dialog_confirm_focus.is_focused(window) ||
         editor.focus_handle.contains_focused(window) ||
         editor.source_surface.read(app).focus_handle().contains_focused(window) ||
         editor.label_input.read(app).focus_handle().is_focused(window) ||
         editor.condition_input.read(app).focus_handle().is_focused(window);
}

}  // namespace panel

ui::AnyElement FlowchartEditor::render_panel(ui::Window& window, EditorCtx& cx) {
  // A label editor asked for by the last operation opens once its render arrived.
  reopen_label_at_paint(cx);
  // Follows the reopening, since begin_label_edit asks for the focus through the same request; the
  // other way round the field would get it a frame late.
  apply_focus_request(window);
  // The structured face: the embedded editor draws the whole panel.
  ensure_structured_editor(cx);
  // Returns before the root is built, so none of the listeners below are attached while the
  // structured editor is shown.
  if (structured_editor)
    return ui::AnyElement(ui::div().relative().size_full().child(structured_editor->view()));
  // The theme of the appearance.
  const theme::InterfacePalette& p = theme::palette_for(dark);
  // The gallery, set up before anything is drawn.
  const bool gallery = shows_gallery();
  // Set-up and the choice of face below use the same value, so the cards exist before
  // render_gallery draws them.
  if (gallery) gallery::set_up(*this, window, cx);
  // The focus stays inside the editor.
  if (!host_holds_focus && !panel::focus_is_inside(*this, window, cx.app())) {
    // The handle is captured by value, so the callback for the next frame holds no reference to
    // the editor. While the host holds the focus, nothing is taken from it.
    const ui::FocusHandle target = focus_target(cx.app());
    window.on_next_frame([target](ui::Window& w, ui::App&) { target.focus(w); });
  }
  // The panel root with its listeners.
  ui::Div root =
      ui::div()
          .id(std::string(panel::kPanelId))
          .track_focus(focus_handle)
          .relative()
          .size_full()
          .flex()
          .flex_col()
          .bg(p[Slot::page_bg])
          .text_color(p[Slot::text])
          .text_size(p.text_sizes[5])
          .capture_key_down(cx.listener([](FlowchartEditor& e, const ui::KeyDownEvent& k, ui::Window& w, EditorCtx& c) {
            // Stopping the event here keeps the key from every deeper element, so on_key_capture
            // must return true only for keys it has used up.
            if (e.on_key_capture(k, w, c)) c.stop_propagation();
          }))
          .on_key_down(cx.listener([](FlowchartEditor& e, const ui::KeyDownEvent& k, ui::Window& w, EditorCtx& c) {
            // on_key_down turns down Ctrl, Alt and platform combinations, so those pass on from
            // here.
            if (e.on_key_down(k, w, c)) c.stop_propagation();
          }))
          .on_mouse_move(cx.listener([](FlowchartEditor& e, const ui::MouseMoveEvent& m, ui::Window&, EditorCtx& c) {
            // A move is used up only during a connection drag.
            if (e.on_mouse_move(point_of(m.position), c)) c.stop_propagation();
          }))
          .on_mouse_up(ui::MouseButton::Left,
                       cx.listener([](FlowchartEditor& e, const ui::MouseUpEvent& m, ui::Window&, EditorCtx& c) {
                         // True comes back only for the end of a connection drag. A pan or a
                         // palette drop is acted on as well, but the release still passes on.
                         if (e.on_mouse_up(point_of(m.position), c)) c.stop_propagation();
                       }))
          .on_mouse_up_out(ui::MouseButton::Left,
                           cx.listener([](FlowchartEditor& e, const ui::MouseUpEvent&, ui::Window&, EditorCtx& c) {
                             // A release outside the panel cancels a drag without applying it: a
                             // connection end let go there stays where it was.
                             e.on_mouse_up_outside(c);
                           }))
          .child(controls::render_toolbar(*this, p, window, cx));
  // The face.
  if (gallery) {
    // The element is moved out, extended and assigned back; dropping the assignment would leave
    // root in its moved-from state.
    root = std::move(root).child(gallery::render_gallery(*this, p, window, cx));
  } else {
    if (std::optional<std::string> notice = panel::fallback_notice(*this, cx.app()))
      root = std::move(root).child(ui::div()
                                       .id(std::string(panel::kFallbackId))
                                       .p(ui::px(10))
                                       .bg(p[Slot::toolbar_bg])
                                       .child(std::move(*notice)));
    ui::Div split =
        panel::source_split(panel::kSplitId, panel::kSourceSurfaceId, source_mode, source_scroll, source_surface);
    // Only the panel's own handle counts here; focus in a field or on a button does not mark the
    // canvas as focused.
    const bool canvas_focused = focus_handle.is_focused(window);
    ui::Div visual = panel::split_half()
                         .flex_col()
                         .overflow_hidden()
                         .child(controls::render_selection_bar(*this, p, window, cx))
                         .child(canvas::render_canvas(*this, p, canvas_focused, window, cx));
    // These dialogs become children of the visual half. The delete confirmation is held back for
    // the root, because it concerns the whole panel.
    if (pending_operation && !std::holds_alternative<pending::DeleteNode>(*pending_operation))
      if (std::optional<ui::AnyElement> dialog = render_operation_dialog(p, window, cx))
        visual = std::move(visual).child(std::move(*dialog));
    // The row already holds the source half, if there is one, so the visual half comes after it.
    root = std::move(root).child(std::move(split).child(std::move(visual)));
  }
  // The drop hint of a palette drag.
  if (palette_drag != kNoPaletteDrag)
    root = std::move(root).child(ui::div().p(ui::px(8)).child(std::string(panel::kDropHint)));
  // The status line.
  root = std::move(root).child(ui::div()
                                   .p(ui::px(6))
                                   .border_t(1)
                                   .border_color(p[Slot::border])
                                   .text_color(p[Slot::text_muted])
                                   .child(panel::status_line_text(*this)));
  // The delete confirmation over the whole panel.
  if (pending_operation && std::holds_alternative<pending::DeleteNode>(*pending_operation))
    if (std::optional<ui::AnyElement> dialog = render_operation_dialog(p, window, cx))
      root = std::move(root).child(std::move(*dialog));
  return ui::AnyElement(std::move(root));
}

}  // namespace flowchart_editor

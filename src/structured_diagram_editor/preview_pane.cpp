/*
 * Draws the preview pane and handles the pointer and key input that starts on it. Each render
 * rebuilds a list of children from the editor's state: the image, then invisible hit areas,
 * highlights, controls and finally any open form. Stored geometry is in picture units and is
 * mapped to the pane with the current pan and zoom at render time, so panning needs no new build.
 * Presses on items, route ends and boxes stop there; what is left reaches the pane, which tries
 * pie slices and connections before it starts a pan. Many overlays are held back while the preview
 * is stale, because item indices from an older text could point to other items.
 */
#include "structured_diagram_editor/preview_pane.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app_ui/app_ui.h"
#include "diagram_model/choices.h"
#include "diagram_model/parse.h"
#include "flowchart_editor/canvas.h"
#include "flowchart_editor/controls.h"
#include "structured_diagram_editor/controls.h"
#include "structured_diagram_editor/inline.h"
#include "structured_diagram_editor/pie_add.h"
#include "structured_diagram_editor/preview_strokes.h"
#include "structured_diagram_editor/related_add.h"
#include "structured_diagram_editor/sequence_add.h"
#include "structured_diagram_editor/view_geometry.h"

namespace structured_diagram_editor::preview_pane {

namespace {

using theme::Slot;
using Kind = DragTarget::Kind;

// Border colour of an unmarked hit area. The border keeps its width and only changes colour on
// hover or selection, so the box does not shift.
constexpr ui::Hsla kTransparent{0, 0, 0, 0};

PointF pair_of(ui::Point p) { return {p.x, p.y}; }

ui::Size canvas_size(const StructuredDiagramEditor& e) { return e.canvas_bounds.size; }

// Empty while the text does not parse, since there is no diagram to ask.
std::optional<EditableDiagramKind> diagram_kind(const StructuredDiagramEditor& e) {
  if (!e.diagram) return std::nullopt;
  return e.diagram->kind;
}

// Overlays tied to items need a current preview of a parsed text.
bool current_preview(const StructuredDiagramEditor& e) {
  return e.preview_geometry.has_value() && !e.preview_stale && !e.preview_error;
}

bool any_form_open(const StructuredDiagramEditor& e) {
  return e.related_add.has_value() || e.sequence_add.has_value() || e.pie_add.has_value();
}

// The route of the selected connection, when the preview has one with points.
const PreviewConnection* selected_route(const StructuredDiagramEditor& e) {
  // The first connection of the selected item decides: if it has no points the answer is null. The
  // pointer leads into preview_geometry and must not be kept beyond the next result, which
  // replaces that geometry.
  if (!e.selection || !e.preview_geometry) return nullptr;
  for (const PreviewConnection& c : e.preview_geometry->connections)
    if (c.item_index == *e.selection) return c.points.empty() ? nullptr : &c;
  return nullptr;
}

// Both are needed, because the displayed size comes from the geometry and the picture from the
// image.
bool image_shown(const StructuredDiagramEditor& e) { return e.preview_geometry && e.preview_image; }

// The strip's block: over the image it floats at the top of the pane; without
// an image it stands in the flow above the placeholder, which it would
// otherwise cover.
std::optional<ui::Div> status_strip_block(const StructuredDiagramEditor& e, const InterfacePalette& palette) {
  std::optional<std::string> text =
      view::status_strip_text(e.preview_geometry.has_value(), e.preview_error, e.preview_stale);
  if (!text) return std::nullopt;
  return ui::div()
      .id(std::string(kStatusStripId))
      .p(ui::px(8))
      .bg(palette[Slot::toolbar_bg])
      .child(ui::text(std::move(*text)));
}

std::optional<ui::AnyElement> status_strip(const StructuredDiagramEditor& e, const InterfacePalette& palette) {
  // Without an image the strip is placed by image_or_placeholder, so exactly one of the two
  // functions shows it.
  if (!image_shown(e)) return std::nullopt;
  std::optional<ui::Div> strip = status_strip_block(e, palette);
  if (!strip) return std::nullopt;
  return ui::AnyElement(std::move(*strip).absolute().top(ui::px(0)).left(ui::px(0)).right(ui::px(0)));
}

ui::AnyElement image_or_placeholder(const StructuredDiagramEditor& e, const InterfacePalette& palette) {
  if (image_shown(e)) {
    // Pan is the picture's top-left corner in the pane and zoom scales its size: a picture of 400
    // by 300 at zoom 1.5 is drawn 600 by 450.
    const float w = e.zoom * e.preview_geometry->size.first, h = e.zoom * e.preview_geometry->size.second;
    return ui::AnyElement(ui::div()
                              .id(std::string(kImageId))
                              .absolute()
                              .left(ui::px(e.pan.first))
                              .top(ui::px(e.pan.second))
                              .w(ui::px(w))
                              .h(ui::px(h))
                              .child(ui::img(*e.preview_image).size_full()));
  }
  ui::Div placeholder =
      ui::div().id(std::string(kPlaceholderId)).p(ui::px(24)).child(std::string(view::placeholder_text(e.preview_stale)));
  // The strip and the placeholder share a column here, so neither covers the other.
  std::optional<ui::Div> strip = status_strip_block(e, palette);
  if (!strip) return ui::AnyElement(std::move(placeholder));
  return ui::AnyElement(ui::div().flex_col().child(std::move(*strip)).child(std::move(placeholder)));
}

std::optional<ui::AnyElement> slice_outline(const StructuredDiagramEditor& e, const InterfacePalette& palette) {
  // The outline shows only for a selected item that owns a slice, and only on current geometry, as
  // an old wedge could have other angles.
  if (!current_preview(e) || !e.selection) return std::nullopt;
  for (const PreviewPieSlice& s : e.preview_geometry->pie_slices) {
    if (s.item_index != *e.selection) continue;
    std::optional<connection_drag::SliceOutline> outline = view::slice_outline(
        s.pie_center.first, s.pie_center.second, s.radius, s.start_angle, s.end_angle, e.pan, e.zoom,
        palette[Slot::accent]);
    if (!outline) return std::nullopt;
    return connection_drag::slice_outline_layer(std::move(*outline));
  }
  return std::nullopt;
}

void add_hit_areas(std::vector<ui::AnyElement>& out, const StructuredDiagramEditor& e, const InterfacePalette& palette,
                   EditorCtx& cx) {
  if (!e.diagram || !current_preview(e)) return;
  const ui::Hsla accent = palette[Slot::accent];
  // One item can own several rectangles, such as the entry and the period of a timeline event.
  // Counting them per id gives the first one n = 0 and the second n = 1, which keeps the element
  // ids distinct.
  std::map<std::uint64_t, std::size_t> occurrences;
  for (const PreviewItemRect& box : e.preview_geometry->hit_areas) {
    // A box naming an item the ids do not cover belongs to no item.
    if (box.item_index >= e.item_ids.size()) continue;
    const std::size_t index = static_cast<std::size_t>(box.item_index);
    const std::uint64_t id = e.item_ids[index];
    const std::size_t n = occurrences[id]++;
    // An item is marked as a drop target only when the drag has really moved and its result is an
    // edit. A drag whose result is a message instead leaves the item under the pointer unmarked.
    const bool drop_target = e.canvas_drag && e.canvas_drag->moved && e.canvas_drag->over == index &&
                             std::holds_alternative<diagram_editing::CanvasEdit>(e.canvas_drag->result);
    // Comparing the optional selection with an index is false when nothing is selected, so no
    // separate check is needed.
    const bool marked = e.selection == index || drop_target;
    // Computed anew on each render, so hit areas follow pan and zoom without a new build.
    const ui::Bounds r = view::rect_to_pane(box.x, box.y, box.width, box.height, e.pan, e.zoom);
    // The border turns to the accent colour on hover, and a left press goes to on_item_press with
    // the item's index, not with the index of the rectangle.
    out.emplace_back(ui::div()
                         .id(view::hit_area_id(id, n))
                         .absolute()
                         .left(ui::px(r.left()))
                         .top(ui::px(r.top()))
                         .w(ui::px(r.size.width))
                         .h(ui::px(r.size.height))
                         .cursor(ui::CursorStyle::PointingHand)
                         .border(1)
                         .rounded(4)
                         .border_color(marked ? accent : kTransparent)
                         .hover([accent](ui::Style& s) { s.border_color = accent; })
                         .on_mouse_down(ui::MouseButton::Left,
                                        cx.listener([index](StructuredDiagramEditor& ed, const ui::MouseDownEvent& d,
                                                            ui::Window& w, EditorCtx& c) {
                                          on_item_press(ed, index, d, w, c);
                                        })));
  }
}

using flowchart_editor::controls::is_enter_or_space;

// The two zoom factors are reciprocal, 0.8 times 1.25 being 1, so one step out and one step in
// lead back to the starting zoom as long as no zoom limit cuts in.
ui::AnyElement zoom_bar(StructuredDiagramEditor& e, const InterfacePalette& palette, EditorCtx& cx) {
  std::vector<ui::AnyElement> buttons;
  buttons.emplace_back(controls::control_button(e, palette, cx, "structured-fit", "Fit",
                                                [](StructuredDiagramEditor& ed, ui::Window&, EditorCtx& c) {
                                                  ed.fit_preview(c);
                                                  c.notify();
                                                }));
  buttons.emplace_back(controls::control_button(e, palette, cx, "structured-zoom-out", "Zoom out",
                                                [](StructuredDiagramEditor& ed, ui::Window&, EditorCtx& c) {
                                                  ed.zoom_preview(0.8f, c);
                                                  c.notify();
                                                }));
  buttons.emplace_back(controls::control_button(e, palette, cx, "structured-zoom-in", "Zoom in",
                                                [](StructuredDiagramEditor& ed, ui::Window&, EditorCtx& c) {
                                                  ed.zoom_preview(1.25f, c);
                                                  c.notify();
                                                }));
  return ui::AnyElement(app_ui::canvas_controls(ui::ElementId(std::string(kControlsId)), palette, std::move(buttons)));
}

std::optional<ui::AnyElement> context_add_button(StructuredDiagramEditor& e, const InterfacePalette& palette,
                                                 EditorCtx& cx) {
  // The button needs an editable, current preview with a selected item. It also gives way to an
  // inline edit, an open form or a drag, whose boxes or feedback it would overlap.
  if (e.read_only || e.source_mode || e.preview_stale || e.preview_error || e.inline_edit || any_form_open(e) ||
      e.canvas_drag || !e.selection || !e.diagram || !e.preview_geometry)
    return std::nullopt;
  const std::size_t index = *e.selection;
  // The selection is checked against both lists, because the item is read from one and its id from
  // the other.
  if (index >= e.diagram->items.size() || index >= e.item_ids.size()) return std::nullopt;
  const std::optional<std::string_view> tooltip =
      view::context_add_tooltip(e.diagram->kind, e.diagram->items[index].kind);
  // No tooltip means that this combination of diagram and item kind offers nothing to add, so the
  // tooltip decides both the wording and whether there is a button.
  if (!tooltip) return std::nullopt;
  const std::optional<SceneRect> box = e.label_box_of(index);
  if (!box) return std::nullopt;
  // The item's label box is first mapped to the pane, and the position is then chosen against the
  // canvas size. No position means no button.
  const std::optional<ui::Point> at = view::context_add_position(
      view::rect_to_pane(box->x, box->y, box->width, box->height, e.pan, e.zoom), canvas_size(e));
  if (!at) return std::nullopt;
  const std::uint64_t item_id = e.item_ids[index];
  const std::string id = "structured-context-add-" + std::to_string(item_id);
  // The focus handle is created once per item id and kept in form_focus. A new handle on every
  // render would lose the keyboard focus each time the pane is redrawn.
  auto [it, fresh] = e.form_focus.try_emplace(id);
  if (fresh) it->second = cx.focus_handle();
  const ui::Hsla accent = palette[Slot::accent];
  ui::Div button = app_ui::hover_button(palette, false)
                       .track_focus(it->second)
                       .focus_style([accent](ui::Style& s) { s.border_color = accent; })
                       .absolute()
                       .left(ui::px(at->x))
                       .top(ui::px(at->y))
                       .w(ui::px(32))
                       .h(ui::px(32))
                       .px_(ui::px(0))
                       .border_color(palette[Slot::border])
                       .child(ui::svg("icons/material/add.svg").size(ui::px(18)).text_color(palette[Slot::text]));
  button = app_ui::text_with_tooltip(std::move(button), palette, ui::ElementId(id), *tooltip)
               .accessibility(ui::AccessRole::Button, std::string(*tooltip));
  // Swallowing the mouse press keeps it from the pane below, which would otherwise start a pan or
  // select a connection before the click is complete.
  return ui::AnyElement(
      std::move(button)
          .on_mouse_down(ui::MouseButton::Left,
                         [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
          .on_click(cx.listener([index, item_id](StructuredDiagramEditor& ed, const ui::ClickEvent&, ui::Window& w,
                                                 EditorCtx& c) {
            // A click on a button drawn for an earlier selection does nothing.
            if (ed.selection == index && index < ed.item_ids.size() && ed.item_ids[index] == item_id)
              ed.contextual_add(w, c);
            c.stop_propagation();
          }))
          .on_key_down(cx.listener([](StructuredDiagramEditor& ed, const ui::KeyDownEvent& k, ui::Window& w,
                                      EditorCtx& c) {
            // Other keys are left alone and travel on to the outer handlers.
            if (!is_enter_or_space(k)) return;
            ed.contextual_add(w, c);
            c.stop_propagation();
          })));
}

std::optional<ui::AnyElement> notice_box(const StructuredDiagramEditor& e, const InterfacePalette& palette) {
  // An empty text means no box at all, so the notice leaves no empty bar over the picture.
  std::string text = notice_box_text(e);
  if (text.empty()) return std::nullopt;
  return ui::AnyElement(ui::div()
                            .absolute()
                            .top(ui::px(4))
                            .left(ui::px(4))
                            .right(ui::px(4))
                            .p(ui::px(6))
                            .bg(palette[Slot::toolbar_bg])
                            .text_size(12)
                            .child(ui::text(std::move(text))));
}

std::optional<ui::AnyElement> route_highlight(const StructuredDiagramEditor& e, const InterfacePalette& palette) {
  // The highlight gives way to an inline edit and to a stale preview, whose route may no longer
  // match the text.
  if (e.inline_edit || e.preview_stale || !e.preview_geometry) return std::nullopt;
  const PreviewConnection* route = selected_route(e);
  if (!route) return std::nullopt;
  return connection_drag::connection_path_layer(view::route_on_pane(route->points, e.pan, e.zoom, palette[Slot::accent]));
}

std::optional<ui::AnyElement> drag_feedback(const StructuredDiagramEditor& e, const InterfacePalette& palette) {
  // The caller must have checked that a drag exists, as it is dereferenced here without a test.
  const CanvasDrag& drag = *e.canvas_drag;
  // A press that has not moved yet is still a possible click, so it shows no drag feedback.
  if (!drag.moved) return std::nullopt;
  const bool candidate = std::holds_alternative<diagram_editing::CanvasEdit>(drag.result);
  // A message end dragged to an acceptable participant is shown as a bar on that participant's
  // lifeline instead of a line. If no lifeline belongs to the item under the pointer, the loop
  // finds nothing and the ordinary line below is used.
  if (e.preview_geometry && drag.target.kind == Kind::MessageEnd && candidate &&
      !e.preview_geometry->lifelines.empty() && drag.over) {
    for (const PreviewItemRect& box : e.preview_geometry->lifelines) {
      if (box.item_index != *drag.over) continue;
      const ui::Bounds bar = view::drop_bar(box.x, box.y, box.width, box.height, e.pan, e.zoom);
      return ui::AnyElement(ui::div()
                                .absolute()
                                .left(ui::px(bar.left()))
                                .top(ui::px(bar.top()))
                                .w(ui::px(bar.size.width))
                                .h(ui::px(bar.size.height))
                                .bg(palette[Slot::accent]));
    }
  }
  // Drag points are in window coordinates, while the layer draws relative to the pane. With the
  // canvas at 300, 200, a start at 340, 220 becomes 40, 20. The muted colour tells the user that a
  // drop here would change nothing.
  const ui::Point origin = e.canvas_bounds.origin;
  return connection_drag::drag_line_layer({candidate ? palette[Slot::accent] : palette[Slot::text_muted],
                                           {drag.start.first - origin.x, drag.start.second - origin.y},
                                           {drag.current.first - origin.x, drag.current.second - origin.y}});
}

ui::AnyElement end_handle(const StructuredDiagramEditor& e, const InterfacePalette& palette, EditorCtx& cx,
                          std::size_t index, bool source_end, bool sequence, ui::Point centre) {
  const ui::Hsla accent = palette[Slot::accent];
  // The id combines the item's id with the end, so the two handles of one route stay distinct and
  // keep their identity when items change position.
  const std::string id = view::end_handle_id(e.item_ids[index], source_end);
  // The handle is 24 pixels wide and high, so subtracting 12 centres it: a centre at 100, 60 puts
  // its corner at 88, 48. The explicit minimum width and zero padding keep the button style from
  // stretching the circle.
  ui::Div handle = app_ui::hover_button(palette, false)
                       .id(ui::ElementId(id))
                       .absolute()
                       .left(ui::px(centre.x - 12))
                       .top(ui::px(centre.y - 12))
                       .w(ui::px(24))
                       .h(ui::px(24))
                       .min_w(ui::px(24))
                       .p(ui::px(0))
                       .rounded(9999)
                       .border_color(accent)
                       .cursor(ui::CursorStyle::OpenHand);
  // Only sequence handles can take the keyboard focus, because on_end_key acts on arrow keys for
  // sequence messages alone. Sender and recipient have separate focus handles.
  if (sequence)
    handle = std::move(handle)
                 .track_focus(source_end ? e.sender_focus : e.recipient_focus)
                 .focus_style([accent](ui::Style& s) { s.border_color = accent; });
  handle = std::move(handle).child(ui::div().w(ui::px(8)).h(ui::px(8)).rounded(9999).bg(accent));
  handle = app_ui::tooltip_text(std::move(handle), palette, view::end_handle_tooltip(diagram_kind(e), source_end));
  return ui::AnyElement(
      std::move(handle)
          .on_key_down(cx.listener([index, source_end, sequence](StructuredDiagramEditor& ed, const ui::KeyDownEvent& k,
                                                                 ui::Window&, EditorCtx& c) {
            // The event is stopped only if the key was used; any other key goes on to the outer
            // handlers.
            if (on_end_key(ed, index, source_end, sequence, k, c)) c.stop_propagation();
          }))
          .on_mouse_down(ui::MouseButton::Left,
                         cx.listener([index, source_end, sequence](StructuredDiagramEditor& ed,
                                                                   const ui::MouseDownEvent& d, ui::Window& w,
                                                                   EditorCtx& c) {
                           on_end_press(ed, index, source_end, sequence, d, w, c);
                         })));
}

void add_end_handles(std::vector<ui::AnyElement>& out, const StructuredDiagramEditor& e,
                     const InterfacePalette& palette, EditorCtx& cx) {
  // Handles start an edit, so they are hidden whenever one is not possible or another is in
  // progress. The order of the tests matters: the selection is dereferenced at the end, after the
  // test that it exists.
  if (any_form_open(e) || e.inline_edit || e.pending_move || e.preview_error || e.read_only || e.source_mode ||
      e.preview_stale || !e.selection || !e.preview_geometry || *e.selection >= e.item_ids.size())
    return;
  const PreviewConnection* route = selected_route(e);
  if (!route) return;
  // The flag is passed on to the handles, where it decides on focus, key handling and the kind of
  // drag.
  const bool sequence = e.diagram && e.diagram->kind == EditableDiagramKind::Sequence;
  // The first and last points exist for certain, since selected_route returns null for a route
  // without points.
  const ui::Point p0 = view::to_pane(route->points.front().first, route->points.front().second, e.pan, e.zoom);
  const ui::Point p1 = view::to_pane(route->points.back().first, route->points.back().second, e.pan, e.zoom);
  // The centres are worked out in pane coordinates against the canvas size. Either may be absent,
  // and that end then has no handle; entry 0 is the source end and entry 1 the target end.
  const auto centres = view::end_handle_centres(p0, p1, canvas_size(e), sequence);
  if (centres[0]) out.push_back(end_handle(e, palette, cx, *e.selection, true, sequence, *centres[0]));
  if (centres[1]) out.push_back(end_handle(e, palette, cx, *e.selection, false, sequence, *centres[1]));
}

// A box over the canvas at the place and size `placed` gives it: a scrolling
// column framed in the accent colour that keeps the pointer's presses.
ui::Div floating_box(ui::Div placed, const InterfacePalette& palette) {
  // The caller supplies position, size and id; this adds the scrolling and the frame. Stopping the
  // press matters, because a click between the fields would otherwise reach the pane and pan it or
  // change the selection.
  return std::move(placed)
      .absolute()
      .overflow_y_scroll()
      .flex()
      .flex_col()
      .gap(ui::px(6))
      .border(1)
      .border_color(palette[Slot::accent])
      .rounded(6)
      .bg(palette[Slot::page_bg])
      .on_mouse_down(ui::MouseButton::Left,
                     [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); });
}

std::optional<ui::AnyElement> inline_box(StructuredDiagramEditor& e, const InterfacePalette& palette, EditorCtx& cx) {
  if (!e.inline_edit) return std::nullopt;
  const InlineLabelEdit& edit = *e.inline_edit;
  // Placed from the stored label box, which apply_preview_result updates after a new build. Pan
  // and zoom are applied here, so the box moves along with the picture.
  const view::InlineBoxPlacement at =
      view::inline_box_placement(edit.label_box.x, edit.label_box.y, edit.label_box.width, e.pan, e.zoom, canvas_size(e));
  std::string state = "Enter to apply \u00b7 Esc to cancel";
  // A changed text takes precedence over read-only mode: if both hold, the user reads that the
  // diagram has changed. Either message replaces the hint about the keys.
  if (e.source_text != edit.snapshot) state = "Diagram changed \u00b7 label retained";
  else if (e.read_only) state = "Reading \u00b7 label retained";
  const std::uint64_t item_id = edit.item_id;
  const std::size_t slot = edit.slot;
  // The index dates from the start of the edit and the text may have become shorter since, so it
  // is checked before the item is read.
  const bool attribute = e.diagram && edit.index < e.diagram->items.size() &&
                         e.diagram->items[edit.index].kind == ItemKind::Attribute;
  ui::Div box = floating_box(ui::div()
                                 .id("structured-inline-" + std::to_string(item_id))
                                 .left(ui::px(at.left))
                                 .top(ui::px(at.top))
                                 .w(ui::px(at.width))
                                 .max_h(ui::px(at.max_height))
                                 .p(ui::px(8)),
                             palette)
                    .child(ui::div().flex_none().text_size(12).child(ui::text(std::move(state))));
  // An attribute has more than one editable text, so two buttons let the user switch between slot
  // 1, the field name, and slot 3, the comment. Passing the current slot lets them show which one
  // is active.
  if (attribute)
    box = std::move(box).child(ui::div()
                                   .flex_none()
                                   .flex()
                                   .flex_row()
                                   .gap(ui::px(8))
                                   .child(inline_label::field_button(1, "Field name", slot, e, palette, cx))
                                   .child(inline_label::field_button(3, "Comment", slot, e, palette, cx)));
  // The input has a fixed height and its own scrolling, so a long label does not push the buttons
  // out of the box.
  box = std::move(box)
            .child(ui::div()
                       .id("structured-inline-input")
                       .flex_none()
                       .h(ui::px(52))
                       .w_full()
                       .overflow_y_scroll()
                       .track_scroll(edit.input_scroll)
                       .border(1)
                       .border_color(palette[Slot::border])
                       .child(ui::view(edit.input)))
            .child(ui::div()
                       .flex_none()
                       .flex()
                       .flex_row()
                       .gap(ui::px(12))
                       .child(inline_label::action_button(true, e, palette, cx))
                       .child(inline_label::action_button(false, e, palette, cx)));
  return ui::AnyElement(std::move(box));
}

// The frame shared by the three add form panels.
ui::Div form_panel(const StructuredDiagramEditor& e, const InterfacePalette& palette, std::string id,
                   const ui::ScrollHandle& scroll) {
  // The frame's width and maximum height depend on the canvas size, so a form still fits in a
  // small pane; longer content scrolls through the form's own handle.
  const view::PanelFrame frame = view::form_panel_frame(canvas_size(e));
  return floating_box(ui::div()
                          .id(std::move(id))
                          .top(ui::px(8))
                          .left(ui::px(8))
                          .w(ui::px(frame.width))
                          .max_h(ui::px(frame.max_height))
                          .track_scroll(scroll)
                          .p(ui::px(10)),
                      palette);
}

ui::AnyElement form_title(std::string text) { return ui::AnyElement(ui::div().flex_none().child(ui::text(std::move(text)))); }

ui::AnyElement form_note(std::string text, const InterfacePalette& palette) {
  return ui::AnyElement(ui::div().flex_none().text_color(palette[Slot::text_muted]).child(ui::text(std::move(text))));
}

// Frames an existing input entity. The entity belongs to the form and survives re-rendering, so
// the typed text does too.
ui::AnyElement field_box(ui::ElementId id, const ui::Entity<MarkupEditor>& input, const InterfacePalette& palette) {
  return ui::AnyElement(ui::div()
                            .id(std::move(id))
                            .flex_none()
                            .h(ui::px(40))
                            .border(1)
                            .border_color(palette[Slot::border])
                            .child(ui::view(input)));
}

ui::AnyElement sequence_panel(StructuredDiagramEditor& e, const InterfacePalette& palette, EditorCtx& cx) {
  using A = SequenceAddAction;
  using A_Kind = SequenceAddAction::Kind;
  const SequenceAddForm& form = *e.sequence_add;
  ui::Div panel = form_panel(e, palette, "structured-sequence-add", form.scroll);
  // Captures by reference, which is fine because it is called only while this function runs. The
  // flex_none keeps buttons at full height, so a long list scrolls instead of being squeezed.
  const auto button = [&](std::string key, std::string label, bool selected, A action) {
    return ui::AnyElement(
        sequence_add::action_button(std::move(key), std::move(label), selected, std::move(action), e, palette, cx)
            .flex_none());
  };
  // The form has two pages: first the choice between a participant and a message, then the
  // recipient of the message. The flag lives in the editor, so the page survives a redraw.
  if (!e.choosing_recipient) {
    return ui::AnyElement(
        std::move(panel)
            .child(form_title("Add to Sequence"))
            .child(form_note("A new participant follows existing lifelines. Messages start at the selected participant.",
                             palette))
            .child(button("participant", "Add participant", false, A{A_Kind::AddParticipant, {}}))
            .child(button("message", "Add message\u2026", false, A{A_Kind::ChooseRecipient, {}}))
            .child(button("cancel", "Cancel", false, A{A_Kind::Cancel, {}})));
  }
  panel = std::move(panel)
              .child(form_title("Choose recipient \u00b7 label and ID"))
              .child(form_note("The message is added after all interactions, outside blocks. Then edit its text.",
                               palette));
  for (const SequenceRecipient& r : form.recipients) {
    std::string label = r.label;
    // A message may go back to the participant it starts from, and that entry is marked so it is
    // not picked by mistake.
    if (r.index == e.anchor_index) label += " \u00b7 self";
    // The key uses the participant's index, so equal labels still give separate buttons, while the
    // highlighted choice is found by comparing ids.
    panel = std::move(panel).child(button("recipient-" + std::to_string(r.index), std::move(label),
                                          form.recipient == r.id, A{A_Kind::Recipient, r.id}));
  }
  return ui::AnyElement(std::move(panel)
                            .child(button("apply", "Add message", false, A{A_Kind::AddMessage, {}}))
                            .child(button("back", "Back", false, A{A_Kind::Back, {}}))
                            .child(button("cancel", "Cancel", false, A{A_Kind::Cancel, {}})));
}

ui::AnyElement pie_panel(StructuredDiagramEditor& e, const InterfacePalette& palette, EditorCtx& cx) {
  const PieAddForm& form = *e.pie_add;
  ui::Div panel = form_panel(e, palette, "structured-pie-add", form.scroll).child(form_title("Add slice \u00b7 enter a positive value"));
  // The order of the labels must match the form's inputs: input 0 holds the category and input 1
  // the value.
  const char* labels[] = {"Category", "Value"};
  for (std::size_t i = 0; i < 2; ++i)
    panel = std::move(panel)
                .child(ui::div().flex_none().child(ui::text(labels[i])))
                .child(field_box(ui::ElementId("pie-add-field", i), form.inputs[i], palette));
  return ui::AnyElement(std::move(panel).child(ui::div()
                                                   .flex_none()
                                                   .flex()
                                                   .flex_row()
                                                   .gap(ui::px(8))
                                                   .child(pie_add::action_button(true, e, palette, cx))
                                                   .child(pie_add::action_button(false, e, palette, cx))));
}

ui::AnyElement related_panel(StructuredDiagramEditor& e, const InterfacePalette& palette, EditorCtx& cx) {
  const RelatedAddForm& form = *e.related_add;
  ui::Div panel = form_panel(e, palette, "structured-related", form.scroll)
                      .child(form_title("Choose the relationship \u00b7 then name the new node"));
  // Read from the form's working copy, which contains the new connection, and not from the diagram
  // on display.
  const bool class_diagram = form.working.kind == EditableDiagramKind::Class;
  const std::size_t ci = e.connection_index;
  // An index outside the working copy leaves out the property rows, but the title and the buttons
  // at the bottom are still drawn.
  if (ci < form.working.items.size()) {
    const ItemKind kind = form.working.items[ci].kind;
    const auto labels = diagram_editing::property_labels(kind);
    // The listed numbers are property positions of the connection item and are used alike for the
    // label, the choices and the input. They differ by diagram kind and must follow the order of
    // the item's properties.
    const std::vector<std::size_t> shown = class_diagram ? std::vector<std::size_t>{2, 3, 4, 5}
                                                         : std::vector<std::size_t>{1, 3, 4};
    for (std::size_t p : shown) {
      // A property without an input is passed over, so the list may name more positions than the
      // form has.
      if (p >= form.inputs.size()) continue;
      panel = std::move(panel).child(ui::div()
                                         .flex_none()
                                         .text_size(12)
                                         .text_color(palette[Slot::text_muted])
                                         .child(ui::text(p < labels.size() ? std::string(labels[p]) : std::string())));
      const std::vector<std::string> options = diagram_editing::property_choices(form.working, ci, p);
      // A property with a fixed set of choices gets a row of buttons; one without gets a free text
      // field.
      if (options.empty()) {
        panel = std::move(panel).child(field_box(ui::ElementId("related-field", p), form.inputs[p], palette));
        continue;
      }
      // The current choice is read from the input itself, so the input remains the single record
      // of the value and the matching button is highlighted.
      const std::string current = form.inputs[p].read(cx.app()).text();
      ui::Div row = ui::div().flex_none().flex().flex_row().flex_wrap().gap(ui::px(4));
      for (std::size_t k = 0; k < options.size(); ++k)
        row = std::move(row).child(
            related_add::choice_button(static_cast<int>(p), k, options[k], current == options[k], e, palette, cx));
      panel = std::move(panel).child(std::move(row));
    }
  }
  // Only diagrams other than class diagrams have the identifying setting. It is one flag shown as
  // two buttons, so exactly one of them is highlighted.
  if (!class_diagram)
    panel = std::move(panel).child(
        ui::div()
            .flex_none()
            .flex()
            .flex_row()
            .gap(ui::px(4))
            .child(related_add::choice_button(related_add::kIdentifyingField, 0, "Identifying", e.identifying, e,
                                              palette, cx))
            .child(related_add::choice_button(related_add::kIdentifyingField, 1, "Non-identifying", !e.identifying, e,
                                              palette, cx)));
  return ui::AnyElement(std::move(panel).child(ui::div()
                                                   .flex_none()
                                                   .flex()
                                                   .flex_row()
                                                   .gap(ui::px(8))
                                                   .child(related_add::action_button(true, e, palette, cx))
                                                   .child(related_add::action_button(false, e, palette, cx))));
}

}  // namespace

std::string notice_box_text(const StructuredDiagramEditor& e) {
  // Once a drag has moved, its own message replaces the editor's notice; a plain press leaves the
  // notice visible.
  if (e.canvas_drag && e.canvas_drag->moved) {
    const CanvasDrag& drag = *e.canvas_drag;
    // A result that is an edit is described by comparing its source with the current text, and
    // here a kanban card is treated apart. Any other result is read as a message explaining why
    // there is no edit.
    if (const auto* change = std::get_if<diagram_editing::CanvasEdit>(&drag.result))
      return view::drag_notice(change->source, "", e.source_text, drag.target.kind == Kind::Card);
    return view::drag_notice(std::nullopt, std::get<std::string>(drag.result), e.source_text, false);
  }
  return e.notice;
}

ui::AnyElement render_preview_pane(StructuredDiagramEditor& editor, const InterfacePalette& palette,
                                   ui::Window& window, EditorCtx& cx) {
  (void)window;
  // The children are listed from back to front, so their order decides what covers what: hit areas
  // lie over the image, controls over the hit areas, and open forms over everything else.
  std::vector<ui::AnyElement> children;
  // Reports the pane's measured bounds to report_canvas_bounds. Fitting, zooming and the placement
  // of overlays all rely on these values.
  children.push_back(flowchart_editor::canvas::bounds_reporter(editor.canvas_bounds, cx, &report_canvas_bounds));
  children.push_back(image_or_placeholder(editor, palette));
  if (std::optional<ui::AnyElement> outline = slice_outline(editor, palette)) children.push_back(std::move(*outline));
  // Added after the picture and before the controls, so that a control lying over an item gets the
  // press.
  add_hit_areas(children, editor, palette, cx);
  if (std::optional<ui::AnyElement> strip = status_strip(editor, palette)) children.push_back(std::move(*strip));
  children.push_back(zoom_bar(editor, palette, cx));
  if (std::optional<ui::AnyElement> plus = context_add_button(editor, palette, cx)) children.push_back(std::move(*plus));
  if (std::optional<ui::AnyElement> notice = notice_box(editor, palette)) children.push_back(std::move(*notice));
  if (std::optional<ui::AnyElement> route = route_highlight(editor, palette)) children.push_back(std::move(*route));
  // While a drag is running its feedback takes the place of the end handles, so the handles do not
  // cover the line being drawn.
  if (editor.canvas_drag) {
    if (std::optional<ui::AnyElement> feedback = drag_feedback(editor, palette))
      children.push_back(std::move(*feedback));
  } else {
    add_end_handles(children, editor, palette, cx);
  }
  if (std::optional<ui::AnyElement> box = inline_box(editor, palette, cx)) children.push_back(std::move(*box));
  if (editor.sequence_add) children.push_back(sequence_panel(editor, palette, cx));
  if (editor.pie_add) children.push_back(pie_panel(editor, palette, cx));
  if (editor.related_add) children.push_back(related_panel(editor, palette, cx));
  // The pane is positioned as relative so that the absolute children are measured from its corner,
  // and it clips them, since a zoomed picture can be larger than the pane. The pan anchor is also
  // cleared when the button is released outside; otherwise the next drag would jump from the old
  // point.
  return ui::AnyElement(ui::div()
                            .id(std::string(kPaneId))
                            .relative()
                            .flex_grow(1)
                            .flex_shrink(1)
                            .flex_basis(ui::px(0))
                            .min_w(ui::px(0))
                            .min_h(ui::px(0))
                            .overflow_hidden()
                            .bg(palette[Slot::page_bg])
                            .on_mouse_down(ui::MouseButton::Left, cx.listener(&on_pane_press))
                            .on_mouse_move(cx.listener([](StructuredDiagramEditor& e, const ui::MouseMoveEvent& m,
                                                          ui::Window&, EditorCtx& c) { on_pane_move(e, m, c); }))
                            .on_mouse_up(ui::MouseButton::Left,
                                         cx.listener([](StructuredDiagramEditor& e, const ui::MouseUpEvent&,
                                                        ui::Window&, EditorCtx&) { e.pan_anchor.reset(); }))
                            .on_mouse_up_out(ui::MouseButton::Left,
                                             cx.listener([](StructuredDiagramEditor& e, const ui::MouseUpEvent&,
                                                            ui::Window&, EditorCtx&) { e.pan_anchor.reset(); }))
                            .on_scroll_wheel(cx.listener([](StructuredDiagramEditor& e, const ui::ScrollWheelEvent& s,
                                                            ui::Window&, EditorCtx& c) { on_pane_wheel(e, s, c); }))
                            .children(std::move(children)));
}

// ---- Handlers ---------------------------------------------------------------------------

void on_pane_press(StructuredDiagramEditor& editor, const ui::MouseDownEvent& event, ui::Window& window,
                   EditorCtx& cx) {
  // Presses on item rectangles and boxes are stopped before they get here, so this handles the
  // bare canvas along with wedges and routes, which have no rectangle of their own.
  editor.focus_handle.focus(window);
  const PointF at = pair_of(event.position);
  // Slices are tried first and connections only if no slice was hit.
  std::optional<std::size_t> hit = editor.hit_pie_slice(at);
  if (!hit) hit = editor.hit_connection(at);
  if (hit) {
    editor.select_item(*hit, cx);
    // The item is selected first and then edited. The test is for exactly two clicks, so a third
    // one does not begin the edit again.
    if (event.click_count == 2) editor.begin_inline_edit(*hit, window, cx);
  } else {
    // Panning is prepared only when the press hit nothing; the movement itself follows in
    // on_pane_move.
    editor.pan_anchor = at;
  }
  cx.stop_propagation();
}

void on_pane_move(StructuredDiagramEditor& editor, const ui::MouseMoveEvent& event, EditorCtx& cx) {
  // A drag of an item and a pan both use the left button, so a running drag excludes panning.
  if (event.pressed_button != ui::MouseButton::Left || editor.canvas_drag) return;
  const std::optional<PointF> previous = editor.pan_anchor;
  const PointF at = pair_of(event.position);
  // The anchor moves with the pointer, so each event adds just the latest step. From an anchor at
  // 100, 100 to a pointer at 110, 95, the pan changes by 10 and -5. Without an earlier anchor the
  // first event only sets one, and the picture does not jump.
  editor.pan_anchor = at;
  if (!previous) return;
  editor.pan.first += at.first - previous->first;
  editor.pan.second += at.second - previous->second;
  // A manual pan ends automatic fitting, otherwise the next result would move the picture back.
  editor.fit_to_view = false;
  cx.notify();
}

void on_pane_wheel(StructuredDiagramEditor& editor, const ui::ScrollWheelEvent& event, EditorCtx& cx) {
  // Stopped before the check for an open form, so the wheel does not scroll anything around the
  // pane even when it does no zooming.
  cx.stop_propagation();
  if (any_form_open(editor)) return;
  // A drag keeps window positions that would no longer match the picture after a zoom, so it is
  // given up.
  editor.canvas_drag.reset();
  // The pointer is taken relative to the canvas, the same space as the pan: a pointer at 350, 260
  // over a canvas starting at 300, 200 becomes 50, 60.
  const PointF pointer{event.position.x - editor.canvas_bounds.left(), event.position.y - editor.canvas_bounds.top()};
  const view::ZoomPan next = view::wheel_zoom(editor.zoom, editor.pan, pointer, event.pixel_delta().y);
  editor.zoom = next.zoom;
  editor.pan = next.pan;
  editor.fit_to_view = false;
  cx.notify();
}

void report_canvas_bounds(StructuredDiagramEditor& editor, ui::Bounds bounds, EditorCtx& cx) {
  // This is called as part of drawing, and the notification below asks for another drawing.
  // Without this early return, unchanged bounds would redraw the pane forever.
  if (bounds == editor.canvas_bounds) return;
  editor.canvas_bounds = bounds;
  // A resize fits the picture again only while the user has not chosen a zoom or pan. The new
  // bounds are stored first, so the fit can work with them.
  if (editor.fit_to_view) editor.fit_preview(cx);
  cx.notify();
}

void on_item_press(StructuredDiagramEditor& editor, std::size_t index, const ui::MouseDownEvent& event,
                   ui::Window& window, EditorCtx& cx) {
  editor.focus_handle.focus(window);
  // Raises a missing or zero click count to 1, so the cast cannot turn a negative number into a
  // huge one.
  const std::size_t clicks = event.click_count > 0 ? static_cast<std::size_t>(event.click_count) : 1;
  // The rectangle under the pointer is only a starting point. The selection may settle on another
  // item, and the edit or drag below must use the returned index j, not the one passed in.
  const std::size_t j = editor.select_at_point(index, event.position.x, event.position.y, clicks, cx);
  if (event.click_count == 2) {
    editor.begin_inline_edit(j, window, cx);
  } else {
    // The first press of a double click comes here and starts a drag that has not moved yet; the
    // second press opens the edit. Kanban items are dragged as cards, all others as nodes.
    const bool kanban = editor.diagram && editor.diagram->kind == EditableDiagramKind::Kanban;
    editor.begin_canvas_drag(DragTarget{kanban ? Kind::Card : Kind::Node, false, j}, event.position.x,
                             event.position.y, cx);
  }
  cx.prevent_default();
  // Without this the pane would handle the same press as well and set a pan anchor.
  cx.stop_propagation();
}

void on_end_press(StructuredDiagramEditor& editor, std::size_t index, bool source_end, bool sequence,
                  const ui::MouseDownEvent& event, ui::Window& window, EditorCtx& cx) {
  editor.focus_handle.focus(window);
  // A relationship is the default. State diagrams are recognised from the diagram itself, before
  // the sequence flag is considered.
  Kind kind = Kind::RelationshipEnd;
  if (editor.diagram && editor.diagram->kind == EditableDiagramKind::State) kind = Kind::TransitionEnd;
  else if (sequence) kind = Kind::MessageEnd;
  editor.begin_canvas_drag(DragTarget{kind, source_end, index}, event.position.x, event.position.y, cx);
  // The focus stays with the editor, not the handle.
  cx.prevent_default();
  // Keeps the press from the item rectangle or the pane below the handle, which would change the
  // selection or begin a pan.
  cx.stop_propagation();
}

bool on_end_key(StructuredDiagramEditor& editor, std::size_t index, bool source_end, bool sequence,
                const ui::KeyDownEvent& event, EditorCtx& cx) {
  // The return value tells the caller whether the key was used, and the caller stops the event
  // only then. Diagrams without lifelines have no order of participants to step through.
  if (!sequence) return false;
  const std::string& key = event.keystroke.key;
  if (key != "right" && key != "left") return false;
  // The right arrow passes true and the left arrow false, so one call serves both directions.
  editor.step_message_endpoint(index, source_end, key == "right", cx);
  return true;
}

}  // namespace structured_diagram_editor::preview_pane

/*
 * Builds the editor's element tree and routes the keys, mouse events and actions that reach its
 * root. Keys go first to an open add form, then to an open inline edit, and only then to the
 * general shortcuts. Before building the tree, a render checks that the focus lies in a known
 * place, scheduling a correction for the next frame if not, and drops the focus handles of
 * vanished items. The toolbar, the optional error banner, the split view and the hint line are
 * then stacked in that order.
 */
#include "structured_diagram_editor/render.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app_ui/app_ui.h"
#include "editor_app/actions.h"
#include "flowchart_editor/panel.h"
#include "structured_diagram_editor/controls.h"
#include "structured_diagram_editor/preview_pane.h"
#include "structured_diagram_editor/related_add.h"
#include "structured_diagram_editor/view_geometry.h"

namespace structured_diagram_editor {

namespace {

using theme::Slot;
using editor_view::EditorCtx;
using Event = DiagramEditorEvent;

// Stricter than contains_focus: the input's own handle must hold the focus, not something inside
// it. An empty entity counts as unfocused in both.
bool focused_on(const ui::Entity<MarkupEditor>& input, const ui::Window& window, const ui::App& app) {
  return input && input.read(app).focus_handle().is_focused(window);
}

bool contains_focus(const ui::Entity<MarkupEditor>& input, const ui::Window& window, const ui::App& app) {
  return input && input.read(app).focus_handle().contains_focused(window);
}

// One row of the item list: a control button whose content is its label
// (an item row has no icon); Enter on a focused row also opens its label
// editor.
ui::AnyElement item_row(StructuredDiagramEditor& e, const theme::InterfacePalette& palette, EditorCtx& cx,
                        std::size_t index) {
  // The id uses the stable item id rather than the index, which lets prune_item_focus find the
  // item again from the key. The index must be valid in both the items and item_ids.
  ui::Div row = controls::control_button(
                    e, palette, cx, "structured-item-" + std::to_string(e.item_ids[index]),
                    view::item_row_label(e.diagram->items, index),
                    [index](StructuredDiagramEditor& ed, ui::Window&, EditorCtx& c) { ed.select_item(index, c); })
                    .w_full()
                    .max_w(ui::percent(100))
                    .flex_shrink(0)
                    .h(ui::auto_length())
                    .min_h(ui::px(32))
                    .ml(ui::px(view::item_indent(e.diagram->items, index)))
                    .justify_start();
  if (e.selection == index) row = std::move(row).bg(palette[Slot::selected_bg]);
  return ui::AnyElement(std::move(row));
}

// Drops the focus handles of item rows and "+" buttons whose item is gone.
void prune_item_focus(StructuredDiagramEditor& e, const ui::Window& window) {
  // A key is a prefix followed by a decimal id: the digits of "structured-item-12" are read as 1,
  // then 1 * 10 + 2 = 12. Keys with neither prefix are kept.
  std::erase_if(e.form_focus, [&](const auto& entry) {
    std::string_view key = entry.first;
    for (std::string_view prefix : {std::string_view("structured-item-"), std::string_view("structured-context-add-")}) {
      if (!key.starts_with(prefix)) continue;
      const std::string_view digits = key.substr(prefix.size());
      std::uint64_t id = 0;
      for (char c : digits) id = id * 10 + static_cast<std::uint64_t>(c - '0');
      // A handle that still holds the window's focus survives its item and is dropped by a later
      // render, once the focus has moved on.
      return !e.index_of_id(id) && !entry.second.is_focused(window);
    }
    return false;
  });
}

ui::AnyElement side_panel(StructuredDiagramEditor& e, const theme::InterfacePalette& palette, bool narrow,
                          ui::Window& window, EditorCtx& cx) {
  ui::Div list = ui::div()
                     .id(std::string(editor_view::kItemsId))
                     .flex()
                     .flex_col()
                     .gap(ui::px(4))
                     .p(ui::px(10))
                     .flex_grow(0)
                     .flex_shrink(0)
                     .max_h(ui::percent(45))
                     .overflow_y_scroll();
  std::vector<ui::AnyElement> rows;
  // item_row indexes both lists, so the shorter one sets the number of rows.
  const std::size_t count = std::min(e.diagram->items.size(), e.item_ids.size());
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) rows.push_back(item_row(e, palette, cx, i));
  ui::Div panel = ui::div().flex().flex_col().overflow_hidden().bg(palette[Slot::sidebar_bg]);
  // When narrow, the panel takes the full width and shares the height; the zero basis and minimum
  // let it shrink below its content. Otherwise it is a fixed column of 340 px.
  if (narrow) panel = std::move(panel).w_full().flex_grow(1).flex_shrink(1).flex_basis(ui::px(0)).min_h(ui::px(0));
  else panel = std::move(panel).w(ui::px(340)).h_full().min_w(ui::px(0)).flex_shrink(0);
  return ui::AnyElement(std::move(panel)
                            .child(ui::div().p(ui::px(8)).font_weight(600).child(ui::text("Items")))
                            .child(std::move(list).children(std::move(rows)))
                            .child(controls::render_properties(e, palette, window, cx)));
}

}  // namespace

namespace editor_view {

std::optional<std::string> fallback_banner(const StructuredDiagramEditor& editor, const ui::App& app) {
  // A parsed diagram needs no banner, and an error marker on the source surface takes its place.
  // Past this test the diagram holds an error, so reading it below is valid.
  if (editor.diagram || editor.source_surface.read(app).error_marker) return std::nullopt;
  return "Source mode: " + editor.diagram.error();
}

std::string hint_line(const StructuredDiagramEditor& editor) {
  // A status message hides the general hint until it is cleared.
  if (!editor.status.empty()) return editor.status;
  return std::string(
      view::kind_hint(editor.diagram ? std::optional<EditableDiagramKind>(editor.diagram->kind) : std::nullopt));
}

// One hit is enough. When this is false, render moves the focus to focus_target, so a new input
// outside the subtree of focus_handle has to be added here or it would lose the focus again.
bool focus_is_kept(const StructuredDiagramEditor& e, const ui::Window& window, const ui::App& app) {
  if (e.focus_handle.contains_focused(window)) return true;
  if (e.sender_focus.is_focused(window) || e.recipient_focus.is_focused(window)) return true;
  if (e.inline_edit && contains_focus(e.inline_edit->input, window, app)) return true;
  if (contains_focus(e.source_surface, window, app)) return true;
  for (const ui::Entity<MarkupEditor>& input : e.property_inputs)
    if (contains_focus(input, window, app)) return true;
  if (e.pie_add)
    for (const ui::Entity<MarkupEditor>& input : e.pie_add->inputs)
      if (contains_focus(input, window, app)) return true;
  if (e.related_add && related_add::inputs_contain_focus(e, window, app)) return true;
  return false;
}

// The order sets the priority: an open add form comes before an inline edit, and that before the
// source surface. The editor's own handle is the last resort.
ui::FocusHandle focus_target(const StructuredDiagramEditor& e, const ui::App& app) {
  if (e.pie_add && e.pie_add->inputs[1]) return e.pie_add->inputs[1].read(app).focus_handle();
  if (e.related_add) {
    const bool class_diagram = e.diagram && e.diagram->kind == EditableDiagramKind::Class;
    // The preferred input is the fourth for a class diagram and the fifth otherwise. If the form
    // has fewer inputs, the search goes on with the targets below.
    const std::size_t at = class_diagram ? 3 : 4;
    if (at < e.related_add->inputs.size() && e.related_add->inputs[at])
      return e.related_add->inputs[at].read(app).focus_handle();
  }
  if (e.inline_edit && e.inline_edit->input) return e.inline_edit->input.read(app).focus_handle();
  if (e.source_mode && e.source_surface) return e.source_surface.read(app).focus_handle();
  return e.focus_handle;
}

void request_history(StructuredDiagramEditor& editor, bool redo, EditorCtx& cx) {
  // A pending edit holds back undo and redo alike. Otherwise only an event is emitted; the history
  // itself is not touched here.
  if (editor.blocked_by_pending_edit(cx)) return;
  if (redo) cx.emit(Event{Event::Redo{}});
  else cx.emit(Event{Event::Undo{}});
}

// Returns true when the key was used up, and render then stops it from travelling further. False
// lets it reach the focused element. An open form's branch always returns by itself, so the
// shortcuts further down do not apply while it is shown.
bool route_key(StructuredDiagramEditor& e, const ui::KeyDownEvent& event, ui::Window& window, EditorCtx& cx) {
  const std::string& key = event.keystroke.key;
  const ui::Modifiers& mods = event.keystroke.modifiers;
  ui::App& app = cx.app();
  const auto tab = [&] {
    if (mods.shift) window.focus_prev();
    else window.focus_next();
    return true;
  };
  const auto escape = [&] {
    e.escape(window, cx);
    return true;
  };
  if (e.pie_add) {
    if (key == "tab") return tab();
    // Enter applies this form only together with Control or the platform key; a plain Enter is
    // passed on.
    if (key == "enter" && (mods.control || mods.platform)) {
      e.apply_pie_add(cx);
      return true;
    }
    if (key == "escape") return escape();
    return false;
  }
  if (e.sequence_add) {
    if (key == "tab") return tab();
    if (key == "escape") return escape();
    return false;
  }
  if (e.related_add) {
    const auto& inputs = e.related_add->inputs;
    // While an input method is composing, even Tab, Enter and Escape belong to it. Taking them
    // here would cut the composition short.
    if (std::any_of(inputs.begin(), inputs.end(), [&](const auto& in) { return composing(in, app); })) return false;
    if (key == "tab") return tab();
    // Enter applies the form only from one of its inputs. With the focus on a button, the key goes
    // to that button instead.
    if (key == "enter" && !mods.shift &&
        std::any_of(inputs.begin(), inputs.end(), [&](const auto& in) { return focused_on(in, window, app); })) {
      e.apply_related_add(window, cx);
      return true;
    }
    if (key == "escape") return escape();
    return false;
  }
  if (!e.inline_edit) {
    if (e.inputs_composing(app)) return false;
    const bool in_properties = std::any_of(e.property_inputs.begin(), e.property_inputs.end(),
                                           [&](const auto& in) { return focused_on(in, window, app); });
    if (key == "z" && (mods.platform || mods.control)) {
      // Inside a property input the shortcut is passed on, so it does not undo a step of the whole
      // diagram while a value is being typed.
      if (in_properties) return false;
      request_history(e, mods.shift, cx);
      return true;
    }
    // F2 is used up even when nothing is selected; in source mode or a property input it is passed
    // on.
    if (key == "f2" && !in_properties && !e.source_mode) {
      if (e.selection) e.begin_inline_edit(*e.selection, window, cx);
      return true;
    }
    if (key == "tab") return tab();
    if (key == "enter" && in_properties) {
      // The properties are applied before the focus returns from the input to the editor.
      e.apply_properties(cx);
      e.focus_handle.focus(window);
      return true;
    }
    // The editor's own handle must hold the focus here, so Enter on a focused button or row is
    // passed on.
    if (key == "enter" && !e.source_mode && e.focus_handle.is_focused(window)) {
      if (e.selection) e.begin_inline_edit(*e.selection, window, cx);
      return true;
    }
    if (key == "escape") return escape();
    return false;
  }
  if (composing(e.inline_edit->input, app)) return false;
  if (key == "escape") return escape();
  if (key == "enter" && !mods.shift && focused_on(e.inline_edit->input, window, app)) {
    e.apply_inline_edit(cx);
    // The inline edit can still be open after applying. The focus then stays in its input and
    // returns to the editor only once the edit has closed.
    if (!e.inline_edit) e.focus_handle.focus(window);
    return true;
  }
  if (key == "tab") return tab();
  return false;
}

void on_root_move(StructuredDiagramEditor& editor, const ui::MouseMoveEvent& event, EditorCtx& cx) {
  if (!editor.canvas_drag) return;
  // The drag follows the pointer only while the left button is held; a move without it shows that
  // the button went up unnoticed.
  if (event.pressed_button == ui::MouseButton::Left) {
    editor.update_canvas_drag(event.position.x, event.position.y, cx);
    return;
  }
  // The release was missed: the drag ends without a word.
  editor.canvas_drag.reset();
  cx.notify();
}

void on_root_release(StructuredDiagramEditor& editor, const ui::MouseUpEvent& event, EditorCtx& cx) {
  // A left release ends panning as well as a drag, whichever of the two was running.
  editor.pan_anchor.reset();
  editor.end_canvas_drag(event.position.x, event.position.y, cx);
}

void on_release_outside(StructuredDiagramEditor& editor, EditorCtx& cx) {
  // A release outside the root drops the drag without calling end_canvas_drag, so nothing is
  // moved. The notice appears only if a drag was running; panning just ends.
  if (editor.canvas_drag) {
    editor.canvas_drag.reset();
    editor.notice = std::string(kMoveCancelled);
    cx.notify();
  }
  editor.pan_anchor.reset();
}

}  // namespace editor_view

ui::AnyElement StructuredDiagramEditor::render(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx) {
  ui::App& app = cx.app();
  // 1. The focus stays inside the editor.
  if (!editor_view::focus_is_kept(*this, window, app)) {
    // The focus is checked again in the next frame, because it may have reached a kept place by
    // then. The weak handle does not keep the editor alive for the wait.
    window.on_next_frame([weak = cx.weak_entity()](ui::Window& w, ui::App& a) {
      weak.update(a, [&](StructuredDiagramEditor& e, EditorCtx& c) {
        if (!editor_view::focus_is_kept(e, w, c.app())) editor_view::focus_target(e, c.app()).focus(w);
      });
    });
  }
  // Runs before the rows are built, so handles of removed items do not pile up from render to
  // render.
  prune_item_focus(*this, window);
  const theme::InterfacePalette& palette = theme::palette_for(dark);
  const float viewport = window.viewport_size().width;
  // 2. The root with its listeners.
  ui::Div root =
      ui::div()
          .id(std::string(editor_view::kRootId))
          .track_focus(focus_handle)
          .size_full()
          .flex()
          .flex_col()
          .bg(palette[Slot::page_bg])
          .text_color(palette[Slot::text])
          .font_family(palette.font_family)
          .text_size(palette.text_sizes[5])
          .on_mouse_move(cx.listener([](StructuredDiagramEditor& e, const ui::MouseMoveEvent& m, ui::Window&,
                                        EditorCtx& c) { editor_view::on_root_move(e, m, c); }))
          .on_mouse_up(ui::MouseButton::Left,
                       cx.listener([](StructuredDiagramEditor& e, const ui::MouseUpEvent& m, ui::Window&, EditorCtx& c) {
                         editor_view::on_root_release(e, m, c);
                       }))
          .on_mouse_up_out(ui::MouseButton::Left,
                           cx.listener([](StructuredDiagramEditor& e, const ui::MouseUpEvent&, ui::Window&,
                                          EditorCtx& c) { editor_view::on_release_outside(e, c); }))
          .on_action<editor_host::ExitFocusMode>(
              [weak = cx.weak_entity()](const editor_host::ExitFocusMode&, ui::Window& w, ui::App& a) {
                // The action takes the same path as the Escape key in route_key.
                weak.update(a, [&](StructuredDiagramEditor& e, EditorCtx& c) { e.escape(w, c); });
              })
          .on_action<editor_host::Undo>([weak = cx.weak_entity()](const editor_host::Undo&, ui::Window&, ui::App& a) {
            weak.update(a, [&](StructuredDiagramEditor& e, EditorCtx& c) { editor_view::request_history(e, false, c); });
          })
          .on_action<editor_host::Redo>([weak = cx.weak_entity()](const editor_host::Redo&, ui::Window&, ui::App& a) {
            weak.update(a, [&](StructuredDiagramEditor& e, EditorCtx& c) { editor_view::request_history(e, true, c); });
          })
          .capture_key_down(cx.listener([](StructuredDiagramEditor& e, const ui::KeyDownEvent& k, ui::Window& w,
                                           EditorCtx& c) {
            // The capture phase comes before the focused element sees the key. Stopping it here
            // keeps a handled Tab or Enter out of the text input, while unhandled keys go on to
            // it.
            if (editor_view::route_key(e, k, w, c)) c.stop_propagation();
          }))
          .child(controls::render_toolbar(*this, viewport, palette, cx));
  // 3. The fallback banner.
  if (std::optional<std::string> banner = editor_view::fallback_banner(*this, app))
    root = std::move(root).child(
        ui::div().id(std::string(editor_view::kFallbackId)).p(ui::px(10)).child(ui::text(std::move(*banner))));
  // 4. The split: the Source surface and the diagram body.
  ui::Div split = flowchart_editor::panel::source_split(editor_view::kSplitId, editor_view::kSourceSurfaceId,
                                                       source_mode, source_scroll, source_surface);
  // The same flag sets the direction of the body and the sizing of the side panel; the two must
  // agree, or the panel would be sized along the wrong axis.
  const bool narrow = view::narrow_layout(viewport, source_mode);
  ui::Div body = flowchart_editor::panel::split_half()
                     .overflow_hidden()
                     .child(preview_pane::render_preview_pane(*this, palette, window, cx));
  body = narrow ? std::move(body).flex_col() : std::move(body).flex_row();
  // The side panel reads the items of the diagram, so it is left out when the source did not
  // parse; the preview pane is still shown.
  if (diagram) body = std::move(body).child(side_panel(*this, palette, narrow, window, cx));
  root = std::move(root).child(std::move(split).child(std::move(body)));
  // 5. The hint line.
  return ui::AnyElement(std::move(root).child(
      ui::div().p(ui::px(8)).text_color(palette[Slot::text_muted]).child(ui::text(editor_view::hint_line(*this)))));
}

}  // namespace structured_diagram_editor

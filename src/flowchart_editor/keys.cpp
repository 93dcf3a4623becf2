// The diagram editor's keys, actions and pointer releases at the level of the
// whole panel. The capture-phase handler runs before any deeper element
// (label editor, open dialogs, Tab, Enter in a dialog field, Escape,
// Ctrl+Z); the bubble-phase handler takes the remaining single-key shortcuts
// once the canvas, buttons and fields had their turn. Enter and Escape are
// never taken from a field that is composing text.
#include <variant>

#include "flowchart_editor/flowchart_editor.h"

namespace flowchart_editor {

namespace {

using EditorCtx = ui::Context<FlowchartEditor>;

bool holds_delete_confirmation(const std::optional<PendingOperation>& pending) {
  return pending && std::holds_alternative<pending::DeleteNode>(*pending);
}

bool composing(const ui::Entity<MarkupEditor>& field, const ui::App& app) {
  return field.read(app).marked_range.has_value();
}

}  // namespace

ui::FocusHandle FlowchartEditor::focus_target(const ui::App& app) const {
  return source_mode ? source_surface.read(app).focus_handle() : focus_handle;
}

bool FlowchartEditor::on_key_capture(const ui::KeyDownEvent& event, ui::Window& window, EditorCtx& cx) {
  const ui::Keystroke& k = event.keystroke;
  const ui::App& app = cx.app();
  // An open inline label editor takes its keys first.
  if (handle_label_key(k, cx)) return true;
  // The delete confirmation swallows every key.
  if (holds_delete_confirmation(pending_operation)) {
    if (k.key == "tab") {
      (dialog_cancel_focus.is_focused(window) ? dialog_confirm_focus : dialog_cancel_focus).focus(window);
    } else if (k.key == "enter" || k.key == "space") {
      if (dialog_confirm_focus.is_focused(window))
        run_pending_operation(cx);
      else
        pending_operation.reset();
      focus_handle.focus(window);
    } else if (k.key == "escape") {
      pending_operation.reset();
      focus_handle.focus(window);
    }
    cx.notify();
    return true;
  }
  // Escape belongs to a composing dialog field.
  if (k.key == "escape" && (composing(label_input, app) || composing(condition_input, app))) return false;
  // The dialog field that has the focus, if any.
  const ui::Entity<MarkupEditor>* field = nullptr;
  if (label_input.read(app).focus_handle().is_focused(window))
    field = &label_input;
  else if (condition_input.read(app).focus_handle().is_focused(window))
    field = &condition_input;
  // Tab walks the window's tab stops (the gallery cards among them).
  if (k.key == "tab") {
    if (k.modifiers.shift)
      window.focus_prev();
    else
      window.focus_next();
    cx.notify();
    return true;
  }
  // Enter in a dialog field: a line break, the next field, or Apply.
  if (k.key == "enter" && field && !composing(*field, app)) {
    if (k.modifiers.shift) {
      field->update(cx.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.insert_text("\n", c); });
    } else if (dialog_has_condition && field == &condition_input) {
      label_input.read(app).focus_handle().focus(window);
    } else {
      run_pending_operation(cx);
      focus_handle.focus(window);
    }
    cx.notify();
    return true;
  }
  // Escape: the editor's cancel ladder.
  if (k.key == "escape") {
    cancel(cx);
    return true;
  }
  // Ctrl+Z and Ctrl+Shift+Z are requests to the host.
  if (k.key == "z" && (k.modifiers.control || k.modifiers.platform)) {
    if (k.modifiers.shift)
      cx.emit(DiagramEditorEvent{DiagramEditorEvent::Redo{}});
    else
      cx.emit(DiagramEditorEvent{DiagramEditorEvent::Undo{}});
    return true;
  }
  return false;
}

bool FlowchartEditor::on_key_down(const ui::KeyDownEvent& event, ui::Window& window, EditorCtx& cx) {
  const ui::Keystroke& k = event.keystroke;
  if (k.modifiers.control || k.modifiers.alt || k.modifiers.platform) return false;
  if (connection_drag) return true;  // keys do not act during a drag
  if (label_edit) return false;
  if (source_mode && source_surface.read(cx.app()).focus_handle().is_focused(window)) return false;
  if (pending_operation) return false;
  const std::string& key = k.key;
  const std::string_view typed = k.key_char ? std::string_view(*k.key_char) : std::string_view(key);
  bool handled = true;
  if (typed == "+" || typed == "=" || key == "+" || key == "=") {
    zoom_by(1.25f, cx);
  } else if (typed == "-" || key == "-") {
    zoom_by(0.8f, cx);
  } else if (key == "f") {
    fit_to_view(cx);
  } else if (key == "n") {
    if (editing_unavailable) return false;
    if (selection.is_node())
      add_step_after(selection.node, cx);
    else if (model)
      begin_pending_operation(pending::AddStep{std::nullopt, std::nullopt, NodeShape::Process}, cx);
    else
      return false;
  } else if (key == "enter" || key == "f2") {
    if (editing_unavailable) return false;
    if (selection.is_node())
      begin_label_edit(LabelTarget::make_node(selection.node), cx);
    else if (selection.is_connection())
      begin_label_edit(LabelTarget::make_connection(selection.connection), cx);
  } else if (key == "left" || key == "right") {
    if (model && !model->nodes.empty()) {
      const std::size_t n = model->nodes.size();
      std::size_t i = 0;
      if (selection.is_node())
        for (std::size_t j = 0; j < n; ++j)
          if (model->nodes[j].id == selection.node) i = j;
      const std::size_t next = key == "right" ? (i + 1) % n : (i + n - 1) % n;
      select_item(CanvasItem::make_node(model->nodes[next].id), cx);
    }
  } else if (key == "delete" || key == "backspace") {
    if (editing_unavailable) return false;
    if (selection.is_node()) begin_pending_operation(pending::DeleteNode{selection.node}, cx);
  } else {
    handled = false;
  }
  if (handled) cx.notify();
  return handled;
}

void FlowchartEditor::on_undo(EditorCtx& cx) {
  if (!apply_label_edit(cx) || holds_delete_confirmation(pending_operation)) return;
  cx.emit(DiagramEditorEvent{DiagramEditorEvent::Undo{}});
}

void FlowchartEditor::on_redo(EditorCtx& cx) {
  if (!apply_label_edit(cx) || holds_delete_confirmation(pending_operation)) return;
  cx.emit(DiagramEditorEvent{DiagramEditorEvent::Redo{}});
}

bool FlowchartEditor::on_mouse_move(std::pair<float, float> pointer, EditorCtx& cx) {
  if (!connection_drag) return false;
  update_connection_drag(pointer, cx);
  return true;
}

bool FlowchartEditor::on_mouse_up(std::pair<float, float> pointer, EditorCtx& cx) {
  if (connection_drag) {
    finish_connection_drag(pointer, cx);
    return true;
  }
  // A press on empty canvas that did not pan was a click: it clears.
  if (std::exchange(pan_anchor, std::nullopt) && !panning) {
    selection = CanvasItem::nothing();
    hover = CanvasItem::nothing();
    pending_operation.reset();
    cx.notify();
  }
  panning = false;
  const std::uint8_t shape = std::exchange(palette_drag, kNoPaletteDrag);
  if (shape != kNoPaletteDrag) {
    const ui::Bounds& b = canvas_bounds;
    const bool inside = pointer.first >= b.origin.x && pointer.first <= b.origin.x + b.size.width &&
                        pointer.second >= b.origin.y && pointer.second <= b.origin.y + b.size.height;
    if (inside && !render_pending) {
      const CanvasItem target = drop_target.is_nothing() ? hit_test(pointer) : drop_target;
      pending::AddStep step{std::nullopt, std::nullopt, static_cast<NodeShape>(shape)};
      if (target.is_connection()) step.insert_on = target.connection;
      if (target.is_node()) step.after = target.node;
      begin_pending_operation(step, cx);
    }
    drop_target = CanvasItem::nothing();
    cx.notify();
  }
  return false;
}

void FlowchartEditor::on_mouse_up_outside(EditorCtx& cx) {
  connection_drag.reset();
  drop_target = CanvasItem::nothing();
  palette_drag = kNoPaletteDrag;
  pan_anchor.reset();
  cx.notify();
}

}  // namespace flowchart_editor

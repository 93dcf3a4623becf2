/*
 * Runs the form that adds a pie slice, from opening to proposal. open_pie_add remembers the source
 * text, apply_pie_add builds a new source from the two trimmed fields and hands it to
 * propose_document_move, and cancel_pie_add closes the form. Applying does not close the form, and
 * while a move is pending it cannot be cancelled.
 */
#include "structured_diagram_editor/pie_add.h"

#include <algorithm>
#include <utility>

#include "diagram_edit/canvas.h"
#include "flowchart_editor/controls.h"
#include "structured_diagram_editor/inline.h"

namespace structured_diagram_editor {

namespace {

std::string trimmed(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// A marked range is text an input method has not committed yet; applying or closing then would cut
// the composition short.
bool any_composing(const PieAddForm& form, const ui::App& app) {
  return std::any_of(form.inputs.begin(), form.inputs.end(),
                     [&](const ui::Entity<MarkupEditor>& i) { return i.read(app).marked_range.has_value(); });
}

}  // namespace

namespace pie_add {

ui::Div action_button(bool apply, StructuredDiagramEditor& editor, const theme::InterfacePalette& palette,
                      ui::Context<StructuredDiagramEditor>& cx) {
  return inline_label::form_button(
      editor, palette, cx, apply ? "pie-add-apply" : "pie-add-cancel", apply ? "Add slice" : "Cancel", false,
      [apply](StructuredDiagramEditor& e, ui::Window& w, ui::Context<StructuredDiagramEditor>& c) {
        if (apply)
          e.apply_pie_add(c);
        else
          e.cancel_pie_add(w, c);
      });
}

}  // namespace pie_add

// Returns true only if the form was opened. It needs a current, error-free Pie preview, and no
// other form, inline edit or pending move.
bool StructuredDiagramEditor::open_pie_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx) {
  if (!diagram || diagram->kind != EditableDiagramKind::Pie || read_only || source_mode || preview_stale ||
      preview_error || inline_edit || related_add || sequence_add || pie_add || pending_move)
    return false;
  if (blocked_by_pending_edit(cx)) return false;
  PieAddForm form;
  form.snapshot = source_text;
  ui::App& app = cx.app();
  for (std::size_t k = 0; k < form.inputs.size(); ++k) {
    form.inputs[k] = flowchart_editor::controls::new_text_field(app, dark, "System");
    form.inputs[k].update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
      m.set_text(k == 0 ? std::string(pie_add::kNewCategory) : std::string(), c);
      m.set_scroll_handle(form.input_scrolls[k]);
      m.set_line_numbers(false);
      m.set_read_only(read_only, c);
    });
  }
  // The category already has a default, so typing starts in the empty value field.
  form.inputs[1].read(app).focus_handle().focus(window);
  pie_add = std::move(form);
  canvas_drag.reset();
  set_status({}, cx);
  return true;
}

void StructuredDiagramEditor::apply_pie_add(ui::Context<StructuredDiagramEditor>& cx) {
  ui::App& app = cx.app();
  if (!pie_add || any_composing(*pie_add, app)) return;
  // The new source is built from the whole diagram, so a text that changed since opening is
  // refused; the fields keep what was typed.
  if (read_only || source_text != pie_add->snapshot || preview_stale || preview_error) {
    set_status(std::string(pie_add::kChangedOrLocked), cx);
    return;
  }
  const std::string category = trimmed(pie_add->inputs[0].read(app).text());
  const std::string value = trimmed(pie_add->inputs[1].read(app).text());
  if (!diagram) {
    set_status(diagram.error(), cx);
    return;
  }
  auto result = diagram_editing::add_pie_slice(*diagram, category, value);
  if (!result) {
    set_status(std::move(result.error()), cx);
    return;
  }
  status.clear();
  diagram_editing::CanvasEdit change;
  change.source = std::move(*result);
  // Each existing item maps to its own position: three items give 0, 1, 2. The new slice has no
  // entry because it has no old position.
  for (std::size_t k = 0; k < item_ids.size(); ++k) change.item_map.push_back(k);
  propose_document_move(std::move(change), cx);
  // Ids are set only if the proposal is really pending, so no new id is used up otherwise. The new
  // slice's id goes last, after the ids of the existing items.
  if (pending_move) {
    pending_move->ids = item_ids;
    pending_move->ids.push_back(++last_item_id);
  }
  cx.notify();
}

void StructuredDiagramEditor::cancel_pie_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx) {
  // The form must outlast a pending move, so nothing happens here, not even to the status.
  if (pending_move) return;
  if (pie_add && !any_composing(*pie_add, cx.app())) pie_add.reset();
  set_status({}, cx);
  // Focus moves back only once the form is gone; a composing field keeps it.
  if (!pie_add) focus_handle.focus(window);
}

}  // namespace structured_diagram_editor

/*
 * Runs the form that settles the connection of a newly added node. Opening it keeps the changed
 * diagram as a working copy, with one input per connection value and a snapshot of the source.
 * Chips and typing alter only the form's state; applying merges the input texts into the working
 * diagram and stages the result, while cancelling drops the form.
 */
#include "structured_diagram_editor/related_add.h"

#include <algorithm>
#include <utility>

#include "diagram_edit/canvas.h"
#include "flowchart_editor/controls.h"
#include "structured_diagram_editor/inline.h"
#include "structured_diagram_editor/item_lookups.h"

namespace structured_diagram_editor {

namespace {

// A marked range means that an input method is still composing text there, so the input does not
// hold its final text yet.
bool any_composing(const std::vector<ui::Entity<MarkupEditor>>& inputs, const ui::App& app) {
  return std::any_of(inputs.begin(), inputs.end(),
                     [&](const ui::Entity<MarkupEditor>& i) { return i.read(app).marked_range.has_value(); });
}

}  // namespace

namespace related_add {

void choose_option(StructuredDiagramEditor& editor, int field, std::size_t choice, std::string text,
                   ui::Context<StructuredDiagramEditor>& cx) {
  editor.choose_related_option(field, choice, std::move(text), cx);
}

ui::Div action_button(bool apply, StructuredDiagramEditor& editor, const theme::InterfacePalette& palette,
                      ui::Context<StructuredDiagramEditor>& cx) {
  return inline_label::form_button(
      editor, palette, cx, apply ? "related-apply" : "related-cancel", apply ? "Add" : "Cancel", false,
      [apply](StructuredDiagramEditor& e, ui::Window& w, ui::Context<StructuredDiagramEditor>& c) {
        if (apply)
          e.apply_related_add(w, c);
        else
          e.cancel_related_add(w, c);
      });
}

ui::Div choice_button(int field, std::size_t choice, std::string text, bool selected, StructuredDiagramEditor& editor,
                      const theme::InterfacePalette& palette, ui::Context<StructuredDiagramEditor>& cx) {
  // The first chip of the identifying pair gets "related-choice--1-0", since its field is -1.
  std::string id = "related-choice-" + std::to_string(field) + "-" + std::to_string(choice);
  // The text serves twice: as the label and as the value that a click writes into the field.
  return inline_label::form_button(
      editor, palette, cx, std::move(id), text, selected,
      [field, choice, text](StructuredDiagramEditor& e, ui::Window&, ui::Context<StructuredDiagramEditor>& c) {
        e.choose_related_option(field, choice, text, c);
      });
}

bool inputs_contain_focus(const StructuredDiagramEditor& editor, const ui::Window& window, const ui::App& app) {
  if (!editor.related_add) return false;
  return fields_contain_focus(editor.related_add->inputs, window, app);
}

}  // namespace related_add

void StructuredDiagramEditor::open_related_add(diagram_editing::RelatedNodeAdded added,
                                               ui::Context<StructuredDiagramEditor>& cx) {
  RelatedAddForm form;
  // Applying compares this with the source of that moment to notice a change made while the form
  // was open.
  form.snapshot = source_text;
  ui::App& app = cx.app();
  // A connection index past the items gives a form without inputs.
  if (added.connection < added.diagram.items.size()) {
    for (const std::string& value : added.diagram.items[added.connection].values) {
      ui::ScrollHandle scroll;
      auto input = flowchart_editor::controls::new_text_field(app, dark, "System");
      input.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
        m.set_text(value, c);
        m.set_scroll_handle(scroll);
        m.set_line_numbers(false);
        m.set_read_only(read_only, c);
      });
      // Inputs keep the order of the connection's values: position i is the field number a chip
      // uses and the place of the text when the form is applied.
      form.inputs.push_back(std::move(input));
      form.input_scrolls.push_back(std::move(scroll));
    }
  }
  // Moved only after the loop, which still reads the values from this diagram.
  form.working = std::move(added.diagram);
  new_node_index = added.node;
  connection_index = added.connection;
  identifying = true;
  related_add = std::move(form);
  canvas_drag.reset();
  set_status({}, cx);
}

void StructuredDiagramEditor::choose_related_option(int field, std::size_t choice, std::string text,
                                                    ui::Context<StructuredDiagramEditor>& cx) {
  if (read_only || !related_add) return;
  // This test comes before the cast below, because -1 as a size_t would be a huge index.
  if (field == related_add::kIdentifyingField) {
    identifying = choice == 0;
  } else if (field >= 0 && static_cast<std::size_t>(field) < related_add->inputs.size()) {
    related_add->inputs[static_cast<std::size_t>(field)].update(
        cx.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text(std::move(text), c); });
  }
  cx.notify();
}

void StructuredDiagramEditor::apply_related_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx) {
  ui::App& app = cx.app();
  if (!related_add || any_composing(related_add->inputs, app)) return;
  // Refusing leaves the form and its inputs in place, as the message promises.
  if (read_only || source_text != related_add->snapshot) {
    set_status(std::string(related_add::kChangedOrLocked), cx);
    return;
  }
  std::vector<std::string> values;
  for (const auto& input : related_add->inputs) values.push_back(input.read(app).text());
  auto result = diagram_editing::apply_item_values(related_add->working, connection_index, values, identifying);
  if (!result) {
    // A rejected value also keeps the form open, so it can be corrected and applied again.
    set_status(std::move(result.error()), cx);
    return;
  }
  // The label box of the selected item is used if it has one, the default box otherwise.
  SceneRect box = kDefaultLabelBox;
  if (selection)
    if (auto b = label_box_of(*selection)) box = *b;
  // The form closes only after the values were accepted, and after its working diagram was last
  // read.
  related_add.reset();
  stage_new_item(std::move(*result), new_node_index, box, std::nullopt, window, cx);
}

void StructuredDiagramEditor::cancel_related_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx) {
  // A composing input keeps the form open. The test of related_add below then leaves the focus
  // where it is, although the status is cleared in both cases.
  if (related_add && !any_composing(related_add->inputs, cx.app())) related_add.reset();
  set_status({}, cx);
  if (!related_add) focus_handle.focus(window);
}

}  // namespace structured_diagram_editor

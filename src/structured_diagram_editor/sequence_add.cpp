/*
 * Runs the form that adds a participant or a message to a sequence diagram. Opening it captures
 * the source text and the selected item as an anchor; the choices made afterwards change only the
 * form's own state. An add goes through only while source and anchor still match what was
 * captured, and the edited source then passes to stage_new_item instead of being stored here. A
 * refused add leaves the form open with its choices.
 */
#include "structured_diagram_editor/sequence_add.h"

#include <utility>

#include "diagram_edit/sequence_edits.h"
#include "diagram_model/parse.h"
#include "structured_diagram_editor/inline.h"

namespace structured_diagram_editor {

namespace sequence_add {

ui::Div action_button(std::string key, std::string label, bool selected, SequenceAddAction action,
                      StructuredDiagramEditor& editor, const theme::InterfacePalette& palette,
                      ui::Context<StructuredDiagramEditor>& cx) {
  return inline_label::form_button(
      editor, palette, cx, "structured-sequence-add-" + key, std::move(label), selected,
      [action](StructuredDiagramEditor& e, ui::Window& w, ui::Context<StructuredDiagramEditor>& c) {
        e.handle_sequence_add(action, w, c);
      });
}

std::vector<SequenceRecipient> recipients_of(std::string_view source) {
  std::vector<SequenceRecipient> out;
  const auto parsed = diagram_editing::parse_editable_diagram(source);
  if (!parsed) return out;
  for (std::size_t i = 0; i < parsed->items.size(); ++i) {
    const EditableItem& item = parsed->items[i];
    if (item.kind != ItemKind::Participant) continue;
    // The index i counts all items, not just participants. A participant with id "A" and first
    // value "Alice" is listed as "Alice (A)"; without values the label is " (A)".
    out.push_back({i, item.id, (item.values.empty() ? std::string() : item.values[0]) + " (" + item.id + ")"});
  }
  return out;
}

}  // namespace sequence_add

void StructuredDiagramEditor::open_sequence_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx) {
  if (!selection) return;
  sequence_add = SequenceAddForm{source_text, std::nullopt, ui::ScrollHandle(), sequence_add::recipients_of(source_text)};
  // Index and id are kept together because after an edit the same index can belong to a different
  // item; the add compares both.
  anchor_index = *selection;
  anchor_id = id_at(*selection).value_or(0);
  choosing_recipient = false;
  canvas_drag.reset();
  status.clear();
  focus_handle.focus(window);
  cx.notify();
}

void StructuredDiagramEditor::handle_sequence_add(SequenceAddAction action, ui::Window& window,
                                                  ui::Context<StructuredDiagramEditor>& cx) {
  using Kind = SequenceAddAction::Kind;
  // Cancel comes before the read-only check so that the form can still be closed while editing is
  // locked.
  if (action.kind == Kind::Cancel) {
    sequence_add.reset();
    choosing_recipient = false;
    set_status({}, cx);
    focus_handle.focus(window);
    return;
  }
  if (read_only || !sequence_add) return;
  switch (action.kind) {
    case Kind::ChooseRecipient:
      choosing_recipient = true;
      cx.notify();
      return;
    case Kind::Back:
      choosing_recipient = false;
      cx.notify();
      return;
    case Kind::Recipient:
      sequence_add->recipient = std::move(action.participant);
      cx.notify();
      return;
    case Kind::AddParticipant:
    case Kind::AddMessage:
      break;
    case Kind::Cancel:
      return;
  }
  if (source_mode || preview_stale || preview_error || source_text != sequence_add->snapshot ||
      id_at(anchor_index) != anchor_id) {
    set_status(std::string(sequence_add::kChangedOrLocked), cx);
    return;
  }
  std::optional<std::string> recipient;
  if (action.kind == Kind::AddMessage) {
    if (!sequence_add->recipient) {
      set_status(std::string(sequence_add::kChooseRecipient), cx);
      return;
    }
    // Copied, not moved, so the form keeps its recipient if add_sequence_item fails below.
    recipient = sequence_add->recipient;
  }
  if (!diagram) {
    set_status(diagram.error(), cx);
    return;
  }
  auto result = diagram_editing::add_sequence_item(*diagram, anchor_index, std::move(recipient));
  if (!result) {
    set_status(std::move(result.error()), cx);
    return;
  }
  // The box is looked up before staging, while anchor_index still refers to the current source.
  const SceneRect box = label_box_of(anchor_index).value_or(kDefaultLabelBox);
  sequence_add.reset();
  choosing_recipient = false;
  StagingMap mapping(result->item_map.begin(), result->item_map.end());
  stage_new_item(std::move(result->source), result->added_index, box, std::move(mapping), window, cx);
}

}  // namespace structured_diagram_editor

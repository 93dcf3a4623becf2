/*
 * Carries an inline label edit from opening to the document's verdict. begin_inline_edit records
 * the source text, the item's id and the edited value's slot; apply_inline_edit turns the typed
 * text into a whole new source through label_operation and emits it as a proposal. The diagram
 * itself changes only in apply_inline_answer, once the proposed text comes back accepted. While a
 * proposal waits, applying, closing and switching fields are held off, so the typed text and the
 * proposal cannot drift apart. A refusal keeps the field open with its text.
 */
#include "structured_diagram_editor/inline.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app_ui/app_ui.h"
#include "diagram_edit/sequence_edits.h"
#include "flowchart_editor/controls.h"
#include "structured_diagram_editor/preview_strokes.h"

namespace structured_diagram_editor {

namespace inline_label {

namespace {

using K = ItemKind;
using D = EditableDiagramKind;

// The result is a view into `s`, so the text behind it must outlive it. Input of white space alone
// gives an empty view.
std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The number is an index into the item's `values`, chosen per diagram kind because the same item
// kind can be editable in one diagram and not in another. A Transition in a State diagram gives 2,
// for example. It is not checked against the length of an item's list, so callers do that before
// indexing.
std::optional<std::size_t> edit_slot(EditableDiagramKind diagram, ItemKind item) {
  switch (diagram) {
    case D::Gantt:
      if (item == K::Section || item == K::Task) return 0;
      break;
    case D::Mindmap:
      if (item == K::Topic) return 0;
      break;
    case D::Er:
      if (item == K::Entity) return 0;
      if (item == K::Attribute) return 1;
      if (item == K::Relationship) return 4;
      break;
    case D::State:
      if (item == K::State || item == K::CompositeState) return 0;
      if (item == K::StateNote || item == K::Transition) return 2;
      break;
    case D::Timeline:
      if (item == K::Section) return 0;
      if (item == K::Event) return 1;
      break;
    case D::Pie:
      if (item == K::Slice) return 0;
      break;
    case D::Kanban:
      if (item == K::Column || item == K::Card) return 0;
      break;
    case D::Sequence:
      if (item == K::Participant) return 0;
      if (item == K::Message || item == K::Note) return 3;
      break;
    case D::Class:
      if (item == K::Class) return 0;
      if (item == K::Member) return 1;
      if (item == K::ClassRelationship) return 5;
      break;
  }
  return std::nullopt;
}

// Takes one of three routes by diagram kind: a relational field edit for Er and Class, an item
// text edit for Sequence that does not use the slot, and for the rest a rewrite of the item's
// value list. The first two can shift items and so return ids for the new order; the last leaves
// `ids_after` empty, and the caller works out the ids itself.
std::expected<LabelChange, std::string> label_operation(const InlineLabelEdit& edit, std::string_view text,
                                                       const EditableDiagram& diagram,
                                                       const std::vector<std::uint64_t>& ids) {
  const std::string value(trim(text));
  // Passes an error through unchanged; on success it turns the edit's map of item positions into a
  // list of the existing ids in the new order.
  auto mapped = [&](diagram_editing::CanvasResult result) -> std::expected<LabelChange, std::string> {
    if (!result) return std::unexpected(std::move(result.error()));
    return LabelChange{std::move(result->source), connection_drag::item_keys_for_indices(result->item_map, ids)};
  };
  if (diagram.kind == D::Er || diagram.kind == D::Class)
    return mapped(diagram_editing::edit_relational_field(diagram, edit.index, edit.slot, value));
  if (diagram.kind == D::Sequence) return mapped(diagram_editing::edit_sequence_item_text(diagram, edit.index, value));
  if (edit.index >= diagram.items.size()) return std::unexpected(std::string(diagram_editing::kItemGone));
  std::vector<std::string> values = diagram.items[edit.index].values;
  // Covers both a shorter list and a slot picked for an earlier state of the item; the assignment
  // below would otherwise write past the end.
  if (edit.slot >= values.size()) return std::unexpected(std::string(diagram_editing::kItemGone));
  // ApplyProperties takes the complete list, so one entry of a copy is replaced and the others go
  // back as they were.
  values[edit.slot] = value;
  diagram_editing::EditResult result =
      diagram_editing::apply_operation(diagram, diagram_editing::ApplyProperties{std::move(values), edit.index});
  if (!result) return std::unexpected(std::move(result.error()));
  return LabelChange{std::move(*result), std::nullopt};
}

ui::Div form_button(StructuredDiagramEditor& editor, const theme::InterfacePalette& palette,
                    ui::Context<StructuredDiagramEditor>& cx, std::string id, std::string label, bool selected,
                    FormAction action) {
  // The focus handle lives in the editor under the button's id, so it is made once and a redraw
  // finds the same one; a fresh handle at each draw would lose the keyboard focus. Ids must
  // therefore be unique among the form buttons.
  auto [it, inserted] = editor.form_focus.try_emplace(id);
  if (inserted) it->second = cx.focus_handle().tab_index(0).tab_stop(true);
  const ui::Hsla accent = palette[theme::Slot::accent];
  // The click and key listeners below run the same action, so they share ownership of it.
  auto shared = std::make_shared<FormAction>(std::move(action));
  ui::Div button = app_ui::hover_button(palette, selected)
                       .id(ui::ElementId(id))
                       .track_focus(it->second)
                       .focus_style([accent](ui::Style& s) { s.border_color = accent; })
                       .px_(ui::px(9))
                       .min_w(ui::px(32))
                       .child(ui::AnyElement(ui::text(label)))
                       .accessibility(ui::AccessRole::Button, label);
  // The press is stopped as well as the click, since otherwise handlers of elements around the
  // button would still see the mouse go down.
  return std::move(button)
      .on_mouse_down(ui::MouseButton::Left,
                     [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
      .on_click(cx.listener([shared](StructuredDiagramEditor& e, const ui::ClickEvent&, ui::Window& w,
                                     ui::Context<StructuredDiagramEditor>& c) {
        (*shared)(e, w, c);
        c.stop_propagation();
      }))
      .on_key_down(cx.listener([shared](StructuredDiagramEditor& e, const ui::KeyDownEvent& k, ui::Window& w,
                                        ui::Context<StructuredDiagramEditor>& c) {
        // Other keys leave before stop_propagation, so they still reach the handlers further out.
        if (!flowchart_editor::controls::is_enter_or_space(k)) return;
        (*shared)(e, w, c);
        c.stop_propagation();
      }));
}

ui::Div action_button(bool apply, StructuredDiagramEditor& editor, const theme::InterfacePalette& palette,
                      ui::Context<StructuredDiagramEditor>& cx) {
  return form_button(editor, palette, cx, apply ? "structured-inline-apply" : "structured-inline-cancel",
                     apply ? "Apply" : "Cancel", false,
                     [apply](StructuredDiagramEditor& e, ui::Window& w, ui::Context<StructuredDiagramEditor>& c) {
                       if (apply)
                         e.apply_inline_edit(c);
                       else
                         e.cancel_inline_edit(c);
                       // Focus returns to the editor only if the edit has closed, as after a
                       // cancel or an apply that changed nothing. With a proposal waiting or an
                       // error shown, the edit is still there and focus is left alone.
                       if (!e.inline_edit) e.focus_handle.focus(w);
                     });
}

ui::Div field_button(std::size_t value_index, std::string label, std::size_t current, StructuredDiagramEditor& editor,
                     const theme::InterfacePalette& palette, ui::Context<StructuredDiagramEditor>& cx) {
  return form_button(editor, palette, cx, "inline-field" + std::to_string(value_index), std::move(label),
                     value_index == current,
                     [value_index](StructuredDiagramEditor& e, ui::Window& w, ui::Context<StructuredDiagramEditor>& c) {
                       e.switch_inline_field(value_index, w, c);
                     });
}

}  // namespace inline_label

using namespace inline_label;

// Opens the field only on a current, error-free preview and when no other inline edit or add form
// is open. In the other cases it returns silently, with no status text.
void StructuredDiagramEditor::begin_inline_edit(std::size_t index, ui::Window& window,
                                                ui::Context<StructuredDiagramEditor>& cx) {
  // Dropped before the checks, so a drag in progress ends even when no field opens.
  canvas_drag.reset();
  if (read_only || source_mode || preview_stale || preview_error || inline_edit || related_add || sequence_add ||
      pie_add || !diagram || index >= diagram->items.size() || !preview_geometry)
    return;
  const std::optional<std::size_t> slot = edit_slot(diagram->kind, diagram->items[index].kind);
  // edit_slot knows only kinds; this item may hold fewer values than the slot needs.
  if (!slot || *slot >= diagram->items[index].values.size()) return;
  // An item without a label box of its own gets a 160 by 40 box placed from the middle of the
  // preview: for a preview of 800 by 600 the position is 400, 300.
  SceneRect box = label_box_of(index).value_or(
      SceneRect{preview_geometry->size.first * 0.5f, preview_geometry->size.second * 0.5f, 160, 40});
  const std::string value = diagram->items[index].values[*slot];
  InlineLabelEdit edit;
  ui::App& app = cx.app();
  edit.input = flowchart_editor::controls::new_text_field(app, dark, "System");
  edit.input.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    m.set_text(value, c);
    m.set_scroll_handle(edit.input_scroll);
    m.set_line_numbers(false);
    // The whole label is selected, so the first typed character replaces it.
    m.select_range(0, value.size(), c);
  });
  select_item(index, cx);
  edit.input.read(app).focus_handle().focus(window);
  // The snapshot and the id are what apply_inline_edit later compares, to tell whether `index`
  // still means the same item in the same text.
  edit.snapshot = source_text;
  edit.index = index;
  edit.item_id = id_at(index).value_or(0);
  edit.slot = *slot;
  edit.label_box = box;
  // Stored last, once each field is filled in, so the member does not hold a half-built edit.
  inline_edit = std::move(edit);
  cx.notify();
}

// Proposes the typed label without touching the diagram or source_text. Each early exit after the
// first leaves a status message, and all but the unchanged case keep the edit open with its text.
void StructuredDiagramEditor::apply_inline_edit(ui::Context<StructuredDiagramEditor>& cx) {
  ui::App& app = cx.app();
  if (!inline_edit || inline_edit->proposal || composing(inline_edit->input, app)) return;
  InlineLabelEdit& edit = *inline_edit;
  // `failed` marks an edit whose new node was refused: its item is not in the diagram, so it can
  // be copied or cancelled but not applied.
  if (read_only || edit.failed || source_text != edit.snapshot || preview_error || id_at(edit.index) != edit.item_id) {
    set_status(std::string(kChangedOrLocked), cx);
    return;
  }
  if (!diagram) {
    set_status(diagram.error(), cx);
    return;
  }
  auto change = label_operation(edit, edit.input.read(app).text(), *diagram, item_ids);
  if (!change) {
    set_status(std::move(change.error()), cx);
    return;
  }
  // A label that yields the same source closes the edit at once. Nothing is emitted, so there is
  // no answer to wait for.
  if (change->source == source_text) {
    inline_edit.reset();
    set_status({}, cx);
    return;
  }
  // Copied before the source is moved into the event below, and set before emitting so that an
  // answer arriving during that call already finds its proposal. For the same reason `edit` is not
  // used after the emit.
  edit.proposal = change->source;
  edit.ids_after = std::move(change->ids_after);
  // The field is locked until the answer, so it keeps showing the text that was proposed.
  edit.input.update(app, [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_read_only(true, c); });
  emit_source_changed(source_text, std::move(change->source), edit.new_undo_step, cx);
  cx.notify();
}

void StructuredDiagramEditor::cancel_inline_edit(ui::Context<StructuredDiagramEditor>& cx) {
  // A waiting proposal or an unfinished composition keeps the edit open; the status line is
  // cleared either way.
  if (inline_edit && !inline_edit->proposal && !composing(inline_edit->input, cx.app())) inline_edit.reset();
  set_status({}, cx);
}

// Settles the waiting proposal, matched by its full text; an answer for some other text is
// ignored. A new node's edit stays open in both outcomes, an accepted label closes its edit, and a
// refused label reopens the field.
void StructuredDiagramEditor::apply_inline_answer(std::string_view document_text, bool accepted,
                                                  ui::Context<StructuredDiagramEditor>& cx) {
  if (!inline_edit || !inline_edit->proposal || *inline_edit->proposal != document_text) return;
  ui::App& app = cx.app();
  auto give_lock = [&](InlineLabelEdit& edit) {
    edit.input.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_read_only(read_only, c); });
  };
  // Here the proposal was the insertion of the item, not its label. The edit is taken out of the
  // member while the diagram is rebuilt and put back at the end, now as a plain label edit.
  if (inline_edit->new_node) {
    InlineLabelEdit edit = std::move(*inline_edit);
    inline_edit.reset();
    edit.proposal.reset();
    edit.new_node = false;
    // Acceptance counts only if the source is still the one the proposal was made from; otherwise
    // this is handled as a refusal.
    if (accepted && source_text == edit.snapshot) {
      reparse_source(std::string(document_text), cx);
      // Moved on to the new source, since apply_inline_edit would otherwise reject the name typed
      // next as made for an outdated text. The index is looked up again by id for the same reason.
      edit.snapshot = source_text;
      if (auto at = index_of_id(edit.item_id)) edit.index = *at;
      selection = edit.index;
      rebuild_property_inputs(cx);
      set_surface_text(source_text, cx);
      source_typing = false;
      const bool item_kind =
          diagram && (diagram->kind == EditableDiagramKind::Kanban || diagram->kind == EditableDiagramKind::Sequence);
      status = std::string(item_kind ? kItemAdded : kNodeAdded);
    } else {
      // Parses the current source again to get back to a diagram without the refused node. The
      // saved ids return only if the source is unchanged and their count matches the items, as ids
      // pair with items by position.
      reparse_source(source_text, cx);
      if (source_text == edit.snapshot && edit.saved_ids && diagram && edit.saved_ids->size() == diagram->items.size())
        item_ids = *edit.saved_ids;
      selection.reset();
      rebuild_property_inputs(cx);
      edit.new_undo_step = true;
      edit.failed = true;
      status = std::string(kNodeRefused);
    }
    edit.saved_ids.reset();
    give_lock(edit);
    inline_edit = std::move(edit);
    refresh_preview(cx);
    cx.notify();
    return;
  }
  if (accepted && source_text == inline_edit->snapshot) {
    const InlineLabelEdit edit = std::move(*inline_edit);
    inline_edit.reset();
    // Read before the reparse below replaces the diagram; afterwards the item's former identifier
    // is gone.
    const bool had_identifier =
        diagram && edit.index < diagram->items.size() && !diagram->items[edit.index].id.empty();
    const std::vector<std::uint64_t> old_ids = item_ids;
    reparse_source(std::string(document_text), cx);
    // Ids survive in one of three ways. Ids sent with the change win if their count fits.
    // Otherwise, an item without an identifier in a list of unchanged length keeps all ids by
    // position, so with 5 items before and after, item 2 stays selected as item 2. In the
    // remaining case the ids from the reparse stand, and the selection is empty if the edited id
    // is not among them.
    if (edit.ids_after && diagram && edit.ids_after->size() == diagram->items.size()) {
      item_ids = *edit.ids_after;
      selection = index_of_id(edit.item_id);
    } else if (!had_identifier && diagram && diagram->items.size() == old_ids.size()) {
      item_ids = old_ids;
      selection = edit.index < item_ids.size() ? std::optional<std::size_t>(edit.index) : std::nullopt;
    } else {
      selection = index_of_id(edit.item_id);
    }
    rebuild_property_inputs(cx);
    set_surface_text(source_text, cx);
    source_typing = false;
    refresh_preview(cx);
    set_status(std::string(kLabelUpdated), cx);
    return;
  }
  // Without a proposal the edit can be applied again, provided the source still equals the
  // snapshot.
  inline_edit->proposal.reset();
  give_lock(*inline_edit);
  set_status(std::string(kLabelRefused), cx);
}

// Moves an open Attribute edit between values 1 and 3. The snapshot, item and label box stay; only
// the slot and the field's text change.
void StructuredDiagramEditor::switch_inline_field(std::size_t value_index, ui::Window& window,
                                                  ui::Context<StructuredDiagramEditor>& cx) {
  ui::App& app = cx.app();
  if (!inline_edit || inline_edit->snapshot != source_text || inline_edit->proposal ||
      composing(inline_edit->input, app) || !diagram || inline_edit->index >= diagram->items.size() ||
      (value_index != 1 && value_index != 3))
    return;
  const EditableItem& item = diagram->items[inline_edit->index];
  if (item.kind != ItemKind::Attribute || value_index >= item.values.size() || inline_edit->slot >= item.values.size())
    return;
  // Text that differs from the stored value would be lost by the switch, so it has to be applied
  // or cancelled first.
  if (trim(inline_edit->input.read(app).text()) != item.values[inline_edit->slot]) {
    set_status(std::string(kChooseFieldFirst), cx);
    return;
  }
  inline_edit->slot = value_index;
  const std::string value = item.values[value_index];
  inline_edit->input.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    m.set_text(value, c);
    m.select_range(0, value.size(), c);
  });
  inline_edit->input.read(app).focus_handle().focus(window);
  cx.notify();
}

// Lets repeated clicks step through overlapping activation boxes of a Sequence diagram; elsewhere
// `fallback` is selected. With hits 7 and 4 and item 7 selected, a click picks 4 and the next one
// wraps round to 7.
std::size_t StructuredDiagramEditor::select_at_point(std::size_t fallback, float x, float y, std::size_t clicks,
                                                     ui::Context<StructuredDiagramEditor>& cx) {
  std::vector<std::size_t> hits;
  if (diagram && diagram->kind == EditableDiagramKind::Sequence && preview_geometry) {
    const PointF s = scene_point({x, y});
    const auto& boxes = preview_geometry->activations;
    // Walks from the last box to the first, so later boxes come first in `hits`. Edges count as
    // inside, and an item with several boxes under the point is listed once, which keeps the cycle
    // from stalling on it.
    for (std::size_t k = boxes.size(); k-- > 0;) {
      const PreviewItemRect& b = boxes[k];
      if (s.first >= b.x && s.first <= b.x + b.width && s.second >= b.y && s.second <= b.y + b.height &&
          std::find(hits.begin(), hits.end(), b.item_index) == hits.end())
        hits.push_back(static_cast<std::size_t>(b.item_index));
    }
  }
  std::size_t chosen = fallback;
  if (!hits.empty()) {
    chosen = hits.front();
    if (selection) {
      auto at = std::find(hits.begin(), hits.end(), *selection);
      if (at != hits.end()) {
        const std::size_t j = static_cast<std::size_t>(at - hits.begin());
        // The second click of a double click stays on the item the first one chose instead of
        // stepping on.
        chosen = clicks > 1 ? hits[j] : hits[(j + 1) % hits.size()];
      }
    }
  }
  select_item(chosen, cx);
  if (hits.size() > 1) set_status(std::string(kOverlappingActivations), cx);
  return chosen;
}

}  // namespace structured_diagram_editor

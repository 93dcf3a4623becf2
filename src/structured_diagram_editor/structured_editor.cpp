/*
 * Keeps an editable diagram's text, its parsed items and their ids in step, and drives the
 * editor's states around them. New text goes through reparse_source, which replaces source_text
 * and diagram together and then restores ids and selection. Direct edits change the text first and
 * then announce it, while document moves leave the text alone until apply_document_answer. A
 * pending move or open form blocks selection, mode switches and direct edits, so
 * blocked_by_pending_edit runs before those change anything lasting. After a re-parse, the callers
 * refresh the preview themselves.
 */
#include "structured_diagram_editor/structured_editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "diagram_model/parse.h"
#include "diagram_model/text_rules.h"
#include "flowchart_editor/controls.h"
#include "plovex_diagrams/engine.h"
#include "structured_diagram_editor/item_lookups.h"
#include "structured_diagram_editor/preview_strokes.h"

namespace structured_diagram_editor {

namespace {

using DEvent = DiagramEditorEvent;

using flowchart_editor::controls::new_text_field;

// Counts equal leading bytes, which gives the offset of the first difference: "ab\ncd" and
// "ab\nxd" give 3. If one text starts with the other, the result is the shorter length.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

// ---- Construction -------------------------------------------------------------------

StructuredDiagramEditor::StructuredDiagramEditor(ui::Context<StructuredDiagramEditor>& cx, std::string source,
                                                 bool dark_flag, bool read_only_flag)
    : source_text(std::move(source)), diagram(diagram_editing::parse_editable_diagram(source_text)),
      read_only(read_only_flag), dark(dark_flag) {
  // The initializer list parses source_text, not the parameter, which has already been moved from.
  // This relies on source_text being declared before diagram in the class.
  ui::App& app = cx.app();
  source_surface = new_text_field(app, dark, "Monospace");
  source_surface.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    m.set_text(source_text, c);
    m.set_scroll_handle(source_scroll);
    m.set_read_only(read_only, c);
  });
  // Subscribing after the initial set_text keeps the handler from running for the text the editor
  // was created with.
  source_subscription = cx.template subscribe<source_editor::MarkupEditorEvent>(
      source_surface, [](StructuredDiagramEditor& e, const ui::Entity<MarkupEditor>&,
                         const source_editor::MarkupEditorEvent& ev,
                         ui::Context<StructuredDiagramEditor>& c) { e.on_source_surface_change(ev, c); });
  focus_handle = cx.focus_handle();
  sender_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  recipient_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  // Ids start at 1 and last_item_id holds the highest one given out. Three items get 1, 2 and 3,
  // so the next new item gets 4.
  if (diagram) {
    for (std::size_t i = 0; i < diagram->items.size(); ++i) item_ids.push_back(i + 1);
    last_item_id = item_ids.size();
  }
  // A text the parser refuses has no items to show, so the editor opens on the Source surface.
  source_mode = !diagram.has_value();
  refresh_preview(cx);
}

ui::Entity<StructuredDiagramEditor> StructuredDiagramEditor::create(ui::App& app, std::string source, bool dark_flag,
                                                                    bool read_only_flag) {
  return app.new_entity<StructuredDiagramEditor>([&](ui::Context<StructuredDiagramEditor>& cx) {
    return StructuredDiagramEditor(cx, std::move(source), dark_flag, read_only_flag);
  });
}

// ---- Small helpers ---------------------------------------------------------------------

std::optional<std::uint64_t> StructuredDiagramEditor::id_at(std::size_t index) const {
  if (index < item_ids.size()) return item_ids[index];
  return std::nullopt;
}

// Positions shift when items are inserted or moved, so code that must find an item again after a
// re-parse keeps its id and looks the position up here.
std::optional<std::size_t> StructuredDiagramEditor::index_of_id(std::uint64_t id) const {
  auto it = std::find(item_ids.begin(), item_ids.end(), id);
  if (it == item_ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - item_ids.begin());
}

std::optional<SceneRect> StructuredDiagramEditor::label_box_of(std::size_t index) const {
  if (!preview_geometry) return std::nullopt;
  for (const PreviewItemRect& r : preview_geometry->hit_areas)
    if (r.item_index == index) return SceneRect{r.x, r.y, r.width, r.height};
  return std::nullopt;
}

// Undoes the canvas origin, then the pan, then the zoom. With origin 100, pan 20 and zoom 2,
// window x 160 becomes (160 - 100 - 20) / 2 = 20. A zoom of 0 counts as 1 to avoid dividing by
// zero.
PointF StructuredDiagramEditor::scene_point(PointF p) const {
  const float z = zoom == 0.0f ? 1.0f : zoom;
  return {(p.first - canvas_bounds.origin.x - pan.first) / z, (p.second - canvas_bounds.origin.y - pan.second) / z};
}

// Unlike blocked_by_pending_edit this changes no status text, so it can be asked from const code.
bool StructuredDiagramEditor::gestures_allowed() const {
  return !read_only && !source_mode && !preview_stale && !preview_error && !inline_edit && !related_add &&
         !sequence_add && !pie_add && !pending_move;
}

// Fields of the inline editor and the add forms are not covered; cancel_pending checks those in
// their own branches before it gets to this test.
bool StructuredDiagramEditor::inputs_composing(const ui::App& app) const {
  if (composing(source_surface, app)) return true;
  return std::any_of(property_inputs.begin(), property_inputs.end(),
                     [&](const ui::Entity<MarkupEditor>& input) { return composing(input, app); });
}

// A canvas drag or an open delete confirmation does not count as pending work.
bool StructuredDiagramEditor::has_pending_work() const {
  return inline_edit.has_value() || related_add.has_value() || sequence_add.has_value() || pie_add.has_value() ||
         pending_move.has_value();
}

void StructuredDiagramEditor::set_status(std::string text, ui::Context<StructuredDiagramEditor>& cx) {
  status = std::move(text);
  cx.notify();
}

void StructuredDiagramEditor::set_toolbar_display_mode(std::uint8_t mode, ui::Context<StructuredDiagramEditor>& cx) {
  if (mode == toolbar_display_mode) return;
  toolbar_display_mode = mode;
  cx.notify();
}

void StructuredDiagramEditor::emit_source_changed(std::string before, std::string after, bool new_step,
                                                  ui::Context<StructuredDiagramEditor>& cx) {
  cx.emit(DEvent{DEvent::SourceChanged{std::move(before), std::move(after), new_step}});
}

// Callers store the text in source_text first. If the surface then reports a change,
// on_source_surface_change finds both texts equal and ignores it.
void StructuredDiagramEditor::set_surface_text(const std::string& text, ui::Context<StructuredDiagramEditor>& cx) {
  source_surface.update(cx.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text(text, c); });
}

std::optional<std::size_t> StructuredDiagramEditor::find_last_matching_item(const EditableItem& reference) const {
  if (!diagram) return std::nullopt;
  const auto& items = diagram->items;
  // The test reads i before decrementing it, so the unsigned index runs from size - 1 down to 0
  // and an empty list gives no pass.
  for (std::size_t i = items.size(); i-- > 0;)
    if (item_has_properties(reference.kind, reference.values, items[i])) return i;
  return std::nullopt;
}

// ---- Reload and re-parse --------------------------------------------------------------

void StructuredDiagramEditor::reload_source(std::string text, bool read_only_flag, bool dark_flag,
                                            ui::Context<StructuredDiagramEditor>& cx) {
  // The three comparisons must come before the members are overwritten below. When nothing
  // differs, a running drag, pan and notice survive the reload.
  const bool source_changed = text != source_text;
  const bool read_only_changed = read_only_flag != read_only;
  const bool dark_changed = dark_flag != dark;
  if (source_changed || read_only_changed || dark_changed) {
    canvas_drag.reset();
    pan_anchor.reset();
    notice.clear();
  }
  read_only = read_only_flag;
  dark = dark_flag;
  ui::App& app = cx.app();
  // Skips empty handles, and passes the theme on only when with_dark is set, which the pie form's
  // fields do not ask for.
  auto push = [&](const ui::Entity<MarkupEditor>& input, bool locked, bool with_dark) {
    if (!input) return;
    input.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
      m.set_read_only(locked, c);
      if (with_dark) m.set_dark(dark);
      c.notify();
    });
  };
  if (pie_add)
    for (const auto& input : pie_add->inputs) push(input, read_only, false);
  if (related_add)
    for (const auto& input : related_add->inputs) push(input, read_only, true);
  push(source_surface, read_only, true);
  for (const auto& input : property_inputs) push(input, read_only, true);
  // While a proposal is out the field stays locked even in a writable document, so the label
  // cannot drift from the text awaiting an answer.
  if (inline_edit) push(inline_edit->input, read_only || inline_edit->proposal.has_value(), true);

  if (source_changed) {
    // Ends the typing run, so the next keystroke in Source starts a new undo step.
    source_typing = false;
    reparse_source(std::move(text), cx);
    set_surface_text(source_text, cx);
    // A refused text forces Source mode, but a text that parses does not switch back to Diagram by
    // itself.
    if (!diagram) source_mode = true;
  } else if (read_only_changed) {
    source_typing = false;
  }
  // A theme change needs a new preview because the build takes the dark flag as input. A change of
  // read_only alone needs only a redraw, and no change at all returns early.
  if (source_changed || dark_changed) {
    refresh_preview(cx);
  } else if (!read_only_changed) {
    return;
  }
  if (read_only) confirm_delete = false;
  cx.notify();
}

// Ids survive by matching old items to new ones. A refused text leaves item_ids empty and clears
// the selection, so the next text that parses gets fresh ids throughout.
void StructuredDiagramEditor::reparse_source(std::string text, ui::Context<StructuredDiagramEditor>& cx) {
  static const std::vector<EditableItem> no_items;
  // Old items are paired with their ids here because both lists are replaced below. The selection
  // is likewise turned into an id while its index still fits.
  const std::vector<std::pair<EditableItem, std::uint64_t>> keyed =
      snapshot_keyed_items(diagram ? diagram->items : no_items, item_ids);
  std::optional<std::uint64_t> selected_id;
  if (selection) selected_id = id_at(*selection);

  source_text = std::move(text);
  diagram = diagram_editing::parse_editable_diagram(source_text);
  item_ids.clear();
  if (diagram) {
    // Every item first looks for its old self by identifier (or by its values when it has none); only
    // the items still unmatched afterwards fall back to an old item at the same offset. Matching by
    // offset in the same pass would hand an item's key to a new item inserted before it.
    const std::vector<EditableItem>& items = diagram->items;
    // Each old item can be claimed once. Two identical items without identifiers and with ids 7
    // and 8 therefore keep 7 and 8 in order, instead of both taking 7.
    std::vector<bool> used(keyed.size(), false);
    std::vector<std::optional<std::size_t>> match(items.size());
    auto claim = [&](std::size_t i, auto&& same) {
      for (std::size_t k = 0; k < keyed.size(); ++k) {
        if (used[k] || keyed[k].first.kind != items[i].kind || !same(keyed[k].first, items[i])) continue;
        used[k] = true;
        match[i] = k;
        return;
      }
    };
    // Suppose A has id 1 and B has id 2, and X is inserted between them. This pass gives A and B
    // their ids back, so X finds B's old offset already used and gets 3.
    for (std::size_t i = 0; i < items.size(); ++i)
      claim(i, [](const EditableItem& old, const EditableItem& item) {
        return !item.id.empty() ? old.id == item.id : old.values == item.values;
      });
    // Catches items edited in place: a changed identifier fails the first pass, but a statement
    // that still starts at the same offset keeps its id.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!match[i])
        claim(i, [](const EditableItem& old, const EditableItem& item) {
          return old.statement_start == item.statement_start;
        });
    // The counter only grows, so the id of a removed item is not handed to a later one.
    for (std::size_t i = 0; i < items.size(); ++i)
      item_ids.push_back(match[i] ? keyed[*match[i]].second : ++last_item_id);
  }
  selection = selected_id ? index_of_id(*selected_id) : std::nullopt;
  confirm_delete = false;
  rebuild_property_inputs(cx);
}

// Unapplied text in the old fields is dropped. The new fields follow the order of the item's
// values, which apply_properties relies on when it reads them back. Without a valid selection both
// lists stay empty.
void StructuredDiagramEditor::rebuild_property_inputs(ui::Context<StructuredDiagramEditor>& cx) {
  property_inputs.clear();
  property_scrolls.clear();
  if (!diagram || !selection || *selection >= diagram->items.size()) return;
  ui::App& app = cx.app();
  for (const std::string& value : diagram->items[*selection].values) {
    ui::ScrollHandle scroll;
    ui::Entity<MarkupEditor> input = new_text_field(app, dark, "System");
    input.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
      m.set_text(value, c);
      m.set_scroll_handle(scroll);
      m.set_line_numbers(false);
      m.set_read_only(read_only, c);
    });
    property_inputs.push_back(std::move(input));
    property_scrolls.push_back(std::move(scroll));
  }
}

void StructuredDiagramEditor::on_source_surface_change(const source_editor::MarkupEditorEvent& event,
                                                       ui::Context<StructuredDiagramEditor>& cx) {
  if (!std::holds_alternative<source_editor::MarkupEditorEvent::Changed>(event.value)) return;
  std::string shown = source_surface.read(cx.app()).text();
  // Filters out text the editor itself put into the surface, as well as changes arriving in
  // read-only or Diagram mode.
  if (read_only || !source_mode || shown == source_text) return;
  std::string before = source_text;
  // Only the first change of a typing run opens an undo step: typing "ab" sends new_step true for
  // "a" and false for "b".
  const bool continuing = source_typing;
  source_typing = true;
  reparse_source(shown, cx);
  refresh_preview(cx);
  emit_source_changed(std::move(before), std::move(shown), !continuing, cx);
  cx.notify();
}

// ---- Selection, guard, modes ----------------------------------------------------------------

void StructuredDiagramEditor::select_item(std::size_t index, ui::Context<StructuredDiagramEditor>& cx) {
  // The drag and the notice are dropped even if the selection is then blocked or the index is out
  // of range.
  canvas_drag.reset();
  notice.clear();
  if (blocked_by_pending_edit(cx)) return;
  if (!diagram || index >= diagram->items.size()) return;
  selection = index;
  properties_scroll.set_offset(ui::Point{0, 0});
  confirm_delete = false;
  status.clear();
  rebuild_property_inputs(cx);
  cx.notify();
}

bool StructuredDiagramEditor::blocked_by_pending_edit(ui::Context<StructuredDiagramEditor>& cx) {
  // Tested first because the pie form stays open while its move waits, and then waiting is the
  // message that applies.
  if (pending_move) {
    set_status(std::string(kWaitingForDocument), cx);
    return true;
  }
  if (inline_edit || related_add || sequence_add || pie_add) {
    set_status(std::string(kFinishPendingEdit), cx);
    return true;
  }
  return false;
}

void StructuredDiagramEditor::set_mode(bool source_wanted, ui::Window& window,
                                       ui::Context<StructuredDiagramEditor>& cx) {
  if (std::optional<ui::FocusHandle> focus = switch_mode(source_wanted, cx)) focus->focus(window);
}

// Returns the focus target instead of setting it, so the switch itself needs no window. An empty
// result means the mode was not changed.
std::optional<ui::FocusHandle> StructuredDiagramEditor::switch_mode(bool source_wanted,
                                                                    ui::Context<StructuredDiagramEditor>& cx) {
  canvas_drag.reset();
  notice.clear();
  if (blocked_by_pending_edit(cx)) return std::nullopt;
  if (source_wanted) {
    source_mode = true;
    source_typing = false;
    confirm_delete = false;
    cx.notify();
    return source_surface.read(cx.app()).focus_handle();
  }
  // The text may have become another kind while in Source. This is tested before the parse result,
  // so the host hears of the new kind even when this editor's parser refused the text.
  if (!diagram_editing::is_item_model_kind(plovex_diagrams::detect_kind(source_text))) {
    cx.emit(DEvent{DEvent::ModeChanged{}});
    return std::nullopt;
  }
  if (!diagram) {
    set_status(std::string(kPreservedInSource), cx);
    return std::nullopt;
  }
  source_mode = false;
  source_typing = false;
  confirm_delete = false;
  cx.notify();
  return focus_handle;
}

// ---- Escape and the cancel chain ------------------------------------------------------------

void StructuredDiagramEditor::escape(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx) {
  // Focus returns to the editor only if a form really closed. A composing field or a waiting
  // proposal keeps its form open, and focus stays there.
  const bool open_before = inline_edit || related_add || sequence_add || pie_add;
  cancel_pending(cx);
  const bool open_after = inline_edit || related_add || sequence_add || pie_add;
  if (open_before && !open_after) focus_handle.focus(window);
}

// Each call handles one layer and returns, so a delete confirmation takes one Escape and leaving
// the editor takes another.
void StructuredDiagramEditor::cancel_pending(ui::Context<StructuredDiagramEditor>& cx) {
  ui::App& app = cx.app();
  if (pie_add) {
    // A slice already proposed cannot be withdrawn here; the form stays until the document
    // answers.
    if (pending_move) return;
    if (std::none_of(pie_add->inputs.begin(), pie_add->inputs.end(),
                     [&](const ui::Entity<MarkupEditor>& i) { return composing(i, app); })) {
      pie_add.reset();
      set_status({}, cx);
    }
    return;
  }
  if (sequence_add) {
    sequence_add.reset();
    choosing_recipient = false;
    set_status({}, cx);
    return;
  }
  if (related_add) {
    if (std::none_of(related_add->inputs.begin(), related_add->inputs.end(),
                     [&](const ui::Entity<MarkupEditor>& i) { return composing(i, app); })) {
      related_add.reset();
      set_status({}, cx);
    }
    return;
  }
  if (canvas_drag) {
    canvas_drag.reset();
    notice = std::string(kMoveCancelled);
    cx.notify();
    return;
  }
  if (inline_edit) {
    // An outstanding proposal or an unfinished composition keeps the label editor open, and Escape
    // goes no further down the chain.
    if (!inline_edit->proposal && !composing(inline_edit->input, app)) {
      inline_edit.reset();
      set_status({}, cx);
    }
    return;
  }
  // Escape during composition belongs to the input method, so it must neither close the
  // confirmation nor leave the editor.
  if (inputs_composing(app)) return;
  if (confirm_delete) {
    confirm_delete = false;
    cx.notify();
    return;
  }
  if (cancel_on_escape)
    cx.emit(DEvent{DEvent::Cancel{}});
  else
    cx.emit(DEvent{DEvent::Done{}});
}

// ---- Fit ------------------------------------------------------------------------------------

void StructuredDiagramEditor::apply_fit() {
  if (!preview_geometry) return;
  const float cw = canvas_bounds.size.width, ch = canvas_bounds.size.height;
  const float sw = preview_geometry->size.first, sh = preview_geometry->size.second;
  const float sx = std::max(std::max(cw, 1.0f) - 32.0f, 1.0f) / std::max(sw, 1.0f);
  const float sy = std::max(std::max(ch, 1.0f) - 32.0f, 1.0f) / std::max(sh, 1.0f);
  zoom = std::min({sx, sy, 2.0f});
  pan = {(cw - zoom * sw) * 0.5f, (ch - zoom * sh) * 0.5f};
}

void StructuredDiagramEditor::fit_preview(ui::Context<StructuredDiagramEditor>& cx) {
  canvas_drag.reset();
  notice.clear();
  fit_to_view = true;
  apply_fit();
  cx.notify();
}

// ---- Applying edits ---------------------------------------------------------------------------

void StructuredDiagramEditor::apply_operation(DiagramEditOperation operation,
                                              ui::Context<StructuredDiagramEditor>& cx) {
  canvas_drag.reset();
  notice.clear();
  if (read_only || blocked_by_pending_edit(cx)) return;
  if (!diagram) {
    set_status(diagram.error(), cx);
    return;
  }
  diagram_editing::EditResult result = diagram_editing::apply_operation(*diagram, operation);
  if (!result) {
    set_status(std::move(result.error()), cx);
    return;
  }
  if (*result == source_text) {
    set_status(std::string(kNoChanges), cx);
    return;
  }
  // What the selection is fixed from after the re-parse.
  std::string old_text = source_text;
  // Copied because reparse_source replaces diagram, while the selection rules below still need the
  // old kind and items.
  const std::optional<EditableDiagram> old_diagram = *diagram;
  std::optional<std::uint64_t> old_id;
  std::optional<EditableItem> moved_reference;
  const auto* props = std::get_if<diagram_editing::ApplyProperties>(&operation);
  if (props) {
    old_id = id_at(props->index);
    // In a state diagram this change can move the statement elsewhere in the text, where matching
    // by offset cannot follow it. The new values are kept to find it again; at least four are
    // required because values[3] is read below.
    if (old_diagram->kind == EditableDiagramKind::State && props->index < old_diagram->items.size() &&
        props->values.size() >= 4) {
      if (auto moved = container_change_item(old_diagram->items[props->index], props->values)) {
        EditableItem reference;
        reference.kind = moved->kind;
        reference.values = props->values;
        moved_reference = std::move(reference);
      }
    }
  }
  // Must be computed before the result is moved from on the next line.
  const std::size_t prefix = common_prefix(old_text, *result);
  std::string new_text = std::move(*result);
  reparse_source(new_text, cx);

  if (diagram) {
    const auto& items = diagram->items;
    if (moved_reference) {
      std::optional<std::size_t> found;
      // Several items may match the values. A non-empty fourth value takes the last match, an
      // empty one the first.
      if (!moved_reference->values[3].empty()) {
        found = find_last_matching_item(*moved_reference);
      } else {
        for (std::size_t i = 0; i < items.size() && !found; ++i)
          if (item_has_properties(moved_reference->kind, moved_reference->values, items[i])) found = i;
      }
      if (found && old_id) {
        // Re-parsing may have given the old id to another item. That item gets a fresh id first,
        // so ids stay unique: if id 3 sits at position 2 but the moved item is at 5, position 2
        // gets a new id and position 5 gets 3.
        if (auto k = index_of_id(*old_id); k && *k != *found) item_ids[*k] = ++last_item_id;
        item_ids[*found] = *old_id;
        selection = *found;
      }
    } else if (props) {
      if (old_id) {
        // If no item kept the id, the item at the edited position takes it over, so the selection
        // stays on what the user was editing.
        if (props->index < items.size() && !index_of_id(*old_id)) item_ids[props->index] = *old_id;
        selection = index_of_id(*old_id);
      } else {
        selection.reset();
      }
    } else if (const auto* add = std::get_if<diagram_editing::AddItem>(&operation)) {
      selection.reset();
      if (add->kind == ItemKind::Participant && old_diagram->kind == EditableDiagramKind::Sequence) {
        // The id is derived from the old text, which does not yet contain the new participant.
        selection = find_participant(items, diagram_editing::unique_id(std::string_view(old_text), "participant"));
      } else if (add->kind == ItemKind::Attribute && old_diagram->kind == EditableDiagramKind::Er) {
        selection = find_new_attribute(items, old_diagram);
      } else {
        // Items ending at or before the first changed byte are untouched. With a prefix of 40 and
        // statements ending at 25, 40 and 62, the third is selected.
        for (std::size_t i = 0; i < items.size() && !selection; ++i)
          if (!items[i].statement_range().empty() && items[i].statement_end > prefix) selection = i;
      }
    }
  }
  // reparse_source built the fields for the selection it restored, which the code above may have
  // replaced.
  rebuild_property_inputs(cx);
  set_surface_text(source_text, cx);
  status = std::string(kDiagramUpdated);
  source_typing = false;
  refresh_preview(cx);
  // Sent after text, ids and selection have been brought into line, with the old text as the
  // before side.
  emit_source_changed(std::move(old_text), std::move(new_text), true, cx);
  cx.notify();
}

// Does nothing while a field is composing, since its text is not final yet.
void StructuredDiagramEditor::apply_properties(ui::Context<StructuredDiagramEditor>& cx) {
  ui::App& app = cx.app();
  if (!selection) return;
  if (std::any_of(property_inputs.begin(), property_inputs.end(),
                  [&](const ui::Entity<MarkupEditor>& i) { return composing(i, app); }))
    return;
  std::vector<std::string> values;
  for (const auto& input : property_inputs) values.push_back(input.read(app).text());
  apply_operation(diagram_editing::ApplyProperties{std::move(values), *selection}, cx);
}

// Records the move without touching source_text, so a refusal has nothing to roll back in the text
// or the items.
void StructuredDiagramEditor::propose_document_move(diagram_editing::CanvasEdit change,
                                                    ui::Context<StructuredDiagramEditor>& cx) {
  if (change.source == source_text) return;
  PendingDocumentMove move;
  if (selection) move.selected = id_at(*selection);
  move.before = source_text;
  move.after = std::move(change.source);
  // The ids are arranged for the proposed text now, while the change's item map is at hand; the
  // answer carries only text.
  move.ids = connection_drag::item_keys_for_indices(change.item_map, item_ids);
  // Blocks further canvas gestures through gestures_allowed until the answer leads to a new
  // preview.
  preview_stale = true;
  std::string before = move.before, after = move.after;
  // Stored before the event is sent, so that an answer finds the move it belongs to.
  pending_move = std::move(move);
  emit_source_changed(std::move(before), std::move(after), true, cx);
  cx.notify();
}

// Matches an answer to a waiting move by comparing texts; otherwise it goes to the inline editor
// if that has a proposal out.
void StructuredDiagramEditor::apply_document_answer(std::string_view document_text, bool accepted,
                                                    ui::Context<StructuredDiagramEditor>& cx) {
  if (pending_move && pending_move->after == document_text) {
    PendingDocumentMove move = std::move(*pending_move);
    pending_move.reset();
    // An accepted move still fails if the editor's text has become something else. It may equal
    // the before text, or the after text when the host has already reloaded it.
    if (!accepted || (source_text != move.before && source_text != document_text)) {
      notice = "The document did not accept the move. Select the connection and try again.";
      // Needed on refusal too, because proposing the move marked the preview stale.
      refresh_preview(cx);
      cx.notify();
      return;
    }
    reparse_source(std::string(document_text), cx);
    // The ids prepared with the proposal replace those guessed by matching, but only if there is
    // one per parsed item; otherwise the matched ids stand.
    if (diagram && move.ids.size() == diagram->items.size()) item_ids = move.ids;
    if (pie_add) {
      pie_add.reset();
      // The new slice is taken to be the last item, and the empty check keeps size() - 1 from
      // wrapping around.
      selection = diagram && !diagram->items.empty() ? std::optional<std::size_t>(diagram->items.size() - 1)
                                                     : std::nullopt;
    } else {
      selection = move.selected ? index_of_id(*move.selected) : std::nullopt;
    }
    rebuild_property_inputs(cx);
    set_surface_text(source_text, cx);
    source_typing = false;
    // The notice follows from the diagram kind, as the move does not record what was moved. An
    // empty kind equals none of those tested and falls through to the last message.
    const std::optional<EditableDiagramKind> kind =
        diagram ? std::optional<EditableDiagramKind>(diagram->kind) : std::nullopt;
    if (kind == EditableDiagramKind::Pie)
      notice = "Slice added. Its geometry follows the numeric value.";
    else if (kind == EditableDiagramKind::Kanban)
      notice = "Card moved. Layout is automatic.";
    else if (kind == EditableDiagramKind::Gantt || kind == EditableDiagramKind::Timeline)
      notice = "Item moved to section. Calendar values are unchanged.";
    else
      notice = "Connection moved. Layout is automatic.";
    refresh_preview(cx);
    cx.notify();
    return;
  }
  if (inline_edit && inline_edit->proposal) apply_inline_answer(document_text, accepted, cx);
}

// An empty handle counts as not composing, so callers need no check of their own.
bool composing(const ui::Entity<MarkupEditor>& input, const ui::App& app) {
  return input && input.read(app).marked_range.has_value();
}

}  // namespace structured_diagram_editor

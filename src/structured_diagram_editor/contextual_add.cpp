/*
 * Works out the diagram text with one more item related to the selected one, and opens that item
 * for naming. contextual_add chooses the operation by diagram kind: pie, entity, class and
 * sequence diagrams go to an add form of their own, the others to stage_new_item. There the new
 * text is parsed so that the item exists for its label editor, the ids of the old items are
 * carried over, and the change is emitted while `source_text` still holds the old text.
 */
#include "structured_diagram_editor/contextual_add.h"

#include <utility>

#include "diagram_edit/canvas.h"
#include "diagram_edit/operations.h"

namespace structured_diagram_editor {

namespace contextual_add {

// An entry without a value marks the new item: count 3 and position 1 give 0, empty, 1, 2. A
// position past the end is pulled back, so count 2 and position 9 give 0, 1, empty.
StagingMap insertion_map(std::size_t count, std::size_t position) {
  StagingMap map;
  for (std::size_t k = 0; k < count; ++k) map.emplace_back(k);
  if (position > map.size()) position = map.size();
  map.insert(map.begin() + static_cast<std::ptrdiff_t>(position), std::nullopt);
  return map;
}

}  // namespace contextual_add

void StructuredDiagramEditor::contextual_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx) {
  if (read_only || source_mode || preview_stale || preview_error || !selection) return;
  const std::size_t selected = *selection;
  if (!diagram) {
    // The parse error is shown only when the selected item has a label box.
    if (label_box_of(selected)) set_status(diagram.error(), cx);
    return;
  }
  const EditableDiagramKind kind = diagram->kind;
  const bool quiet = kind == EditableDiagramKind::Kanban || kind == EditableDiagramKind::Gantt ||
                     kind == EditableDiagramKind::Timeline;
  // For these kinds an open editor, add form or pending move ends the request here, before
  // blocked_by_pending_edit is asked.
  if (quiet && (inline_edit || related_add || sequence_add || pie_add || pending_move)) return;
  if (blocked_by_pending_edit(cx)) return;
  if (selected >= diagram->items.size()) return;
  const EditableItem& item = diagram->items[selected];
  const std::optional<SceneRect> box = label_box_of(selected);
  switch (kind) {
    case EditableDiagramKind::Kanban: {
      std::optional<std::size_t> column;
      if (item.kind == ItemKind::Column)
        column = selected;
      else if (item.parent)
        column = item.parent;
      if (!column || !box) return;
      // Taken from the items before the edit, as is the count given to insertion_map; the position
      // must match where AddItem puts the card, or ids would land on the wrong items.
      const std::size_t position = diagram_editing::next_sibling_index(*diagram, *column);
      auto result = diagram_editing::apply_operation(*diagram, diagram_editing::AddItem{selected, ItemKind::Card});
      if (!result) {
        set_status(std::move(result.error()), cx);
        return;
      }
      stage_new_item(std::move(*result), position, *box,
                     contextual_add::insertion_map(diagram->items.size(), position), window, cx);
      return;
    }
    case EditableDiagramKind::Pie:
      open_pie_add(window, cx);
      return;
    case EditableDiagramKind::Gantt:
    case EditableDiagramKind::Timeline: {
      if (!box) return;
      auto result = diagram_editing::add_temporal_item(*diagram, selected);
      if (!result) {
        set_status(std::move(result.error()), cx);
        return;
      }
      const std::size_t position = result->second;
      stage_new_item(std::move(result->first), position, *box,
                     contextual_add::insertion_map(diagram->items.size(), position), window, cx);
      return;
    }
    case EditableDiagramKind::Er:
    case EditableDiagramKind::Class: {
      auto result = diagram_editing::add_related_node(*diagram, selected);
      if (!result) {
        set_status(std::move(result.error()), cx);
        return;
      }
      open_related_add(std::move(*result), cx);
      return;
    }
    case EditableDiagramKind::Sequence:
      if (item.kind == ItemKind::Participant) open_sequence_add(window, cx);
      return;
    case EditableDiagramKind::Mindmap:
    case EditableDiagramKind::State: {
      if (!box) return;
      auto result = diagram_editing::add_connected_node(*diagram, selected);
      if (!result) {
        set_status(std::move(result.error()), cx);
        return;
      }
      // No mapping is passed: stage_new_item places the new id itself for a mindmap, and a state
      // diagram keeps the ids that stand after the reparse.
      stage_new_item(std::move(result->first), result->second, *box, std::nullopt, window, cx);
      return;
    }
  }
}

void StructuredDiagramEditor::stage_new_item(std::string proposed, std::size_t new_index, SceneRect box,
                                             std::optional<StagingMap> mapping, ui::Window& window,
                                             ui::Context<StructuredDiagramEditor>& cx) {
  std::string old_text = source_text;
  const std::vector<std::uint64_t> old_ids = item_ids;
  const bool mindmap = diagram && diagram->kind == EditableDiagramKind::Mindmap;
  reparse_source(proposed, cx);
  const std::size_t count = diagram ? diagram->items.size() : 0;
  // Applied only if exactly one item was added. Old ids 4, 5, 6 with new_index 1 and last_item_id
  // 6 become 4, 7, 5, 6.
  if (mindmap && new_index <= old_ids.size() && old_ids.size() + 1 == count) {
    std::vector<std::uint64_t> ids = old_ids;
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(new_index), ++last_item_id);
    item_ids = std::move(ids);
  }
  // A mapping of another length than the parsed items is ignored. Old ids 4, 5 with the mapping 0,
  // empty, 1 and last_item_id 9 become 4, 10, 5.
  if (mapping && mapping->size() == count) {
    std::vector<std::uint64_t> ids;
    for (const std::optional<std::size_t>& entry : *mapping)
      ids.push_back(entry && *entry < old_ids.size() ? old_ids[*entry] : ++last_item_id);
    item_ids = std::move(ids);
  }
  // The items now come from the proposal while the source is again the document's text, since the
  // change is only proposed so far.
  source_text = old_text;
  begin_inline_edit(new_index, window, cx);
  // Without an open editor nothing may stay staged, so the old text is parsed again and no change
  // is emitted.
  if (!inline_edit) {
    reparse_source(std::move(old_text), cx);
    refresh_preview(cx);
    return;
  }
  InlineLabelEdit& edit = *inline_edit;
  // This is the box of the item the new one was added from; the caller took it before the new item
  // existed.
  edit.label_box = box;
  edit.new_node = true;
  edit.saved_ids = old_ids;
  edit.proposal = proposed;
  edit.new_undo_step = false;
  edit.input.update(cx.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_read_only(true, c); });
  // Also makes contextual_add return at its start, so a second item cannot be staged on top of
  // this one.
  preview_stale = true;
  emit_source_changed(std::move(old_text), std::move(proposed), true, cx);
  cx.notify();
}

}  // namespace structured_diagram_editor

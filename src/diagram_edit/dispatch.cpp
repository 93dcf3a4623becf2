/*
 * Routes an edit to the code for the diagram's kind and hands back new source text only after that
 * text has parsed again. The diagram passed in stays untouched: offsets and indexes are read from
 * it, and the result is a whole new source or an error message. Adding a topic below another takes
 * this same route, while moving a Mindmap branch builds its own text edits and does its own parse
 * check.
 */
#include <algorithm>
#include <numeric>

#include "diagram_edit/canvas.h"
#include "diagram_edit/class_edits.h"
#include "diagram_edit/line_edits.h"
#include "diagram_edit/sequence_edits.h"
#include "diagram_edit/state_edits.h"
#include "diagram_model/class_items.h"
#include "diagram_edit/operations.h"
#include "diagram_model/parse.h"

namespace diagram_editing {

EditResult apply_operation(const EditableDiagram& d, const DiagramEditOperation& op) {
  // This error stands for a kind that has no case below, so such a diagram gets a message and not
  // an unset result.
  EditResult result = std::unexpected(std::string(kSourceEditingOnly));
  switch (d.kind) {
    case EditableDiagramKind::Er: result = apply_er_operation(d, op); break;
    case EditableDiagramKind::State: result = state::apply_operation(d, op); break;
    case EditableDiagramKind::Sequence: result = apply_sequence_operation(d, op); break;
    case EditableDiagramKind::Class: result = class_diagram::apply_operation(d, op); break;
    case EditableDiagramKind::Gantt:
    case EditableDiagramKind::Mindmap:
    case EditableDiagramKind::Timeline:
    case EditableDiagramKind::Pie:
    case EditableDiagramKind::Kanban: result = apply_line_operation(d, op); break;
  }
  if (!result) return result;
  // A handler can succeed and still leave text that the parser rejects. The caller then gets the
  // parser's error, not the unusable source.
  if (auto reparsed = parse_editable_diagram(*result); !reparsed) return std::unexpected(reparsed.error());
  return result;
}

std::expected<std::pair<std::string, std::size_t>, std::string> add_connected_node(const EditableDiagram& d,
                                                                                   std::size_t index) {
  if (index >= d.items.size()) return std::unexpected(std::string(kItemGone));
  if (d.kind == EditableDiagramKind::Mindmap && d.items[index].kind == ItemKind::Topic) {
    // The new topic goes in after the whole subtree of the selected one, so it takes the index
    // where the next sibling stood. A topic at 2 with children 3 and 4 gives 5.
    const std::size_t position = next_sibling_index(d, index);
    auto source = apply_operation(d, AddItem{index, ItemKind::Topic});
    if (!source) return std::unexpected(source.error());
    return std::pair{std::move(*source), position};
  }
  if (d.kind == EditableDiagramKind::State &&
      (d.items[index].kind == ItemKind::State || d.items[index].kind == ItemKind::CompositeState))
    return state::add_connected_state(d, index);
  return std::unexpected("Select a State node or a Mindmap topic to add a connected node.");
}

std::size_t item_group_size(const EditableDiagram& d, std::size_t index) {
  if (d.kind == EditableDiagramKind::Class) return class_diagram::item_group(d, index).size();
  if (d.kind == EditableDiagramKind::State) return state::item_group(d, index).size();
  return delete_group(d, index).size();
}

MappedEditResult move_mindmap_branch(const EditableDiagram& d, std::size_t branch, std::size_t new_parent) {
  const std::size_t n = d.items.size();
  if (branch >= n || new_parent >= n) return std::unexpected(std::string(kItemGone));
  const EditableItem& topic = d.items[branch];
  if (d.kind != EditableDiagramKind::Mindmap || topic.kind != ItemKind::Topic || d.items[new_parent].kind != ItemKind::Topic)
    return std::unexpected("Choose a Mindmap topic as the new parent.");
  if (!topic.parent) return std::unexpected("The root topic cannot be moved.");
  const std::size_t branch_end = next_sibling_index(d, branch);
  // The branch fills the half-open range up to branch_end: with a branch at 3 and an end of 6,
  // topics 3, 4 and 5 are refused as parent.
  if (new_parent >= branch && new_parent < branch_end)
    return std::unexpected("A branch cannot be moved into itself or its descendants.");
  std::vector<std::size_t> map(n);
  std::iota(map.begin(), map.end(), 0);
  // Nothing moves here, so the identity map goes back with the unchanged source.
  if (topic.parent == new_parent) return std::pair{d.source, map};

  std::optional<std::size_t> last_child;
  for (std::size_t i = 0; i < n; ++i) {
    if (d.items[i].parent == new_parent) last_child = i;
  }
  // Indentation carries the nesting, so the branch lines up with the new parent's last child, or
  // sits 4 deeper than a childless parent. A branch at 12 going under a childless topic at 4 gets
  // target 8 and delta -4, and its child at 16 lands at 12.
  const std::size_t target = last_child ? d.items[*last_child].indent : d.items[new_parent].indent + 4;
  const long delta = static_cast<long>(target) - static_cast<long>(topic.indent);
  const std::size_t start = topic.line_start;
  const std::size_t end = detail::block_end_offset(d, branch);
  std::string text = detail::reindent_lines(std::string_view(d.source).substr(start, end - start), delta);
  if (text.empty() || text.back() != '\n') text += d.line_ending;
  const std::size_t offset = detail::block_end_offset(d, new_parent);
  if (!detail::at_line_start(d.source, offset)) text = std::string(d.line_ending) + text;
  // Both offsets were measured in the old source, so removal and insertion must go in one call.
  std::string source = apply_text_edits(d, {{start, end, {}}, {offset, offset, std::move(text)}});

  map = branch_move_order(n, next_sibling_index(d, new_parent), branch, branch_end);
  auto parsed = parse_editable_diagram(source);
  if (!parsed) return std::unexpected(parsed.error());
  // The move counts only if the new text parses to the same number of items and the comparison
  // through the map finds no change.
  if (parsed->items.size() != n || branch_move_changed(parsed->items, map, d, branch, new_parent))
    return std::unexpected("The complete branch could not be moved safely. Use Source.");
  return std::pair{std::move(source), std::move(map)};
}

}  // namespace diagram_editing

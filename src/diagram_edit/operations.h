// Structured edits of an editable diagram, written back as Mermaid source:
// whole statement lines are spliced in, replaced or removed, and every other
// byte of the source stays as it was. Every function is pure; a refusal is
// one user-facing sentence and changes nothing.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "diagram_model/model.h"

namespace diagram_editing {

struct ApplyProperties {
  std::vector<std::string> values;
  std::size_t index = 0;
};
struct AddItem {
  std::optional<std::size_t> selected;  // outside the list counts as none
  ItemKind kind = ItemKind::Title;
};
struct DeleteItem {
  std::size_t index = 0;
};
struct MoveItem {
  std::size_t index = 0;
  bool later = false;
};
// "Make child" is indent = true, "Move up a level" is indent = false.
struct IndentItem {
  std::size_t index = 0;
  bool indent = false;
};

using DiagramEditOperation = std::variant<ApplyProperties, AddItem, DeleteItem, MoveItem, IndentItem>;

// One replacement of the bytes [start, end) by `text`.
struct TextEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
};

using EditResult = std::expected<std::string, std::string>;
// New source with, for each new item, the index of the same item before.
using MappedEditResult = std::expected<std::pair<std::string, std::vector<std::size_t>>, std::string>;

inline constexpr std::string_view kItemGone = "The selected item no longer exists.";

// --- shared functions ---
// The selection when it is inside the item list, else none.
inline std::optional<std::size_t> inside_list(const EditableDiagram& d, std::optional<std::size_t> selection) {
  return selection.value_or(d.items.size()) < d.items.size() ? selection : std::nullopt;
}
std::size_t next_sibling_index(const EditableDiagram& diagram, std::size_t index);
std::vector<std::size_t> delete_group(const EditableDiagram& diagram, std::size_t index);
std::vector<std::string> entity_names(const EditableDiagram& diagram);
std::string apply_text_edits(std::string_view source, std::vector<TextEdit> edits);
std::string apply_text_edits(const EditableDiagram& diagram, std::vector<TextEdit> edits);

// --- statements ---
// The item as one Mermaid statement, without indentation or line break.
std::string item_statement(const EditableItem& item);
// Inserts the statement and a line ending at `offset`, starting a new line
// first when `offset` is not at a line start.
std::string insert_statement_line(const EditableDiagram& diagram, std::size_t offset, std::string_view statement);

// --- line-based kinds (gantt, mindmap, timeline, pie, kanban) ---
EditResult apply_item_properties(const EditableDiagram& diagram, std::size_t index, const std::vector<std::string>& values);
EditResult add_item(const EditableDiagram& diagram, ItemKind kind, std::optional<std::size_t> selected);
EditResult apply_line_operation(const EditableDiagram& diagram, const DiagramEditOperation& operation);

// --- ER ---
EditResult apply_er_operation(const EditableDiagram& diagram, const DiagramEditOperation& operation);
// "    name" and a line ending for every implicit entity, in item order.
std::string implicit_entity_declarations(const EditableDiagram& diagram);

// --- dispatch ---
// The single entry: hands the operation to its kind's branch and parses
// every successful result again.
EditResult apply_operation(const EditableDiagram& diagram, const DiagramEditOperation& operation);
// The canvas "+" on a mindmap topic (or a state): new source and the index
// of the new item.
std::expected<std::pair<std::string, std::size_t>, std::string> add_connected_node(const EditableDiagram& diagram,
                                                                                   std::size_t index);
std::size_t item_group_size(const EditableDiagram& diagram, std::size_t index);

// --- canvas moves ---
MappedEditResult move_mindmap_branch(const EditableDiagram& diagram, std::size_t branch, std::size_t new_parent);
// Drags one end of a transition onto a state of the same container.
MappedEditResult reconnect_transition(const EditableDiagram& diagram, std::size_t transition, bool from_end,
                                      std::size_t state);
// The class or entity that owns a field row.
std::optional<std::string> field_owner_name(const std::vector<EditableItem>& items, std::size_t index);

}  // namespace diagram_editing

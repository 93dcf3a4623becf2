// Edits of state diagrams: the container rules (where a statement goes inside
// a composite state, how an item moves between containers, how states that
// only transitions name stay declared) and the operations built on them.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_edit/operations.h"

namespace diagram_editing::state {

namespace structure {
// Byte position and indentation for a new statement in the container (empty
// for the top level): after the header line, or before the closing brace.
std::expected<std::pair<std::size_t, std::size_t>, std::string> insertion_point(const EditableDiagram& diagram,
                                                                                 std::string_view container);
std::string insertion_text(const EditableDiagram& diagram, std::size_t position, std::string_view text);
void insertions_to_edits(const EditableDiagram& diagram, const std::map<std::size_t, std::string>& pending,
                         std::vector<TextEdit>& edits);
std::string statement_text(const EditableDiagram& diagram, const EditableItem& item);
std::string declaration_text(const EditableItem& transition, const EditableDiagram& diagram, const EditableItem& state);
bool is_orphaned_by_edit(const EditableItem& old_transition, const EditableItem& candidate,
                         const EditableDiagram& diagram, std::size_t transition, const EditableItem& state);
bool is_related_item(const EditableItem& moved_state, const EditableItem& item);
std::string reindent_block(std::string_view text, std::size_t old_indent, std::size_t new_indent);
EditResult apply_properties(const EditableDiagram& diagram, std::size_t index, const std::vector<std::string>& values);
}  // namespace structure

EditResult apply_operation(const EditableDiagram& diagram, const DiagramEditOperation& operation);
std::expected<std::pair<std::string, std::size_t>, std::string> add_connected_state(const EditableDiagram& diagram,
                                                                                    std::size_t index);
// The items that deleting the item removes, in item order.
std::vector<std::size_t> item_group(const EditableDiagram& diagram, std::size_t index);
std::string item_text(const EditableDiagram& diagram, std::size_t start, std::size_t end);

}  // namespace diagram_editing::state

namespace diagram_editing {
bool has_parallel_transition(const std::vector<EditableItem>& items, std::size_t index,
                             std::optional<std::size_t> container, const std::vector<std::string>& values);
}  // namespace diagram_editing

// Operations behind the gestures of the structured editor's preview canvas:
// typing over a label, dragging a message end, a connection end, a task or a
// card, the contextual "+" and the pie add form. Each writes Mermaid text,
// parses it again and returns what the editor needs to keep its selection.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_edit/operations.h"

namespace diagram_editing {

// The new source and, per item of its parse, the index of the old item it
// continues.
struct CanvasEdit {
  std::string source;
  std::vector<std::size_t> item_map;
};
using CanvasResult = std::expected<CanvasEdit, std::string>;

// --- sequence, gantt, timeline, pie and kanban gestures ---
CanvasResult edit_sequence_item_text(const EditableDiagram& diagram, std::size_t index, const std::string& text);
CanvasResult move_message_endpoint(const EditableDiagram& diagram, std::size_t message, bool sender,
                                   std::size_t participant);
// The new source and the index of the new task or event.
std::expected<std::pair<std::string, std::size_t>, std::string> add_temporal_item(const EditableDiagram& diagram,
                                                                                  std::size_t selected);
CanvasResult move_temporal_item(const EditableDiagram& diagram, std::size_t index, std::optional<std::size_t> section);
EditResult add_pie_slice(const EditableDiagram& diagram, const std::string& category, const std::string& value);
CanvasResult move_kanban_card(const EditableDiagram& diagram, std::size_t card, std::size_t target);

std::optional<std::size_t> last_task_in_section(const EditableDiagram& diagram, std::size_t section);
std::optional<std::size_t> first_dated_task(const EditableDiagram& diagram);

// --- class and ER gestures ---
struct RelatedNodeAdded {
  EditableDiagram diagram;
  std::size_t node = 0;
  std::size_t connection = 0;
};
using Rename = std::optional<std::pair<std::string, std::string>>;

std::expected<RelatedNodeAdded, std::string> add_related_node(const EditableDiagram& diagram, std::size_t selected);
CanvasResult edit_relational_field(const EditableDiagram& diagram, std::size_t index, std::size_t value,
                                   const std::string& text);
// Any full value list; for an ER relationship the identifying flag chooses
// the line ("--" or "..").
EditResult apply_item_values(const EditableDiagram& diagram, std::size_t index, const std::vector<std::string>& values,
                             bool identifying);
CanvasResult reconnect_relationship(const EditableDiagram& diagram, std::size_t connection, bool from_end,
                                    std::size_t target);
std::expected<std::vector<std::size_t>, std::string> map_relational_items(const std::vector<EditableItem>& old_items,
                                                                         const std::vector<EditableItem>& new_items,
                                                                         const Rename& rename);

// --- building blocks ---
void delete_line_edits(const EditableDiagram& diagram, const std::vector<std::size_t>& indices,
                       std::vector<TextEdit>& edits);
std::vector<TextEdit> reindent_edits(const EditableDiagram& diagram, std::size_t first, std::size_t end, long offset);
std::vector<std::size_t> branch_move_order(std::size_t count, std::size_t position, std::size_t first,
                                           std::size_t end);
bool branch_move_changed(const std::vector<EditableItem>& new_items, const std::vector<std::size_t>& order,
                         const EditableDiagram& old_diagram, std::size_t root, std::size_t new_parent);

}  // namespace diagram_editing

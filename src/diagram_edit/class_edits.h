// Edits of class diagrams: where new statements go in a namespace or a
// class body, rewriting a class (its stereotypes, its namespace), moving a
// namespace, declaring implicit classes, hoisting top-level classes above
// the namespaces before a namespace moves, finding an item again after a
// rewrite, swapping sibling blocks, and the operations built on them.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_edit/operations.h"

namespace diagram_editing::class_diagram {

// Offset and indentation for a new statement in the namespace (empty: the
// top level, just past the header line).
std::expected<std::pair<std::size_t, std::size_t>, std::string> insertion_point(const EditableDiagram& diagram,
                                                                                 std::string_view ns);
// The start of the line holding the block's closing brace.
std::expected<std::size_t, std::string> closing_brace_line_start(const EditableDiagram& diagram,
                                                                 const EditableItem& item);
std::string block_text_with_edits(std::string_view source, std::size_t start, std::size_t end,
                                  std::vector<TextEdit> edits);
std::string insertion_text(const EditableDiagram& diagram, std::size_t offset, std::string_view text);

EditResult apply_class_properties(const EditableDiagram& diagram, std::size_t index,
                                  const std::vector<std::string>& values);
EditResult rewrite_class(const EditableDiagram& diagram, const EditableItem& item, const EditableItem& edited,
                         bool force);
EditResult move_namespace(const EditableDiagram& diagram, std::size_t index, const EditableItem& edited);
std::expected<EditableDiagram, std::string> declare_implicit_classes(const EditableDiagram& diagram);
std::expected<EditableDiagram, std::string> hoist_root_classes(const EditableDiagram& diagram);
std::expected<std::size_t, std::string> remap_class_item(const EditableDiagram& before, const EditableDiagram& after,
                                                         std::size_t index);
EditResult move_item(const EditableDiagram& diagram, std::size_t index, bool later);

// The class branch of the edit dispatch.
EditResult apply_operation(const EditableDiagram& diagram, const DiagramEditOperation& operation);

}  // namespace diagram_editing::class_diagram

namespace diagram_editing {
inline std::expected<std::pair<std::size_t, std::size_t>, std::string> class_insertion_point(const EditableDiagram& d,
                                                                                              std::string_view ns) {
  return class_diagram::insertion_point(d, ns);
}
inline std::expected<std::size_t, std::string> class_body_insertion_point(const EditableDiagram& d,
                                                                         const EditableItem& item) {
  return class_diagram::closing_brace_line_start(d, item);
}
inline std::expected<EditableDiagram, std::string> namespace_structure(const EditableDiagram& d) {
  return class_diagram::hoist_root_classes(d);
}
inline std::expected<std::size_t, std::string> map_item_index(const EditableDiagram& given,
                                                              const EditableDiagram& rewritten, std::size_t index) {
  return class_diagram::remap_class_item(given, rewritten, index);
}
}  // namespace diagram_editing

// One trimmed statement line read into the fields of one item, and the
// value checks every item passes before it is offered or written.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "diagram_model/model.h"

namespace diagram_editing {

struct ParsedStatement {
  std::vector<std::string> values;
  std::string id;
  ItemKind kind = ItemKind::Title;
  std::string extra;
};

// `mode` is an EditableDiagramKind from Gantt to Kanban (never Class).
std::expected<ParsedStatement, std::string> parse_statement_line(EditableDiagramKind mode, std::string_view statement);

// Nothing, or the first refusal sentence.
std::expected<void, std::string> validate_item(const EditableItem& item);

// Whole-diagram checks: item limit, slice sum, one title, unique ids, task
// dependencies, one mindmap root.
std::expected<void, std::string> validate_diagram(const EditableDiagram& diagram);

namespace er {
// The key words of an attribute ("PK", "FK", "UK"), or the refusal.
std::expected<std::vector<std::string>, std::string> parse_attribute_keys(std::string_view text);
std::expected<void, std::string> validate_attribute(const EditableItem& item);
// Type, name, keys joined by "," and the quoted comment.
std::string attribute_statement(const EditableItem& item);
}  // namespace er

// "Line n: message" for a zero-based line index.
std::string line_error(std::size_t index, std::string_view message);
// "Line n: message Original source is preserved."
std::string line_error_preserved(std::size_t index, std::string_view message);

}  // namespace diagram_editing

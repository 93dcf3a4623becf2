// Mermaid source to an EditableDiagram, or one sentence that says why the
// diagram must be edited in Source.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "diagram_model/model.h"

namespace diagram_editing {

inline constexpr std::string_view kSourceEditingOnly = "This diagram type uses Source editing.";

// Pure. Enforces the item limit and validates every item; the engine must
// also render the text.
std::expected<EditableDiagram, std::string> parse_editable_diagram(std::string_view source);

// Appends an Entity (a State in state diagrams) for every relationship or
// transition endpoint that no item names; returns the number appended.
std::size_t add_implicit_nodes(EditableDiagram& diagram);

namespace er {
std::expected<EditableDiagram, std::string> parse_er_diagram(std::string_view source);
}

}  // namespace diagram_editing

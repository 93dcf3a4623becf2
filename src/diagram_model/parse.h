// Mermaid source to an EditableDiagram, or one sentence that says why the
// diagram must be edited in Source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "diagram_model/model.h"

namespace plovex_diagrams {
enum class DiagramKind : std::uint8_t;
}

namespace diagram_editing {

inline constexpr std::string_view kSourceEditingOnly = "This diagram type uses Source editing.";

// The diagram kinds that have an item model: the ones edited as items and
// not only as Mermaid source.
bool is_item_model_kind(plovex_diagrams::DiagramKind kind);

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

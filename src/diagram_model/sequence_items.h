// Sequence diagrams as editable items: the statement grammar of the visual
// subset, the value rules, the block structure that gives every item its
// parent, the extent of a block or branch, and the canonical statements.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "diagram_model/grammar.h"
#include "diagram_model/model.h"

namespace diagram_editing::sequence {

std::expected<ParsedStatement, std::string> parse_sequence_statement(std::string_view statement);

std::expected<void, std::string> validate_sequence_item(const EditableItem& item);

// Sets the parent of every item from the block nesting; refuses unbalanced
// or misplaced blocks and dividers.
std::expected<void, std::string> assign_block_parents(EditableDiagram& diagram);

// The index just past the item's extent (a block through its end, a branch up
// to the next divider or end, anything else itself).
std::size_t extent_end(const EditableDiagram& diagram, std::size_t index);

std::string format_sequence_item(const EditableItem& item);

// Whether the kind moves as a unit (Message, Note, Block, Activation).
bool is_interaction(ItemKind kind);

}  // namespace diagram_editing::sequence

namespace diagram_editing {
inline std::size_t sequence_block_end(const EditableDiagram& d, std::size_t index) {
  return sequence::extent_end(d, index);
}
inline std::string sequence_statement(const EditableItem& item) { return sequence::format_sequence_item(item); }
}  // namespace diagram_editing

// Edits of sequence diagrams: the operations of the edit dispatch, the block
// edits (adding blocks and dividers, block type changes, moving interactions
// into, out of and within a section), pinning implicit participants so that
// an edit never reorders or drops them, and the canvas additions with their
// item pairing.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagram_edit/operations.h"

namespace diagram_editing {

EditResult apply_sequence_operation(const EditableDiagram& diagram, const DiagramEditOperation& operation);

// The smallest line start of a Message, Note, Block or Activation, else the
// length of the source.
std::size_t first_interaction_offset(const EditableDiagram& diagram);
// "    " + statement + line ending per participant, after a line ending when
// `offset` is not at a line start.
std::string participant_declarations(const EditableDiagram& diagram, std::size_t offset,
                                     const std::vector<EditableItem>& participants);
// Declares the implicit participants of `before` at its first interaction
// offset in `source` (text before that offset is unchanged by the edits that
// pin).
std::string pin_implicit_participants(const EditableDiagram& before, std::string source);
std::string indent_lines(std::string_view text);
std::string shift_lines(std::string_view text, bool indent);
// Validates the values and rewrites the item's statement (an implicit item
// is appended as a new line).
EditResult rewrite_item_values(const EditableDiagram& diagram, std::size_t index, const std::vector<std::string>& values);

namespace sequence {
EditResult add_block_or_branch(const EditableDiagram& diagram, ItemKind kind, std::optional<std::size_t> selected);
EditResult apply_sequence_properties(const EditableDiagram& diagram, std::size_t index,
                                     const std::vector<std::string>& values);
EditResult move_into_or_out_of_block(const EditableDiagram& diagram, std::optional<std::size_t> selected, bool into);
EditResult move_within_branch(const EditableDiagram& diagram, std::size_t index, bool later);

// One deletion of the whole line range per listed item that has source text.
std::vector<TextEdit> line_deletions_for(const EditableDiagram& diagram, const std::vector<std::size_t>& indices);
std::vector<EditableItem> clone_items_at(const EditableDiagram& diagram, const std::vector<std::size_t>& indices);
// For each listed index whose item in `a` is implicit: the replacement when
// the index is `replaced`, else the item at that index in `b`.
std::vector<EditableItem> implicit_items_at(const EditableDiagram& a, const EditableDiagram& b,
                                            const std::vector<std::size_t>& indices, std::size_t replaced,
                                            const EditableItem& replacement);
// For each listed index (less those in `excluded`) whose item in `a` is
// implicit, the item at that index in `b`.
std::vector<EditableItem> implicit_items_of(const EditableDiagram& a, const EditableDiagram& b,
                                            const std::vector<std::size_t>& indices,
                                            const std::vector<std::size_t>& excluded = {});
}  // namespace sequence

inline EditResult insert_sequence_block(const EditableDiagram& d, ItemKind kind, std::optional<std::size_t> selected) {
  return sequence::add_block_or_branch(d, kind, selected);
}
inline EditResult apply_sequence_properties(const EditableDiagram& d, std::size_t index,
                                            const std::vector<std::string>& values) {
  return sequence::apply_sequence_properties(d, index, values);
}
inline EditResult indent_sequence_item(const EditableDiagram& d, std::size_t index, bool indent) {
  return sequence::move_into_or_out_of_block(d, index, indent);
}
inline EditResult move_sequence_item(const EditableDiagram& d, std::size_t index, bool later) {
  return sequence::move_within_branch(d, index, later);
}

struct SequenceAddition {
  std::string source;
  std::vector<std::optional<std::size_t>> item_map;  // none for the added item
  std::size_t added_index = 0;
};

struct SequenceItemMap {
  std::string source;
  std::vector<std::size_t> item_map;
};

// Without a recipient a new participant; with one, a message from the
// selected participant to it.
std::expected<SequenceAddition, std::string> add_sequence_item(const EditableDiagram& diagram, std::size_t selected,
                                                               std::optional<std::string> recipient);
std::optional<std::size_t> find_added_sequence_item(const std::vector<EditableItem>& items, ItemKind kind,
                                                    const std::vector<EditableItem>& old_items);
// Parses `source` and pairs every new item with the first unpaired old item
// of its kind (a participant only with the same id).
std::expected<SequenceItemMap, std::string> map_sequence_items(const std::vector<EditableItem>& old_items,
                                                               std::string source);

}  // namespace diagram_editing

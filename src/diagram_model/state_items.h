// State diagrams as editable items: the reader of the visual subset (plain
// and special states, composite states, transitions, left/right notes), the
// value rules of the four state kinds, their statement texts and the check
// that the engine reads the same structure.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_model/grammar.h"
#include "diagram_model/model.h"

namespace diagram_editing::state {

inline constexpr std::string_view kStartEnd = "Start / End";

std::expected<EditableDiagram, std::string> parse_state_diagram(std::string_view source);

// One state statement (after the container and special-kind handling of the
// reader): a transition, or a "state" declaration.
std::expected<ParsedStatement, std::string> parse_state_statement(std::string_view statement);

std::expected<void, std::string> validate_state_item(const EditableItem& item);

// The statement of a State, Composite state, State note or Transition, with
// no indentation; a multi-line note separates its lines with "\n".
std::string format_state_item(const EditableItem& item);

// (state name, container) for every transition end that is not "Start / End".
std::vector<std::pair<std::string, std::optional<std::size_t>>> transition_endpoints(
    const std::vector<EditableItem>& items);

// The top level (nullopt) or the index of the first Composite state whose
// id is `container`.
std::expected<std::optional<std::size_t>, std::string> resolve_container(const EditableDiagram& diagram,
                                                                        std::string_view container);

// The ids of the State and Composite state items in the subtree of `index`.
std::vector<std::string> subtree_state_ids(const EditableDiagram& diagram, std::size_t index);

// `first` (when given), then every Composite state id outside the subtree of
// a selected State or Composite state.
std::vector<std::string> parent_state_choices(const EditableDiagram& diagram, std::size_t selected,
                                              std::optional<std::string> first);

// (line_start, line_end) of the listed items that have source text.
std::vector<std::pair<std::size_t, std::size_t>> line_ranges_of(const EditableDiagram& diagram,
                                                                const std::vector<std::size_t>& indices);

// Whether `index` follows parent links up to `ancestor` (itself included).
bool in_subtree(const std::vector<EditableItem>& items, std::size_t index, std::size_t ancestor);

}  // namespace diagram_editing::state

namespace diagram_editing {
inline std::expected<std::optional<std::size_t>, std::string> resolve_state_container(const EditableDiagram& d,
                                                                                     std::string_view container) {
  return state::resolve_container(d, container);
}
}  // namespace diagram_editing

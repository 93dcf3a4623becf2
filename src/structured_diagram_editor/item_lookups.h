// Lookups the structured editor runs after an edit has re-parsed its diagram:
// finding the edited or newly added item again, carrying stable item keys
// over, and whether keyboard input belongs to one of its text fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor {

// The item has `kind` and its first four values equal the given ones, the
// third compared after trimming the given text's white space. Both lists
// need four entries (Transition and State note items).
bool item_has_properties(ItemKind kind, const std::vector<std::string>& properties, const EditableItem& item);

// The item when it is a State note or a Transition whose container (fourth
// value) differs from the edited fourth value: such an edit moves the item's
// statement to another place in the list.
std::optional<EditableItem> container_change_item(const std::optional<EditableItem>& item,
                                                  const std::vector<std::string>& edited);

// The first Participant item named `name`.
std::optional<std::size_t> find_participant(const std::vector<EditableItem>& items, std::string_view name);

// The first Entity or Class item named `name`.
std::optional<std::size_t> find_entity_or_class(const std::vector<EditableItem>& items, std::string_view name);

// The first Attribute item whose name no item of the previous diagram had;
// the first Attribute item when there is no previous diagram or it is empty.
std::optional<std::size_t> find_new_attribute(const std::vector<EditableItem>& items,
                                              const std::optional<EditableDiagram>& previous);

// Items paired with their keys by position (as many pairs as the shorter list).
std::vector<std::pair<EditableItem, std::uint64_t>> snapshot_keyed_items(const std::vector<EditableItem>& items,
                                                                         const std::vector<std::uint64_t>& keys);

// Whether the window's focus lies inside one of the fields.
bool fields_contain_focus(const std::vector<ui::Entity<MarkupEditor>>& fields, const ui::Window& window,
                          const ui::App& app);

}  // namespace structured_diagram_editor

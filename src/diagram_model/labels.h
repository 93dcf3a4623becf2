// What the structured editor shows of an item and how it finds items again:
// the one-line label of the item list, the test whether a drawn text belongs
// to an item, a class's member rows, item lookup by kind and id, and fresh
// identifiers against a list of existing ones.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_model/model.h"

namespace diagram_editing {

// The item's one-line label in the item list. With the diagram's items, a
// participant that a message or an activation names is shown by its display
// name (the id when no Participant item has that id).
std::string item_list_label(const EditableItem& item, std::span<const EditableItem> items = {});
bool item_matches_label(const EditableItem& item, std::string_view drawn);
std::vector<std::pair<std::size_t, EditableItem>> field_items(const EditableDiagram& diagram, std::string_view class_name);
// The first item with the item's kind and exactly its id.
std::optional<std::size_t> find_matching_item(const std::vector<EditableItem>& items, const EditableItem& item);
std::optional<std::size_t> find_item_by_kind_and_id(const std::vector<EditableItem>& items, ItemKind kind,
                                                    std::string_view id);
// The base when no existing identifier equals it, else base2, base3, ...
std::string unique_id(const std::vector<std::string>& existing, std::string_view base);
// The owner of a field row: a Member's class, an Attribute's parent entity.
std::optional<std::string> relational_field_owner(const std::vector<EditableItem>& items, std::size_t index);

}  // namespace diagram_editing

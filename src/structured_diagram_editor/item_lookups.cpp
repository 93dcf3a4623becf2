/*
 * Compares and searches parsed items by kind, name and values, so that an item can be recognised
 * in a list whose positions may have shifted. The functions keep no state of their own and change
 * nothing; searches return the first match in list order, or none.
 */
#include "structured_diagram_editor/item_lookups.h"

#include <algorithm>

#include "diagram_model/text_rules.h"

namespace structured_diagram_editor {

namespace {

// A missing value reads as empty, so an item with a short list equals one whose later values are
// blank. The static string keeps the returned reference valid; otherwise the reference lives only
// as long as `item`.
const std::string& value_or_empty(const EditableItem& item, std::size_t i) {
  static const std::string empty;
  return i < item.values.size() ? item.values[i] : empty;
}

}  // namespace

bool item_has_properties(ItemKind kind, const std::vector<std::string>& properties, const EditableItem& item) {
  // Guards the direct indexing of `properties` below; the item's own list may be shorter.
  if (item.kind != kind || properties.size() < 4) return false;
  return value_or_empty(item, 0) == properties[0] && value_or_empty(item, 1) == properties[1] &&
         value_or_empty(item, 2) == diagram_editing::trim(properties[2]) && value_or_empty(item, 3) == properties[3];
}

std::optional<EditableItem> container_change_item(const std::optional<EditableItem>& item,
                                                  const std::vector<std::string>& edited) {
  if (!item || (item->kind != ItemKind::StateNote && item->kind != ItemKind::Transition)) return std::nullopt;
  const std::string none;
  const std::string& edited_container = edited.size() > 3 ? edited[3] : none;
  // A missing fourth value on either side counts as empty, so missing against blank is no change.
  if (value_or_empty(*item, 3) == edited_container) return std::nullopt;
  return item;
}

std::optional<std::size_t> find_participant(const std::vector<EditableItem>& items, std::string_view name) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind == ItemKind::Participant && items[i].id == name) return i;
  return std::nullopt;
}

std::optional<std::size_t> find_entity_or_class(const std::vector<EditableItem>& items, std::string_view name) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if ((items[i].kind == ItemKind::Entity || items[i].kind == ItemKind::Class) && items[i].id == name) return i;
  return std::nullopt;
}

std::optional<std::size_t> find_new_attribute(const std::vector<EditableItem>& items,
                                              const std::optional<EditableDiagram>& previous) {
  const bool any_previous = previous && !previous->items.empty();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != ItemKind::Attribute) continue;
    if (!any_previous) return i;
    // Names are compared with previous items of every kind, not just attributes. With a and b
    // before and attributes a, c, b now, the result is index 1.
    const bool existed = std::any_of(previous->items.begin(), previous->items.end(),
                                     [&](const EditableItem& old) { return old.id == items[i].id; });
    if (!existed) return i;
  }
  return std::nullopt;
}

std::vector<std::pair<EditableItem, std::uint64_t>> snapshot_keyed_items(const std::vector<EditableItem>& items,
                                                                         const std::vector<std::uint64_t>& keys) {
  std::vector<std::pair<EditableItem, std::uint64_t>> out;
  // Stops at the shorter list, so an item without a key, or a key without an item, is dropped.
  const std::size_t n = std::min(items.size(), keys.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(items[i], keys[i]);
  return out;
}

bool fields_contain_focus(const std::vector<ui::Entity<MarkupEditor>>& fields, const ui::Window& window,
                          const ui::App& app) {
  // Focus on something nested inside a field counts too; an empty list gives false.
  return std::any_of(fields.begin(), fields.end(), [&](const ui::Entity<MarkupEditor>& field) {
    return field.read(app).focus_handle().contains_focused(window);
  });
}

}  // namespace structured_diagram_editor

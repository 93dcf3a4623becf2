#include "diagram_model/choices.h"

#include <algorithm>

namespace diagram_editing {

namespace {

void add_unique(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

std::vector<std::string> participant_ids(const EditableDiagram& d) {
  std::vector<std::string> ids;
  for (const auto& it : d.items) {
    if (it.kind == ItemKind::Participant) ids.push_back(it.id);
  }
  return ids;
}

}  // namespace

std::vector<std::string> property_choices(const EditableDiagram& d, std::size_t index, std::size_t property) {
  if (index >= d.items.size()) return {};
  const EditableItem& item = d.items[index];
  if (d.kind == EditableDiagramKind::Sequence) {
    switch (item.kind) {
      case ItemKind::Participant:
        if (property == 1) return {"Participant", "Actor"};
        break;
      case ItemKind::Message:
        if (property == 0 || property == 1) return participant_ids(d);
        if (property == 2)
          return {"Dashed arrow", "Dashed cross", "Dashed line",  "Dashed open arrow",
                  "Solid arrow",  "Solid cross",  "Solid line",   "Solid open arrow"};
        if (property == 4) return {"None", "Activate target", "Deactivate source"};
        break;
      case ItemKind::Note:
        if (property == 0) return {"Left of", "Right of", "Over"};
        if (property == 1) return participant_ids(d);
        if (property == 2) {
          auto ids = participant_ids(d);
          ids.insert(ids.begin(), "");
          return ids;
        }
        break;
      case ItemKind::Numbering:
        if (property == 0) return {"On", "Off"};
        break;
      case ItemKind::Block:
        if (property == 0) return {"alt", "loop", "par", "opt", "critical", "break"};
        break;
      case ItemKind::Activation:
        if (property == 0) return participant_ids(d);
        if (property == 1) return {"Activate", "Deactivate"};
        break;
      default: break;
    }
    return {};
  }
  if (d.kind == EditableDiagramKind::Class || d.kind == EditableDiagramKind::State) return {};
  switch (item.kind) {
    case ItemKind::Attribute:
      if (property == 2) {
        std::vector<std::string> keys = {"", "PK", "FK", "UK", "PK, FK", "PK, UK", "FK, UK", "PK, FK, UK"};
        add_unique(keys, item.values[2]);
        return keys;
      }
      break;
    case ItemKind::Relationship:
      if (property == 1 || property == 3) return {"One", "Zero or one", "One or more", "Zero or more"};
      if (property == 0 || property == 2) {
        std::vector<std::string> names;
        for (const auto& it : d.items) {
          if (it.kind == ItemKind::Entity) add_unique(names, it.values[0]);
          if (it.kind == ItemKind::Relationship) {
            add_unique(names, it.values[0]);
            add_unique(names, it.values[2]);
          }
        }
        return names;
      }
      break;
    case ItemKind::Task:
      if (property == 3) {
        std::vector<std::string> ids = {""};
        for (std::size_t i = 0; i < index; ++i) {
          if (d.items[i].kind == ItemKind::Task && !d.items[i].id.empty()) add_unique(ids, d.items[i].id);
        }
        return ids;
      }
      break;
    default: break;
  }
  return {};
}

}  // namespace diagram_editing

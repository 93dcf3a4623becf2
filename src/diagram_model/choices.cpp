/*
 * Works out which values a property can be given, from the diagram's kind, the item's kind and the
 * position of the property in the item's values. Sequence and state diagrams are answered in their
 * own branches and class diagrams by a separate module; the remaining item kinds share the last
 * switch. Lists of names are collected from the current items on every call, so they follow each
 * edit. A second entry point lets state lists follow a container that has been typed but not yet
 * applied, and a third turns a stored value into the text to show.
 */
#include "diagram_model/choices.h"

#include <algorithm>

#include "diagram_model/class_items.h"
#include "diagram_model/state_items.h"

namespace diagram_editing {

namespace {

// Keeps the order of first appearance, which a set would lose. The search is linear.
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

// The State and Composite state ids of one container, "Start / End" first
// for transition ends.
std::vector<std::string> states_in(const EditableDiagram& d, std::optional<std::size_t> container, bool start_end) {
  // The match is on the direct parent, so states in nested composites are left out. An empty
  // container matches items without a parent, which are those at the top level.
  std::vector<std::string> out;
  if (start_end) out.emplace_back(state::kStartEnd);
  for (const auto& it : d.items) {
    if ((it.kind == ItemKind::State || it.kind == ItemKind::CompositeState) && it.parent == container) out.push_back(it.id);
  }
  return out;
}

}  // namespace

std::vector<std::string> property_choices(const EditableDiagram& d, std::size_t index, std::size_t property) {
  // A stale index gives an empty list, so the code below can use the item without a check.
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
          // The second participant of a note is optional, so a blank choice leads the list.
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
    // Returning here keeps sequence items away from the shared switch at the end.
    return {};
  }
  if (d.kind == EditableDiagramKind::Class) return class_diagram::property_choices(d, index, property);
  if (d.kind == EditableDiagramKind::State) {
    switch (item.kind) {
      case ItemKind::State:
        if (property == 2) return {"Normal", "Fork", "Join", "Choice", "History"};
        if (property == 1) return state::parent_state_choices(d, index, std::string());
        break;
      case ItemKind::CompositeState:
        if (property == 1) return state::parent_state_choices(d, index, std::string());
        break;
      case ItemKind::StateNote:
        if (property == 1) return {"Left", "Right"};
        if (property == 3) return state::parent_state_choices(d, index, std::string());
        // A note must attach to a real state, so "Start / End" is not offered, unlike for the ends
        // of a transition.
        if (property == 0) return states_in(d, item.parent, false);
        break;
      case ItemKind::Transition:
        if (property == 3) return state::parent_state_choices(d, index, std::string());
        if (property == 0 || property == 1) return states_in(d, item.parent, true);
        break;
      default: break;
    }
    return {};
  }
  switch (item.kind) {
    case ItemKind::Attribute:
      if (property == 2) {
        std::vector<std::string> keys = {"", "PK", "FK", "UK", "PK, FK", "PK, UK", "FK, UK", "PK, FK, UK"};
        // The value in the source may be spelled in a way the fixed list lacks. "UK, PK", for
        // example, is added as a ninth choice, so the current value can still be shown and kept.
        add_unique(keys, item.values[2]);
        return keys;
      }
      break;
    case ItemKind::Relationship:
      if (property == 1 || property == 3) return {"One", "Zero or one", "One or more", "Zero or more"};
      if (property == 0 || property == 2) {
        std::vector<std::string> names;
        // A relationship can name an entity that has no block of its own, so both its ends are
        // collected too. An entity block A followed by "A ||--o{ B" and "C ||--|| B" gives A, B,
        // C.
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
        // Stopping before the task itself means it can follow neither itself nor a later task, so
        // no cycle can be chosen. Tasks without an id cannot be referred to and are skipped.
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

std::vector<std::string> choice_property_options(const EditableDiagram& d, std::size_t index, std::size_t property,
                                                 const std::vector<std::string>& values) {
  if (d.kind == EditableDiagramKind::State && index < d.items.size()) {
    const EditableItem& item = d.items[index];
    const bool note_target = item.kind == ItemKind::StateNote && property == 0;
    const bool transition_end = item.kind == ItemKind::Transition && (property == 0 || property == 1);
    // The container is the fourth value, so shorter lists fall through to the choices for the
    // applied item.
    if ((note_target || transition_end) && values.size() > 3) {
      auto container = state::resolve_container(d, values[3]);
      // An unknown container gives no choices; falling back to the item's current container would
      // offer states the typed one does not hold.
      if (!container) return {};
      return states_in(d, *container, transition_end);
    }
  }
  return property_choices(d, index, property);
}

std::string choice_option_label(const EditableDiagram& d, std::size_t index, std::size_t property,
                                const std::string& option) {
  if (d.kind != EditableDiagramKind::Sequence || index >= d.items.size()) return option;
  const ItemKind kind = d.items[index].kind;
  // Just these properties hold participant ids. The others hold fixed words, which must not be
  // relabelled when a participant happens to have such a word as its id.
  const bool names_participant = (kind == ItemKind::Message && property <= 1) ||
                                 (kind == ItemKind::Note && (property == 1 || property == 2)) ||
                                 (kind == ItemKind::Activation && property == 0);
  if (!names_participant) return option;
  for (const auto& it : d.items) {
    if (it.kind != ItemKind::Participant || it.id != option) continue;
    // With no separate display name the id stands alone. A participant with id "a" and name
    // "Alice" shows as "Alice (a)".
    if (it.values.empty() || it.values[0].empty() || it.values[0] == it.id) return option;
    return it.values[0] + " (" + it.id + ")";
  }
  // Reached when no participant has this id, as with the blank choice for a note's second
  // participant.
  return option;
}

}  // namespace diagram_editing

/*
 * Works out which items belong together, writes an item back as its statement, and applies text
 * edits to the source. Items form a flat list linked by parent indices, so a container's subtree
 * is found as the run of descendants behind it. Text changes go through apply_text_edits, whose
 * offsets all refer to the unedited source, and insert_statement_line builds on it. The diagram
 * passed in stays unchanged; callers get a new string back.
 */
#include <algorithm>

#include "diagram_edit/operations.h"
#include "diagram_model/class_items.h"
#include "diagram_model/grammar.h"
#include "diagram_model/labels.h"
#include "diagram_model/sequence_items.h"
#include "diagram_model/state_items.h"

namespace diagram_editing {

namespace {

bool is_container(ItemKind k) {
  return k == ItemKind::Namespace || k == ItemKind::Class || k == ItemKind::Section || k == ItemKind::Topic ||
         k == ItemKind::Entity || k == ItemKind::Column;
}

// Whether the parent chain of item `i` reaches `ancestor`.
bool descends_from(const EditableDiagram& d, std::size_t i, std::size_t ancestor) {
  auto p = d.items[i].parent;
  while (p) {
    if (*p == ancestor) return true;
    if (*p >= i) return false;  // parents always point backwards
    i = *p;
    p = d.items[i].parent;
  }
  return false;
}

// The first marker stands left of the relationship line and the second, its mirror image, right of
// it. A count that matches none of the three tests gets the zero-or-more pair.
std::pair<std::string_view, std::string_view> cardinality_markers(const std::string& count) {
  if (count == "One") return {"||", "||"};
  if (count == "Zero or one") return {"|o", "o|"};
  if (count == "One or more") return {"}|", "|{"};
  return {"}o", "o{"};
}

}  // namespace

std::size_t next_sibling_index(const EditableDiagram& d, std::size_t index) {
  if (index >= d.items.size()) return d.items.size();
  if (d.kind == EditableDiagramKind::Sequence) return sequence_block_end(d, index);
  if (!is_container(d.items[index].kind)) return index + 1;
  // Descendants directly follow their container, so the first item whose parent chain misses
  // `index` ends the run.
  std::size_t i = index + 1;
  while (i < d.items.size() && descends_from(d, i, index)) ++i;
  return i;
}

std::vector<std::size_t> delete_group(const EditableDiagram& d, std::size_t index) {
  std::vector<std::size_t> group;
  if (index >= d.items.size()) return group;
  for (std::size_t i = index; i < next_sibling_index(d, index); ++i) group.push_back(i);
  const EditableItem& item = d.items[index];
  // Other items refer to an entity by its name but to a participant by its id. For other kinds the
  // name stays unset and the group is just the index range.
  std::optional<std::string> name;
  if (item.kind == ItemKind::Entity) name = item.values[0];
  if (item.kind == ItemKind::Participant) name = item.id;
  if (name) {
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      const auto& it = d.items[i];
      const auto& v = it.values;
      const bool refers = (it.kind == ItemKind::Relationship && (v[0] == *name || v[2] == *name)) ||
                          (it.kind == ItemKind::Message && (v[0] == *name || v[1] == *name)) ||
                          (it.kind == ItemKind::Note && (v[1] == *name || v[2] == *name)) ||
                          (it.kind == ItemKind::Activation && v[0] == *name);
      if (refers) group.push_back(i);
    }
  }
  // Referring items may stand before the range or already be in it. Range {2, 3} plus referrers 0
  // and 3 becomes {0, 2, 3}.
  std::sort(group.begin(), group.end());
  group.erase(std::unique(group.begin(), group.end()), group.end());
  return group;
}

std::vector<std::string> entity_names(const EditableDiagram& d) {
  std::vector<std::string> names;
  auto add = [&](const std::string& n) {
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  };
  for (const auto& it : d.items) {
    if (it.kind == ItemKind::Entity) add(it.values[0]);
    // A relationship can name an entity that has no Entity item of its own, so both of its ends
    // count too.
    if (it.kind == ItemKind::Relationship) {
      add(it.values[0]);
      add(it.values[2]);
    }
  }
  return names;
}

std::string apply_text_edits(std::string_view source, std::vector<TextEdit> edits) {
  // At equal starts the shorter range sorts first and is thus applied last, so an insertion at 5
  // survives a replacement of 5 to 8 and ends up in front of it. The stable sort keeps insertions
  // at one offset in list order: "A" then "B" gives "AB".
  std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::string out(source);
  // Working from back to front keeps the offsets of the edits still to come valid, since only text
  // behind them has changed.
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    const std::size_t start = std::min(it->start, out.size());
    // An offset past the end becomes the end, and an end before its start turns the edit into an
    // insertion.
    const std::size_t end = std::clamp(it->end, start, out.size());
    out.replace(start, end - start, it->text);
  }
  return out;
}

std::string apply_text_edits(const EditableDiagram& d, std::vector<TextEdit> edits) {
  return apply_text_edits(d.source, std::move(edits));
}

std::string item_statement(const EditableItem& item) {
  const auto& v = item.values;
  switch (item.kind) {
    case ItemKind::Title: return "title " + v[0];
    case ItemKind::Section: return "section " + v[0];
    // With values "Build", "", "3d", "a1" and id "b1" this gives "Build :b1, after a1, 3d". When
    // v[3] is empty, v[1] takes the place of the "after" part.
    case ItemKind::Task: {
      std::string out = v[0] + " :";
      if (!item.id.empty()) out += item.id + ", ";
      out += v[3].empty() ? v[1] : "after " + v[3];
      return out + ", " + v[2];
    }
    case ItemKind::Topic:
    case ItemKind::Entity: return v[0];
    case ItemKind::Attribute: return er::attribute_statement(item);
    // "One" on the left, "One or more" on the right and "--" in `extra` give "A ||--|{ B : has".
    case ItemKind::Relationship: {
      const auto left = cardinality_markers(v[1]).first;
      const auto right = cardinality_markers(v[3]).second;
      return v[0] + " " + std::string(left) + item.extra + std::string(right) + " " + v[2] + " : " + v[4];
    }
    case ItemKind::Event: return v[0] + " : " + v[1];
    case ItemKind::Slice: return "\"" + v[0] + "\" : " + v[1];
    case ItemKind::Column:
    case ItemKind::Card: return item.id + "[" + v[0] + "]" + item.extra;
    case ItemKind::Namespace:
    case ItemKind::Class:
    case ItemKind::Member:
    case ItemKind::ClassRelationship: return class_diagram::format_item(item);
    case ItemKind::State:
    case ItemKind::CompositeState:
    case ItemKind::StateNote:
    case ItemKind::Transition: return state::format_state_item(item);
    default: return sequence::format_sequence_item(item);
  }
}

std::string insert_statement_line(const EditableDiagram& d, std::size_t offset, std::string_view statement) {
  std::string text;
  // An offset in the middle of a line, such as the end of a source without a final line ending,
  // first needs one, or the statement would join the text before it.
  if (offset != 0 && offset <= d.source.size() && d.source[offset - 1] != '\n') text += d.line_ending;
  text += statement;
  text += d.line_ending;
  return apply_text_edits(d, {TextEdit{offset, offset, std::move(text)}});
}

std::optional<std::string> field_owner_name(const std::vector<EditableItem>& items, std::size_t index) {
  return relational_field_owner(items, index);
}

}  // namespace diagram_editing

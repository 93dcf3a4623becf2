/*
 * Turns items into the text a list shows, and leads from a drawn text, an id or a row index back
 * to the item behind it. Both the label and the match switch on the item's kind and read its
 * values by fixed position, so the two must follow the value order of that kind. Class members are
 * written out by class_diagram::member_text in both directions, and matching also runs that text
 * through the engine's parser. The lookups return indexes into the caller's vector, which hold
 * until that vector changes. Nothing here alters an item or keeps state between calls.
 */
#include "diagram_model/labels.h"

#include <unordered_set>

#include "diagram_model/class_items.h"
#include "diagram_model/grammar.h"
#include "diagram_model/text_rules.h"
#include "plovex_diagrams/class/class_diagram.h"

namespace diagram_editing {

namespace {
constexpr std::string_view kArrow = " \u2192 ";
constexpr std::string_view kDot = " \u00b7 ";
}  // namespace

std::string item_list_label(const EditableItem& item, std::span<const EditableItem> items) {
  const auto& v = item.values;
  // The first Participant with this id decides. If its display name is empty, the search stops and
  // the id itself is shown. The result is a view into the items or into the id passed in, so it
  // stays valid while the label is joined.
  auto participant = [&](const std::string& id) -> std::string_view {
    for (const EditableItem& p : items) {
      if (p.kind != ItemKind::Participant || p.id != id) continue;
      if (!p.values.empty() && !p.values[0].empty()) return p.values[0];
      break;
    }
    return id;
  };
  auto join = [](std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) out += p;
    return out;
  };
  // The positions are read without a size check, so an item must carry one value per property
  // label of its kind. For a Relationship with values {"A", one, "B", many, "has"} the label takes
  // positions 0 and 2 and reads "A → B".
  switch (item.kind) {
    case ItemKind::Member: return class_diagram::member_text(item);
    case ItemKind::ClassRelationship: return join({v[0], kArrow, v[1], kDot, v[2]});
    case ItemKind::Attribute: return v[0] + " " + v[1];
    case ItemKind::Relationship: return join({v[0], kArrow, v[2]});
    case ItemKind::StateNote: return join({v[0], kDot, v[2]});
    case ItemKind::Transition: return join({v[0], kArrow, v[1]});
    case ItemKind::Message: return join({participant(v[0]), kArrow, participant(v[1]), kDot, v[3]});
    case ItemKind::Note: return v[3];
    case ItemKind::Numbering: return v[0];
    case ItemKind::Block: return join({v[0], kDot, v[1]});
    case ItemKind::Branch: return join({item.extra, kDot, v[0]});
    case ItemKind::End: return "End block";
    case ItemKind::Activation: return join({v[1], kDot, participant(v[0])});
    default: return v.empty() ? std::string() : v[0];
  }
}

bool item_matches_label(const EditableItem& item, std::string_view drawn) {
  const auto& v = item.values;
  // A blank optional label must not claim a drawn text, so an empty candidate fails even when the
  // drawn text is empty too.
  auto nonempty_equal = [&](const std::string& candidate) { return !candidate.empty() && candidate == drawn; };
  switch (item.kind) {
    case ItemKind::Class: {
      // With generic types present the bare name is no match, because the expected text then
      // carries the types in angle brackets.
      if (nonempty_equal(v[0]) && v[1].empty()) return true;
      if (!v[1].empty() && drawn == v[0] + "<" + plovex_diagrams::class_diagram::generic_to_angle_brackets(v[1]) + ">")
        return true;
      std::size_t start = 0;
      const std::string_view list = v[2];
      // Walks the comma separated stereotypes. "a, b" gives the pieces "a" and "b", so a drawn
      // "<<b>>" matches on the second pass. Using <= lets an empty list or a trailing comma yield
      // one empty piece, which is skipped.
      while (start <= list.size()) {
        const auto comma = list.find(',', start);
        const std::string_view piece =
            trim(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!piece.empty() && drawn == "<<" + std::string(piece) + ">>") return true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      return false;
    }
    case ItemKind::Member: {
      namespace engine = plovex_diagrams::class_diagram;
      // Going through the engine's own parser and label makes the comparison use its formatting
      // instead of the source spelling.
      return engine::member_label(engine::parse_member(class_diagram::member_text(item))) == drawn;
    }
    case ItemKind::ClassRelationship: return nonempty_equal(v[5]);
    case ItemKind::Attribute: return er::attribute_statement(item) == drawn;
    case ItemKind::Relationship: return nonempty_equal(v[4]);
    case ItemKind::State: return v[2] == "Normal" && nonempty_equal(v[0]);
    case ItemKind::StateNote: return v[2] == drawn;
    case ItemKind::Transition: return nonempty_equal(v[2]);
    case ItemKind::Event: return nonempty_equal(v[0]) || nonempty_equal(v[1]);
    case ItemKind::Message:
    case ItemKind::Note: return nonempty_equal(v[3]);
    case ItemKind::Block: return nonempty_equal(v[1]);
    case ItemKind::End:
    case ItemKind::Activation: return false;
    default: return !v.empty() && nonempty_equal(v[0]);
  }
}

std::vector<std::pair<std::size_t, EditableItem>> field_items(const EditableDiagram& d, std::string_view class_name) {
  std::vector<std::pair<std::size_t, EditableItem>> out;
  // The index is kept beside the copy so that a caller can get back to the original item in
  // d.items.
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i].kind == ItemKind::Member && d.items[i].extra == class_name) out.emplace_back(i, d.items[i]);
  }
  return out;
}

std::optional<std::size_t> find_item_by_kind_and_id(const std::vector<EditableItem>& items, ItemKind kind,
                                                    std::string_view id) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == kind && items[i].id == id) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> find_matching_item(const std::vector<EditableItem>& items, const EditableItem& item) {
  return find_item_by_kind_and_id(items, item.kind, item.id);
}

std::string unique_id(const std::vector<std::string>& existing, std::string_view base) {
  // The set holds views into `existing`, which outlives it, so no strings are copied. With "Task"
  // and "Task2" taken, the base "Task" gives "Task3".
  const std::unordered_set<std::string_view> taken(existing.begin(), existing.end());
  if (!taken.contains(base)) return std::string(base);
  for (std::size_t n = 2;; ++n) {
    std::string candidate = std::string(base) + std::to_string(n);
    if (!taken.contains(candidate)) return candidate;
  }
}

std::optional<std::string> relational_field_owner(const std::vector<EditableItem>& items, std::size_t index) {
  if (index >= items.size()) return std::nullopt;
  const auto& it = items[index];
  if (it.kind == ItemKind::Member) return it.extra;
  // An Attribute knows its owner by index, a Member by name in `extra`. The bounds check covers a
  // parent index that does not fit the vector passed in.
  if (it.kind == ItemKind::Attribute && it.parent && *it.parent < items.size()) return items[*it.parent].id;
  return std::nullopt;
}

}  // namespace diagram_editing

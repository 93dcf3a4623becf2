/*
 * Edits entity-relationship diagrams, where an entity may exist only because a relationship names
 * it. Such an implicit entity has an empty statement range, and much of the code turns on that:
 * adding a field or renaming writes a declaration for it, moving refuses it, and deleting keeps it
 * alive. Edits that touch several places are collected against the old source and applied in one
 * call, since their offsets hold only for that text.
 */
#include <algorithm>

#include "diagram_edit/line_edits.h"
#include "diagram_edit/operations.h"
#include "diagram_model/grammar.h"

namespace diagram_editing {

namespace {

// Picks the owner in order: the selected entity, the entity of the selected field, then the first
// entity of the diagram. Fails when there is no entity at all.
EditResult add_attribute(const EditableDiagram& d, std::optional<std::size_t> selected) {
  selected = inside_list(d, selected);
  std::optional<std::size_t> owner;
  if (selected && d.items[*selected].kind == ItemKind::Entity) owner = selected;
  else if (selected && d.items[*selected].kind == ItemKind::Attribute && d.items[*selected].parent)
    owner = d.items[*selected].parent;
  if (!owner) {
    for (std::size_t i = 0; i < d.items.size() && !owner; ++i) {
      if (d.items[i].kind == ItemKind::Entity) owner = i;
    }
  }
  if (!owner) return std::unexpected("Add or select an entity first.");
  const EditableItem& entity = d.items[*owner];
  auto used = [&](const std::string& name) {
    return std::any_of(d.items.begin(), d.items.end(), [&](const EditableItem& it) {
      return it.kind == ItemKind::Attribute && it.parent == owner && it.values[1] == name;
    });
  };
  std::string field = "new_field";
  // Names need to be unique only within the owner. If new_field and new_field_2 are taken there,
  // the loop stops at new_field_3.
  for (int n = 2; used(field); ++n) field = "new_field_" + std::to_string(n);
  const std::string line = std::string(entity.indent + 4, ' ') + "string " + field;
  if (entity.extra == "block") {
    // The search runs backwards from the end of the entity's lines, so it finds the last brace,
    // the closing one. A brace before line_start belongs to earlier text and counts as missing.
    const std::string_view block = std::string_view(d.source).substr(0, entity.line_end);
    const auto brace = block.rfind('}');
    if (brace == std::string_view::npos || brace < entity.line_start)
      return std::unexpected("Missing entity closing brace.");
    const auto line_start = block.rfind('\n', brace);
    // Inserting at the start of the brace's line makes the new field the last one in the block.
    return insert_statement_line(d, line_start == std::string_view::npos ? 0 : line_start + 1, line);
  }
  const std::string nl(d.line_ending);
  std::string text = entity.id + " {" + nl + line + nl + std::string(entity.indent, ' ') + "}";
  // Only the statement is replaced, so the spaces before it stay and the text needs no indentation
  // of its own. The implicit entity below has no line yet and gets the indentation written out.
  if (!entity.statement_range().empty())
    return apply_text_edits(d, {{entity.statement_start, entity.statement_end, std::move(text)}});
  return insert_statement_line(d, d.source.size(), std::string(entity.indent, ' ') + text);
}

// Renames the entity and every relationship end that names it in one set of edits. Unchanged
// values return the source as it is, before the duplicate check, which would otherwise find the
// entity's own name.
EditResult rename_entity(const EditableDiagram& d, std::size_t index, const std::vector<std::string>& values) {
  const EditableItem& entity = d.items[index];
  if (values == entity.values) return d.source;
  EditableItem copy = entity;
  copy.values = values;
  if (auto ok = validate_item(copy); !ok) return std::unexpected(ok.error());
  const std::string& name = values[0];
  const auto names = entity_names(d);
  if (std::find(names.begin(), names.end(), name) != names.end())
    return std::unexpected("An entity with this name already exists.");
  std::vector<TextEdit> edits;
  // For a block entity the statement takes in the opening brace, so the brace has to be written
  // back.
  const std::string statement = entity.extra == "block" ? name + " {" : name;
  if (!entity.statement_range().empty()) {
    edits.push_back({entity.statement_start, entity.statement_end, statement});
  } else {
    // An implicit entity has no text to replace, so the new name is declared on a line of its own.
    std::string text = d.source.ends_with('\n') ? "" : std::string(d.line_ending);
    text += "    " + statement + std::string(d.line_ending);
    edits.push_back({entity.statement_start, entity.statement_start, std::move(text)});
  }
  for (const auto& it : d.items) {
    if (it.kind != ItemKind::Relationship) continue;
    EditableItem rel = it;
    // Both ends are tested on their own, because a relationship may link an entity to itself.
    if (rel.values[0] == entity.id) rel.values[0] = name;
    if (rel.values[2] == entity.id) rel.values[2] = name;
    if (rel.values != it.values && !it.statement_range().empty())
      edits.push_back({it.statement_start, it.statement_end, item_statement(rel)});
  }
  return apply_text_edits(d, std::move(edits));
}

// Removes the item together with its delete group, whose indexes must be sorted for the binary
// searches below.
EditResult delete_er_item(const EditableDiagram& d, std::size_t index) {
  const auto group = delete_group(d, index);
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t g : group) {
    if (!d.items[g].line_range().empty()) ranges.emplace_back(d.items[g].line_start, d.items[g].line_end);
  }
  auto edits = detail::range_deletions(std::move(ranges));
  // Entities that only the deleted relationships named stay declared.
  std::string declarations;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& it = d.items[i];
    if (it.kind != ItemKind::Entity || !it.statement_range().empty()) continue;
    if (std::binary_search(group.begin(), group.end(), i)) continue;
    // An implicit entity lives on only while a remaining relationship names it. If the one
    // relationship between A and B goes and neither is declared, both lose their last mention, so
    // a line for each is added at the end of the source.
    bool still_named = false;
    for (std::size_t r = 0; r < d.items.size() && !still_named; ++r) {
      const auto& rel = d.items[r];
      still_named = rel.kind == ItemKind::Relationship && !std::binary_search(group.begin(), group.end(), r) &&
                    (rel.values[0] == it.id || rel.values[2] == it.id);
    }
    if (!still_named) declarations += "    " + it.id + std::string(d.line_ending);
  }
  if (!declarations.empty()) {
    if (!d.source.ends_with('\n')) declarations = std::string(d.line_ending) + declarations;
    edits.push_back({d.source.size(), d.source.size(), std::move(declarations)});
  }
  return apply_text_edits(d, std::move(edits));
}

// Swaps the item with the nearest one of the same kind and parent that has lines of its own.
// Implicit entities are skipped as neighbours because they have no text to swap.
EditResult move_er_item(const EditableDiagram& d, std::size_t index, bool later) {
  const EditableItem& item = d.items[index];
  if (item.line_range().empty())
    return std::unexpected("Implicit entities have automatic order. Add a field to declare this entity first.");
  std::vector<std::size_t> siblings;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& s = d.items[i];
    if (s.kind == item.kind && s.parent == item.parent && !s.line_range().empty()) siblings.push_back(i);
  }
  const auto at = std::find(siblings.begin(), siblings.end(), index);
  std::optional<std::size_t> neighbour;
  if (later && at + 1 != siblings.end()) neighbour = *(at + 1);
  if (!later && at != siblings.begin()) neighbour = *(at - 1);
  if (!neighbour) return std::unexpected("Already at the end of this group.");
  // The swap needs the earlier block first, whichever direction was asked for.
  const auto& a = d.items[std::min(index, *neighbour)];
  const auto& b = d.items[std::max(index, *neighbour)];
  return apply_text_edits(d, {detail::swap_texts(d, a.line_start, a.line_end, b.line_start, b.line_end)});
}

}  // namespace

// Builds one indented line for each implicit entity, in item order, and returns an empty string
// when there are none.
std::string implicit_entity_declarations(const EditableDiagram& d) {
  std::string out;
  for (const auto& it : d.items) {
    if (it.kind == ItemKind::Entity && it.statement_range().empty()) out += "    " + it.id + std::string(d.line_ending);
  }
  return out;
}

EditResult apply_er_operation(const EditableDiagram& d, const DiagramEditOperation& op) {
  if (const auto* add = std::get_if<AddItem>(&op)) {
    if (add->kind == ItemKind::Attribute) return add_attribute(d, add->selected);
    return add_item(d, add->kind, add->selected);
  }
  if (std::holds_alternative<IndentItem>(op)) return std::unexpected("ER fields stay inside their owning entity.");
  // AddItem is the alternative without an index, and it has already returned above, so the 0 only
  // keeps the visitor compiling for it.
  const std::size_t index = std::visit(
      [](const auto& o) -> std::size_t {
        if constexpr (requires { o.index; }) return o.index;
        else return 0;
      },
      op);
  if (index >= d.items.size()) return std::unexpected(std::string(kItemGone));
  if (const auto* apply = std::get_if<ApplyProperties>(&op)) {
    if (d.items[index].kind == ItemKind::Entity) return rename_entity(d, index, apply->values);
    return apply_item_properties(d, index, apply->values);
  }
  if (std::holds_alternative<DeleteItem>(op)) return delete_er_item(d, index);
  // Only MoveItem is expected at this point; std::get would throw for another alternative.
  return move_er_item(d, index, std::get<MoveItem>(op).later);
}

}  // namespace diagram_editing

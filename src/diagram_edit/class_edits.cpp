/*
 * Turns an editing operation on a class diagram into new Mermaid source, leaving the diagram it
 * was given untouched. apply_operation picks the handler, which works out line and statement
 * offsets in the parsed source, collects text edits against them and applies these together.
 * Classes that are merely mentioned have no statement of their own, so operations that delete
 * items or move namespaces first write declarations for them. Such preparation parses the text
 * again, which makes old indices and offsets stale; the selected item must then be found again
 * with remap_class_item before the real edit. Errors travel back as messages in the expected
 * result, and no partial source is returned.
 */
#include "diagram_edit/class_edits.h"

#include <algorithm>
#include <map>

#include "diagram_edit/line_edits.h"
#include "diagram_model/class_items.h"
#include "diagram_model/grammar.h"
#include "diagram_model/text_rules.h"

namespace diagram_editing::class_diagram {

namespace {

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// An implicit class, known just from being mentioned elsewhere, has an empty statement range, so
// there is no text of its own to replace or cut out.
bool is_explicit(const EditableItem& it) { return it.statement_start < it.statement_end; }

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// Walks up the parent links from item i. The walk starts at the parent, so an item does not count
// as inside itself and callers must test that case separately. The step limit ends the loop even
// if the parent links form a cycle.
bool inside(const std::vector<EditableItem>& items, std::size_t i, std::size_t ancestor) {
  auto p = items[i].parent;
  for (std::size_t steps = 0; p && steps <= items.size(); ++steps) {
    if (*p == ancestor) return true;
    p = items[*p].parent;
  }
  return false;
}


}  // namespace

std::expected<std::size_t, std::string> closing_brace_line_start(const EditableDiagram& d, const EditableItem& item) {
  const auto start = detail::closing_brace_line_start(d.source, item.line_end);
  if (!start) return refuse("Missing closing brace.");
  return *start;
}

// Returns the offset for a new line and the indent it should have. An empty ns means directly
// below the diagram header with indent 4; otherwise it is the start of the namespace's closing
// brace line, so new text becomes the last content of the block. A namespace indented by 4 gives
// its content an indent of 8.
std::expected<std::pair<std::size_t, std::size_t>, std::string> insertion_point(const EditableDiagram& d,
                                                                                 std::string_view ns) {
  if (ns.empty()) return std::pair{detail::after_line_matching(d.source, {"classDiagram", "classDiagram-v2"}), std::size_t{4}};
  for (const auto& it : d.items) {
    if (it.kind != ItemKind::Namespace || it.values[0] != ns) continue;
    auto offset = closing_brace_line_start(d, it);
    if (!offset) return std::unexpected(offset.error());
    return std::pair{*offset, it.indent + 4};
  }
  return refuse("Choose an existing namespace or None.");
}

// Applies the edits that lie wholly within start..end to just that slice, shifting them to slice
// offsets: for a block at 100..160, an edit at 110..115 becomes 10..15. Edits outside or
// straddling the bounds are dropped, so one edit list can serve several blocks.
std::string block_text_with_edits(std::string_view source, std::size_t start, std::size_t end,
                                  std::vector<TextEdit> edits) {
  std::vector<TextEdit> inner;
  for (auto& e : edits) {
    if (e.start >= start && e.end <= end) inner.push_back({e.start - start, e.end - start, std::move(e.text)});
  }
  return apply_text_edits(source.substr(start, end - start), std::move(inner));
}

std::string insertion_text(const EditableDiagram& d, std::size_t offset, std::string_view text) {
  return detail::whole_lines_at(d, offset, text);
}

// Writes the edited class in place, or rebuilds it at its namespace's insertion point when the
// namespace changed, when the class has no statement yet, or when force is set. On a move, its
// separately written members and standalone stereotype lines go along.
EditResult rewrite_class(const EditableDiagram& d, const EditableItem& item, const EditableItem& edited, bool force) {
  std::vector<const StereotypeStatement*> stereo;
  for (const auto& st : d.stereotypes) {
    if (st.owner == item.id) stereo.push_back(&st);
  }
  std::vector<TextEdit> edits;
  EditableItem written = edited;
  const std::string nl(d.line_ending);
  // With the stereotype field unchanged, just the names already written inline go back on the
  // class statement. The field also covers stereotypes written on other lines, and repeating those
  // here would duplicate them.
  if (edited.values[2] == item.values[2]) {
    std::string inline_names;
    for (const auto* st : stereo) {
      if (st->form == StereotypeForm::Inline) inline_names += (inline_names.empty() ? "" : ", ") + st->name;
    }
    // Writing inline_names even when it is empty clears the names that came from other lines.
    written.values[2] = inline_names;
  } else if (stereo.size() == 1 && stereo[0]->form != StereotypeForm::Inline) {
    // A single stereotype outside the class statement keeps its form: the names are written where
    // it stood, one per line. For "A, B" that gives <<A>> and, on the next line with the same
    // padding, <<B>>; the standalone form also repeats the class id after the name.
    written.values[2].clear();
    const auto* st = stereo[0];
    if (!edited.values[2].empty()) {
      const std::string pad = nl + spaces(st->statement_start - st->line_start);
      std::string lines;
      for (const auto& name : split_trimmed(edited.values[2], ',')) {
        if (!lines.empty()) lines += pad;
        lines += "<<" + name + ">>";
        if (st->form == StereotypeForm::Standalone) lines += " " + item.id;
      }
      edits.push_back({st->statement_start, st->statement_end, std::move(lines)});
    } else {
      // With no names left, the whole line goes, so that no blank line stays behind.
      edits.push_back({st->line_start, st->line_end, {}});
    }
  } else {
    // With several stereotypes, an inline one or none so far, the new names all go on the class
    // statement, and the separate lines are removed so that no name appears twice.
    for (const auto* st : stereo) {
      if (st->form != StereotypeForm::Inline) edits.push_back({st->line_start, st->line_end, {}});
    }
  }
  const bool explicit_class = is_explicit(item);
  if (explicit_class) edits.push_back({item.statement_start, item.statement_end, format_item(written)});
  // An implicit class cannot stop here even if its namespace is unchanged, because it has no
  // statement to edit and must be inserted as a new line.
  if (!force && edited.values[3] == item.values[3] && explicit_class) return apply_text_edits(d, std::move(edits));

  auto point = insertion_point(d, edited.values[3]);
  if (!point) return std::unexpected(point.error());
  const auto [offset, indent] = *point;
  const std::string_view source = d.source;
  std::string moved;
  if (explicit_class) {
    // The edits must be applied before reindenting, since their offsets refer to the text at its
    // old indent.
    moved = reindent_block(block_text_with_edits(source, item.line_start, item.line_end, edits), item.indent, indent);
  } else {
    moved = spaces(indent) + format_item(written) + nl;
  }
  // From here on the old line ranges are deleted whole, so the earlier edits must not be applied
  // to the source a second time. They take effect solely through the copied blocks.
  std::vector<TextEdit> out;
  if (explicit_class) out.push_back({item.line_start, item.line_end, {}});
  auto append = [&](std::string text) {
    if (text.empty()) return;
    // A block taken from the last line of the source may lack a line ending; without one, the next
    // block would run on in the same line. Testing for '\n' covers "\r\n" as well.
    if (!moved.empty() && moved.back() != '\n') moved += nl;
    moved += text;
  };
  for (const auto& m : d.items) {
    if (m.kind != ItemKind::Member || m.extra != item.id || !is_explicit(m)) continue;
    // Members within the class's own lines have already moved with its block; copying them again
    // would double them and produce overlapping deletions.
    if (explicit_class && m.line_start >= item.line_start && m.line_start < item.line_end) continue;
    append(reindent_block(source.substr(m.line_start, m.line_end - m.line_start), m.indent, indent));
    out.push_back({m.line_start, m.line_end, {}});
  }
  for (const auto* st : stereo) {
    if (st->form != StereotypeForm::Standalone) continue;
    // If the stereotype was removed above, the edited slice is empty and nothing is appended,
    // while the old line is still deleted below.
    append(reindent_block(block_text_with_edits(source, st->line_start, st->line_end, edits),
                          st->statement_start - st->line_start, indent));
    out.push_back({st->line_start, st->line_end, {}});
  }
  // The target offset was measured in the unchanged source, as were the deletions, so the edits
  // belong in one call and none of them needs correcting for the others.
  out.push_back({offset, offset, insertion_text(d, offset, moved)});
  return apply_text_edits(d, std::move(out));
}

// Moves a whole namespace block, contents included, to the end of the new parent's block, or below
// the header when the parent is empty. The offsets come from d, while edited supplies the parent
// name and the statement text.
EditResult move_namespace(const EditableDiagram& d, std::size_t index, const EditableItem& edited) {
  if (index >= d.items.size()) return refuse(kItemGone);
  const EditableItem& item = d.items[index];
  const std::string& parent = edited.values[1];
  if (!parent.empty()) {
    std::optional<std::size_t> target;
    for (std::size_t i = 0; i < d.items.size() && !target; ++i) {
      if (d.items[i].kind == ItemKind::Namespace && d.items[i].id == parent) target = i;
    }
    if (!target) return refuse("Choose an existing parent namespace.");
    // Inserting a block inside itself would delete the very text that holds the insertion point,
    // so the namespace itself and anything nested in it are refused as targets.
    if (*target == index || inside(d.items, *target, index))
      return refuse("A namespace cannot be moved into itself or its descendants.");
  }
  auto point = insertion_point(d, parent);
  if (!point) return std::unexpected(point.error());
  const auto [offset, indent] = *point;
  std::string block = d.source.substr(item.line_start, item.line_end - item.line_start);
  // The statement is replaced at block offsets before reindenting: with the line starting at 40
  // and the statement at 44, the replacement begins at 4.
  block.replace(item.statement_start - item.line_start, item.statement_end - item.statement_start, format_item(edited));
  const std::string moved = insertion_text(d, offset, reindent_block(block, item.indent, indent));
  return apply_text_edits(d, {{item.line_start, item.line_end, {}}, {offset, offset, moved}});
}

// Gives implicit classes a plain "class id" line in their namespace and parses the result.
// Afterwards they no longer depend on a mention elsewhere, so removing or moving that mention
// cannot make them vanish.
std::expected<EditableDiagram, std::string> declare_implicit_classes(const EditableDiagram& d) {
  // Keyed by offset, so classes that belong at the same spot are joined in item order into one
  // insertion instead of competing edits at one position.
  std::map<std::size_t, std::string> texts;
  for (const auto& it : d.items) {
    if (it.kind != ItemKind::Class || is_explicit(it)) continue;
    auto point = insertion_point(d, it.values[3]);
    if (!point) return std::unexpected(point.error());
    texts[point->first] += spaces(point->second) + "class " + it.id + std::string(d.line_ending);
  }
  if (texts.empty()) return d;
  std::vector<TextEdit> edits;
  for (auto& [offset, text] : texts) edits.push_back({offset, offset, insertion_text(d, offset, text)});
  return parse_class_diagram(apply_text_edits(d, std::move(edits)));
}

// Moves explicit classes without a namespace that stand after the first namespace item up below
// the diagram header, keeping their relative order. Without namespaces the diagram comes back
// unchanged.
std::expected<EditableDiagram, std::string> hoist_root_classes(const EditableDiagram& d) {
  std::optional<std::size_t> first_ns;
  for (const auto& it : d.items) {
    if (it.kind == ItemKind::Namespace) {
      first_ns = it.line_start;
      break;
    }
  }
  if (!first_ns) return d;
  std::vector<std::string> ids;
  for (const auto& it : d.items) {
    if (it.kind == ItemKind::Class && is_explicit(it) && it.values[3].empty() && it.line_start > *first_ns)
      ids.push_back(it.id);
  }
  EditableDiagram current = d;
  // Insertions all land directly below the header, so the last class has to go first: for A then
  // B, placing B and then A gives A, B again.
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    // Looked up by id in the latest parse, because the previous rewrite shifted offsets and may
    // have changed indices.
    const auto found = std::find_if(current.items.begin(), current.items.end(),
                                    [&](const EditableItem& it) { return it.kind == ItemKind::Class && it.id == *id; });
    if (found == current.items.end()) return refuse("Missing root class.");
    // Passing the same item as old and edited changes no property; force makes the move happen
    // although the namespace stays empty.
    auto source = rewrite_class(current, *found, *found, true);
    if (!source) return std::unexpected(source.error());
    auto parsed = parse_class_diagram(*source);
    if (!parsed) return std::unexpected(parsed.error());
    current = std::move(*parsed);
  }
  return current;
}

// Finds the item of before in after, a fresh parse of the adjusted source. Namespaces and classes
// are matched by kind and id. Other items may have exact twins, so they are matched by content and
// by their position among equals, which relies on equal items keeping their order.
std::expected<std::size_t, std::string> remap_class_item(const EditableDiagram& before, const EditableDiagram& after,
                                                         std::size_t index) {
  if (index >= before.items.size()) return refuse(kItemGone);
  const EditableItem& item = before.items[index];
  if (item.kind == ItemKind::Namespace || item.kind == ItemKind::Class) {
    for (std::size_t i = 0; i < after.items.size(); ++i) {
      if (after.items[i].kind == item.kind && after.items[i].id == item.id) return i;
    }
    return refuse("Selected item no longer exists.");
  }
  auto equal = [&](const EditableItem& a) { return a.kind == item.kind && a.values == item.values && a.extra == item.extra; };
  std::size_t n = 0;
  // Counts the equal items ahead of the selected one. For the third of three identical
  // relationships n is 2, so the loop below passes over two matches and returns the third.
  for (std::size_t i = 0; i < index; ++i) n += equal(before.items[i]);
  for (std::size_t i = 0; i < after.items.size(); ++i) {
    // The count goes down just on a match, because && skips the decrement for other items.
    if (equal(after.items[i]) && n-- == 0) return i;
  }
  return refuse("Selected item no longer exists.");
}

// Unchanged values return the source as it is, which avoids reformatting a statement that the user
// did not alter. New values are validated before any text is built from them.
EditResult apply_class_properties(const EditableDiagram& d, std::size_t index, const std::vector<std::string>& values) {
  if (index >= d.items.size()) return refuse(kItemGone);
  const EditableItem& item = d.items[index];
  if (values == item.values) return d.source;
  EditableItem edited = item;
  edited.values = values;
  if (auto ok = validate_item(edited); !ok) return std::unexpected(ok.error());
  if (item.kind == ItemKind::Class) return rewrite_class(d, item, edited, false);
  // Only a changed parent needs the block to move; a namespace edit that keeps its parent falls
  // through to the plain statement replacement at the end.
  if (item.kind == ItemKind::Namespace && values[1] != item.values[1]) {
    auto declared = declare_implicit_classes(d);
    if (!declared) return std::unexpected(declared.error());
    auto hoisted = hoist_root_classes(*declared);
    if (!hoisted) return std::unexpected(hoisted.error());
    auto at = remap_class_item(d, *hoisted, index);
    if (!at) return std::unexpected(at.error());
    // edited still carries positions from the old parse, so move_namespace reads the block's
    // offsets from the hoisted diagram and takes just the new values from edited.
    return move_namespace(*hoisted, *at, edited);
  }
  // A member directly in a namespace stands outside a class block. Its parent is cleared in the
  // copy so that it is formatted like a member at the top level.
  if (item.kind == ItemKind::Member && item.parent && d.items[*item.parent].kind == ItemKind::Namespace)
    edited.parent.reset();
  return apply_text_edits(d, {{item.statement_start, item.statement_end, format_item(edited)}});
}

// Swaps an item with its nearest sibling. Siblings share kind and parent and have lines of their
// own; members must also belong to the same class. With siblings 2, 5 and 7, moving 5 later swaps
// it with 7, whatever lies between.
EditResult move_item(const EditableDiagram& d, std::size_t index, bool later) {
  if (index >= d.items.size()) return refuse(kItemGone);
  const EditableItem& item = d.items[index];
  if (item.line_start >= item.line_end)
    return refuse("The position of an implicit class is automatic. Edit its name to declare it first.");
  std::vector<std::size_t> siblings;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& s = d.items[i];
    if (s.kind == item.kind && s.line_start < s.line_end && s.parent == item.parent &&
        (item.kind != ItemKind::Member || s.extra == item.extra))
      siblings.push_back(i);
  }
  const auto at = std::find(siblings.begin(), siblings.end(), index);
  if (at == siblings.end()) return refuse("Choose a movable item.");
  if ((later && at + 1 == siblings.end()) || (!later && at == siblings.begin()))
    return refuse("Already at the end of this group.");
  const std::size_t other = later ? *(at + 1) : *(at - 1);
  // The smaller index is taken as the earlier text, which relies on items being listed in source
  // order.
  const EditableItem& e = d.items[std::min(index, other)];
  const EditableItem& l = d.items[std::max(index, other)];
  return apply_text_edits(d, {detail::swap_texts(d, e.line_start, e.line_end, l.line_start, l.line_end)});
}

namespace {

EditResult add_class_item(const EditableDiagram& d, std::optional<std::size_t> selected, ItemKind kind) {
  selected = inside_list(d, selected);
  const EditableItem* sel = selected ? &d.items[*selected] : nullptr;
  switch (kind) {
    case ItemKind::Namespace: {
      const std::string parent = sel && sel->kind == ItemKind::Namespace ? sel->id : std::string();
      const std::string name = unique_id(d.source, "Namespace");
      auto point = insertion_point(d, parent);
      if (!point) return std::unexpected(point.error());
      const std::string pad = spaces(point->second);
      return insert_statement_line(d, point->first, pad + "namespace " + name + " {" + std::string(d.line_ending) + pad + "}");
    }
    case ItemKind::Class: {
      // A new class joins the selected class's namespace or the selected namespace itself; with
      // any other selection, or none, it goes to the top level.
      const std::string ns = !sel ? std::string()
                             : sel->kind == ItemKind::Class     ? sel->values[3]
                             : sel->kind == ItemKind::Namespace ? sel->values[0]
                                                                : std::string();
      const std::string id = unique_id(d.source, "class");
      auto point = insertion_point(d, ns);
      if (!point) return std::unexpected(point.error());
      return insert_statement_line(d, point->first, spaces(point->second) + "class " + id + "[\"New class\"]");
    }
    // The owner is the selected class, or the class of the selected member, or failing both the
    // first class in the diagram.
    case ItemKind::Member: {
      const EditableItem* owner = nullptr;
      if (sel && sel->kind == ItemKind::Class) owner = sel;
      if (sel && sel->kind == ItemKind::Member) {
        for (const auto& it : d.items) {
          if (it.kind == ItemKind::Class && it.id == sel->extra) {
            owner = &it;
            break;
          }
        }
      }
      if (!owner) {
        for (const auto& it : d.items) {
          if (it.kind == ItemKind::Class) {
            owner = &it;
            break;
          }
        }
      }
      if (!owner) return refuse("Add or select a class first.");
      // A class with a brace block gets the bare field before its closing brace. Otherwise the
      // field needs its own "id : field" line, placed at the end of the source or, for a class in
      // a namespace, before that namespace's closing brace.
      if (owner->extra == "block") {
        auto offset = closing_brace_line_start(d, *owner);
        if (!offset) return std::unexpected(offset.error());
        return insert_statement_line(d, *offset, spaces(owner->indent + 4) + "+String newField");
      }
      std::size_t offset = d.source.size();
      std::size_t indent = 4;
      if (!owner->values[3].empty()) {
        auto point = insertion_point(d, owner->values[3]);
        if (!point) return std::unexpected(point.error());
        std::tie(offset, indent) = *point;
      }
      return insert_statement_line(d, offset, spaces(indent) + owner->id + " : +String newField");
    }
    case ItemKind::ClassRelationship: {
      std::vector<std::string> ids;
      for (const auto& it : d.items) {
        if (it.kind == ItemKind::Class) ids.push_back(it.id);
      }
      const std::string first = ids.empty() ? "ClassA" : ids[0];
      // With fewer than two classes, the second end is a fresh id, and the relationship line
      // itself brings that class into being.
      const std::string second = ids.size() >= 2 ? ids[1] : unique_id(d.source, "class");
      return insert_statement_line(d, d.source.size(), "    " + first + " --> " + second + " : relates");
    }
    default: return refuse("This item does not belong to a class diagram.");
  }
}

// Deletes the item with the group that item_group assigns to it. Implicit classes are declared
// first, so deleting a relationship, for example, does not also remove a class that was mentioned
// nowhere else.
EditResult delete_class_item(const EditableDiagram& d, std::size_t index) {
  if (index >= d.items.size()) return refuse(kItemGone);
  auto declared = declare_implicit_classes(d);
  if (!declared) return std::unexpected(declared.error());
  auto at = remap_class_item(d, *declared, index);
  if (!at) return std::unexpected(at.error());
  const auto group = item_group(*declared, *at);
  auto ranges = line_ranges_of(*declared, group);
  const auto ids = class_ids_of(*declared, group);
  // Stereotype statements are kept apart from the items, so their lines must be added by owner;
  // left behind, a standalone one would still name the deleted class.
  for (const auto& st : declared->stereotypes) {
    if (std::find(ids.begin(), ids.end(), st.owner) != ids.end()) ranges.emplace_back(st.line_start, st.line_end);
  }
  return apply_text_edits(*declared, detail::range_deletions(std::move(ranges)));
}

}  // namespace

EditResult apply_operation(const EditableDiagram& d, const DiagramEditOperation& op) {
  return std::visit(
      [&](const auto& o) -> EditResult {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, ApplyProperties>) {
          return apply_class_properties(d, o.index, o.values);
        } else if constexpr (std::is_same_v<T, AddItem>) {
          return add_class_item(d, o.selected, o.kind);
        } else if constexpr (std::is_same_v<T, DeleteItem>) {
          return delete_class_item(d, o.index);
        } else if constexpr (std::is_same_v<T, MoveItem>) {
          if (o.index >= d.items.size()) return refuse(kItemGone);
          if (d.items[o.index].kind != ItemKind::Namespace) return move_item(d, o.index, o.later);
          // Moving a namespace needs the same preparation as changing its parent: declare, hoist,
          // then find the index again. Other kinds are swapped directly in the given source.
          auto declared = declare_implicit_classes(d);
          if (!declared) return std::unexpected(declared.error());
          auto hoisted = hoist_root_classes(*declared);
          if (!hoisted) return std::unexpected(hoisted.error());
          auto at = remap_class_item(d, *hoisted, o.index);
          if (!at) return std::unexpected(at.error());
          return move_item(*hoisted, *at, o.later);
        } else {
          return refuse("Classes and their members use automatic layout.");
        }
      },
      op);
}

}  // namespace diagram_editing::class_diagram

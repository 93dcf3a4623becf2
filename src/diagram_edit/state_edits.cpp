/*
 * Carries out the edits of state diagrams: changing values, adding, deleting and reordering items,
 * and reconnecting transitions. apply_operation picks the handler; each handler checks its input,
 * collects text edits against the unchanged source and applies them in one go, or returns a
 * message and no text. The main concern is implicit states, which have no statement and exist
 * through the transitions that name them: edits that would remove the last such transition write a
 * declaration for the state. add_connected_state and reconnect_transition also parse the new
 * source, because their callers need item indices in it.
 */
#include <algorithm>
#include <map>

#include "diagram_edit/line_edits.h"
#include "diagram_edit/operations.h"
#include "diagram_edit/state_edits.h"
#include "diagram_model/class_items.h"
#include "diagram_model/grammar.h"
#include "diagram_model/labels.h"
#include "diagram_model/parse.h"
#include "diagram_model/state_items.h"
#include "diagram_model/text_rules.h"

namespace diagram_editing::state {

namespace {

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

bool is_state(const EditableItem& it) { return it.kind == ItemKind::State || it.kind == ItemKind::CompositeState; }

// The empty string stands for the top level, the form insertion_point passes to resolve_container.
std::string container_value(const EditableDiagram& d, std::optional<std::size_t> parent) {
  return parent ? d.items[*parent].id : std::string();
}

// Index of the container within `values`: 1 for states, 3 for notes and transitions. It must match
// the order in which add_state_item fills them.
std::size_t container_property(ItemKind kind) {
  return kind == ItemKind::State || kind == ItemKind::CompositeState ? 1 : 3;
}

std::string spaces(std::size_t n) { return std::string(n, ' '); }

}  // namespace

namespace structure {

// Returns the offset for new lines and their indentation. At the top level that is behind the
// header line with 4 spaces, so new text comes before the existing items. In a composite it is the
// start of the closing brace's line, so new text comes last; a composite indented by 4 gives 8.
std::expected<std::pair<std::size_t, std::size_t>, std::string> insertion_point(const EditableDiagram& d,
                                                                                 std::string_view container) {
  auto resolved = resolve_container(d, container);
  if (!resolved) return std::unexpected(resolved.error());
  const std::string_view source = d.source;
  if (!*resolved) return std::pair{detail::after_line_matching(source, {"stateDiagram", "stateDiagram-v2"}), std::size_t{4}};
  const EditableItem& c = d.items[**resolved];
  const auto start = detail::closing_brace_line_start(source, c.line_end);
  if (!start) return refuse("Missing composite closing brace.");
  return std::pair{*start, c.indent + 4};
}

std::string insertion_text(const EditableDiagram& d, std::size_t position, std::string_view text) {
  return detail::whole_lines_at(d, position, text);
}

void insertions_to_edits(const EditableDiagram& d, const std::map<std::size_t, std::string>& pending,
                         std::vector<TextEdit>& edits) {
  for (const auto& [position, text] : pending) edits.push_back({position, position, insertion_text(d, position, text)});
}

// A formatted item can span several lines broken by '\n'. Each break becomes the document's own
// line ending, so an edit doesn't mix two styles.
std::string statement_text(const EditableDiagram& d, const EditableItem& item) {
  const std::string raw = format_state_item(item);
  if (d.line_ending == "\n") return raw;
  std::string out;
  for (char c : raw) {
    if (c == '\n') out += d.line_ending;
    else out += c;
  }
  return out;
}

// Uses the transition's indentation because the declaration goes on the line directly above it.
std::string declaration_text(const EditableItem& transition, const EditableDiagram& d, const EditableItem& state) {
  return spaces(transition.indent) + statement_text(d, state) + std::string(d.line_ending);
}

// Tells whether implicit state `s` would vanish once `old_t` becomes `new_t`. It survives if the
// transition stays in its container and still names it, or if another transition there does.
// Changing the lone "A --> B" to "A --> C" orphans B but not A.
bool is_orphaned_by_edit(const EditableItem& old_t, const EditableItem& new_t, const EditableDiagram& d,
                         std::size_t transition, const EditableItem& s) {
  if (!is_state(s) || s.statement_start < s.statement_end) return false;
  if (s.parent != old_t.parent) return false;
  if (s.id != old_t.values[0] && s.id != old_t.values[1]) return false;
  if (new_t.values[3] == old_t.values[3] && (new_t.values[0] == s.id || new_t.values[1] == s.id)) return false;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& t = d.items[i];
    if (i != transition && t.kind == ItemKind::Transition && t.parent == old_t.parent &&
        (t.values[0] == s.id || t.values[1] == s.id))
      return false;
  }
  return true;
}

// Finds the notes and transitions that name `s` within its own container; these have to move along
// with it.
bool is_related_item(const EditableItem& s, const EditableItem& item) {
  if (item.parent != s.parent) return false;
  if (item.kind == ItemKind::Transition) return item.values[0] == s.id || item.values[1] == s.id;
  return item.kind == ItemKind::StateNote && item.values[0] == s.id;
}

std::string reindent_block(std::string_view text, std::size_t old_indent, std::size_t new_indent) {
  return class_diagram::reindent_block(text, old_indent, new_indent);
}

// Writes new values for an item and moves its text when the container value changes. Within the
// same container only the statement is replaced, or a first one is inserted for an implicit state.
// Otherwise the item's whole lines, and for a state its related notes and transitions, are cut and
// pasted at the new container's insertion point.
EditResult apply_properties(const EditableDiagram& d, std::size_t index, const std::vector<std::string>& values) {
  if (index >= d.items.size()) return refuse(kItemGone);
  const EditableItem& item = d.items[index];
  // Unchanged values return the source as it is, so opening and confirming an item doesn't
  // reformat its statement.
  if (values == item.values) return d.source;
  EditableItem candidate = item;
  candidate.values = values;
  if (auto ok = validate_item(candidate); !ok) return std::unexpected(ok.error());
  const std::string& container = values[container_property(item.kind)];
  auto resolved = resolve_container(d, container);
  if (!resolved) return std::unexpected(resolved.error());
  // A composite moved into its own subtree would have its insertion point inside the very lines
  // being cut.
  if (is_state(item) && *resolved && in_subtree(d.items, **resolved, index))
    return refuse("A state cannot be placed inside itself or its descendants.");
  std::vector<TextEdit> edits;
  if (item.kind == ItemKind::Transition) {
    std::string declarations;
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      if (is_orphaned_by_edit(item, candidate, d, index, d.items[i]))
        declarations += declaration_text(item, d, d.items[i]);
    }
    // This insertion shares its offset with the cut of the transition's lines when the transition
    // moves. apply_text_edits applies the empty range last, so the declarations stay behind in the
    // old container.
    if (!declarations.empty()) edits.push_back({item.line_start, item.line_start, std::move(declarations)});
  }
  const bool has_statement = item.statement_start < item.statement_end;
  // Two empty optionals compare equal, so staying at the top level also counts as the same
  // container.
  if (*resolved == item.parent) {
    if (has_statement) {
      edits.push_back({item.statement_start, item.statement_end, statement_text(d, candidate)});
      return apply_text_edits(d, std::move(edits));
    }
    auto point = insertion_point(d, container);
    if (!point) return std::unexpected(point.error());
    return insert_statement_line(d, point->first, spaces(point->second) + statement_text(d, candidate));
  }
  // Collects what follows a moved state. Notes always can; a transition can only if both ends are
  // the state itself or kStartEnd, as any other end would be left behind in the old container. One
  // transition to a sibling refuses the whole move.
  std::vector<std::size_t> related;
  if (is_state(item)) {
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      if (i == index || !is_related_item(item, d.items[i])) continue;
      const auto& r = d.items[i];
      if (r.kind == ItemKind::Transition) {
        auto self_or_pseudo = [&](const std::string& v) { return v == item.id || v == kStartEnd; };
        if (!self_or_pseudo(r.values[0]) || !self_or_pseudo(r.values[1]))
          return refuse(
              "This state has transitions to siblings in its current container. Remove or reconnect those transitions "
              "before moving it.");
      }
      related.push_back(i);
    }
  }
  auto point = insertion_point(d, container);
  if (!point) return std::unexpected(point.error());
  const auto [position, indent] = *point;
  const std::string_view source = d.source;
  std::string moved;
  if (has_statement) {
    // Takes the full lines and swaps in the new statement at offsets relative to the block. With a
    // line start of 40 and a statement from 44 to 60, characters 4 to 20 are replaced and
    // everything else in the lines is kept.
    std::string block(source.substr(item.line_start, item.line_end - item.line_start));
    block.replace(item.statement_start - item.line_start, item.statement_end - item.statement_start,
                  statement_text(d, candidate));
    moved = reindent_block(block, item.indent, indent);
  } else {
    // An implicit state has no lines to carry over, so the move gives it its first declaration.
    moved = spaces(indent) + statement_text(d, candidate) + std::string(d.line_ending);
  }
  if (item.line_start < item.line_end) edits.push_back({item.line_start, item.line_end, {}});
  // The candidate keeps its id, so these lines still name the right state after the move. They
  // follow it in source order, each shifted from its own indentation to the new one.
  for (std::size_t r : related) {
    const auto& it = d.items[r];
    // The last line of the source may lack a line ending; without this the next item would
    // continue on the same line.
    if (moved.empty() || moved.back() != '\n') moved += d.line_ending;
    moved += reindent_block(source.substr(it.line_start, it.line_end - it.line_start), it.indent, indent);
    edits.push_back({it.line_start, it.line_end, {}});
  }
  edits.push_back({position, position, insertion_text(d, position, moved)});
  return apply_text_edits(d, std::move(edits));
}

}  // namespace structure

std::string item_text(const EditableDiagram& d, std::size_t start, std::size_t end) {
  std::string out = d.source.substr(start, end - start);
  if (out.empty() || out.back() != '\n') out += d.line_ending;
  return out;
}

// Lists what must go when an item is deleted. For a state that is its subtree plus each note or
// transition naming a state of the subtree, wherever it stands. The indices come out in ascending
// order, which the binary search in delete_state_item relies on.
std::vector<std::size_t> item_group(const EditableDiagram& d, std::size_t index) {
  if (index >= d.items.size()) return {};
  const EditableItem& s = d.items[index];
  if (!is_state(s)) return {index};
  const auto ids = subtree_state_ids(d, index);
  auto named = [&](const std::string& v) { return std::find(ids.begin(), ids.end(), v) != ids.end(); };
  std::vector<std::size_t> group;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& x = d.items[i];
    if (in_subtree(d.items, i, index) || (x.kind == ItemKind::StateNote && named(x.values[0])) ||
        (x.kind == ItemKind::Transition && (named(x.values[0]) || named(x.values[1]))))
      group.push_back(i);
  }
  return group;
}

namespace {

EditResult add_state_item(const EditableDiagram& d, std::optional<std::size_t> selected, ItemKind kind) {
  if (kind != ItemKind::State && kind != ItemKind::CompositeState && kind != ItemKind::StateNote &&
      kind != ItemKind::Transition)
    return refuse("Choose a State diagram item.");
  // Must run first, since the code below reads d.items[*selected] without a further range test.
  selected = inside_list(d, selected);
  std::optional<std::size_t> container;
  if (selected) {
    const EditableItem& sel = d.items[*selected];
    // A new item goes inside a selected composite. A note goes beside it instead, because it
    // attaches to the composite as a whole and belongs in the same container as its target.
    if (kind == ItemKind::StateNote || sel.kind != ItemKind::CompositeState) container = sel.parent;
    else container = selected;
  }
  const std::string value = container_value(d, container);
  std::vector<std::string> states;
  for (const auto& it : d.items) {
    if (is_state(it) && it.parent == container) states.push_back(it.id);
  }
  EditableItem item;
  item.kind = kind;
  item.parent = container;
  switch (kind) {
    case ItemKind::State:
      item.id = unique_id(d.source, "state");
      item.values = {"New state", value, "Normal"};
      break;
    case ItemKind::CompositeState:
      item.id = unique_id(d.source, "Composite");
      item.values = {"New composite", value};
      break;
    case ItemKind::Transition: {
      const std::string fresh = unique_id(d.source, "state");
      const std::string from = states.empty() ? std::string(kStartEnd) : states[0];
      // With no states the result runs from kStartEnd to a fresh id, which the transition alone
      // brings into being. With only A it runs from A to kStartEnd, and with A, B and C from A to
      // B.
      const std::string to = states.size() >= 2 ? states[1] : states.size() == 1 ? std::string(kStartEnd) : fresh;
      item.values = {from, to, "Event", value};
      break;
    }
    default: {
      // The target is the selected state, else the state a selected note is attached to, else the
      // first state of the container.
      std::optional<std::string> attached;
      if (selected && is_state(d.items[*selected])) attached = d.items[*selected].id;
      else if (selected && d.items[*selected].kind == ItemKind::StateNote) attached = d.items[*selected].values[0];
      else if (!states.empty()) attached = states[0];
      if (!attached) return refuse("Add or select a state before adding a note.");
      item.values = {*attached, "Right", "New note", value};
    }
  }
  if (auto ok = validate_item(item); !ok) return std::unexpected(ok.error());
  auto point = structure::insertion_point(d, value);
  if (!point) return std::unexpected(point.error());
  const auto [position, indent] = *point;
  std::string text = spaces(indent) + structure::statement_text(d, item);
  // The statement of a composite leaves its block open, so the closing brace is added on its own
  // line at the same indentation.
  if (kind == ItemKind::CompositeState) text += std::string(d.line_ending) + spaces(indent) + "}";
  return insert_statement_line(d, position, text);
}

// Deletes the item's group and declares the implicit states that remain but lose their last
// transition. With "A --> B" and both implicit, deleting A takes the transition along, and B is
// written out as a statement of its own.
EditResult delete_state_item(const EditableDiagram& d, std::size_t index) {
  if (index >= d.items.size()) return refuse(kItemGone);
  const auto group = item_group(d, index);
  auto edits = detail::range_deletions(line_ranges_of(d, group));
  auto grouped = [&](std::size_t i) { return std::binary_search(group.begin(), group.end(), i); };
  std::map<std::size_t, std::string> pending;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& s = d.items[i];
    // Declared states keep their own statement, and states inside a deleted composite are in the
    // group themselves, so neither needs rescuing.
    if (!is_state(s) || s.statement_start < s.statement_end || grouped(i)) continue;
    bool named = false;
    for (std::size_t t = 0; t < d.items.size() && !named; ++t) {
      const auto& tr = d.items[t];
      named = tr.kind == ItemKind::Transition && !grouped(t) && (tr.values[0] == s.id || tr.values[1] == s.id);
    }
    if (named) continue;
    auto point = structure::insertion_point(d, container_value(d, s.parent));
    if (!point) return std::unexpected(point.error());
    // States that share an insertion point are joined into one text, in item order, and become a
    // single edit.
    pending[point->first] += spaces(point->second) + structure::statement_text(d, s) + std::string(d.line_ending);
  }
  structure::insertions_to_edits(d, pending, edits);
  return apply_text_edits(d, std::move(edits));
}

// Swaps an item with its nearest neighbour of the same sort in the same container. With siblings
// at 2, 5 and 9, moving 5 later swaps it with 9, whatever other items lie between them.
EditResult move_state_item(const EditableDiagram& d, std::size_t index, bool later) {
  if (index >= d.items.size()) return refuse(kItemGone);
  const EditableItem& item = d.items[index];
  if (item.line_start >= item.line_end)
    return refuse("Implicit states have automatic order. Edit the display name to declare this state first.");
  std::vector<std::size_t> siblings;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& s = d.items[i];
    if (s.parent != item.parent || s.line_start >= s.line_end) continue;
    // Simple and composite states form one order together, while other kinds are ordered among
    // themselves. Implicit states have no lines to swap and were skipped above.
    if (is_state(item) ? is_state(s) : s.kind == item.kind) siblings.push_back(i);
  }
  const auto at = std::find(siblings.begin(), siblings.end(), index);
  if (at == siblings.end()) return refuse("Choose a movable State item.");
  if ((!later && at == siblings.begin()) || (later && at + 1 == siblings.end()))
    return refuse("Already at the end of this group.");
  const std::size_t other = later ? *(at + 1) : *(at - 1);
  const EditableItem& e = d.items[std::min(index, other)];
  const EditableItem& l = d.items[std::max(index, other)];
  return apply_text_edits(d, {detail::swap_texts(d, e.line_start, e.line_end, l.line_start, l.line_end)});
}

}  // namespace

// Operations other than these four are refused. Moving between containers is done through
// ApplyProperties, with a new container value.
EditResult apply_operation(const EditableDiagram& d, const DiagramEditOperation& op) {
  return std::visit(
      [&](const auto& o) -> EditResult {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, ApplyProperties>) return structure::apply_properties(d, o.index, o.values);
        else if constexpr (std::is_same_v<T, AddItem>) return add_state_item(d, o.selected, o.kind);
        else if constexpr (std::is_same_v<T, DeleteItem>) return delete_state_item(d, o.index);
        else if constexpr (std::is_same_v<T, MoveItem>) return move_state_item(d, o.index, o.later);
        else return refuse("Choose Parent state to move a state between containers.");
      },
      op);
}

// Adds a new state beside the given one and an unlabelled transition to it, then returns the new
// source with the new state's index in it.
std::expected<std::pair<std::string, std::size_t>, std::string> add_connected_state(const EditableDiagram& d,
                                                                                    std::size_t index) {
  if (index >= d.items.size()) return refuse(kItemGone);
  const EditableItem& s = d.items[index];
  const std::string id = unique_id(d.source, "state");
  const std::string value = container_value(d, s.parent);
  EditableItem state;
  state.kind = ItemKind::State;
  state.id = id;
  state.parent = s.parent;
  state.values = {"New state", value, "Normal"};
  EditableItem transition;
  transition.kind = ItemKind::Transition;
  transition.parent = s.parent;
  transition.values = {s.id, id, "", value};
  if (auto ok = validate_item(state); !ok) return std::unexpected(ok.error());
  if (auto ok = validate_item(transition); !ok) return std::unexpected(ok.error());
  auto point = structure::insertion_point(d, value);
  if (!point) return std::unexpected(point.error());
  const auto [position, indent] = *point;
  // Both statements go in as one insertion, so no intermediate source holds one without the other.
  std::string source = insert_statement_line(d, position,
                                             spaces(indent) + structure::statement_text(d, state) +
                                                 std::string(d.line_ending) + spaces(indent) +
                                                 structure::statement_text(d, transition));
  // The insertion can land before existing items and shift their indices, so the new state is
  // looked up by its unique id in the parsed result.
  auto parsed = parse_editable_diagram(source);
  if (!parsed) return std::unexpected(parsed.error());
  for (std::size_t i = 0; i < parsed->items.size(); ++i) {
    if (parsed->items[i].kind == ItemKind::State && parsed->items[i].id == id) return std::pair{std::move(source), i};
  }
  return refuse("The new state could not be identified safely.");
}

}  // namespace diagram_editing::state

namespace diagram_editing {

// Direction counts but the label doesn't: A to B twice is parallel, A to B and B to A is not.
// `index` is left out so that a transition isn't compared with itself.
bool has_parallel_transition(const std::vector<EditableItem>& items, std::size_t index,
                             std::optional<std::size_t> container, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& t = items[i];
    if (i != index && t.kind == ItemKind::Transition && t.parent == container && t.values[0] == values[0] &&
        t.values[1] == values[1])
      return true;
  }
  return false;
}

// Points one end of a transition at another state of the same container. The result pairs the new
// source with a map that gives, for each item of the new source, its index in the old one.
MappedEditResult reconnect_transition(const EditableDiagram& d, std::size_t transition, bool from_end,
                                      std::size_t state_index) {
  if (transition >= d.items.size() || state_index >= d.items.size()) return std::unexpected(std::string(kItemGone));
  const EditableItem& t = d.items[transition];
  if (d.kind != EditableDiagramKind::State || t.kind != ItemKind::Transition)
    return std::unexpected("Select a State transition.");
  const EditableItem& target = d.items[state_index];
  if ((target.kind != ItemKind::State && target.kind != ItemKind::CompositeState) || target.parent != t.parent)
    return std::unexpected("Choose a direct state in the transition's container.");
  std::vector<std::string> values = t.values;
  values[from_end ? 0 : 1] = target.id;
  // Dropping an end back on its current state changes nothing, so the two checks below are
  // skipped.
  if (values != t.values) {
    if (has_parallel_transition(d.items, transition, t.parent, values))
      return std::unexpected("A transition between these states already exists.");
    // The kind is tested before values[2] is read, because composite states carry only two values.
    if (values[0] == values[1] && target.kind == ItemKind::State && target.values[2] != "Normal")
      return std::unexpected("A special state cannot connect to itself.");
  }
  // Going through ApplyProperties also declares an implicit state that loses its last transition
  // here; otherwise it would be missing from the new source and the mapping would fail.
  auto source = apply_operation(d, ApplyProperties{values, transition});
  if (!source) return std::unexpected(source.error());
  auto parsed = parse_editable_diagram(*source);
  if (!parsed) return std::unexpected(parsed.error());
  std::vector<std::size_t> map;
  std::vector<std::size_t> seen(kItemKindCount, 0);
  for (const auto& now : parsed->items) {
    std::optional<std::size_t> old;
    // States are matched by id, because gaining a declaration can change their position. Other
    // items keep their order within their kind, so the n-th one maps to the old n-th one.
    if (now.kind == ItemKind::State || now.kind == ItemKind::CompositeState) {
      old = find_item_by_kind_and_id(d.items, now.kind, now.id);
    } else {
      std::size_t n = seen[static_cast<std::size_t>(now.kind)]++;
      for (std::size_t i = 0; i < d.items.size(); ++i) {
        // `n` counts down only on items of the same kind. For the second transition it starts at
        // 1, passes the first match and stops at the next.
        if (d.items[i].kind == now.kind && n-- == 0) {
          old = i;
          break;
        }
      }
    }
    if (!old) return std::unexpected("The transition cannot be mapped safely. Use Source.");
    map.push_back(*old);
  }
  // If an old item disappeared, each remaining one could still find its partner above, so only the
  // count reveals the loss.
  if (parsed->items.size() != d.items.size()) return std::unexpected("Reconnecting must preserve every existing item.");
  return std::pair{std::move(*source), std::move(map)};
}

}  // namespace diagram_editing

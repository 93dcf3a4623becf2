/*
 * Turns gestures on a parsed diagram, such as retyping a label, dragging a card or task, or
 * reconnecting a relationship, into new source text. The diagram passed in is never changed: a
 * gesture checks its input, builds new values or text edits, and returns the resulting source or
 * an error text. Where a CanvasEdit is returned, its map holds, for each new item, the index that
 * item had before. Line moves work the map out from source offsets, while class and ER edits parse
 * the new text and match items by kind and id. The helpers at the end build the edits and the
 * expected order for moving a whole branch, and compare the result with the old diagram.
 */
#include "diagram_edit/canvas.h"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "diagram_edit/class_edits.h"
#include "diagram_edit/sequence_edits.h"
#include "diagram_model/grammar.h"
#include "diagram_model/labels.h"
#include "diagram_model/parse.h"

namespace diagram_editing {

namespace {

// The unexpected value converts to any expected type with a string error, so functions with
// different result types share this helper.
std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// The map for an edit that moves nothing: identity(3) is {0, 1, 2}.
std::vector<std::size_t> identity(std::size_t n) {
  std::vector<std::size_t> map(n);
  std::iota(map.begin(), map.end(), 0);
  return map;
}

// A gesture with no effect counts as a success with the same source, not as a refusal.
CanvasResult unchanged(const EditableDiagram& d) { return CanvasEdit{d.source, identity(d.items.size())}; }

// The old indices without `moved`, with `moved` put before the first whose
// line starts at or after `destination`.
std::vector<std::size_t> order_after_move(const EditableDiagram& d, std::size_t moved, std::size_t destination) {
  // This relies on items standing in source order. With lines starting at 0, 10, 20 and 30, moving
  // item 0 to destination 30 gives {1, 2, 0, 3}, because item 3 is the first that starts at or
  // after 30.
  std::vector<std::size_t> order;
  bool placed = false;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (i == moved) continue;
    if (!placed && d.items[i].line_start >= destination) {
      order.push_back(moved);
      placed = true;
    }
    order.push_back(i);
  }
  // No other item starts at or after the destination, so the moved one becomes the last.
  if (!placed) order.push_back(moved);
  return order;
}

// Moves a whole line to `destination`; `text` is what is written there.
std::expected<std::string, std::string> move_line(const EditableDiagram& d, const EditableItem& item,
                                                  std::size_t destination, std::string text) {
  // The last line of a source may lack a line break. Without one added here, the moved line would
  // run into the line that follows it at its new place.
  if (text.empty() || text.back() != '\n') text += d.line_ending;
  // The same problem from the other side, when the destination is the end of a text without a
  // final break. Moving "a" to the end of "a\nb" inserts "\na\n" after "b" and gives "b\na\n".
  if (destination != 0 && d.source[destination - 1] != '\n') text = std::string(d.line_ending) + text;
  // Both edits are in offsets of the old source, so the destination is not corrected for the
  // removed line.
  std::string source = apply_text_edits(d, {{item.line_start, item.line_end, {}}, {destination, destination, std::move(text)}});
  // The parse serves only as a check: a move that leaves an invalid diagram returns the parser's
  // error instead of the text.
  if (auto parsed = parse_editable_diagram(source); !parsed) return std::unexpected(parsed.error());
  return source;
}

// Gives the date in UTC as YYYY-MM-DD, which near midnight can differ from the user's local date.
std::string today_utc() {
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day ymd{days};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// Takes the complete list of values, not just the changed one, so callers copy the item's values
// and replace a single slot. Mapping runs on the edited source against the old items, and its
// failure fails the whole edit.
CanvasResult apply_and_map_sequence(const EditableDiagram& d, std::size_t index, std::vector<std::string> values) {
  auto source = apply_operation(d, ApplyProperties{std::move(values), index});
  if (!source) return std::unexpected(source.error());
  auto mapped = map_sequence_items(d.items, std::move(*source));
  if (!mapped) return std::unexpected(mapped.error());
  return CanvasEdit{std::move(mapped->source), std::move(mapped->item_map)};
}

// Lets class and ER diagrams share one code path. Both keep the "from" id in slot 0, but the "to"
// id is in slot 1 for a class relationship and in slot 2 for ER, where slot 1 holds the
// cardinality of the first end.
struct RelationalKinds {
  ItemKind node;
  ItemKind field;
  ItemKind connection;
  std::size_t to;  // the "to" value of a connection
};

// An empty result means the diagram is neither class nor ER, and callers refuse the gesture on it.
std::optional<RelationalKinds> relational_kinds(EditableDiagramKind k) {
  if (k == EditableDiagramKind::Class) return RelationalKinds{ItemKind::Class, ItemKind::Member, ItemKind::ClassRelationship, 1};
  if (k == EditableDiagramKind::Er) return RelationalKinds{ItemKind::Entity, ItemKind::Attribute, ItemKind::Relationship, 2};
  return std::nullopt;
}

}  // namespace

// --- sequence, gantt, timeline, pie and kanban gestures ---

CanvasResult edit_sequence_item_text(const EditableDiagram& d, std::size_t index, const std::string& text) {
  if (index >= d.items.size()) return refuse(kItemGone);
  const EditableItem& item = d.items[index];
  // The slot of the visible text: 0 for a participant, 3 for a message or note. 99 marks kinds
  // that cannot be edited this way and is refused below before it could be used as an index.
  std::size_t slot = 0;
  if (item.kind == ItemKind::Message || item.kind == ItemKind::Note) slot = 3;
  else if (item.kind != ItemKind::Participant) slot = 99;
  if (d.kind != EditableDiagramKind::Sequence || slot == 99) return refuse("This item uses the property editor or Source.");
  auto values = item.values;
  values[slot] = text;
  return apply_and_map_sequence(d, index, std::move(values));
}

CanvasResult move_message_endpoint(const EditableDiagram& d, std::size_t message, bool sender, std::size_t participant) {
  if (message >= d.items.size() || participant >= d.items.size()) return refuse(kItemGone);
  if (d.kind != EditableDiagramKind::Sequence || d.items[message].kind != ItemKind::Message ||
      d.items[participant].kind != ItemKind::Participant)
    return refuse("Choose an existing Sequence participant for the message endpoint.");
  auto values = d.items[message].values;
  // Slot 0 is the sender and slot 1 the receiver; the other end keeps its value. The participant's
  // id is written, since that is what messages refer to.
  values[sender ? 0 : 1] = d.items[participant].id;
  return apply_and_map_sequence(d, message, std::move(values));
}

// Gives the last direct child task in source order, or nothing for a section without tasks. Tasks
// outside any section have no parent and never match.
std::optional<std::size_t> last_task_in_section(const EditableDiagram& d, std::size_t section) {
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i].kind == ItemKind::Task && d.items[i].parent == section) last = i;
  }
  return last;
}

// A task that starts after another one has an empty slot 1, so it is passed over.
std::optional<std::size_t> first_dated_task(const EditableDiagram& d) {
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i].kind == ItemKind::Task && !d.items[i].values[1].empty()) return i;
  }
  return std::nullopt;
}

// Works in two steps: AddItem puts in an item with default values, then the new text is parsed and
// the item's values are filled in to suit the selection. Returns the source and the new item's
// index.
std::expected<std::pair<std::string, std::size_t>, std::string> add_temporal_item(const EditableDiagram& d,
                                                                                  std::size_t selected) {
  if (selected >= d.items.size()) return refuse(kItemGone);
  const EditableItem& sel = d.items[selected];
  ItemKind kind;
  if (d.kind == EditableDiagramKind::Gantt && (sel.kind == ItemKind::Section || sel.kind == ItemKind::Task))
    kind = ItemKind::Task;
  else if (d.kind == EditableDiagramKind::Timeline && (sel.kind == ItemKind::Section || sel.kind == ItemKind::Event))
    kind = ItemKind::Event;
  else
    return refuse("Choose a task, event or temporal section.");
  // The section the new item goes into: the selected one, or the one around the selected item. It
  // stays empty for an item outside sections.
  const std::optional<std::size_t> section = sel.kind == ItemKind::Section ? std::optional(selected) : sel.parent;
  // Works out the index the new item will have, which must agree with where AddItem puts it,
  // because its values are read and written there. In a section that is just past the section's
  // last item; otherwise it is before the first section, or at the end if there is none. With a
  // task, a section and a task, selecting item 0 gives 1.
  std::size_t position = d.items.size();
  if (section) {
    position = next_sibling_index(d, *section);
  } else {
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      if (d.items[i].kind == ItemKind::Section) {
        position = i;
        break;
      }
    }
  }
  auto added = apply_operation(d, AddItem{selected, kind});
  if (!added) return std::unexpected(added.error());
  auto parsed = parse_editable_diagram(*added);
  if (!parsed) return std::unexpected(parsed.error());
  if (position >= parsed->items.size()) return refuse(kItemGone);
  // Starting from the added item's own values keeps the defaults, such as its name, in the slots
  // not set below.
  auto values = parsed->items[position].values;
  if (kind == ItemKind::Task) {
    // The task to take the timing from: the selected one, or the last in the selected section. An
    // empty section has none.
    std::optional<std::size_t> reference;
    if (sel.kind == ItemKind::Task) reference = selected;
    else reference = last_task_in_section(d, selected);
    if (reference && !d.items[*reference].id.empty()) {
      // A reference with an id can be followed: for id t7 the date is cleared and slot 3 becomes
      // t7.
      values[1].clear();
      values[3] = d.items[*reference].id;
    } else if (reference) {
      // A task without an id cannot be referred to, so the new one copies its start date and its
      // own reference.
      values[1] = d.items[*reference].values[1];
      values[3] = d.items[*reference].values[3];
    } else if (auto dated = first_dated_task(d)) {
      // With no reference, the new task takes the start of the first dated task, and today's date
      // if the chart has none.
      values[1] = d.items[*dated].values[1];
    } else {
      values[1] = today_utc();
    }
  } else if (sel.kind == ItemKind::Event) {
    // A new event next to a selected one shares its slot 0; with a section selected the default
    // stays.
    values[0] = sel.values[0];
  }
  // The index belongs to the parsed text with the added item, so the values are applied to that
  // diagram and not to d.
  auto source = apply_operation(*parsed, ApplyProperties{values, position});
  if (!source) return std::unexpected(source.error());
  return std::pair{std::move(*source), position};
}

// An empty section means the item leaves its section and goes above the first one.
CanvasResult move_temporal_item(const EditableDiagram& d, std::size_t index, std::optional<std::size_t> section) {
  if (index >= d.items.size() || (section && *section >= d.items.size())) return refuse(kItemGone);
  const EditableItem& item = d.items[index];
  if (!((d.kind == EditableDiagramKind::Gantt && item.kind == ItemKind::Task) ||
        (d.kind == EditableDiagramKind::Timeline && item.kind == ItemKind::Event)))
    return refuse("Choose a Gantt task or Timeline event.");
  std::size_t destination = 0;
  if (section) {
    if (d.items[*section].kind != ItemKind::Section) return refuse("Choose an existing section.");
    // Dropping an item on its own section does nothing, even if it is not the last one there.
    if (item.parent == section) return unchanged(d);
    // The item before the next sibling is the section's last one, or the section itself if it is
    // empty. For a section at 2 with tasks 3 and 4 the next sibling is 5, so the line goes after
    // item 4.
    destination = d.items[next_sibling_index(d, *section) - 1].line_end;
  } else {
    if (!item.parent) return unchanged(d);
    // The item has a parent here, so this counts on a section being present and uses the result
    // without a check.
    const auto first = std::find_if(d.items.begin(), d.items.end(),
                                    [](const EditableItem& it) { return it.kind == ItemKind::Section; });
    destination = first->line_start;
  }
  auto source = move_line(d, item, destination, d.source.substr(item.line_start, item.line_end - item.line_start));
  if (!source) return std::unexpected(source.error());
  // The order uses the same old offsets as the move, so both must be given the same destination.
  return CanvasEdit{std::move(*source), order_after_move(d, index, destination)};
}

EditResult add_pie_slice(const EditableDiagram& d, const std::string& category, const std::string& value) {
  if (d.kind != EditableDiagramKind::Pie) return refuse("Choose a Pie diagram.");
  auto added = apply_operation(d, AddItem{std::nullopt, ItemKind::Slice});
  if (!added) return added;
  auto parsed = parse_editable_diagram(*added);
  if (!parsed) return std::unexpected(parsed.error());
  // The new slice is taken to be the last item, which is why its values are written at size - 1.
  return apply_operation(*parsed, ApplyProperties{{category, value}, parsed->items.size() - 1});
}

// Dropping on a column puts the card at its end; dropping on a card puts it directly before that
// card, in that card's column.
CanvasResult move_kanban_card(const EditableDiagram& d, std::size_t card, std::size_t target) {
  if (card >= d.items.size() || target >= d.items.size()) return refuse(kItemGone);
  const EditableItem& item = d.items[card];
  if (d.kind != EditableDiagramKind::Kanban || item.kind != ItemKind::Card) return refuse("Choose a Kanban card.");
  const EditableItem& t = d.items[target];
  std::size_t destination = 0;
  std::size_t column = 0;
  if (t.kind == ItemKind::Column) {
    destination = d.items[next_sibling_index(d, target) - 1].line_end;
    column = target;
  } else if (t.kind == ItemKind::Card) {
    if (!t.parent) return refuse("Choose a card inside a column.");
    destination = t.line_start;
    column = *t.parent;
  } else {
    return refuse("Drop onto a column or card.");
  }
  auto order = order_after_move(d, card, destination);
  // Dropping a card on itself, on the next card of its column or, for the column's last card, on
  // its own column leaves the order as it was, so no text is edited.
  if (order == identity(d.items.size()) && item.parent == column) return unchanged(d);
  // Indentation decides which column a card belongs to, so the moved card takes the indent of the
  // target column's first card. An empty column at indent 2 gives 6.
  std::size_t indent = d.items[column].indent + 4;
  for (const auto& it : d.items) {
    if (it.parent == column) {
      indent = it.indent;
      break;
    }
  }
  // Cuts the old indentation off and writes the new one, leaving the rest of the line as it was.
  const std::string text = std::string(indent, ' ') + d.source.substr(item.line_start + item.indent,
                                                                      item.line_end - item.line_start - item.indent);
  auto source = move_line(d, item, destination, text);
  if (!source) return std::unexpected(source.error());
  return CanvasEdit{std::move(*source), std::move(order)};
}

// --- class and ER gestures ---

std::expected<std::vector<std::size_t>, std::string> map_relational_items(const std::vector<EditableItem>& old_items,
                                                                         const std::vector<EditableItem>& new_items,
                                                                         const Rename& rename) {
  // An old item can be matched once. Items without an id, which are told apart by kind alone,
  // therefore pair up in order: the second new one gets the second old one.
  std::vector<bool> taken(old_items.size(), false);
  std::vector<std::size_t> map;
  for (const auto& now : new_items) {
    std::string before = now.id;
    if (rename) {
      // Translates a new id back to the old one before the lookup. After renaming User to Client,
      // "Client" is looked up as "User" and "Client::name" as "User::name".
      const auto& [old_id, new_id] = *rename;
      if (now.id == new_id) before = old_id;
      else if (now.id.starts_with(new_id + "::")) before = old_id + now.id.substr(new_id.size());
    }
    std::optional<std::size_t> match;
    for (std::size_t o = 0; o < old_items.size() && !match; ++o) {
      if (!taken[o] && old_items[o].kind == now.kind && (now.id.empty() || old_items[o].id == before)) match = o;
    }
    // A new item without an old counterpart means that the edit added something or changed an id
    // it was not expected to.
    if (!match) return refuse("The edited items cannot be mapped safely. Use Source.");
    taken[*match] = true;
    map.push_back(*match);
  }
  // Each new item has taken a different old one by now, so equal counts prove that none was lost.
  if (new_items.size() != old_items.size()) return refuse("The edit must preserve every existing item.");
  return map;
}

std::expected<RelatedNodeAdded, std::string> add_related_node(const EditableDiagram& d, std::size_t selected) {
  if (selected >= d.items.size()) return refuse(kItemGone);
  const auto kinds = relational_kinds(d.kind);
  const EditableItem& sel = d.items[selected];
  if (!kinds || sel.kind != kinds->node) return refuse("Select a class or entity.");
  auto added = apply_operation(d, AddItem{selected, kinds->node});
  if (!added) return std::unexpected(added.error());
  auto parsed = parse_editable_diagram(*added);
  if (!parsed) return std::unexpected(parsed.error());
  const EditableItem* node = nullptr;
  // Finds the added node as the one whose id the old diagram lacks, which does not depend on where
  // AddItem put it.
  for (const auto& it : parsed->items) {
    if (it.kind != kinds->node) continue;
    const bool old = std::any_of(d.items.begin(), d.items.end(),
                                 [&](const EditableItem& o) { return o.kind == kinds->node && o.id == it.id; });
    if (!old) {
      node = &it;
      break;
    }
  }
  if (!node) return refuse("New node missing.");
  const std::string node_id = node->id;
  // The connection is built by hand, so its values must follow the slot layout of its diagram
  // kind. It goes from the selected node to the new one.
  EditableItem connection;
  connection.kind = kinds->connection;
  connection.extra = "--";
  connection.indent = 4;
  if (d.kind == EditableDiagramKind::Class)
    connection.values = {sel.id, node_id, "Association to", "", "", "relates"};
  else
    connection.values = {sel.id, "One", node_id, "Zero or more", "relates"};
  // The statement does not go through apply_operation, so it is validated here before it is
  // written.
  if (auto ok = validate_item(connection); !ok) return std::unexpected(ok.error());
  auto result = parse_editable_diagram(insert_statement_line(*parsed, parsed->source.size(), "    " + item_statement(connection)));
  if (!result) return std::unexpected(result.error());
  RelatedNodeAdded out{std::move(*result), 0, 0};
  // The node was in the text before the connection was appended, so the lookup is used without a
  // check.
  out.node = *find_item_by_kind_and_id(out.diagram.items, kinds->node, node_id);
  // Runs to the end on purpose: the connection was appended last, so the last one found is the new
  // one.
  for (std::size_t i = 0; i < out.diagram.items.size(); ++i) {
    if (out.diagram.items[i].kind == kinds->connection) out.connection = i;
  }
  return out;
}

CanvasResult edit_relational_field(const EditableDiagram& d, std::size_t index, std::size_t value,
                                   const std::string& text) {
  if (index >= d.items.size()) return refuse(kItemGone);
  const EditableItem& item = d.items[index];
  const bool cls = d.kind == EditableDiagramKind::Class;
  const bool er = d.kind == EditableDiagramKind::Er;
  // The kind and slot pairs that can be edited in place. Slot 5 of a class relationship and slot 4
  // of an ER relationship are their labels; ends and cardinalities are not accepted here.
  const bool editable = (cls && ((item.kind == ItemKind::Class && value == 0) || (item.kind == ItemKind::Member && value == 1) ||
                                 (item.kind == ItemKind::ClassRelationship && value == 5))) ||
                        (er && ((item.kind == ItemKind::Entity && value == 0) ||
                                (item.kind == ItemKind::Attribute && (value == 1 || value == 3)) ||
                                (item.kind == ItemKind::Relationship && value == 4)));
  if (!editable) return refuse("This field uses the property editor or Source.");
  auto values = item.values;
  values[value] = text;
  auto source = apply_operation(d, ApplyProperties{values, index});
  if (!source) return std::unexpected(source.error());
  auto parsed = parse_editable_diagram(*source);
  if (!parsed) return std::unexpected(parsed.error());
  // Entity and attribute ids contain their names, so the mapping has to know about the change.
  // Class diagrams pass no rename, so their items are matched on unchanged ids.
  Rename rename;
  if (item.kind == ItemKind::Entity) rename = std::pair{item.id, text};
  // An attribute's id is its owner and name joined by "::", so a change to slot 1 changes the id
  // while one to slot 3 does not.
  if (item.kind == ItemKind::Attribute && value == 1) {
    if (auto owner = relational_field_owner(d.items, index)) rename = std::pair{item.id, *owner + "::" + text};
  }
  auto map = map_relational_items(d.items, parsed->items, rename);
  if (!map) return std::unexpected(map.error());
  return CanvasEdit{std::move(*source), std::move(*map)};
}

EditResult apply_item_values(const EditableDiagram& d, std::size_t index, const std::vector<std::string>& values,
                             bool identifying) {
  if (index >= d.items.size()) return refuse(kItemGone);
  const EditableItem& item = d.items[index];
  // The identifying flag matters for ER relationships only; other items take the usual path and
  // ignore it.
  if (d.kind != EditableDiagramKind::Er || item.kind != ItemKind::Relationship)
    return apply_operation(d, ApplyProperties{values, index});
  // The line style is kept in extra and not among the values, so the statement is rebuilt here:
  // "--" if identifying, ".." if not. Replacing just the statement's range leaves the indentation
  // and the rest of the line alone.
  EditableItem copy = item;
  copy.values = values;
  copy.extra = identifying ? "--" : "..";
  if (auto ok = validate_item(copy); !ok) return std::unexpected(ok.error());
  std::string source = apply_text_edits(d, {{item.statement_start, item.statement_end, item_statement(copy)}});
  if (auto parsed = parse_editable_diagram(source); !parsed) return std::unexpected(parsed.error());
  return source;
}

CanvasResult reconnect_relationship(const EditableDiagram& d, std::size_t connection, bool from_end,
                                    std::size_t target) {
  if (connection >= d.items.size() || target >= d.items.size()) return refuse(kItemGone);
  const auto kinds = relational_kinds(d.kind);
  if (!kinds || d.items[connection].kind != kinds->connection || d.items[target].kind != kinds->node)
    return refuse("Choose an existing class or entity for this relationship.");
  auto values = d.items[connection].values;
  values[from_end ? 0 : kinds->to] = d.items[target].id;
  // Dropping the end on the node it already has is no change, and must be caught before the search
  // for duplicates and the added declarations.
  if (values == d.items[connection].values) return unchanged(d);
  // Refuses a second relationship with the same from and to ids. One in the opposite direction is
  // still allowed, since the ends are compared in order.
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& c = d.items[i];
    if (i != connection && c.kind == kinds->connection && c.values[0] == values[0] && c.values[kinds->to] == values[kinds->to])
      return refuse("A relationship between these nodes already exists.");
  }
  // A node may exist only because a relationship names it, and would vanish once the end points
  // elsewhere. Such nodes are therefore declared first. With just A linked to B, moving that end
  // to A would otherwise lose B.
  EditableDiagram declared = d;
  if (d.kind == EditableDiagramKind::Er) {
    std::string lines = implicit_entity_declarations(d);
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) lines.pop_back();
    if (!lines.empty()) {
      auto parsed = parse_editable_diagram(insert_statement_line(d, d.source.size(), lines));
      if (!parsed) return std::unexpected(parsed.error());
      declared = std::move(*parsed);
    }
  } else {
    auto parsed = class_diagram::declare_implicit_classes(d);
    if (!parsed) return std::unexpected(parsed.error());
    declared = std::move(*parsed);
  }
  // Declarations can shift the indices, so the relationship is found again by its rank among the
  // connections. The third one has ordinal 2: two are counted off and the next is taken.
  std::size_t ordinal = 0;
  for (std::size_t i = 0; i < connection; ++i) ordinal += d.items[i].kind == kinds->connection;
  std::optional<std::size_t> again;
  for (std::size_t i = 0; i < declared.items.size() && !again; ++i) {
    // The kind is tested first, so the count goes down only on connections.
    if (declared.items[i].kind == kinds->connection && ordinal-- == 0) again = i;
  }
  if (!again) return refuse("The edited items cannot be mapped safely. Use Source.");
  auto source = apply_operation(declared, ApplyProperties{values, *again});
  if (!source) return std::unexpected(source.error());
  auto parsed = parse_editable_diagram(*source);
  if (!parsed) return std::unexpected(parsed.error());
  // Compares with the items of d, not of the declared diagram, so declarations that add to the
  // item list make the edit fail.
  auto map = map_relational_items(d.items, parsed->items, std::nullopt);
  if (!map) return std::unexpected(map.error());
  return CanvasEdit{std::move(*source), std::move(*map)};
}

// --- building blocks ---

void delete_line_edits(const EditableDiagram& d, const std::vector<std::size_t>& indices, std::vector<TextEdit>& edits) {
  // Adds to the caller's list without applying anything, so deletions can be combined with other
  // edits in offsets of the same source. The indices must be valid.
  for (std::size_t i : indices) edits.push_back({d.items[i].line_start, d.items[i].line_end, {}});
}

// Covers the items from first up to but not including end, and stops at the end of the list.
std::vector<TextEdit> reindent_edits(const EditableDiagram& d, std::size_t first, std::size_t end, long offset) {
  std::vector<TextEdit> edits;
  for (std::size_t i = first; i < end && i < d.items.size(); ++i) {
    const auto& it = d.items[i];
    // An indent cannot go below zero: 6 with offset -2 gives 4, but 2 with offset -4 gives 0.
    // Items clamped this way lose their difference in depth.
    const long width = std::max(0L, static_cast<long>(it.indent) + offset);
    // Replaces just the space before the statement, so tabs there become spaces.
    edits.push_back({it.line_start, it.statement_start, std::string(static_cast<std::size_t>(width), ' ')});
  }
  return edits;
}

// Position is an index in the old list, from 0 to count. With count 5, moving items 1 and 2 to
// position 5 gives {0, 3, 4, 1, 2}. A position inside the branch leaves the order as it was.
std::vector<std::size_t> branch_move_order(std::size_t count, std::size_t position, std::size_t first,
                                           std::size_t end) {
  std::vector<std::size_t> order;
  // Runs one step past the last item so that a branch can go to the very end.
  for (std::size_t i = 0; i <= count; ++i) {
    if (i == position) {
      for (std::size_t b = first; b < end; ++b) order.push_back(b);
    }
    if (i < count && (i < first || i >= end)) order.push_back(i);
  }
  return order;
}

// Tells whether the parsed result differs from the intended move, where order[k] is the old index
// of new item k. Values must be the same, and root alone may have a new parent, which must be
// new_parent.
bool branch_move_changed(const std::vector<EditableItem>& new_items, const std::vector<std::size_t>& order,
                         const EditableDiagram& old_diagram, std::size_t root, std::size_t new_parent) {
  for (std::size_t k = 0; k < new_items.size(); ++k) {
    if (k >= order.size() || order[k] >= old_diagram.items.size()) return true;
    const auto& now = new_items[k];
    const auto& before = old_diagram.items[order[k]];
    if (now.values != before.values) return true;
    if (now.parent) {
      if (*now.parent >= order.size()) return true;
      // Parents are indices too, so the new one is translated to its old index before it is
      // compared.
      const std::size_t parent_old = order[*now.parent];
      if (order[k] == root) {
        if (parent_old != new_parent) return true;
      } else if (!before.parent || *before.parent != parent_old) {
        return true;
      }
    } else if (order[k] == root || before.parent) {
      // Having no parent is right only for an item that had none before, and never for the moved
      // root.
      return true;
    }
  }
  return false;
}

}  // namespace diagram_editing

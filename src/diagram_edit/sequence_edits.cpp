/*
 * Turns edits of a sequence diagram into new Mermaid text by collecting byte-range replacements
 * against the parsed diagram and applying them together. apply_sequence_operation picks a handler
 * by operation and item kind; a handler either returns the new source or refuses with a sentence.
 * Participants that messages mention but no line declares have an empty statement range, and many
 * edits would drop or reorder them, so those paths also write declarations for them ahead of the
 * first interaction. The last part works on re-parsed results: it finds a newly added item and
 * pairs the items after an edit with those before it.
 */
#include "diagram_edit/sequence_edits.h"

#include <algorithm>

#include "diagram_edit/line_edits.h"
#include "diagram_model/lines.h"
#include "diagram_model/grammar.h"
#include "diagram_model/parse.h"
#include "diagram_model/sequence_items.h"
#include "diagram_model/text_rules.h"

namespace diagram_editing {

namespace {

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

constexpr std::string_view kSelectFirst = "Select an item first.";

// An item without text of its own has an empty statement range. For a participant this means it
// exists only because another statement names it, so there is no line to replace, delete or move.
bool is_implicit(const EditableItem& it) { return it.statement_start >= it.statement_end; }

std::vector<EditableItem> implicit_participants(const EditableDiagram& d) {
  std::vector<EditableItem> out;
  for (const auto& it : d.items) {
    if (it.kind == ItemKind::Participant && is_implicit(it)) out.push_back(it);
  }
  return out;
}

// The text of an extent [first, end) of items.
std::pair<std::size_t, std::size_t> extent_range(const EditableDiagram& d, std::size_t first, std::size_t end) {
  return {d.items[first].line_start, d.items[end - 1].line_end};
}

// Guarantees that text placed after this starts on a new line. Empty text gets a line ending too.
std::string with_break(const EditableDiagram& d, std::string text) {
  if (text.empty() || text.back() != '\n') text += d.line_ending;
  return text;
}

}  // namespace

// Start of the earliest line that holds an interaction, or the end of the source when there is
// none. Declarations inserted here come before any message that names the participants, which is
// what lets them fix the participant order.
std::size_t first_interaction_offset(const EditableDiagram& d) {
  std::size_t offset = d.source.size();
  for (const auto& it : d.items) {
    if (sequence::is_interaction(it.kind)) offset = std::min(offset, it.line_start);
  }
  return offset;
}

// Writes one four-space indented line per participant, in list order. The offset serves only to
// look at the byte before it: when that is not a line break, the text opens with one so the first
// declaration does not join an existing line. An empty list gives empty text, so no stray break is
// added.
std::string participant_declarations(const EditableDiagram& d, std::size_t offset,
                                     const std::vector<EditableItem>& participants) {
  if (participants.empty()) return {};
  std::string out;
  if (offset > 0 && d.source[offset - 1] != '\n') out += d.line_ending;
  for (const auto& p : participants) out += "    " + sequence::format_sequence_item(p) + std::string(d.line_ending);
  return out;
}

// The offset and the participants come from the diagram before the edit but are applied to the
// edited source. This holds only while the edit leaves the bytes ahead of the first interaction
// alone, as message edits and interaction moves do. Use it for no edit that changes text above
// that point.
std::string pin_implicit_participants(const EditableDiagram& before, std::string source) {
  const auto implicit = implicit_participants(before);
  if (implicit.empty()) return source;
  const std::size_t offset = first_interaction_offset(before);
  // The clamp keeps the insertion inside the string when the edited source is shorter than the old
  // offset.
  source.insert(std::min(offset, source.size()), participant_declarations(before, offset, implicit));
  return source;
}

std::string indent_lines(std::string_view text) { return shift_lines(text, true); }

// Shifts by one level of four spaces. When outdenting, a line that starts with fewer than four
// spaces stays as it is, so two leading spaces remain two and no text is cut off.
std::string shift_lines(std::string_view text, bool indent) {
  return detail::map_lines(text, [&](std::string_view line) {
    if (indent) return "    " + std::string(line);
    return std::string(line.starts_with("    ") ? line.substr(4) : line);
  });
}

EditResult rewrite_item_values(const EditableDiagram& d, std::size_t index, const std::vector<std::string>& values) {
  return apply_item_properties(d, index, values);
}

namespace sequence {

// A branch needs an enclosing block, while a block can go anywhere: below a selected divider or
// end line, around a selected interaction, or at the end of the source in the remaining cases.
EditResult add_block_or_branch(const EditableDiagram& d, ItemKind kind, std::optional<std::size_t> selection) {
  const auto selected = inside_list(d, selection);
  const std::string nl(d.line_ending);
  if (kind == ItemKind::Branch) {
    // Climbs the parent links, so a message inside a branch leads to the block that owns the
    // branch. A selected block is its own starting point.
    std::optional<std::size_t> block = selected;
    while (block && d.items[*block].kind != ItemKind::Block) block = d.items[*block].parent;
    if (!block) return refuse("Select an alt/par/critical block or an item inside it first.");
    const EditableItem& b = d.items[*block];
    // The divider word depends on the block type; an empty word marks a type that takes no
    // dividers, such as loop.
    const std::string_view keyword = b.values[0] == "alt" ? "else" : b.values[0] == "par" ? "and"
                                     : b.values[0] == "critical"                          ? "option"
                                                                                          : "";
    if (keyword.empty()) return refuse("Choose alt, par or critical to add a branch.");
    // The last item of the block's extent is taken as its closing line. Inserting at the start of
    // that line makes the new divider the last branch, with the same indent as the block header.
    const EditableItem& end = d.items[extent_end(d, *block) - 1];
    return insert_statement_line(d, end.line_start, std::string(b.indent, ' ') + std::string(keyword) + " Condition");
  }
  if (selected) {
    const EditableItem& sel = d.items[*selected];
    if (sel.kind == ItemKind::Branch || sel.kind == ItemKind::End) {
      const std::string pad(sel.indent + 4, ' ');
      return insert_statement_line(d, sel.line_end, pad + "alt Condition" + nl + pad + "end");
    }
    // Wraps the whole extent, so a selected block goes in together with its contents. With an
    // indent of 4, a message line becomes "alt Condition" at 4 spaces, the message at 8 and "end"
    // at 4.
    if (is_interaction(sel.kind)) {
      const auto [start, stop] = extent_range(d, *selected, extent_end(d, *selected));
      const std::string pad(sel.indent, ' ');
      std::string text = pad + "alt Condition" + nl;
      // The wrapped text may be the last line of the source and lack a line ending; without the
      // added break, "end" would land on the message's own line.
      text += with_break(d, indent_lines(std::string_view(d.source).substr(start, stop - start)));
      text += pad + "end" + nl;
      return apply_text_edits(d, {{start, stop, std::move(text)}});
    }
  }
  return insert_statement_line(d, d.source.size(), "    alt Condition" + nl + "    end");
}

// An ordinary value change ends with the generic rewrite. A changed block type is different,
// because the dividers carry a word that belongs to the type: turning alt into par must also turn
// each "else" into "and", or the block would no longer parse.
EditResult apply_sequence_properties(const EditableDiagram& d, std::size_t index, const std::vector<std::string>& values) {
  const EditableItem& item = d.items[index];
  if (values == item.values) return d.source;
  if (item.kind == ItemKind::End) return refuse("Select the block header to edit or delete the whole block.");
  auto result = rewrite_item_values(d, index, values);
  // For a changed block type the rewritten text is dropped and serves only as a check that the
  // values are accepted. The edits below start again from the unedited source, since the dividers'
  // offsets refer to it.
  if (!result || item.kind != ItemKind::Block || values[0] == item.values[0]) return result;
  std::vector<std::size_t> dividers;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    // Only direct children count. Dividers of a nested block have that block as parent and keep
    // their own word.
    if (d.items[i].kind == ItemKind::Branch && d.items[i].parent == index) dividers.push_back(i);
  }
  const std::string_view keyword = values[0] == "alt" ? "else" : values[0] == "par" ? "and"
                                   : values[0] == "critical"                          ? "option"
                                                                                      : "";
  if (keyword.empty() && !dividers.empty())
    return refuse("Remove branches before changing this block to loop, opt or break.");
  std::vector<TextEdit> edits;
  for (std::size_t i : dividers) {
    EditableItem divider = d.items[i];
    divider.extra = std::string(keyword);
    edits.push_back({divider.statement_start, divider.statement_end, format_sequence_item(divider)});
  }
  EditableItem block = item;
  block.values = values;
  edits.push_back({item.statement_start, item.statement_end, format_sequence_item(block)});
  return apply_text_edits(d, std::move(edits));
}

// Moves the item with its whole extent by one nesting level. Going in, it becomes the last entry
// of the last branch of the block just before it; going out, it lands right after the closing line
// of the nearest enclosing block.
EditResult move_into_or_out_of_block(const EditableDiagram& d, std::optional<std::size_t> selected, bool into) {
  if (!selected || *selected >= d.items.size()) return refuse(kSelectFirst);
  const std::size_t s = *selected;
  const EditableItem& item = d.items[s];
  if (!is_interaction(item.kind)) return refuse("Select a message, note, activation or block.");
  std::size_t insertion = 0;
  if (into) {
    std::optional<std::size_t> target;
    // Looks backwards for the nearest interaction with the same parent. It stops at the first one
    // even if that is not a block, so an item never jumps over a message to reach an earlier
    // block.
    for (std::size_t i = s; i-- > 0;) {
      if (is_interaction(d.items[i].kind) && d.items[i].parent == item.parent) {
        target = i;
        break;
      }
    }
    if (!target) return refuse("There is no previous block in this branch.");
    if (d.items[*target].kind != ItemKind::Block) return refuse("The previous item must be a block.");
    insertion = d.items[extent_end(d, *target) - 1].line_start;
  } else {
    std::optional<std::size_t> block = item.parent;
    while (block && d.items[*block].kind != ItemKind::Block) block = d.items[*block].parent;
    if (!block) return refuse("This item is already outside all blocks.");
    insertion = d.items[extent_end(d, *block) - 1].line_end;
  }
  const auto [start, stop] = extent_range(d, s, extent_end(d, s));
  std::string text = shift_lines(std::string_view(d.source).substr(start, stop - start), into);
  // Needed when the block's closing line ends the source without a line break: the insertion point
  // is then the end of the source, and the moved text would continue that line.
  if (insertion != 0 && d.source[insertion - 1] != '\n') text = std::string(d.line_ending) + text;
  text = with_break(d, std::move(text));
  // The insertion point lies before the moved extent when going in and at or after its end when
  // going out, so the deletion and the insertion never overlap.
  return apply_text_edits(d, {{start, stop, {}}, {insertion, insertion, std::move(text)}});
}

// Siblings are interactions with the same parent, so an item cannot leave its branch this way. The
// neighbour's whole extent changes places with the item's: moving a message past a loop moves it
// past the loop's contents and its end line too.
EditResult move_within_branch(const EditableDiagram& d, std::size_t index, bool later) {
  const EditableItem& item = d.items[index];
  if (!is_interaction(item.kind))
    return refuse("Move messages, notes, activations or whole blocks. Branch dividers stay attached to their block.");
  std::vector<std::size_t> siblings;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (is_interaction(d.items[i].kind) && d.items[i].parent == item.parent) siblings.push_back(i);
  }
  // The search always succeeds, because the item passed the kind check and shares its own parent.
  // The first and last checks must come before the neighbour is read.
  const auto at = std::find(siblings.begin(), siblings.end(), index);
  if (!later && at == siblings.begin()) return refuse("Already first in this branch.");
  if (later && at + 1 == siblings.end()) return refuse("Already last in this branch.");
  const std::size_t other = later ? *(at + 1) : *(at - 1);
  // The swap expects the earlier range first, whichever direction the item moves.
  const std::size_t a = std::min(index, other);
  const std::size_t b = std::max(index, other);
  const auto [a_start, a_end] = extent_range(d, a, extent_end(d, a));
  const auto [b_start, b_end] = extent_range(d, b, extent_end(d, b));
  return apply_text_edits(d, {detail::swap_texts(d, a_start, a_end, b_start, b_end)});
}

std::vector<TextEdit> line_deletions_for(const EditableDiagram& d, const std::vector<std::size_t>& indices) {
  std::vector<TextEdit> edits;
  for (std::size_t i : indices) {
    // An item with an empty line range has nothing to delete and is skipped.
    if (d.items[i].line_start < d.items[i].line_end) edits.push_back({d.items[i].line_start, d.items[i].line_end, {}});
  }
  return edits;
}

std::vector<EditableItem> clone_items_at(const EditableDiagram& d, const std::vector<std::size_t>& indices) {
  std::vector<EditableItem> out;
  for (std::size_t i : indices) out.push_back(d.items[i]);
  return out;
}

// Diagram a decides which indices count as implicit, while b supplies the items returned, so both
// must number their items alike. At the index given as replaced, the replacement is taken instead
// of b's item.
std::vector<EditableItem> implicit_items_at(const EditableDiagram& a, const EditableDiagram& b,
                                            const std::vector<std::size_t>& indices, std::size_t replaced,
                                            const EditableItem& replacement) {
  std::vector<EditableItem> out;
  for (std::size_t i : indices) {
    if (is_implicit(a.items[i])) out.push_back(i == replaced ? replacement : b.items[i]);
  }
  return out;
}

// Same split between a and b, but leaves out the excluded indices. The result follows the order of
// the given indices.
std::vector<EditableItem> implicit_items_of(const EditableDiagram& a, const EditableDiagram& b,
                                            const std::vector<std::size_t>& indices,
                                            const std::vector<std::size_t>& excluded) {
  std::vector<EditableItem> out;
  for (std::size_t i : indices) {
    if (std::find(excluded.begin(), excluded.end(), i) == excluded.end() && is_implicit(a.items[i]))
      out.push_back(b.items[i]);
  }
  return out;
}

}  // namespace sequence

namespace {

// Builds an item with default values, validates it and then chooses a place by kind. Titles and
// numbering are refused when one already exists; messages, notes and activations need at least one
// participant to refer to.
EditResult add_sequence_kind(const EditableDiagram& d, std::optional<std::size_t> selected, ItemKind kind) {
  if (kind == ItemKind::Block || kind == ItemKind::Branch) return sequence::add_block_or_branch(d, kind, selected);
  if (kind == ItemKind::Title) {
    if (std::any_of(d.items.begin(), d.items.end(), [](const EditableItem& i) { return i.kind == ItemKind::Title; }))
      return refuse("This diagram already has a title.");
    return insert_statement_line(d, detail::after_line_matching(d.source, {"sequenceDiagram"}), "    title Diagram title");
  }
  if (kind != ItemKind::Participant && kind != ItemKind::Message && kind != ItemKind::Note &&
      kind != ItemKind::Numbering && kind != ItemKind::Activation)
    return refuse("Choose a Sequence item.");
  std::vector<std::string> ids;
  for (const auto& it : d.items) {
    if (it.kind == ItemKind::Participant) ids.push_back(it.id);
  }
  EditableItem item;
  item.kind = kind;
  switch (kind) {
    case ItemKind::Participant:
      item.id = unique_id(d.source, "participant");
      item.values = {"New participant", "Participant"};
      break;
    case ItemKind::Message:
      if (ids.empty()) return refuse("Add a participant before a message.");
      // With a single participant the default message goes from it to itself, so the statement
      // always names existing ids.
      item.values = {ids[0], ids.size() > 1 ? ids[1] : ids[0], "Solid arrow", "New message", "None"};
      break;
    case ItemKind::Note:
      if (ids.empty()) return refuse("Add a participant before a note.");
      item.values = {"Over", ids[0], "", "New note"};
      break;
    case ItemKind::Numbering:
      if (std::any_of(d.items.begin(), d.items.end(), [](const EditableItem& i) { return i.kind == ItemKind::Numbering; }))
        return refuse("This diagram already has numbering settings.");
      item.values = {"On", "1", "1"};
      break;
    // Only activations reach this case; the check above the switch has refused the other kinds.
    default:
      if (ids.empty()) return refuse("Add a participant before an activation.");
      item.values = {ids[0], "Activate"};
  }
  if (auto ok = validate_item(item); !ok) return std::unexpected(ok.error());
  // Mermaid orders participants by first appearance. Declaring only the new one above the messages
  // would put it ahead of the implicit ones, so those are declared first: for a lone message from
  // A to B the lines read A, B, new participant.
  if (kind == ItemKind::Participant) {
    auto list = implicit_participants(d);
    list.push_back(item);
    const std::size_t offset = first_interaction_offset(d);
    return apply_text_edits(d, {{offset, offset, participant_declarations(d, offset, list)}});
  }
  std::optional<std::size_t> anchor;
  if (selected && *selected < d.items.size()) {
    const auto k = d.items[*selected].kind;
    if (k == ItemKind::Message || k == ItemKind::Note || k == ItemKind::Block || k == ItemKind::Branch ||
        k == ItemKind::End || k == ItemKind::Activation)
      anchor = selected;
  }
  std::size_t indent = 4;
  std::size_t offset = d.source.size();
  if (anchor) {
    const auto& a = d.items[*anchor];
    // Below a block header or divider the new line belongs inside, hence four more spaces; after
    // other anchors it keeps their indent. A header at indent 4 gives a first child at indent 8.
    indent = a.indent + (a.kind == ItemKind::Block || a.kind == ItemKind::Branch ? 4 : 0);
    offset = a.line_end;
  }
  if (kind == ItemKind::Numbering) offset = first_interaction_offset(d);
  return insert_statement_line(d, offset, std::string(indent, ' ') + sequence::format_sequence_item(item));
}

// Implicit participants have no statement to rewrite, so an edit declares all of them, the edited
// one with its new values. Declaring just that one could move it ahead of the others.
EditResult apply_sequence_values(const EditableDiagram& d, std::size_t index, const std::vector<std::string>& values) {
  const EditableItem& item = d.items[index];
  if (item.kind == ItemKind::Participant && is_implicit(item)) {
    EditableItem copy = item;
    copy.values = values;
    if (auto ok = validate_item(copy); !ok) return std::unexpected(ok.error());
    if (values == item.values) return d.source;
    auto list = implicit_participants(d);
    for (auto& p : list) {
      if (p.id == item.id) p.values = values;
    }
    const std::size_t offset = first_interaction_offset(d);
    return apply_text_edits(d, {{offset, offset, participant_declarations(d, offset, list)}});
  }
  if (item.kind == ItemKind::Message) {
    auto result = apply_item_properties(d, index, values);
    // An edit that changes nothing returns before pinning, so it adds no declarations.
    if (!result || *result == d.source) return result;
    // A message may hold the only mention of a participant. If A to B becomes A to C and B appears
    // nowhere else, B survives only through the declaration written here.
    return pin_implicit_participants(d, std::move(*result));
  }
  return sequence::apply_sequence_properties(d, index, values);
}

EditResult delete_sequence_item(const EditableDiagram& d, std::size_t index) {
  const EditableItem& item = d.items[index];
  if (item.kind == ItemKind::End) return refuse("Select the block header to delete the whole block.");
  const auto group = delete_group(d, index);
  std::vector<TextEdit> edits = sequence::line_deletions_for(d, group);
  const auto k = item.kind;
  if (k == ItemKind::Participant || k == ItemKind::Message || k == ItemKind::Note || k == ItemKind::Block ||
      k == ItemKind::Branch || k == ItemKind::Activation) {
    std::vector<EditableItem> keep;
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      const auto& it = d.items[i];
      // The binary search relies on the group being in ascending order. Implicit participants
      // outside the group are declared, so deleting the only message between A and B keeps both.
      if (it.kind == ItemKind::Participant && is_implicit(it) && !std::binary_search(group.begin(), group.end(), i))
        keep.push_back(it);
    }
    const std::size_t offset = first_interaction_offset(d);
    if (!keep.empty()) edits.push_back({offset, offset, participant_declarations(d, offset, keep)});
  }
  return apply_text_edits(d, std::move(edits));
}

// Rewrites the participant list as a whole: existing declaration lines are removed and the
// complete list, implicit ones included, is inserted at one place in the new order. With
// participants at items 1, 2 and 3, moving 2 later gives 1, 3, 2. The index must refer to a
// participant.
EditResult move_participant(const EditableDiagram& d, std::size_t index, bool later) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i].kind == ItemKind::Participant) order.push_back(i);
  }
  const auto at = std::find(order.begin(), order.end(), index);
  if (later && at + 1 == order.end()) return refuse("Already last in this group.");
  if (!later && at == order.begin()) return refuse("Already first in this group.");
  std::iter_swap(at, later ? at + 1 : at - 1);
  std::vector<TextEdit> edits;
  std::optional<std::size_t> position;
  std::vector<EditableItem> list;
  for (std::size_t i : order) {
    const auto& p = d.items[i];
    list.push_back(p);
    if (p.line_start < p.line_end) {
      edits.push_back({p.line_start, p.line_end, {}});
      // After the swap the lines are no longer visited in source order, so the earliest start has
      // to be searched for. When no participant has a line, the list goes before the first
      // interaction.
      position = std::min(position.value_or(p.line_start), p.line_start);
    }
  }
  const std::size_t offset = position.value_or(first_interaction_offset(d));
  edits.push_back({offset, offset, participant_declarations(d, offset, list)});
  return apply_text_edits(d, std::move(edits));
}

}  // namespace

EditResult apply_sequence_operation(const EditableDiagram& d, const DiagramEditOperation& op) {
  // Handled before the index check because an addition has no index, and a selection outside the
  // list is allowed there.
  if (const auto* add = std::get_if<AddItem>(&op)) return add_sequence_kind(d, add->selected, add->kind);
  const std::size_t index = std::visit(
      [](const auto& o) -> std::size_t {
        if constexpr (requires { o.index; }) return o.index;
        else return 0;
      },
      op);
  // The handlers below index the item list directly and rely on this check.
  if (index >= d.items.size()) return refuse(kSelectFirst);
  if (const auto* apply = std::get_if<ApplyProperties>(&op)) return apply_sequence_values(d, index, apply->values);
  if (std::holds_alternative<DeleteItem>(op)) return delete_sequence_item(d, index);
  if (const auto* move = std::get_if<MoveItem>(&op)) {
    if (d.items[index].kind == ItemKind::Participant) return move_participant(d, index, move->later);
    auto result = sequence::move_within_branch(d, index, move->later);
    if (!result) return result;
    // Moving messages changes which implicit participant is mentioned first. Pinning writes down
    // the order from before the move, so the participants stay where they were.
    return pin_implicit_participants(d, std::move(*result));
  }
  const auto& indent = std::get<IndentItem>(op);
  auto result = sequence::move_into_or_out_of_block(d, index, indent.indent);
  if (!result) return result;
  return pin_implicit_participants(d, std::move(*result));
}

// --- adding from the canvas and pairing items ---

namespace {

// Participants are identified by id, other items by kind alone. Callers take the first unused
// match, so messages pair up in order of occurrence and not by content.
bool same_item(const EditableItem& a, const EditableItem& b) {
  return a.kind == b.kind && (a.kind != ItemKind::Participant || a.id == b.id);
}

}  // namespace

// Searches from the back. For a message, or with no old items, the last item of the kind is the
// answer; a participant must have an id that the old items lack. Other kinds give none when old
// items exist.
std::optional<std::size_t> find_added_sequence_item(const std::vector<EditableItem>& items, ItemKind kind,
                                                    const std::vector<EditableItem>& old_items) {
  for (std::size_t i = items.size(); i-- > 0;) {
    if (items[i].kind != kind) continue;
    if (kind == ItemKind::Message || old_items.empty()) return i;
    if (kind == ItemKind::Participant &&
        std::none_of(old_items.begin(), old_items.end(), [&](const EditableItem& o) {
          return o.kind == ItemKind::Participant && o.id == items[i].id;
        }))
      return i;
  }
  return std::nullopt;
}

// Adds a participant, or a message when a recipient is given. The result maps each new index to
// its old one, with none for the added item, and is refused unless all old items are still
// matched.
std::expected<SequenceAddition, std::string> add_sequence_item(const EditableDiagram& d, std::size_t selected,
                                                               std::optional<std::string> recipient) {
  if (selected >= d.items.size()) return refuse(kItemGone);
  if (d.kind != EditableDiagramKind::Sequence || d.items[selected].kind != ItemKind::Participant)
    return refuse("Select a Sequence participant first.");
  if (recipient && std::none_of(d.items.begin(), d.items.end(), [&](const EditableItem& it) {
        return it.kind == ItemKind::Participant && it.id == *recipient;
      }))
    return refuse("Choose an existing recipient participant.");
  const ItemKind kind = recipient ? ItemKind::Message : ItemKind::Participant;
  auto source = apply_operation(d, AddItem{std::nullopt, kind});
  if (!source) return std::unexpected(source.error());
  // The message is added with default ends and then corrected. Without a selection it goes to the
  // end of the source, so the last message after parsing is the new one. With participants A, B
  // and C, C selected and A as recipient, it starts as A to B and becomes C to A.
  if (recipient) {
    auto added = parse_editable_diagram(*source);
    if (!added) return std::unexpected(added.error());
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < added->items.size(); ++i) {
      if (added->items[i].kind == ItemKind::Message) last = i;
    }
    if (!last) return refuse("The added Sequence item could not be identified.");
    auto values = added->items[*last].values;
    values[0] = d.items[selected].id;
    values[1] = *recipient;
    source = apply_operation(*added, ApplyProperties{values, *last});
    if (!source) return std::unexpected(source.error());
  }
  auto parsed = parse_editable_diagram(*source);
  if (!parsed) return std::unexpected(parsed.error());
  const auto added_index = find_added_sequence_item(parsed->items, kind, d.items);
  if (!added_index) return refuse("The added Sequence item could not be identified.");
  SequenceAddition out;
  out.source = std::move(*source);
  out.added_index = *added_index;
  std::vector<bool> taken(d.items.size(), false);
  std::size_t taken_count = 0;
  for (std::size_t i = 0; i < parsed->items.size(); ++i) {
    if (i == *added_index) {
      out.item_map.push_back(std::nullopt);
      continue;
    }
    std::optional<std::size_t> match;
    for (std::size_t o = 0; o < d.items.size() && !match; ++o) {
      if (!taken[o] && same_item(parsed->items[i], d.items[o])) match = o;
    }
    if (!match) return refuse("Existing Sequence items could not be preserved.");
    taken[*match] = true;
    ++taken_count;
    out.item_map.push_back(match);
  }
  // The loop shows that each remaining item has an old partner; this count shows that no old item
  // was lost.
  if (taken_count != d.items.size()) return refuse("The addition must preserve every existing Sequence item.");
  return out;
}

// For edits that neither add nor remove items. Each new item claims a different old one, so equal
// list sizes make the pairing complete in both directions.
std::expected<SequenceItemMap, std::string> map_sequence_items(const std::vector<EditableItem>& old_items,
                                                               std::string source) {
  auto parsed = parse_editable_diagram(source);
  if (!parsed) return std::unexpected(parsed.error());
  if (old_items.empty()) return refuse("The Sequence items changed. Reopen the edit.");
  SequenceItemMap out;
  std::vector<bool> taken(old_items.size(), false);
  for (const auto& now : parsed->items) {
    std::optional<std::size_t> match;
    for (std::size_t o = 0; o < old_items.size() && !match; ++o) {
      if (!taken[o] && same_item(now, old_items[o])) match = o;
    }
    if (!match) return refuse("The Sequence items changed. Reopen the edit.");
    taken[*match] = true;
    out.item_map.push_back(*match);
  }
  if (parsed->items.size() != old_items.size()) return refuse("The edit must preserve every Sequence item.");
  out.source = std::move(source);
  return out;
}

}  // namespace diagram_editing

/*
 * Edits diagrams whose items each sit on lines of their own, and supplies the text helpers for
 * moving, swapping and deleting blocks of lines. Each operation works out offsets from the parsed
 * diagram, builds text edits against its old source and applies them together, returning new
 * source or an error. An item's block runs from its first line to the end of its last descendant,
 * and indentation decides the parent in Mindmap and Kanban text, so moved and added lines take
 * their width from their new siblings. An item with an empty statement range has no text of its
 * own and is inserted rather than replaced.
 */
#include "diagram_edit/line_edits.h"

#include <algorithm>

#include "diagram_edit/operations.h"
#include "diagram_model/grammar.h"
#include "diagram_model/lines.h"
#include "diagram_model/parse.h"
#include "diagram_model/text_rules.h"
#include "plovex_diagrams/engine.h"

namespace diagram_editing {

namespace detail {

// Takes the last item before the next sibling, which is the item itself when it has no
// descendants. The maximum covers an item whose own lines reach past those of its last descendant.
std::size_t block_end_offset(const EditableDiagram& d, std::size_t index) {
  const std::size_t last = next_sibling_index(d, index) - 1;
  return std::max(d.items[last].line_end, d.items[index].line_end);
}

// Shifts each line by the same amount, so the nesting inside the block is kept as long as no line
// hits the left edge. With delta -4, 8 spaces become 4 and 2 become 0. Blank lines stay as they
// are, and only spaces count as indentation, so a tab stays with the text.
std::string reindent_lines(std::string_view text, long delta) {
  return map_lines(text, [&](std::string_view line) {
    if (trim(line).empty()) return std::string(line);
    std::size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == ' ') ++spaces;
    return std::string(static_cast<std::size_t>(std::max(0L, static_cast<long>(spaces) + delta)), ' ') +
           std::string(line.substr(spaces));
  });
}

// True at offset 0 and just after a line break. At the end of a source without a final line break
// it is false, which tells callers to add one before inserting.
bool at_line_start(std::string_view source, std::size_t offset) { return offset == 0 || source[offset - 1] == '\n'; }

// Returns one edit over both blocks and the text between them, which stays in the middle. The
// first block must end at or before the start of the second, or the substring lengths underflow.
TextEdit swap_texts(const EditableDiagram& d, std::size_t a_start, std::size_t a_end, std::size_t b_start,
                    std::size_t b_end) {
  const std::string_view src = d.source;
  auto with_break = [&](std::string_view t) {
    std::string s(t);
    // The last block of a source may lack a line break; moved to the front, it would run into the
    // text after it. So "A\nx\nB" becomes "B\nx\nA\n".
    if (s.empty() || s.back() != '\n') s += d.line_ending;
    return s;
  };
  std::string text = with_break(src.substr(b_start, b_end - b_start));
  text += src.substr(a_end, b_start - a_end);
  text += with_break(src.substr(a_start, a_end - a_start));
  return TextEdit{a_start, b_end, std::move(text)};
}

// Compares trimmed lines and returns the offset just past the first match, line break included.
// Without a match the result is the end of the source, so callers cannot tell a miss from a match
// on the last line.
std::size_t after_line_matching(std::string_view source, std::initializer_list<std::string_view> texts) {
  std::size_t start = 0;
  while (start < source.size()) {
    const auto nl = source.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? source.size() : nl + 1;
    const std::string_view t = trim(source.substr(start, end - start));
    for (auto want : texts) {
      if (t == want) return end;
    }
    start = end;
  }
  return source.size();
}

// Gives the text a line break on either side where one is missing, so that inserting at the offset
// joins it to neither neighbour.
std::string whole_lines_at(const EditableDiagram& d, std::size_t offset, std::string_view text) {
  std::string out;
  if (!at_line_start(d.source, offset)) out += d.line_ending;
  out += text;
  if (text.empty() || text.back() != '\n') out += d.line_ending;
  return out;
}

// Looks for the last closing brace before end and steps back to the start of its line. No brace
// gives nullopt, while a brace on the first line gives 0, so callers must test the optional and
// not the number.
std::optional<std::size_t> closing_brace_line_start(std::string_view source, std::size_t end) {
  const auto brace = source.substr(0, end).rfind('}');
  if (brace == std::string_view::npos) return std::nullopt;
  const auto nl = source.substr(0, brace).rfind('\n');
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// Turns ranges into deletions that do not overlap, so a child inside a deleted parent is not
// removed twice. The ranges must be nested or apart: a range that starts inside a kept one is
// dropped whole, even if it ends later.
std::vector<TextEdit> range_deletions(std::vector<std::pair<std::size_t, std::size_t>> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) {
    // At equal starts the longer range comes first, so the outer one is kept. From 0-4, 0-10, 5-8
    // and 12-15 the result is 0-10 and 12-15.
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });
  std::vector<TextEdit> edits;
  std::size_t kept_end = 0;
  for (const auto& [start, end] : ranges) {
    if (!edits.empty() && start < kept_end) continue;
    edits.push_back({start, end, {}});
    kept_end = end;
  }
  return edits;
}

}  // namespace detail

namespace {

using detail::at_line_start;
using detail::block_end_offset;

// Title is absent here because add_item checks it by its own rule. A pair not listed is refused.
bool accepts(EditableDiagramKind dk, ItemKind k) {
  using D = EditableDiagramKind;
  using I = ItemKind;
  switch (dk) {
    case D::Gantt: return k == I::Task || k == I::Section;
    case D::Mindmap: return k == I::Topic;
    case D::Er: return k == I::Entity || k == I::Attribute || k == I::Relationship;
    case D::State: return k == I::State || k == I::CompositeState || k == I::Transition || k == I::StateNote;
    case D::Timeline: return k == I::Event || k == I::Section;
    case D::Pie: return k == I::Slice;
    case D::Kanban: return k == I::Card || k == I::Column;
    case D::Sequence:
      return k == I::Participant || k == I::Message || k == I::Note || k == I::Numbering || k == I::Block ||
             k == I::Branch || k == I::Activation;
    case D::Class: return k == I::Class || k == I::Member || k == I::ClassRelationship || k == I::Namespace;
  }
  return false;
}

bool is_editable_header_line(std::string_view line) {
  return diagram_editing::is_item_model_kind(plovex_diagrams::detect_kind(line));
}

// Offset just past the first line that is an editable header on its own.
std::size_t after_header_line(std::string_view source) {
  // Each line is tested alone, so whatever precedes the header is passed over. Without a header
  // the end of the source is returned.
  std::size_t start = 0;
  while (start < source.size()) {
    const auto nl = source.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? source.size() : nl + 1;
    if (is_editable_header_line(source.substr(start, end - start))) return end;
    start = end;
  }
  return source.size();
}

// The order of the values is the order in which other code reads them by position, such as the
// dependency in the fourth value of a task. Kinds without an entry get one empty string for each
// property label.
std::vector<std::string> default_values(const EditableDiagram& d, ItemKind kind, const std::string& id) {
  switch (kind) {
    case ItemKind::Title: return {"Diagram title"};
    case ItemKind::Section: return {"New section"};
    case ItemKind::Task: return {"New task", "2026-10-20", "1d", ""};
    case ItemKind::Topic: return {"New topic"};
    case ItemKind::Entity: return {id};
    case ItemKind::Relationship: {
      const auto names = entity_names(d);
      // Existing entities are used first. With one entity the far end is the new id, and with none
      // the near end is ENTITY.
      return {names.empty() ? "ENTITY" : names[0], "One", names.size() < 2 ? id : names[1], "Zero or more",
              "relates"};
    }
    case ItemKind::Event: return {"Next period", "New event"};
    case ItemKind::Slice: return {"New category", "25"};
    case ItemKind::Column: return {"New column"};
    case ItemKind::Card: return {"New card"};
    default: return std::vector<std::string>(property_labels(kind).size());
  }
}

// Scans on to the end, so the result is the last direct child in item order; deeper descendants
// are not counted.
std::optional<std::size_t> last_child_of(const EditableDiagram& d, std::size_t parent) {
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i].parent == parent) last = i;
  }
  return last;
}

// Places the "dateFormat YYYY-MM-DD" line after the gantt header line when
// the source has none.
std::string ensure_date_format(std::string source, std::string_view line_ending) {
  std::size_t start = 0;
  std::optional<std::size_t> header_end;
  while (start < source.size()) {
    const auto nl = source.find('\n', start);
    const std::size_t end = nl == std::string::npos ? source.size() : nl + 1;
    std::string_view line = std::string_view(source).substr(start, end - start);
    // The line feed goes first, so that a carriage return before it becomes the last character and
    // can be removed too.
    if (line.ends_with("\n")) line.remove_suffix(1);
    if (line.ends_with("\r")) line.remove_suffix(1);
    const std::string_view t = trim(line);
    if (t == "dateFormat YYYY-MM-DD") return source;
    // The header is taken to be the first line that is neither blank nor a %% comment. The scan
    // still goes on, since the format line may come anywhere later.
    if (!header_end && !t.empty() && !t.starts_with("%%")) header_end = end;
    start = end;
  }
  const std::size_t at = header_end.value_or(source.size());
  std::string text = "    dateFormat YYYY-MM-DD" + std::string(line_ending);
  if (!at_line_start(source, at)) text = std::string(line_ending) + text;
  source.insert(at, text);
  return source;
}

// Refuses to delete a task while a task outside the delete group names its id as a dependency.
// Dependent tasks inside the group do not block, as they go too.
EditResult delete_line_item(const EditableDiagram& d, std::size_t index) {
  if (index >= d.items.size()) return std::unexpected(std::string(kItemGone));
  const auto group = delete_group(d, index);
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& task = d.items[i];
    if (task.kind != ItemKind::Task || task.values[3].empty()) continue;
    if (std::binary_search(group.begin(), group.end(), i)) continue;
    for (std::size_t g : group) {
      // The test for an empty id is made first, so items without one never count as a dependency.
      if (!d.items[g].id.empty() && d.items[g].id == task.values[3])
        return std::unexpected("Another task depends on this task. Change that dependency before deleting.");
    }
  }
  std::vector<TextEdit> edits;
  for (std::size_t g : group) {
    const auto& it = d.items[g];
    if (!it.line_range().empty()) edits.push_back({it.line_start, it.line_end, {}});
  }
  return apply_text_edits(d, std::move(edits));
}

// Moves a card into the neighbouring column, and swaps any other item with the sibling before or
// after it. Blocks are swapped whole, so a section takes its tasks along.
EditResult move_line_item(const EditableDiagram& d, std::size_t index, bool later) {
  if (index >= d.items.size()) return std::unexpected(std::string(kItemGone));
  const EditableItem& item = d.items[index];
  if (item.kind == ItemKind::Title || item.statement_range().empty())
    return std::unexpected("This item's position is determined automatically.");
  if (item.kind == ItemKind::Card) {
    if (!item.parent) return std::unexpected("Choose a card inside a column.");
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      if (d.items[i].kind == ItemKind::Column) columns.push_back(i);
    }
    // If the parent is not among the columns, the search ends at end() and target stays empty,
    // which gives the same error as a missing neighbour.
    const auto at = std::find(columns.begin(), columns.end(), *item.parent);
    std::optional<std::size_t> target;
    if (at != columns.end()) {
      if (later && at + 1 != columns.end()) target = *(at + 1);
      if (!later && at != columns.begin()) target = *(at - 1);
    }
    if (!target) return std::unexpected("No column in that direction.");
    // The card goes to the end of the target column in either direction.
    const std::size_t offset = block_end_offset(d, *target);
    // The moved card lines up with the cards already in the target column,
    // so that it is read back as a card of that column and not of a card.
    const auto last = last_child_of(d, *target);
    const std::size_t indent = last ? d.items[*last].indent : d.items[*target].indent + 4;
    std::string text = std::string(indent, ' ') + item_statement(item) + std::string(d.line_ending);
    if (!at_line_start(d.source, offset)) text = std::string(d.line_ending) + text;
    return apply_text_edits(d, {{item.line_start, item.line_end, {}}, {offset, offset, std::move(text)}});
  }
  std::vector<std::size_t> siblings;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& s = d.items[i];
    if (s.kind == item.kind && s.parent == item.parent && !s.statement_range().empty()) siblings.push_back(i);
  }
  // The index passes the same filter as its siblings, so it is in the list, and stepping to either
  // side needs only the checks at the ends.
  const auto at = std::find(siblings.begin(), siblings.end(), index);
  std::optional<std::size_t> neighbour;
  if (later && at + 1 != siblings.end()) neighbour = *(at + 1);
  if (!later && at != siblings.begin()) neighbour = *(at - 1);
  if (!neighbour) return std::unexpected("Already at the end of this group.");
  const std::size_t a = std::min(index, *neighbour);
  const std::size_t b = std::max(index, *neighbour);
  return apply_text_edits(d, {detail::swap_texts(d, d.items[a].line_start, block_end_offset(d, a), d.items[b].line_start,
                                                 block_end_offset(d, b))});
}

// Indenting makes a topic the child of its preceding sibling; outdenting makes it the next sibling
// of its parent. The root can do neither, and a direct child of the root cannot be outdented.
EditResult indent_topic(const EditableDiagram& d, std::size_t index, bool indent) {
  if (index >= d.items.size()) return std::unexpected(std::string(kItemGone));
  const EditableItem& item = d.items[index];
  if (item.kind != ItemKind::Topic) return std::unexpected("Indentation changes apply to mindmap topics.");
  if (!item.parent) return std::unexpected("The root topic cannot be indented or outdented.");
  const std::size_t block_end = next_sibling_index(d, index);
  if (indent) {
    std::optional<std::size_t> sibling;
    // Testing i before the decrement lets the unsigned counter run down through 0 without
    // wrapping. The walk passes over descendants of the sibling, whose parent differs.
    for (std::size_t i = index; i-- > 0;) {
      if (d.items[i].parent == item.parent) {
        sibling = i;
        break;
      }
    }
    if (!sibling) return std::unexpected("A topic needs a preceding sibling to become its child.");
    // The block already follows the sibling's subtree, so only widths change and no lines move.
    // With sibling and topic both at 4, delta is 4: the topic goes to 8 and its child from 8 to
    // 12.
    const long delta = static_cast<long>(d.items[*sibling].indent) + 4 - static_cast<long>(item.indent);
    std::vector<TextEdit> edits;
    for (std::size_t i = index; i < block_end; ++i) {
      const auto& it = d.items[i];
      const long width = std::max(0L, static_cast<long>(it.indent) + delta);
      // The edit covers only the space before the statement, so the topic's text is kept as
      // written.
      edits.push_back({it.line_start, it.statement_start, std::string(static_cast<std::size_t>(width), ' ')});
    }
    return apply_text_edits(d, std::move(edits));
  }
  const EditableItem& parent = d.items[*item.parent];
  if (!parent.parent) return std::unexpected("A topic cannot move outside the root.");
  const long delta = static_cast<long>(parent.indent) - static_cast<long>(item.indent);
  const std::size_t start = item.line_start;
  const std::size_t end = block_end_offset(d, index);
  std::string text = detail::reindent_lines(std::string_view(d.source).substr(start, end - start), delta);
  if (text.empty() || text.back() != '\n') text += d.line_ending;
  // The block moves past the rest of the parent's children. Left in place with less indentation,
  // it would take the siblings after it as its own children.
  const std::size_t offset = block_end_offset(d, *item.parent);
  if (!at_line_start(d.source, offset)) text = std::string(d.line_ending) + text;
  return apply_text_edits(d, {{start, end, {}}, {offset, offset, std::move(text)}});
}

}  // namespace

// Rewrites the statement from the new values once they are valid; the same values return the
// source unchanged. An item without a statement gets a new line at its recorded position.
EditResult apply_item_properties(const EditableDiagram& d, std::size_t index, const std::vector<std::string>& values) {
  if (index >= d.items.size()) return std::unexpected(std::string(kItemGone));
  const EditableItem& item = d.items[index];
  if (values == item.values) return d.source;
  EditableItem copy = item;
  copy.values = values;
  if (auto ok = validate_item(copy); !ok) return std::unexpected(ok.error());
  if (!item.statement_range().empty())
    return apply_text_edits(d, {{item.statement_start, item.statement_end, item_statement(copy)}});
  std::string text;
  if (!d.source.ends_with('\n')) text += d.line_ending;
  text += "    " + item_statement(copy) + std::string(d.line_ending);
  return apply_text_edits(d, {{item.statement_start, item.statement_start, std::move(text)}});
}

// Builds an item with default values, picks an offset and width from the selection, and inserts it
// as a line. Kinds without a case in the switch go at the end of the source with 4 spaces.
EditResult add_item(const EditableDiagram& d, ItemKind kind, std::optional<std::size_t> selection) {
  const auto selected = inside_list(d, selection);
  using DK = EditableDiagramKind;
  if (kind == ItemKind::Title) {
    const bool has_title =
        std::any_of(d.items.begin(), d.items.end(), [](const EditableItem& i) { return i.kind == ItemKind::Title; });
    // A title is allowed once, and only in Gantt, Timeline and Pie diagrams.
    if ((d.kind != DK::Gantt && d.kind != DK::Timeline && d.kind != DK::Pie) || has_title)
      return std::unexpected("This diagram already has a title or does not support one.");
  } else if (!accepts(d.kind, kind)) {
    return std::unexpected("This item does not belong to the current diagram type.");
  }
  EditableItem item;
  item.kind = kind;
  item.id = unique_id(d.source, "item");
  item.extra = kind == ItemKind::Column || kind == ItemKind::Card ? "" : "--";
  item.values = default_values(d, kind, item.id);
  std::size_t indent = 4;
  std::size_t offset = d.source.size();
  auto first_of = [&](ItemKind k) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      if (d.items[i].kind == k) return i;
    }
    return std::nullopt;
  };
  switch (kind) {
    case ItemKind::Title: offset = after_header_line(d.source); break;
    case ItemKind::Task:
    case ItemKind::Event:
      if (selected) {
        const auto& s = d.items[*selected];
        if (s.kind == ItemKind::Section) {
          offset = block_end_offset(d, *selected);
        } else if (s.parent && d.items[*s.parent].kind == ItemKind::Section) {
          offset = block_end_offset(d, *s.parent);
        } else if (auto first = first_of(ItemKind::Section)) {
          // The selected item is outside the sections, so the new one goes before the first
          // section. At the end of the source it would fall into the last section.
          offset = d.items[*first].line_start;
        }
      }
      break;
    case ItemKind::Topic: {
      std::optional<std::size_t> parent;
      // A selection that is not a topic leads to the error below; the first topic is the fallback
      // only when nothing is selected.
      if (selected) {
        if (d.items[*selected].kind == ItemKind::Topic) parent = selected;
      } else {
        parent = first_of(ItemKind::Topic);
      }
      if (!parent) return std::unexpected("Choose a parent topic.");
      const auto last = last_child_of(d, *parent);
      indent = last ? d.items[*last].indent : d.items[*parent].indent + 4;
      offset = block_end_offset(d, *parent);
      break;
    }
    case ItemKind::Column:
      // New columns match the width of the first one, so that they are read at the same level and
      // not as cards.
      if (auto first = first_of(ItemKind::Column)) indent = d.items[*first].indent;
      break;
    case ItemKind::Card: {
      std::optional<std::size_t> column;
      if (selected && d.items[*selected].kind == ItemKind::Column) column = selected;
      else if (selected && d.items[*selected].parent) column = d.items[*selected].parent;
      else column = first_of(ItemKind::Column);
      if (!column) return std::unexpected("Add a column first.");
      const auto last = last_child_of(d, *column);
      indent = last ? d.items[*last].indent : d.items[*column].indent + 4;
      offset = block_end_offset(d, *column);
      break;
    }
    default: break;
  }
  if (auto ok = validate_item(item); !ok) return std::unexpected(ok.error());
  std::string source = insert_statement_line(d, offset, std::string(indent, ' ') + item_statement(item));
  // A default task carries a date as year, month and day, so the matching format line has to be
  // present. The check uses the new source because the offsets in d no longer fit.
  if (kind == ItemKind::Task) source = ensure_date_format(std::move(source), d.line_ending);
  return source;
}

EditResult apply_line_operation(const EditableDiagram& d, const DiagramEditOperation& op) {
  return std::visit(
      [&](const auto& o) -> EditResult {
        using T = std::decay_t<decltype(o)>;
        // The branches are chosen at compile time for each alternative. The last one takes
        // whatever is left and compiles only for a type with index and indent, so a new operation
        // needs its own branch.
        if constexpr (std::is_same_v<T, ApplyProperties>) return apply_item_properties(d, o.index, o.values);
        else if constexpr (std::is_same_v<T, AddItem>) return add_item(d, o.kind, o.selected);
        else if constexpr (std::is_same_v<T, DeleteItem>) return delete_line_item(d, o.index);
        else if constexpr (std::is_same_v<T, MoveItem>) return move_line_item(d, o.index, o.later);
        else return indent_topic(d, o.index, o.indent);
      },
      op);
}

}  // namespace diagram_editing

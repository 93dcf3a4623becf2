/*
 * Reads Mermaid source into an EditableDiagram, or refuses with a sentence for the user. The
 * engine detects the kind first; ER, state and class diagrams go to parsers of their own, the
 * other supported kinds to a shared line reader. The line reader and the ER parser go through the
 * same stages: read and validate item by item, add items for names that are used but not declared,
 * check the whole diagram, then ask the engine whether it can render the text. That order matters,
 * since the later checks must see the implicit items too. The first refusal ends the work and no
 * partial diagram is returned.
 */
#include "diagram_model/parse.h"

#include <algorithm>
#include <vector>

#include "diagram_model/grammar.h"
#include "diagram_model/lines.h"
#include "diagram_model/class_items.h"
#include "diagram_model/sequence_items.h"
#include "diagram_model/state_items.h"
#include "diagram_model/text_rules.h"
#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/er/er.h"

namespace diagram_editing {

// These are the kinds that parse_editable_diagram dispatches to a parser, so a kind added to one
// switch belongs in the other as well.
bool is_item_model_kind(plovex_diagrams::DiagramKind kind) {
  using K = plovex_diagrams::DiagramKind;
  switch (kind) {
    case K::State:
    case K::Sequence:
    case K::Class:
    case K::Er:
    case K::Pie:
    case K::Timeline:
    case K::Kanban:
    case K::Gantt:
    case K::Mindmap: return true;
    default: return false;
  }
}

namespace {

using detail::is_comment;
using detail::Line;
using detail::split_lines;
using detail::render_check;

// The whole trimmed statement must match, so "pie showData" passes while "pie title Pets" is
// refused. Er, State and Class end in the default because they do not come through parse_lines.
bool header_accepted(EditableDiagramKind mode, std::string_view s) {
  switch (mode) {
    case EditableDiagramKind::Gantt: return s == "gantt";
    case EditableDiagramKind::Mindmap: return s == "mindmap";
    case EditableDiagramKind::Timeline:
      return s == "timeline" || s == "timeline LR" || s == "timeline TD" || s == "timeline TB";
    case EditableDiagramKind::Pie: return s == "pie" || s == "pie showData";
    case EditableDiagramKind::Kanban: return s == "kanban";
    case EditableDiagramKind::Sequence: return s == "sequenceDiagram";
    default: return false;
  }
}


// The checks of a sequence diagram after its last statement: block parents,
// participants before interactions, one numbering, implicit participants and
// the numbering range.
std::expected<void, std::string> finish_sequence(EditableDiagram& d) {
  if (auto ok = sequence::assign_block_parents(d); !ok) return ok;
  std::vector<std::string> implicit;
  bool interaction = false;
  bool numbering = false;
  std::size_t messages = 0;
  // Looks through d.items as it is at the time of the call. In the first loop it sees written
  // participants; in the second it also finds the implicit ones appended in between.
  auto declared = [&](const std::string& name) {
    for (const auto& it : d.items) {
      if (it.kind == ItemKind::Participant && it.id == name) return true;
    }
    return false;
  };
  for (const auto& it : d.items) {
    if (it.kind == ItemKind::Participant && interaction)
      return std::unexpected("Declare participants before messages and notes for visual editing. The source is preserved.");
    if (sequence::is_interaction(it.kind)) interaction = true;
    if (it.kind == ItemKind::Numbering) {
      if (numbering) return std::unexpected("Multiple numbering directives use Source editing.");
      numbering = true;
    }
    if (it.kind != ItemKind::Message) continue;
    ++messages;
    // Checks sender and receiver, and records each new name once in order of first use. "A to B"
    // followed by "B to C" gives A, B, C.
    for (int end = 0; end < 2; ++end) {
      const std::string& name = it.values[end];
      if (!declared(name) && std::find(implicit.begin(), implicit.end(), name) == implicit.end()) implicit.push_back(name);
    }
  }
  // The participants are appended after the loop, because push_back during it could move the
  // vector's storage under the iteration. They have no statement, so their offsets are at the end
  // of the source.
  const std::size_t end = d.source.size();
  for (const auto& name : implicit)
    d.items.push_back(detail::implicit_item(ItemKind::Participant, {name, "Participant"}, name, std::nullopt, end, 4));
  for (const auto& it : d.items) {
    // Only messages introduce participants. Activations and notes must name one that is declared
    // or comes from a message, and a note's second participant may be left empty.
    const bool ok = it.kind == ItemKind::Activation   ? declared(it.values[0])
                    : it.kind == ItemKind::Note       ? declared(it.values[1]) && (it.values[2].empty() || declared(it.values[2]))
                                                      : true;
    if (!ok)
      return std::unexpected(
          "Declare note participants or introduce them in a message first. Use Source to correct the missing participant.");
    // std::stoull throws on text that is not a number, so both values must be numeric by now. With
    // first 4294967290 and step 1, five messages reach 4294967295 and pass, while six reach
    // 4294967296 and are refused.
    if (it.kind == ItemKind::Numbering && it.values[0] == "On") {
      const unsigned long long first = std::stoull(it.values[1]);
      const unsigned long long step = std::stoull(it.values[2]);
      // Both are at most 2^32 - 1 and there are at most 500 messages.
      if (first + step * messages >= 4294967296ULL)
        return std::unexpected("Message numbering exceeds the supported range. Reduce the start or step.");
    }
  }
  return {};
}

std::expected<EditableDiagram, std::string> parse_lines(std::string_view text, EditableDiagramKind mode) {
  EditableDiagram d;
  d.source = std::string(text);
  d.line_ending = line_ending_of(text);
  d.kind = mode;
  // Indexes of the items that can still take children, outermost first. Indexes are used because
  // d.items may move its storage as it grows.
  std::vector<std::size_t> stack;
  std::optional<std::size_t> last_section;
  bool header = false;
  const auto lines = split_lines(text);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const Line& line = lines[index];
    const std::string_view s = line.statement;
    // Skipped lines still advance `index`, so the line numbers in refusals match the source.
    if (s.empty() || is_comment(s)) continue;
    if (!header) {
      if (!header_accepted(mode, s))
        return std::unexpected("The diagram header contains settings outside the visual subset. Use Source; the original is preserved.");
      header = true;
      continue;
    }
    // This line makes no item. It stays in d.source, where an edit working on the source text
    // still finds it.
    if (mode == EditableDiagramKind::Gantt && s == "dateFormat YYYY-MM-DD") continue;
    // Full comment lines were skipped above, but a "%%{" directive was not. After the header it is
    // refused here because it contains "%%".
    if (line.has_tab || s.find("%%") != std::string_view::npos || s.find(';') != std::string_view::npos)
      return std::unexpected("Line " + std::to_string(index + 1) +
                             " uses tabs, inline comments or multiple statements. Use Source.");
    auto parsed = parse_statement_line(mode, s);
    if (!parsed) return std::unexpected(line_error_preserved(index, parsed.error()));
    EditableItem item;
    item.kind = parsed->kind;
    item.values = std::move(parsed->values);
    item.id = std::move(parsed->id);
    item.extra = std::move(parsed->extra);
    const bool stacked = item.kind == ItemKind::Topic || item.kind == ItemKind::Column || item.kind == ItemKind::Card;
    // Nesting comes from indentation. Items at the same or a deeper indent are closed first, and
    // what remains on top is the parent. With indents 2, 4, 4 the third item pops the second and
    // becomes a child of the first.
    if (stacked) {
      while (!stack.empty() && d.items[stack.back()].indent >= line.indent) stack.pop_back();
      if (!stack.empty()) item.parent = stack.back();
    } else if (item.kind == ItemKind::Task || item.kind == ItemKind::Event) {
      // Takes the latest section, or no parent when none has been read yet.
      item.parent = last_section;
    }
    if (mode == EditableDiagramKind::Kanban) {
      // In Kanban the nesting decides: an item with a parent becomes a Card whatever kind the
      // grammar gave it. A card indented below another card has a Card as parent and is refused.
      if (item.parent) {
        item.kind = ItemKind::Card;
        if (d.items[*item.parent].kind != ItemKind::Column)
          return std::unexpected("Kanban cards must be directly inside a column. Use Source.");
      } else {
        if (!item.extra.empty()) return std::unexpected("Use Source for Kanban column metadata.");
        // A column must line up with the first item. If the first is at indent 4 and a later one
        // at 2, the stack empties, the item has no parent, and the differing indent is refused.
        if (!d.items.empty() && d.items.front().indent != line.indent)
          return std::unexpected("Kanban columns must use consistent indentation. Use Source.");
      }
    }
    item.line_start = line.start;
    item.line_end = line.end;
    item.indent = line.indent;
    // The indent counts leading spaces, one byte each, and lines with tabs were refused above, so
    // adding it gives the exact byte of the statement.
    item.statement_start = line.start + line.indent;
    item.statement_end = item.statement_start + s.size();
    // Runs after the Kanban step so that the item is checked under its final kind.
    if (auto ok = validate_item(item); !ok) return std::unexpected(line_error(index, ok.error()));
    // Before the push, size() is the index this section is about to get; after it, the same index
    // is size() - 1.
    if (item.kind == ItemKind::Section) last_section = d.items.size();
    d.items.push_back(std::move(item));
    if (stacked) stack.push_back(d.items.size() - 1);
    if (d.items.size() > kMaxItems)
      return std::unexpected("Visual editing supports up to 500 items. Use Source for this larger diagram.");
  }
  // Reached without a header when the text holds nothing but blank lines and comments.
  if (!header)
    return std::unexpected("The diagram header contains settings outside the visual subset. Use Source; the original is preserved.");
  if (mode == EditableDiagramKind::Sequence) {
    if (auto ok = finish_sequence(d); !ok) return std::unexpected(ok.error());
  } else {
    add_implicit_nodes(d);
  }
  // The limit in the loop counted written items only. This check runs once the implicit ones are
  // in the list.
  if (auto ok = validate_diagram(d); !ok) return std::unexpected(ok.error());
  if (auto ok = render_check(text); !ok) return std::unexpected(ok.error());
  return d;
}

}  // namespace

namespace detail {
std::expected<void, std::string> render_check(std::string_view source) {
  // The engine's check answers as its render would, without drawing where
  // the drawing cannot fail.
  auto ok = plovex_diagrams::check_renders(source, plovex_diagrams::RenderOptions{});
  if (!ok) return std::unexpected(ok.error().to_string());
  return {};
}
}  // namespace detail

std::size_t add_implicit_nodes(EditableDiagram& d) {
  std::vector<std::string> names;
  // "Start / End" stands for the start and end marker and never gets a node. An id of any item
  // kind counts as known, and so does a name already collected, which keeps `names` free of
  // duplicates.
  auto known = [&](const std::string& name) {
    if (name == "Start / End") return true;
    for (const auto& it : d.items) {
      if (it.id == name) return true;
    }
    for (const auto& n : names) {
      if (n == name) return true;
    }
    return false;
  };
  // Collects first and appends later, so the vector does not grow while it is being walked. If
  // only A is declared and a relationship links A and B, one entity B is added and the function
  // returns 1.
  for (const auto& it : d.items) {
    if (it.kind == ItemKind::Relationship) {
      if (!known(it.values[0])) names.push_back(it.values[0]);
      if (!known(it.values[2])) names.push_back(it.values[2]);
    } else if (it.kind == ItemKind::Transition) {
      if (!known(it.values[0])) names.push_back(it.values[0]);
      if (!known(it.values[1])) names.push_back(it.values[1]);
    }
  }
  const std::size_t end = d.source.size();
  for (const auto& name : names) {
    const bool state = d.kind == EditableDiagramKind::State;
    d.items.push_back(detail::implicit_item(state ? ItemKind::State : ItemKind::Entity,
                                            state ? std::vector<std::string>{name, "", "Normal"}
                                                  : std::vector<std::string>{name},
                                            name, std::nullopt, end, 4));
  }
  return names.size();
}

namespace er {

std::expected<EditableDiagram, std::string> parse_er_diagram(std::string_view text) {
  EditableDiagram d;
  d.source = std::string(text);
  d.line_ending = line_ending_of(text);
  d.kind = EditableDiagramKind::Er;
  bool header = false;
  // Index of the entity whose body is being read, empty outside a body. It decides whether a line
  // is read as an attribute or as a top-level statement.
  std::optional<std::size_t> open_block;
  const auto lines = split_lines(text);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const Line& line = lines[index];
    const std::string_view s = line.statement;
    if (s.empty() || (s.size() >= 2 && is_comment(s))) continue;
    if (!header) {
      if (s != "erDiagram") return std::unexpected("Use Source for these ER header settings.");
      header = true;
      continue;
    }
    if (line.has_tab) return std::unexpected("Use spaces instead of tabs for visual ER editing.");
    if (s == "}") {
      if (!open_block) return std::unexpected("Unexpected closing entity brace.");
      // Stretches the entity's line range past its closing brace, so the range covers the whole
      // body and not just the opening line.
      d.items[*open_block].line_end = line.end;
      open_block.reset();
      continue;
    }
    EditableItem item = detail::item_on_line(line);
    bool opens_block = false;
    if (!open_block) {
      // "CUSTOMER {" gives the head "CUSTOMER" and opens a body. If the text before the brace is
      // not a plain identifier, the line goes to the statement grammar instead.
      const std::string_view head = s.ends_with('{') ? trim(s.substr(0, s.size() - 1)) : std::string_view{};
      if (s.ends_with('{') && is_ascii_identifier(head)) {
        item.kind = ItemKind::Entity;
        item.values = {std::string(head)};
        item.id = std::string(head);
        item.extra = "block";
        opens_block = true;
      } else {
        if (s.find("%%") != std::string_view::npos || s.find(';') != std::string_view::npos)
          return std::unexpected("Use Source for inline comments or multiple ER statements.");
        auto parsed = parse_statement_line(EditableDiagramKind::Er, s);
        if (!parsed) return std::unexpected(parsed.error());
        item.kind = parsed->kind;
        item.values = std::move(parsed->values);
        item.id = std::move(parsed->id);
        item.extra = std::move(parsed->extra);
      }
    } else {
      std::string_view field = s;
      std::string comment;
      // The quoted comment is cut off before the split into words, since it may contain spaces.
      // For string name PK "full name" the comment is "full name" and the field part is "string
      // name PK".
      const auto q = s.find('"');
      if (q != std::string_view::npos) {
        const auto q2 = s.find('"', q + 1);
        if (q2 == std::string_view::npos) return std::unexpected("Unclosed field comment.");
        if (!trim(s.substr(q2 + 1)).empty()) return std::unexpected("Unexpected text after a field comment.");
        comment = std::string(s.substr(q + 1, q2 - q - 1));
        field = trim(s.substr(0, q));
      }
      std::vector<std::string_view> words;
      for (std::size_t i = 0; i < field.size();) {
        while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < field.size() && field[j] != ' ' && field[j] != '\t') ++j;
        if (j > i) words.push_back(field.substr(i, j - i));
        i = j;
      }
      if (words.empty()) return std::unexpected("An attribute needs a type.");
      if (words.size() == 1) return std::unexpected("An attribute needs a field name.");
      std::string key_text;
      // Words from the third on are key text. They are rejoined with single spaces, so "PK,   FK"
      // reaches the key parser as "PK, FK".
      for (std::size_t w = 2; w < words.size(); ++w) key_text += (w > 2 ? " " : "") + std::string(words[w]);
      auto keys = parse_attribute_keys(key_text);
      if (!keys) return std::unexpected(keys.error());
      std::string joined;
      // The separator must stay ", " because the comparison with the engine's attributes below
      // builds its key text the same way.
      for (const auto& k : *keys) joined += (joined.empty() ? "" : ", ") + k;
      item.kind = ItemKind::Attribute;
      item.values = {std::string(words[0]), std::string(words[1]), joined, comment};
      // The entity's id is part of the attribute's id, as in "CUSTOMER::name", so two entities can
      // have fields of the same name.
      item.id = d.items[*open_block].id + "::" + std::string(words[1]);
      item.parent = open_block;
    }
    if (auto ok = validate_item(item); !ok) return std::unexpected(line_error(index, ok.error()));
    d.items.push_back(std::move(item));
    // Set after the push, when the entity has its final index. The attributes that follow store it
    // as their parent.
    if (opens_block) open_block = d.items.size() - 1;
    if (d.items.size() > kMaxItems)
      return std::unexpected("Visual ER editing supports up to 500 entities, attributes and relationships.");
  }
  if (!header || open_block) return std::unexpected("Missing ER header or unclosed entity body. Use Source.");
  // Must come before the comparison with the engine, because the entity count taken there includes
  // these implicit entities.
  add_implicit_nodes(d);
  if (auto ok = validate_diagram(d); !ok) return std::unexpected(ok.error());

  // Parses the text a second time with the engine and compares the results, so that a difference
  // in reading leads to a refusal and not to an edit based on a wrong model.
  auto engine = plovex_diagrams::er::parse(text);
  if (!engine) return std::unexpected(engine.error().to_string());
  std::size_t entities = 0;
  std::size_t relationships = 0;
  for (const auto& it : d.items) {
    entities += it.kind == ItemKind::Entity;
    relationships += it.kind == ItemKind::Relationship;
  }
  if (engine->entities.size() != entities || engine->relationships.size() != relationships)
    return std::unexpected("This ER syntax cannot be represented completely by the renderer. Use Source.");
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i].kind != ItemKind::Entity) continue;
    const auto* entity = engine->find_entity(d.items[i].id);
    if (!entity) return std::unexpected("Entity missing from the renderer. Use Source.");
    std::vector<const EditableItem*> attributes;
    for (const auto& it : d.items) {
      // An item without a parent is unequal to any index, so the empty optional needs no test of
      // its own. The attributes are collected in source order, which the comparison by position
      // relies on.
      if (it.kind == ItemKind::Attribute && it.parent == i) attributes.push_back(&it);
    }
    // The sizes are compared first, and the loop stops once `same` is false, so k stays within
    // both lists.
    bool same = attributes.size() == entity->attributes.size();
    for (std::size_t k = 0; same && k < attributes.size(); ++k) {
      const auto& a = entity->attributes[k];
      std::string keys;
      for (auto key : a.keys) {
        keys += keys.empty() ? "" : ", ";
        keys += key == plovex_diagrams::er::AttributeKey::PK ? "PK" : key == plovex_diagrams::er::AttributeKey::FK ? "FK" : "UK";
      }
      const auto& v = attributes[k]->values;
      // A comment the engine reports as absent counts as equal to an empty one here.
      same = a.type == v[0] && a.name == v[1] && keys == v[2] && a.comment.value_or("") == v[3];
    }
    if (!same)
      return std::unexpected("The renderer cannot preserve every attribute property in this syntax. Use Source.");
  }
  if (auto ok = render_check(text); !ok) return std::unexpected(ok.error());
  return d;
}

}  // namespace er

std::expected<EditableDiagram, std::string> parse_editable_diagram(std::string_view source) {
  using DK = plovex_diagrams::DiagramKind;
  // Detection works on the source before any parser runs. Kinds without an item model are answered
  // with the fixed sentence that they can be edited as source only.
  switch (plovex_diagrams::detect_kind(source)) {
    case DK::Er: return er::parse_er_diagram(source);
    case DK::State: return state::parse_state_diagram(source);
    case DK::Class: return class_diagram::parse_class_diagram(source);
    case DK::Sequence: return parse_lines(source, EditableDiagramKind::Sequence);
    case DK::Pie: return parse_lines(source, EditableDiagramKind::Pie);
    case DK::Timeline: return parse_lines(source, EditableDiagramKind::Timeline);
    case DK::Kanban: return parse_lines(source, EditableDiagramKind::Kanban);
    case DK::Gantt: return parse_lines(source, EditableDiagramKind::Gantt);
    case DK::Mindmap: return parse_lines(source, EditableDiagramKind::Mindmap);
    default: return std::unexpected(std::string(kSourceEditingOnly));
  }
}

}  // namespace diagram_editing

/*
 * Turns State diagram source into a list of items and accepts the result only if the engine reads
 * the same structure. parse_state_diagram walks the lines with a stack of open composites, gets
 * values from the note and statement parsers, validates each item and adds states that only
 * transitions name. The finished list is then checked as a whole, compared with the engine's tree
 * by check_region and passed to the render check. Containers appear twice in an item, as the
 * parent index and as an ID among the values, and both must agree. The remaining functions format
 * single items and answer questions about containers and subtrees.
 */
#include "diagram_model/state_items.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "diagram_model/lines.h"
#include "diagram_model/text_rules.h"
#include "plovex_diagrams/state/state.h"

namespace diagram_editing::state {

namespace {

namespace engine = plovex_diagrams::state;

constexpr std::string_view kStateValues = "Use an ASCII state ID and a nonempty display name without Mermaid delimiters.";
constexpr std::string_view kNoteValues = "Choose an attached state, Left/Right and an existing container.";
constexpr std::string_view kNoteText = "Use nonempty note lines without HTML, backslashes, indentation or 'end note'.";
constexpr std::string_view kTransitionValues = "Choose states in the same container and a plain-text event.";
constexpr std::string_view kStructure = "The renderer cannot preserve this State structure completely. Use Source.";

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// A transition end is either the kStartEnd value or a state ID; the source form "[*]" must already
// have gone through endpoint_value.
bool is_end(std::string_view v) { return v == kStartEnd || is_ascii_identifier(v); }

// Items hold kStartEnd where the source and the engine's tree have "[*]". This function and
// endpoint_value convert between the two, and check_region compares in the source form.
std::string endpoint_text(std::string_view v) { return v == kStartEnd ? "[*]" : std::string(v); }

std::string endpoint_value(std::string_view v) { return v == "[*]" ? std::string(kStartEnd) : std::string(v); }

// Used when formatting, to turn stored words such as "Fork" and "Left" into their source spelling.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool note_text_ok(std::string_view text) {
  if (text.empty()) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and would count
    // as control characters in the next test.
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7f) return false;
    // In UTF-8, 0xc2 followed by a byte up to 0x9f encodes a control character from U+0080 to
    // U+009F. 0xc2 0xa0, the no-break space, is allowed.
    if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return false;
  }
  if (text.find_first_of("<>\\") != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const auto nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // parse_state_note trims the lines of a multi-line note, so blanks at either end would be lost
    // when the text is read back. A newline at the end of the text leaves an empty last line,
    // which is refused. A line "end note" would close the note too early.
    if (trim(line).empty() || trim(line) != line || line.starts_with("end note")) return false;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return true;
}

struct NoteRead {
  std::vector<std::string> values;  // attached state, placement, text
  // An offset in the source just past the statement, not a line number.
  std::size_t statement_end = 0;
  std::size_t next_line = 0;  // the first line not consumed
};

// A note statement; a multi-line note consumes the lines after `line` up to
// its "end note".
std::expected<NoteRead, std::string> parse_state_note(std::string_view source, const std::vector<detail::Line>& lines,
                                                      std::size_t line, std::string_view statement) {
  if (!statement.starts_with("note ")) return refuse("Expected a State note.");
  const std::string_view rest = statement.substr(5);
  // For "note left of A" the side is "left" and the target "A". Without " of " the side stays
  // empty and is refused, so the substr with of + 4 below is reached only with a real position.
  const auto of = rest.find(" of ");
  const std::string_view side = of == std::string_view::npos ? std::string_view{} : rest.substr(0, of);
  if (side != "left" && side != "right") return refuse("Choose note left/right of a state.");
  NoteRead out;
  const std::string placement = side == "left" ? "Left" : "Right";
  const std::string_view target = rest.substr(of + 4);
  const auto colon = target.find(':');
  const auto& first = lines[line];
  // A colon on the first line marks the one-line form, and then no following line is consumed.
  // Further colons stay in the text.
  if (colon != std::string_view::npos) {
    out.values = {std::string(trim(target.substr(0, colon))), placement, std::string(trim(target.substr(colon + 1)))};
    out.statement_end = detail::offset_in(source, first.statement) + first.statement.size();
    out.next_line = line + 1;
    return out;
  }
  std::string text;
  for (std::size_t i = line + 1; i < lines.size(); ++i) {
    const std::string_view content = trim(lines[i].statement);
    if (content == "end note") {
      out.values = {std::string(trim(target)), placement, text};
      // The statement ends after the words "end note" and leaves out blanks that follow them,
      // while next_line moves past the whole line.
      out.statement_end = detail::offset_in(source, content) + content.size();
      out.next_line = i + 1;
      return out;
    }
    // The newline goes between lines and not before the first, so "a" and "b" become "a\nb". A
    // blank line inside the note gives an empty line, which note_text_ok refuses later.
    if (i > line + 1) text += '\n';
    text += content;
  }
  return refuse("Unclosed State note. Add end note or use Source.");
}

// Compares the items directly inside one container with one region of the engine's tree and calls
// itself for composites; nullopt stands for the top level. States are matched by ID because
// implicit ones are appended after the written items. Transitions and notes are matched by
// position, so their order must be that of the source.
std::expected<void, std::string> check_region(const std::vector<EditableItem>& items,
                                              const std::vector<engine::State>& states,
                                              const std::vector<engine::Transition>& transitions,
                                              const std::vector<engine::StateNote>& notes,
                                              std::optional<std::size_t> container) {
  std::vector<std::size_t> mine_states;
  std::vector<std::size_t> mine_transitions;
  std::vector<std::size_t> mine_notes;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].parent != container) continue;
    switch (items[i].kind) {
      case ItemKind::State:
      case ItemKind::CompositeState: mine_states.push_back(i); break;
      case ItemKind::Transition: mine_transitions.push_back(i); break;
      case ItemKind::StateNote: mine_notes.push_back(i); break;
      default: break;
    }
  }
  // Equal counts are needed as well as the lookups below, which would not notice a state that only
  // the engine has.
  if (mine_states.size() != states.size() || mine_transitions.size() != transitions.size()) return refuse(kStructure);
  for (std::size_t i : mine_states) {
    const EditableItem& item = items[i];
    const auto found = std::find_if(states.begin(), states.end(), [&](const engine::State& s) { return s.id == item.id; });
    if (found == states.end()) return refuse("State missing in the renderer. Use Source.");
    // An engine state without a label is shown under its ID, as is an item made from a bare ID or
    // added implicitly.
    if (found->label.value_or(found->id) != item.values[0]) return refuse("This State label uses Source editing.");
    constexpr std::string_view kKinds = "Concurrent regions and unsupported state kinds use Source editing.";
    if (item.kind == ItemKind::CompositeState) {
      // A non-empty regions list means concurrent regions, for which items have no form.
      if (found->kind != engine::StateKind::Composite || !found->body.regions.empty()) return refuse(kKinds);
      if (auto ok = check_region(items, found->body.states, found->body.transitions, found->body.notes, i); !ok)
        return ok;
      continue;
    }
    const std::string& k = item.values[2];
    // Validation has limited the value to five words, so the last branch stands for History.
    const engine::StateKind want = k == "Normal"   ? engine::StateKind::Simple
                                   : k == "Fork"   ? engine::StateKind::Fork
                                   : k == "Join"   ? engine::StateKind::Join
                                   : k == "Choice" ? engine::StateKind::Choice
                                                   : engine::StateKind::History;
    if (found->kind != want) return refuse(kKinds);
  }
  if (mine_notes.size() != notes.size()) return refuse("This State note cannot be preserved by the renderer. Use Source.");
  for (std::size_t k = 0; k < notes.size(); ++k) {
    // mine_notes holds item indices in source order, so entry k belongs to the engine's note k.
    const auto& v = items[mine_notes[k]].values;
    const bool right = notes[k].position == engine::NotePosition::RightOf;
    if (notes[k].target != v[0] || notes[k].text != v[2] || right != (v[1] != "Left"))
      return refuse("This State note cannot be preserved by the renderer. Use Source.");
  }
  for (std::size_t k = 0; k < transitions.size(); ++k) {
    const auto& v = items[mine_transitions[k]].values;
    const auto& t = transitions[k];
    // A transition without a label in the engine equals an item with an empty event.
    if (endpoint_text(v[0]) != t.from || endpoint_text(v[1]) != t.to || v[2] != t.label.value_or(""))
      return refuse("This transition is outside the renderer's visual subset. Use Source.");
  }
  return {};
}

// A note must have the same parent as its state, not merely sit somewhere below the same
// composite. It runs after the implicit states are added, so a note may attach to a state that
// only a transition names.
std::expected<void, std::string> check_note_attachments(const EditableDiagram& d) {
  for (const auto& note : d.items) {
    if (note.kind != ItemKind::StateNote) continue;
    const bool ok = std::any_of(d.items.begin(), d.items.end(), [&](const EditableItem& s) {
      return (s.kind == ItemKind::State || s.kind == ItemKind::CompositeState) && s.id == note.values[0] &&
             s.parent == note.parent;
    });
    if (!ok)
      return refuse(
          "A note must attach to a direct state in its container. Use Source for cross-container notes or declare its "
          "state first.");
  }
  return {};
}

}  // namespace

// Climbs the parent links from index and counts the item itself as part of its subtree. If item 2
// has parent 1 and item 1 has parent 0, the path 2, 1, 0 makes item 2 part of subtree 0.
bool in_subtree(const std::vector<EditableItem>& items, std::size_t index, std::size_t ancestor) {
  std::optional<std::size_t> at = index;
  // A valid chain is no longer than the item list, so the step limit ends the climb even if the
  // parent links form a loop.
  for (std::size_t steps = 0; at && steps <= items.size(); ++steps) {
    if (*at == ancestor) return true;
    if (*at >= items.size()) return false;
    at = items[*at].parent;
  }
  return false;
}

// Gives a state one value, its name, and a transition three: source, target and event.
// parse_state_diagram appends the container afterwards and strips an opening brace or a kind
// marker beforehand.
std::expected<ParsedStatement, std::string> parse_state_statement(std::string_view s) {
  // An arrow decides for a transition even if the statement starts with "state ".
  if (!s.starts_with("state ") || s.find("-->") != std::string_view::npos) {
    const auto arrow = s.find("-->");
    if (arrow == std::string_view::npos) return refuse("Use Source for this State statement.");
    const std::string_view from = trim(s.substr(0, arrow));
    const std::string_view rest = s.substr(arrow + 3);
    // Searched after the arrow, and the first colon counts: "A --> B : go: now" has the event "go:
    // now".
    const auto colon = rest.find(':');
    const std::string_view to = trim(rest.substr(0, colon));
    const std::string_view event = colon == std::string_view::npos ? std::string_view{} : trim(rest.substr(colon + 1));
    return ParsedStatement{{endpoint_value(from), endpoint_value(to), std::string(event)}, {}, ItemKind::Transition, {}};
  }
  const std::string_view rest = s.substr(6);
  if (rest.starts_with('"')) {
    const auto close = rest.find('"', 1);
    if (close == std::string_view::npos) return refuse("Expected a named state. Use Source.");
    const std::string_view after = trim(rest.substr(close + 1));
    if (!after.starts_with("as ")) return refuse("Expected a named state. Use Source.");
    const std::string_view id = trim(after.substr(3));
    if (!is_ascii_identifier(id)) return refuse("State IDs must be ASCII identifiers.");
    // close is an index in rest, where the opening quote is at 0, so the name has close - 1
    // characters. For "Go" in quotes close is 3 and the length 2.
    return ParsedStatement{{std::string(rest.substr(1, close - 1))}, std::string(id), ItemKind::State, {}};
  }
  // A bare ID is also its own display name.
  if (is_ascii_identifier(rest)) return ParsedStatement{{std::string(rest)}, std::string(rest), ItemKind::State, {}};
  return refuse("Composite states, notes and stereotypes use Source editing.");
}

// Expects the container ID to be among the values already: index 1 for states, index 3 for notes
// and transitions. Only the form of that ID is checked here; resolve_container tells whether such
// a composite exists.
std::expected<void, std::string> validate_state_item(const EditableItem& item) {
  const auto& v = item.values;
  switch (item.kind) {
    case ItemKind::State:
    case ItemKind::CompositeState:
      if (!is_ascii_identifier(item.id) || !is_plain_text(v[0])) return refuse(kStateValues);
      if (!v[1].empty() && !is_ascii_identifier(v[1])) return refuse("Choose an existing parent state or None.");
      // The kind test must come first, because a composite has just two values and no index 2.
      if (item.kind == ItemKind::State && v[2] != "Normal" && v[2] != "Fork" && v[2] != "Join" && v[2] != "Choice" &&
          v[2] != "History")
        return refuse("Choose Normal, Fork, Join, Choice or History.");
      return {};
    case ItemKind::StateNote:
      if (!is_ascii_identifier(v[0]) || (v[1] != "Left" && v[1] != "Right") ||
          (!v[3].empty() && !is_ascii_identifier(v[3])))
        return refuse(kNoteValues);
      if (!note_text_ok(v[2])) return refuse(kNoteText);
      return {};
    case ItemKind::Transition:
      if (!is_end(v[0]) || !is_end(v[1]) || (!v[2].empty() && !is_plain_text(v[2]))) return refuse(kTransitionValues);
      if (!v[3].empty() && !is_ascii_identifier(v[3])) return refuse("Choose a transition container.");
      return {};
    default: return refuse("Choose a State diagram item.");
  }
}

// Writes no indentation and leaves out the container, which follows from where the statement is
// placed.
std::string format_state_item(const EditableItem& item) {
  const auto& v = item.values;
  switch (item.kind) {
    case ItemKind::State: {
      std::string out = "state \"" + v[0] + "\" as " + item.id;
      // Normal has no marker in the source. "Fork" is written as "<<fork>>", the spelling that
      // parse_state_diagram recognises.
      if (v[2] != "Normal") out += " <<" + lower(v[2]) + ">>";
      return out;
    }
    // Only the opening line; the closing brace is a separate line that the caller has to account
    // for.
    case ItemKind::CompositeState: return "state \"" + v[0] + "\" as " + item.id + " {";
    case ItemKind::StateNote:
      // A newline in the text decides the form, since the one-line form ends with its line.
      if (v[2].find('\n') == std::string::npos) return "note " + lower(v[1]) + " of " + v[0] + " : " + v[2];
      return "note " + lower(v[1]) + " of " + v[0] + "\n" + v[2] + "\nend note";
    case ItemKind::Transition: {
      std::string out = endpoint_text(v[0]) + " --> " + endpoint_text(v[1]);
      if (!v[2].empty()) out += " : " + v[2];
      return out;
    }
    default: return {};
  }
}

// Pairs each end that is not kStartEnd with the container of its transition. Names may repeat, and
// the strings are copies, so the caller may change the items while it walks the result.
std::vector<std::pair<std::string, std::optional<std::size_t>>> transition_endpoints(
    const std::vector<EditableItem>& items) {
  std::vector<std::pair<std::string, std::optional<std::size_t>>> out;
  for (const auto& it : items) {
    if (it.kind != ItemKind::Transition) continue;
    for (int end = 0; end < 2; ++end) {
      if (it.values[end] != kStartEnd) out.emplace_back(it.values[end], it.parent);
    }
  }
  return out;
}

std::expected<std::optional<std::size_t>, std::string> resolve_container(const EditableDiagram& d,
                                                                        std::string_view container) {
  // An empty name is a success that holds nullopt, the top level; an unknown name is an error.
  // Callers must check for the error before they look at the optional.
  if (container.empty()) return std::optional<std::size_t>{};
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i].kind == ItemKind::CompositeState && d.items[i].id == container) return std::optional<std::size_t>{i};
  }
  return refuse("Choose an existing composite state or None.");
}

// If the item at index is itself a state or composite, its own ID is in the list too.
std::vector<std::string> subtree_state_ids(const EditableDiagram& d, std::size_t index) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto k = d.items[i].kind;
    if ((k == ItemKind::State || k == ItemKind::CompositeState) && in_subtree(d.items, i, index)) ids.push_back(d.items[i].id);
  }
  return ids;
}

// Lists composite IDs in item order, after the optional first entry. An index past the items
// counts as no state, and then no composite is left out.
std::vector<std::string> parent_state_choices(const EditableDiagram& d, std::size_t selected,
                                              std::optional<std::string> first) {
  std::vector<std::string> out;
  if (first) out.push_back(std::move(*first));
  const bool state = selected < d.items.size() &&
                     (d.items[selected].kind == ItemKind::State || d.items[selected].kind == ItemKind::CompositeState);
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i].kind != ItemKind::CompositeState) continue;
    // A state must not be moved into itself or into one of its descendants, as the parent links
    // would then form a loop.
    if (state && in_subtree(d.items, i, selected)) continue;
    out.push_back(d.items[i].id);
  }
  return out;
}

// Keeps the order of indices and merges nothing. Indices out of range and items with an empty line
// range are dropped.
std::vector<std::pair<std::size_t, std::size_t>> line_ranges_of(const EditableDiagram& d,
                                                                const std::vector<std::size_t>& indices) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i : indices) {
    if (i < d.items.size() && d.items[i].line_start < d.items[i].line_end)
      out.emplace_back(d.items[i].line_start, d.items[i].line_end);
  }
  return out;
}

std::expected<EditableDiagram, std::string> parse_state_diagram(std::string_view text) {
  EditableDiagram d;
  d.source = std::string(text);
  d.line_ending = line_ending_of(text);
  d.kind = EditableDiagramKind::State;
  // Views the copy held in d and not the argument, so d.source must stay unchanged while source is
  // in use.
  const std::string_view source = d.source;
  const auto lines = detail::split_lines(source);
  bool header = false;
  std::vector<std::size_t> open;  // open composite states
  // Holds the containers that already have a direction.
  std::unordered_set<std::size_t> directed;
  // Stands for the top level in directed; no item can have this index.
  constexpr std::size_t kTop = static_cast<std::size_t>(-1);
  // The index is advanced by hand, because a multi-line note consumes several lines at once.
  for (std::size_t index = 0; index < lines.size();) {
    const detail::Line& line = lines[index];
    const std::string_view s = line.statement;
    if (s.empty() || detail::is_comment(s)) {
      ++index;
      continue;
    }
    if (!header) {
      if (s != "stateDiagram" && s != "stateDiagram-v2") return refuse("Use Source for these State header settings.");
      header = true;
      ++index;
      continue;
    }
    const std::optional<std::size_t> container = open.empty() ? std::nullopt : std::optional<std::size_t>(open.back());
    // The first line of a note is exempt, so note text may hold a semicolon or "%%" as far as this
    // test goes. The lines after it are consumed by parse_state_note and do not come through here.
    if (!s.starts_with("note ") &&
        (line.has_tab || s.find("%%") != std::string_view::npos || s.find(';') != std::string_view::npos))
      return refuse("Tabs, inline comments and multiple State statements use Source.");
    if (s == "}") {
      if (open.empty()) return refuse("Unexpected closing state brace.");
      // Until now the range of the composite covered its opening line; it now runs through the
      // closing brace and so includes its contents.
      d.items[open.back()].line_end = line.end;
      open.pop_back();
      ++index;
      continue;
    }
    if (s.starts_with("direction ")) {
      const std::string_view value = s.substr(10);
      const bool ok = s.size() == 12 && (value == "TB" || value == "BT" || value == "LR" || value == "RL");
      // The insert happens only for a valid value and fails on the second direction of the same
      // container. A direction creates no item; it stays in the source text.
      if (!ok || !directed.insert(container.value_or(kTop)).second)
        return refuse("Use one TB/BT/LR/RL direction per State container.");
      ++index;
      continue;
    }
    std::string_view statement = s;
    bool composite = false;
    if (s.size() >= 6 && s.ends_with('{') && s.starts_with("state ")) {
      // Without the brace the opening line has the form of a leaf declaration, so
      // parse_state_statement can read both.
      statement = trim(s.substr(0, s.size() - 1));
      composite = true;
    }
    std::optional<std::string> special;
    for (std::string_view marker : {"<<fork>>", "<<join>>", "<<choice>>", "<<history>>"}) {
      if (statement.ends_with(marker)) {
        // Cuts two characters at either end of the marker: "<<fork>>" has eight, which leaves the
        // four of "fork", stored as "Fork".
        const std::string_view word = marker.substr(2, marker.size() - 4);
        special = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])))) +
                  std::string(word.substr(1));
        statement = trim(statement.substr(0, statement.size() - marker.size()));
        break;
      }
    }
    EditableItem item;
    item.indent = line.indent;
    item.line_start = line.start;
    item.statement_start = line.start + line.indent;
    std::size_t next = index + 1;
    if (statement.starts_with("note ")) {
      auto note = parse_state_note(source, lines, index, statement);
      if (!note) return std::unexpected(note.error());
      item.kind = ItemKind::StateNote;
      item.values = std::move(note->values);
      item.statement_end = note->statement_end;
      next = note->next_line;
    } else {
      auto parsed = parse_state_statement(statement);
      if (!parsed) return std::unexpected(parsed.error());
      item.kind = parsed->kind;
      item.values = std::move(parsed->values);
      item.id = std::move(parsed->id);
      // Uses the length of the whole statement s, not of the shortened one, so that a brace or
      // marker stays within the item's range.
      item.statement_end = item.statement_start + s.size();
    }
    // next is one past the last consumed line, which for a multi-line note is the line with "end
    // note".
    item.line_end = lines[next - 1].end;
    // A marker after a transition or note was already cut off above, so it must be refused here or
    // it would be lost without notice.
    if (special && (composite || item.kind != ItemKind::State))
      return refuse("Special state kinds require a leaf state declaration.");
    if (composite) {
      // With 16 composites open, the next one is refused, which also limits how deep check_region
      // recurses.
      if (item.kind != ItemKind::State || open.size() >= 16) return refuse("Composite states support up to 16 levels.");
      item.kind = ItemKind::CompositeState;
    }
    // The order of these two pushes fixes the layout: the container comes first, then the kind at
    // index 2 of a leaf state. validate_item must run after them.
    item.values.push_back(container ? d.items[*container].id : std::string());
    if (item.kind == ItemKind::State) item.values.push_back(special.value_or("Normal"));
    item.parent = container;
    if (auto ok = validate_item(item); !ok) return std::unexpected(ok.error());
    d.items.push_back(std::move(item));
    // The stack holds indices and not pointers, since d.items may move its elements as it grows.
    if (composite) open.push_back(d.items.size() - 1);
    // The item just added is counted, so a list of exactly kMaxItems still passes.
    if (d.items.size() > kMaxItems) return refuse("Visual State editing supports up to 500 states and transitions.");
    index = next;
  }
  // Source without a header line, such as empty text or comments alone, ends here too.
  if (!header || !open.empty()) return refuse("Missing State header or unclosed composite state. Use Source.");
  // Adds a state for an endpoint that no item declares. The endpoint list was built before the
  // loop, so appending to d.items does not disturb it, and a name that occurs again finds the
  // state added the first time.
  for (const auto& [name, container] : transition_endpoints(d.items)) {
    const auto found = std::find_if(d.items.begin(), d.items.end(), [&](const EditableItem& it) {
      return (it.kind == ItemKind::State || it.kind == ItemKind::CompositeState) && it.id == name;
    });
    if (found != d.items.end()) {
      // The lookup covers the whole diagram, so an ID declared in another container is refused and
      // not added a second time.
      if (found->parent != container)
        return refuse(
            "A transition must connect direct states in its own container. Use Source for cross-container references.");
      continue;
    }
    // The new state gets the container of the transition that named it. Its indent is four more
    // than that of the composite, or four at the top level.
    d.items.push_back(detail::implicit_item(ItemKind::State,
                                            {name, container ? d.items[*container].id : std::string(), "Normal"}, name,
                                            container, source.size(), container ? d.items[*container].indent + 4 : 4));
  }
  // The implicit states must be in place before this point: notes may attach to them, and
  // check_region compares the number of states with the engine's.
  if (auto ok = validate_diagram(d); !ok) return std::unexpected(ok.error());
  if (auto ok = check_note_attachments(d); !ok) return std::unexpected(ok.error());
  auto tree = engine::parse(source);
  if (!tree) return std::unexpected(tree.error().to_string());
  // Starts at the top level with nullopt; composites are reached by recursion.
  if (auto ok = check_region(d.items, tree->states, tree->transitions, tree->notes, std::nullopt); !ok)
    return std::unexpected(ok.error());
  if (auto ok = detail::render_check(source); !ok) return std::unexpected(ok.error());
  return d;
}

}  // namespace diagram_editing::state

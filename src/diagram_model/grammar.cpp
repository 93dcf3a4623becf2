/*
 * Reads single statements of several diagram kinds into property values, an id and an item kind,
 * and checks edited items and whole diagrams. Reading is loose: the line readers settle the shape
 * of a statement, while validate_item judges the values they cut out. validate_diagram then covers
 * what needs several items at once, such as unique ids and task order. Neither validator calls the
 * other, and the diagram pass indexes task values directly, so the item check belongs first.
 * Nothing is kept between calls, and each refusal comes back as message text in std::expected.
 */
#include "diagram_model/grammar.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "diagram_model/class_items.h"
#include "diagram_model/sequence_items.h"
#include "diagram_model/state_items.h"
#include "diagram_model/text_rules.h"
#include "plovex_diagrams/mindmap/mindmap.h"

namespace diagram_editing {

namespace {

// Completes a message that starts with the label of the refused property, hence the leading space.
constexpr std::string_view kPlainSuffix = " must be nonempty plain text on one line, without Mermaid delimiters.";

// Runs of whitespace count as one separator and no empty words come back. The words are views into
// text, so they must not outlive it.
std::vector<std::string_view> split_white(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < text.size()) {
    while (i < text.size() && white(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !white(text[j])) ++j;
    // False only after trailing whitespace, when nothing is left to read.
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

// Example: "A ||--o{ B : has" splits into "A", "||--o{" and "B"; the connector is cut at offset 2
// into "||" and "o{", and "--" goes into the last field so that the line style is kept.
std::expected<ParsedStatement, std::string> parse_er_line(std::string_view s) {
  // A bare name is a whole entity statement; the name serves as both its value and its id.
  if (is_ascii_identifier(s)) return ParsedStatement{{std::string(s)}, std::string(s), ItemKind::Entity, {}};
  const auto colon = s.find(':');
  if (colon == std::string_view::npos) return std::unexpected("Entity aliases and this ER syntax use Source editing.");
  const auto words = split_white(s.substr(0, colon));
  // The connector needs whitespace on both sides: "A||--o{B : has" yields one word and is refused.
  if (words.size() != 3) return std::unexpected("Expected a single ER relationship. Use Source.");
  const std::string_view connector = words[1];
  auto cut = connector.find("--");
  std::string line = "--";
  if (cut == std::string_view::npos) {
    cut = connector.find("..");
    line = "..";
  }
  if (cut == std::string_view::npos) return std::unexpected("Unknown relationship connector. Use Source.");
  // The side is passed along because the marks on the two ends are written as mirror images, as in
  // "}o" and "o{".
  const auto left = cardinality_label(connector.substr(0, cut), CardinalitySide::Left);
  const auto right = cardinality_label(connector.substr(cut + 2), CardinalitySide::Right);
  if (!left || !right) return std::unexpected("Unsupported relationship cardinality.");
  return ParsedStatement{{std::string(words[0]), std::string(*left), std::string(words[2]), std::string(*right),
                          std::string(trim(s.substr(colon + 1)))},
                         {},
                         ItemKind::Relationship,
                         line};
}

// Example: "Build :b1, after a1, 3d" gives the values "Build", "", "3d", "a1" and the id "b1". The
// start date and the dependency have separate slots, and reading fills at most one of them.
std::expected<ParsedStatement, std::string> parse_gantt_line(std::string_view s) {
  const auto colon = s.find(':');
  if (colon == std::string_view::npos)
    return std::unexpected("Visual Gantt requires explicit dates or dependencies and a duration. Use Source.");
  std::vector<std::string_view> parts;
  std::string_view rest = s.substr(colon + 1);
  for (;;) {
    const auto comma = rest.find(',');
    // Empty pieces are kept so that the count stays true to the commas: "Build :, 3d" has two
    // parts, and its empty start is refused later by validate_item.
    parts.push_back(trim(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  std::string id;
  if (parts.size() == 3) {
    // With three parts the first must be an id. Erasing it leaves start and duration at indexes 0
    // and 1, as in the two-part form.
    if (!is_ascii_identifier(parts[0])) return std::unexpected("Task tags, end dates and other Gantt syntax use Source editing.");
    id = std::string(parts[0]);
    parts.erase(parts.begin());
  } else if (parts.size() != 2) {
    return std::unexpected("Task tags, end dates and other Gantt syntax use Source editing.");
  }
  std::string start(parts[0]);
  std::string after;
  // The space belongs to the prefix, so a start that merely begins with these letters stays in the
  // date slot. Whether the remainder is a usable id is checked in validate_item.
  if (parts[0].starts_with("after ")) {
    after = std::string(trim(parts[0].substr(6)));
    start.clear();
  }
  return ParsedStatement{{std::string(trim(s.substr(0, colon))), start, std::string(parts[1]), after},
                         id,
                         ItemKind::Task,
                         {}};
}

// Splits id[Label] with optional trailing metadata. Nothing in the statement alone tells a column
// from a card, so the kind is Column for both.
std::expected<ParsedStatement, std::string> parse_kanban_line(std::string_view s) {
  std::string_view head = s;
  std::string metadata;
  const auto meta = s.find("@{");
  if (meta != std::string_view::npos) {
    const std::string_view inner = s.size() > meta + 2 ? s.substr(meta + 2) : std::string_view{};
    // The metadata must close at the very end of the statement and hold no further braces, since
    // it is carried as raw text and not parsed.
    if (!s.ends_with('}') || inner.empty() || inner.substr(0, inner.size() - 1).find_first_of("{}") != std::string_view::npos)
      return std::unexpected("Use Source for malformed Kanban metadata.");
    head = s.substr(0, meta);
    while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.remove_suffix(1);
    // Taken from the end of the shortened head, so the blanks before "@{" stay with the metadata:
    // "a[One]  @{x: 1}" keeps both spaces and can be written back unchanged.
    metadata = std::string(s.substr(head.size()));
  }
  const auto open = head.find('[');
  if (open == std::string_view::npos) return std::unexpected("Visual Kanban requires id[Label] columns and cards.");
  // Past this test the text from the bracket on is at least "[]", so the label length below, size
  // - open - 2, cannot wrap around. An empty label gets through here.
  if (open + 1 == head.size() || !head.ends_with(']'))
    return std::unexpected("Use Source for Kanban metadata or other shapes.");
  const std::string_view id = head.substr(0, open);
  if (!is_ascii_identifier(id)) return std::unexpected("Column and card IDs must be unique ASCII identifiers.");
  return ParsedStatement{{std::string(head.substr(open + 1, head.size() - open - 2))},
                         std::string(id),
                         ItemKind::Column,
                         metadata};
}

// The character filter comes first because strtod alone would also take signs, exponents, hex,
// "inf" and "nan". The end check refuses "1.2.3" and ".", isfinite refuses digit runs that
// overflow, and the last test refuses "0.0".
bool is_positive_decimal(std::string_view v) {
  if (v.empty() || v.find_first_not_of("0123456789.") != std::string_view::npos) return false;
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string copy(v);
  char* end = nullptr;
  const double d = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && std::isfinite(d) && d > 0;
}

// A topic written the way of other mindmap tools, a name and then a shape
// around the rest of the line ("root((Garden))"). The renderer draws it as
// it is written (the shape does not open the line), so the editor takes it
// as one plain topic; name and shape text still follow the plain-text rule.
bool named_shape_topic(std::string_view text) {
  // Position 0 means the shape opens the line, with no name before it; that is not the form
  // handled here.
  const std::size_t open = text.find_first_of("()[]{}");
  if (open == 0 || open == std::string_view::npos || !is_plain_text(text.substr(0, open))) return false;
  const std::string_view shape = text.substr(open);
  // Doubled marks stand before their single forms, because the first pair that fits decides. With
  // "(" first, "((Garden))" would be read as a shape around "(Garden)".
  static constexpr std::pair<std::string_view, std::string_view> kShapes[] = {
      {"((", "))"}, {"))", "(("}, {"{{", "}}"}, {"(", ")"}, {")", "("}, {"[", "]"}};
  for (const auto& [opening, closing] : kShapes) {
    // The length test keeps the opening and closing marks from sharing characters.
    if (shape.size() < opening.size() + closing.size() || !shape.starts_with(opening) || !shape.ends_with(closing))
      continue;
    if (!is_plain_text(shape.substr(opening.size(), shape.size() - opening.size() - closing.size()))) return false;
    // The renderer's own parser has the last word: the topic counts as plain only if it comes back
    // unshaped, with the same text and no children, classes or icon.
    auto read = plovex_diagrams::mindmap::parse("mindmap\n" + std::string(text) + "\n");
    return read && read->shape == plovex_diagrams::mindmap::MindmapShape::Default && read->text == text &&
           read->children.empty() && read->classes.empty() && !read->icon;
  }
  return false;
}

// Looser than is_positive_decimal: it trims, and accepts whatever strtod reads to the end, such as
// "-5" or "1e3". It only picks the better message for a slice that is then refused.
bool parses_as_number(std::string_view v) {
  const std::string copy(trim(v));
  if (copy.empty()) return false;
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size();
}

}  // namespace

// Sequence and State lines go whole to their own readers. For the other kinds, title and section
// lines must be recognised before the switch; otherwise "title Plan: A" in a timeline would become
// an event with the period "title Plan". Kinds without a case end at the refusal below.
std::expected<ParsedStatement, std::string> parse_statement_line(EditableDiagramKind mode, std::string_view s) {
  using K = EditableDiagramKind;
  if (mode == K::Sequence) return sequence::parse_sequence_statement(s);
  if (mode == K::State) return state::parse_state_statement(s);
  if ((mode == K::Gantt || mode == K::Timeline || mode == K::Pie || mode == K::Sequence) && s.starts_with("title "))
    return ParsedStatement{{std::string(trim(s.substr(6)))}, {}, ItemKind::Title, {}};
  if ((mode == K::Gantt || mode == K::Timeline) && s.starts_with("section "))
    return ParsedStatement{{std::string(trim(s.substr(8)))}, {}, ItemKind::Section, {}};
  switch (mode) {
    case K::Mindmap: return ParsedStatement{{std::string(s)}, {}, ItemKind::Topic, {}};
    case K::Er: return parse_er_line(s);
    case K::Timeline: {
      // The split is at the first colon, so later ones stay in the event text.
      const auto colon = s.find(':');
      if (colon == std::string_view::npos)
        return std::unexpected("Visual Timeline supports one event per period. Use Source for other syntax.");
      return ParsedStatement{{std::string(trim(s.substr(0, colon))), std::string(trim(s.substr(colon + 1)))},
                             {},
                             ItemKind::Event,
                             {}};
    }
    case K::Pie: {
      const auto quoted = split_quoted_prefix(s);
      // An empty view stands in when there is no quoted prefix, which lets one condition cover a
      // missing quote and a missing colon. The value stays text until validate_item checks it.
      const std::string_view rest = quoted ? trim(quoted->second) : std::string_view{};
      if (!quoted || !rest.starts_with(':'))
        return std::unexpected("Use quoted categories with positive numeric values in Source.");
      return ParsedStatement{{quoted->first, std::string(trim(rest.substr(1)))}, {}, ItemKind::Slice, {}};
    }
    case K::Gantt: return parse_gantt_line(s);
    case K::Kanban: return parse_kanban_line(s);
    default: break;
  }
  return std::unexpected("This diagram type uses Source editing.");
}

namespace er {

// Empty text means no keys, but an empty piece is an error, so "PK," is refused. Order is kept as
// written, and with duplicates refused the result has at most three entries.
std::expected<std::vector<std::string>, std::string> parse_attribute_keys(std::string_view text) {
  std::vector<std::string> keys;
  if (text.empty()) return keys;
  constexpr std::string_view kRefusal = "Choose PK, FK, UK or a combination without duplicate keys.";
  for (;;) {
    const auto comma = text.find(',');
    const std::string_view piece = trim(text.substr(0, comma));
    if (piece != "PK" && piece != "FK" && piece != "UK") return std::unexpected(std::string(kRefusal));
    for (const auto& k : keys) {
      if (k == piece) return std::unexpected(std::string(kRefusal));
    }
    keys.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return keys;
}

// Indexes values 0 to 3 without a size check, and relies on validate_item having compared the
// count.
std::expected<void, std::string> validate_attribute(const EditableItem& item) {
  const std::string& type = item.values[0];
  bool type_ok = !type.empty() && std::isalpha(static_cast<unsigned char>(type[0])) && (type[0] & 0x80) == 0;
  // Stack of brackets still open. For "decimal(10,2)" it holds "(" until the ")" pops it; "a(b]"
  // fails because the top does not match, and "a(b" because something is left over.
  std::string open;
  for (char c : type) {
    if (!type_ok) break;
    if (c == '(' || c == '[') {
      open.push_back(c);
    } else if (c == ')' || c == ']') {
      if (open.empty() || open.back() != (c == ')' ? '(' : '[')) type_ok = false;
      else open.pop_back();
    } else if (!(std::isalnum(static_cast<unsigned char>(c)) && (c & 0x80) == 0) && c != ',' && c != '-' && c != '_') {
      type_ok = false;
    }
  }
  if (!type_ok || !open.empty() || !is_ascii_identifier(item.values[1]))
    return std::unexpected("Use a type such as int, string, varchar(255), decimal(10,2) or string[], and an ASCII field name.");
  if (auto keys = parse_attribute_keys(item.values[2]); !keys) return std::unexpected(keys.error());
  const std::string& comment = item.values[3];
  bool control = false;
  for (std::size_t i = 0; i < comment.size(); ++i) {
    const auto b = static_cast<unsigned char>(comment[i]);
    if (b < 0x20 || b == 0x7f) control = true;
    // U+0080 to U+009F are C2 80 .. C2 9F in UTF-8.
    if (b == 0xc2 && i + 1 < comment.size() && static_cast<unsigned char>(comment[i + 1]) <= 0x9f) control = true;
  }
  // A quote must be refused because attribute_statement puts the comment between double quotes
  // without escaping.
  if (control || comment.find_first_of("\"<>\\") != std::string::npos)
    return std::unexpected("Use a single-line comment without quotes, backslashes or HTML.");
  return {};
}

// Example: the values "int", "id", "PK, FK", "main" give int id PK,FK "main". Empty keys or
// comment leave out their part together with the space before it.
std::string attribute_statement(const EditableItem& item) {
  std::string out = item.values[0] + " " + item.values[1];
  if (!item.values[2].empty()) {
    auto keys = parse_attribute_keys(item.values[2]);
    std::string joined;
    if (keys) {
      for (const auto& k : *keys) joined += (joined.empty() ? "" : ",") + k;
    } else {
      // Keys that do not parse are written as they stand, so the text is not lost.
      joined = item.values[2];
    }
    out += " " + joined;
  }
  if (!item.values[3].empty()) out += " \"" + item.values[3] + "\"";
  return out;
}

}  // namespace er

// The count check comes first because the checks after it read values by fixed index. The first
// switch hands whole families of kinds to their own validators; those that break out share the
// plain-text rule and then get their own tests.
std::expected<void, std::string> validate_item(const EditableItem& item) {
  const auto labels = property_labels(item.kind);
  if (item.values.size() != labels.size()) return std::unexpected("Property count does not match the selected item.");
  switch (item.kind) {
    case ItemKind::Attribute: return er::validate_attribute(item);
    case ItemKind::Namespace:
    case ItemKind::Class:
    case ItemKind::Member:
    case ItemKind::ClassRelationship: return class_diagram::validate_class_item(item);
    case ItemKind::State:
    case ItemKind::CompositeState:
    case ItemKind::StateNote:
    case ItemKind::Transition: return state::validate_state_item(item);
    case ItemKind::Participant:
    case ItemKind::Message:
    case ItemKind::Note:
    case ItemKind::Numbering:
    case ItemKind::Block:
    case ItemKind::Branch:
    case ItemKind::End:
    case ItemKind::Activation: return sequence::validate_sequence_item(item);
    case ItemKind::Title:
    case ItemKind::Section:
    case ItemKind::Task:
    case ItemKind::Topic:
    case ItemKind::Entity:
    case ItemKind::Relationship:
    case ItemKind::Event:
    case ItemKind::Slice:
    case ItemKind::Column:
    case ItemKind::Card: break;
  }
  // Has to come before the loop, since it accepts the topic as a whole, brackets included.
  if (item.kind == ItemKind::Topic && named_shape_topic(item.values[0])) return {};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Start date and dependency may be empty at this point, because a task uses just one of them;
    // the test below settles which.
    if (item.kind == ItemKind::Task && (i == 1 || i == 3) && item.values[i].empty()) continue;
    if (!is_plain_text(item.values[i])) return std::unexpected(std::string(labels[i]) + std::string(kPlainSuffix));
  }
  const auto& v = item.values;
  switch (item.kind) {
    case ItemKind::Task:
      // Equal means both empty or both filled, so this one comparison refuses either case.
      if (v[1].empty() == v[3].empty())
        return std::unexpected("Choose either a start date or an earlier task dependency, not both.");
      if (!v[1].empty() && !is_iso_date(v[1])) return std::unexpected("Start date must be a valid YYYY-MM-DD date.");
      if (!is_duration(v[2]))
        return std::unexpected("Duration must be a positive number with d, w, h or m (for example 3d).");
      if (!v[3].empty() && !is_ascii_identifier(v[3])) return std::unexpected("Choose an earlier task ID.");
      break;
    case ItemKind::Entity:
      if (!is_ascii_identifier(v[0]))
        return std::unexpected("Entity name must begin with an ASCII letter and contain letters, digits or underscores.");
      break;
    case ItemKind::Relationship: {
      auto count = [](const std::string& c) {
        return c == "One" || c == "Zero or one" || c == "One or more" || c == "Zero or more";
      };
      if (!is_ascii_identifier(v[0]) || !is_ascii_identifier(v[2]) || !count(v[1]) || !count(v[3]))
        return std::unexpected("Choose valid entities and cardinalities.");
      break;
    }
    case ItemKind::Slice:
      // Two steps for two messages: "abc" is no number at all, while "-5" is one but not a
      // positive decimal.
      if (!parses_as_number(v[1])) return std::unexpected("Value must be a positive number.");
      if (!is_positive_decimal(v[1])) return std::unexpected("Value must be a positive decimal number.");
      break;
    default: break;
  }
  return {};
}

std::expected<void, std::string> validate_diagram(const EditableDiagram& d) {
  if (d.items.size() > kMaxItems)
    return std::unexpected("Visual editing supports up to 500 items, including implicit nodes. Use Source for this larger diagram.");
  if (d.kind == EditableDiagramKind::Pie) {
    double sum = 0;
    for (const auto& it : d.items) {
      // The size test keeps the index valid, as this function does not check property counts
      // itself.
      if (it.kind == ItemKind::Slice && it.values.size() == 2) sum += std::strtod(it.values[1].c_str(), nullptr);
    }
    // Slices that are each finite can still add up to infinity.
    if (!std::isfinite(sum)) return std::unexpected("The sum of slice values is too large. Use smaller values.");
  }
  std::size_t titles = 0;
  for (const auto& it : d.items) titles += it.kind == ItemKind::Title;
  if (titles >= 2) return std::unexpected("Multiple titles use Source editing.");
  // The views point into d.items, which stays unchanged while the set lives. Ids share one space
  // across all item kinds, and items without an id are skipped.
  std::unordered_set<std::string_view> ids;
  for (const auto& it : d.items) {
    if (it.id.empty()) continue;
    if (!ids.insert(it.id).second) return std::unexpected("Duplicate item ID " + it.id + ". Use Source.");
  }
  if (d.kind == EditableDiagramKind::Gantt) {
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      const auto& task = d.items[i];
      if (task.kind != ItemKind::Task || task.values[3].empty()) continue;
      std::optional<std::size_t> target;
      for (std::size_t j = 0; j < d.items.size(); ++j) {
        // Ids are already known to be unique, so at most one task matches.
        if (d.items[j].kind == ItemKind::Task && d.items[j].id == task.values[3]) target = j;
      }
      if (!target) return std::unexpected("A task dependency refers to a missing task.");
      // Compares positions in the source. Equality is refused too, which stops a task from
      // depending on itself, and since each dependency points strictly backwards, no cycle can
      // form.
      if (d.items[*target].statement_start >= task.statement_start)
        return std::unexpected("Task dependencies must point to an earlier task.");
    }
  }
  if (d.kind == EditableDiagramKind::Mindmap) {
    std::size_t roots = 0;
    // Counts topics without a parent. A mindmap with no topics fails as well, with a count of
    // zero.
    for (const auto& it : d.items) roots += it.kind == ItemKind::Topic && !it.parent;
    if (roots != 1) return std::unexpected("Mindmap needs exactly one root topic.");
  }
  return {};
}

std::string line_error(std::size_t index, std::string_view message) {
  return "Line " + std::to_string(index + 1) + ": " + std::string(message);
}

// The suffix follows after a space, so the message should end with its own full stop.
std::string line_error_preserved(std::size_t index, std::string_view message) {
  return line_error(index, message) + " Original source is preserved.";
}

}  // namespace diagram_editing

/*
 * Converts class diagram source to editable items and back, and holds the rules those items must
 * meet. Small readers split off one piece of a statement and return it with the remaining text;
 * the line reader chains them, tracks open namespaces and class bodies, and collects classes that
 * are merely mentioned. At the end it adds those classes, joins the stereotypes, validates again,
 * and compares the result with what the rendering engine parses, so a source the two understand
 * differently is refused. The formatter and the validator rely on the same order of values that
 * the readers produce.
 */
#include "diagram_model/class_items.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "diagram_model/grammar.h"
#include "diagram_model/lines.h"
#include "diagram_model/text_rules.h"
#include "platform/unicode/unicode.h"
#include "plovex_diagrams/class/class_diagram.h"

namespace diagram_editing::class_diagram {

namespace {

namespace engine = plovex_diagrams::class_diagram;

// The order matters, because the relationship reader takes the first entry that the text starts
// with. An arrow must come before any shorter one it begins with: "<-->" before "<--", and "--|>",
// "--*", "--o" and "-->" before "--". With "--" first, "A --|> B" would leave "|> B", which is no
// class ID. The labels are stored in items and shown as choices in this same order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kArrows = {{
    {"<|--", "Inheritance from"},
    {"--|>", "Inheritance to"},
    {"*--", "Composition from"},
    {"--*", "Composition to"},
    {"o--", "Aggregation from"},
    {"--o", "Aggregation to"},
    {"<-->", "Two-way association"},
    {"<..>", "Two-way dependency"},
    {"-->", "Association to"},
    {"<--", "Association from"},
    {"..>", "Dependency to"},
    {"<..", "Dependency from"},
    {"..|>", "Realization to"},
    {"<|..", "Realization from"},
    {"--", "Association"},
    {"..", "Dependency"},
}};

// The words are what items store and the symbols are what the source holds. "Default" and "None"
// have an empty symbol, so they write nothing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kVisibility = {{
    {"Default", ""}, {"Public", "+"}, {"Private", "-"}, {"Protected", "#"}, {"Package", "~"}}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kModifiers = {{
    {"None", ""}, {"Static", "$"}, {"Abstract", "*"}}};

constexpr std::string_view kClassIdRefusal =
    "Class IDs must begin with an ASCII letter and use letters, digits or underscores. Use Source for other IDs.";
constexpr std::string_view kCompact = "Separate the class ID and relationship with a space. Use Source for compact syntax.";
constexpr std::string_view kOtherStatement = "Use Source for this class statement or relationship.";

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// Removes leading blanks but keeps trailing ones. The result points into the same buffer as the
// argument, which the gap check in parse_relationship depends on. Text that is all blanks gives an
// empty view that no longer points into it.
std::string_view trim_start(std::string_view text) {
  const std::string_view t = trim(text);
  return t.empty() ? std::string_view{} : text.substr(static_cast<std::size_t>(t.data() - text.data()));
}

bool id_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::vector<std::string> split_commas(std::string_view text) { return split_trimmed(text, ','); }

// An unknown word gives the same empty result as "Default" or "None", so validation uses in_table
// to tell them apart.
std::string_view symbol_of(std::string_view word, std::span<const std::pair<std::string_view, std::string_view>> table) {
  for (const auto& [w, sym] : table) {
    if (w == word) return sym;
  }
  return {};
}

bool in_table(std::string_view word, std::span<const std::pair<std::string_view, std::string_view>> table) {
  return std::any_of(table.begin(), table.end(), [&](const auto& p) { return p.first == word; });
}

std::string_view arrow_of(std::string_view type) {
  for (const auto& [arrow, label] : kArrows) {
    if (label == type) return arrow;
  }
  // An unknown label falls back to the plain association. Items that passed validation do not get
  // here, since their label comes from the table.
  return "--";
}

}  // namespace

// --- readers ---

std::expected<std::pair<std::string, std::string_view>, std::string> parse_stereotype(std::string_view text) {
  // Returns the name and the text after it: "<<interface>> Shape" gives "interface" and "Shape".
  // The caller decides whether that remaining text is a class ID, further parts of a declaration,
  // or an error.
  if (text.size() < 2 || !text.starts_with("<<")) return refuse("Expected <<stereotype>>.");
  const auto close = text.find(">>", 2);
  if (close == std::string_view::npos) return refuse("Unclosed stereotype. Use Source.");
  const std::string_view name = text.substr(2, close - 2);
  if (!is_ascii_identifier(name)) return refuse("Use a single stereotype name, such as interface or enumeration.");
  return std::pair{std::string(name), trim_start(text.substr(close + 2))};
}

// Takes at most one visibility mark off the front and one modifier off the back, so "+int age$"
// becomes {"Public", "int age", "Static"}. This order of values is what member_text reads to build
// the line again. Nothing is refused here; an empty signature is caught by validation.
std::vector<std::string> member_properties(std::string_view text) {
  text = trim(text);
  std::string visibility = "Default";
  for (const auto& [word, symbol] : kVisibility) {
    // The empty symbol has to be skipped, since all text starts with it and "Default" would win
    // before the real marks are tried.
    if (!symbol.empty() && text.starts_with(symbol)) {
      visibility = word;
      text = trim(text.substr(1));
      break;
    }
  }
  std::string modifier = "None";
  if (!text.empty() && (text.back() == '$' || text.back() == '*')) {
    modifier = text.back() == '$' ? "Static" : "Abstract";
    text = trim(text.substr(0, text.size() - 1));
  }
  return {visibility, std::string(text), modifier};
}

// Returns the text between the quotes and what follows them. An empty pair of quotes gives the
// same value as no multiplicity at all, so formatting the item drops it.
std::expected<std::pair<std::string, std::string_view>, std::string> parse_multiplicity(std::string_view text) {
  if (!text.starts_with('"')) return refuse("Expected a quoted multiplicity.");
  const auto close = text.find('"', 1);
  if (close == std::string_view::npos) return refuse("Unclosed multiplicity.");
  return std::pair{std::string(text.substr(1, close - 1)), trim_start(text.substr(close + 1))};
}

// Stops at the first character that is not a letter, digit or underscore and leaves the caller to
// judge what follows. The blanks after the ID are already gone from the returned rest, so a caller
// that cares about a gap must look at the original text.
std::expected<std::pair<std::string, std::string_view>, std::string> parse_class_id(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && id_char(text[n])) ++n;
  if (n == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return refuse(kClassIdRefusal);
  return std::pair{std::string(text.substr(0, n)), trim_start(text.substr(n))};
}

// Reads ID, optional multiplicity, arrow, optional multiplicity, ID and optional label from left
// to right. The line 'Customer "1" --> "many" Order : places' gives {"Customer", "Order",
// "Association to", "1", "many", "places"}: both IDs come first, then the arrow's label.
std::expected<std::vector<std::string>, std::string> parse_relationship(std::string_view text) {
  auto from = parse_class_id(text);
  if (!from) return std::unexpected(from.error());
  const std::string_view after = text.substr(from->first.size());
  // If trimming does not move the start, there was no gap after the ID, as in "A-->B". Text of
  // blanks alone passes this test and is refused just below as an incomplete statement.
  if (after.empty() || trim_start(after).data() == after.data()) return refuse(kCompact);
  std::string_view rest = from->second;
  if (rest.empty()) return refuse(kOtherStatement);
  std::string from_mult;
  if (rest.starts_with('"')) {
    auto m = parse_multiplicity(rest);
    if (!m) return std::unexpected(m.error());
    from_mult = std::move(m->first);
    rest = m->second;
  }
  std::optional<std::pair<std::string_view, std::string_view>> arrow;
  if (rest.size() >= 2) {
    for (const auto& a : kArrows) {
      if (rest.starts_with(a.first)) {
        arrow = a;
        break;
      }
    }
  }
  if (!arrow) return refuse(kOtherStatement);
  rest = rest.substr(arrow->first.size());
  // "A --oB" could mean an aggregation to B or an association to oB, so a letter or digit right
  // after this arrow is refused. The character is decoded as Unicode because a letter outside
  // ASCII is just as ambiguous.
  if (arrow->first == "--o" && !rest.empty()) {
    const auto cp = platform::unicode::decode(rest, 0);
    if (platform::unicode::is_alphabetic(cp.value) || platform::unicode::is_numeric(cp.value))
      return refuse("Separate aggregation markers and class IDs with a space.");
  }
  rest = trim_start(rest);
  std::string to_mult;
  if (rest.starts_with('"')) {
    auto m = parse_multiplicity(rest);
    if (!m) return std::unexpected(m.error());
    to_mult = std::move(m->first);
    rest = m->second;
  }
  auto to = parse_class_id(rest);
  if (!to) return std::unexpected(to.error());
  std::string label;
  // After the second ID there may be nothing, or a colon and the label. "A --> B :" is accepted
  // with an empty label.
  if (!to->second.empty()) {
    if (!to->second.starts_with(':')) return refuse("Unexpected relationship settings. Use Source.");
    label = std::string(trim(to->second.substr(1)));
  }
  return std::vector<std::string>{from->first, to->first, std::string(arrow->second), from_mult, to_mult, label};
}

// --- grammar ---

bool is_namespace_name(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const auto dot = text.find('.', start);
    std::string segment(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    // Hyphens are allowed inside a segment, so a copy with underscores goes through the identifier
    // check; the name itself is unchanged. "my-app.core" is checked as "my_app" and then "core".
    std::replace(segment.begin(), segment.end(), '-', '_');
    if (!is_ascii_identifier(segment)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Reverses member_properties: {"Private", "load()", "Abstract"} gives "-load()*".
std::string member_text(const EditableItem& item) {
  return std::string(symbol_of(item.values[0], kVisibility)) + item.values[1] +
         std::string(symbol_of(item.values[2], kModifiers));
}

// Each name gets a leading space, so the result can be appended directly: "interface, service"
// becomes " <<interface>> <<service>>".
std::string stereotype_suffix(std::string_view text) {
  std::string out;
  for (const auto& piece : split_commas(text)) out += " <<" + piece + ">>";
  return out;
}

// Builds one statement without indent or line ending. For a namespace or a class with a body it
// writes the opening brace, but the closing brace is left to the caller. The values must have the
// length the reader gives each kind, since they are indexed without a check.
std::string format_item(const EditableItem& item) {
  const auto& v = item.values;
  switch (item.kind) {
    case ItemKind::Namespace: return "namespace " + v[0] + " {";
    case ItemKind::Class: {
      std::string out = "class " + item.id;
      if (!v[1].empty()) out += "~" + v[1] + "~";
      // The display name is written even when it equals the ID. A class Box with generic T and a
      // body becomes 'class Box~T~["Box"] {'. The namespace in v[3] is not written, because the
      // position of the line expresses it.
      out += "[\"" + v[0] + "\"]";
      if (!v[2].empty()) out += stereotype_suffix(v[2]);
      if (item.extra == "block") out += " {";
      return out;
    }
    case ItemKind::Member: return item.parent ? member_text(item) : item.extra + " : " + member_text(item);
    case ItemKind::ClassRelationship: {
      std::string out = v[0];
      if (!v[3].empty()) out += " \"" + v[3] + "\"";
      out += " " + std::string(arrow_of(v[2]));
      if (!v[4].empty()) out += " \"" + v[4] + "\"";
      out += " " + v[1];
      if (!v[5].empty()) out += " : " + v[5];
      return out;
    }
    // Kinds that do not belong to class diagrams give an empty string.
    default: return {};
  }
}

bool starts_with_separator(std::string_view signature, const EditableItem& item) {
  // The whole member is tested as well as the signature, because the visibility mark can complete
  // a separator: a private "-x" is written as "--x".
  const std::string text = member_text(item);
  for (std::string_view sep : {"--", "..", "==", "__"}) {
    if (signature.starts_with(sep) || std::string_view(text).starts_with(sep)) return true;
  }
  return false;
}

const std::vector<std::string>& relationship_types() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> types = [] {
    std::vector<std::string> out;
    for (const auto& a : kArrows) out.emplace_back(a.second);
    return out;
  }();
  return types;
}

// Checks one item on its own, without looking at the rest of the diagram. The reader runs it on
// each item as it is added and again after implicit classes and stereotypes have been filled in.
std::expected<void, std::string> validate_class_item(const EditableItem& item) {
  const auto& v = item.values;
  switch (item.kind) {
    case ItemKind::Namespace:
      if (!is_namespace_name(v[0])) return refuse("Use a namespace name made of ASCII identifiers, dots and hyphens.");
      return {};
    case ItemKind::Class: {
      if (!is_ascii_identifier(item.id) || !is_plain_text(v[0]))
        return refuse("Use a nonempty display name without Mermaid delimiters.");
      if (!v[1].empty()) {
        // The markers are put back so the engine's own splitter judges the nesting. Text left over
        // means the generic closed before the end of the value.
        const std::string wrapped = "~" + v[1] + "~";
        const auto split = engine::split_generic_suffix(wrapped);
        if (!split || !split->second.empty())
          return refuse("Use balanced generic types, such as T, Key, Value or Map~Key, List~Value~~ (up to 16 levels).");
      }
      if (!v[2].empty()) {
        const auto pieces = split_commas(v[2]);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          // Searches the names before this one; finding an equal one makes it a duplicate. In "a,
          // b, a" the third name is found at position 0 and refused.
          if (!is_ascii_identifier(pieces[i]) || std::find(pieces.begin(), pieces.begin() + i, pieces[i]) != pieces.begin() + i)
            return refuse("Use unique stereotype names separated by commas, such as interface, service.");
        }
      }
      // This tests the form of the name and does not look for a namespace that bears it.
      if (!v[3].empty() && !is_namespace_name(v[3])) return refuse("Choose an existing namespace or None.");
      return {};
    }
    case ItemKind::Member: {
      if (!in_table(v[0], kVisibility) || !in_table(v[2], kModifiers)) return refuse("Choose a visibility and modifier.");
      const std::string& sig = v[1];
      // These characters would change how the line is read back: a final $ or * becomes a
      // modifier, while ; and %% make the reader refuse the line. Separators are excluded for the
      // same reason, since they are not members.
      bool ok = !trim(sig).empty() && sig.find_first_of("\"$*;<>\\{}") == std::string::npos &&
                sig.find("%%") == std::string::npos && !starts_with_separator(sig, item);
      for (std::size_t i = 0; ok && i < sig.size(); ++i) {
        const auto b = static_cast<unsigned char>(sig[i]);
        // Rejects control characters. The pair starting with 0xc2 covers U+0080 to U+009F, which
        // take two bytes in UTF-8; later characters with that first byte, such as U+00A0, are let
        // through.
        if (b < 0x20 || b == 0x7f || (b == 0xc2 && i + 1 < sig.size() && static_cast<unsigned char>(sig[i + 1]) <= 0x9f))
          ok = false;
      }
      if (!ok)
        return refuse(
            "Use a field or method signature on one line. Annotations, separators and complex syntax use Source.");
      const auto opens = std::count(sig.begin(), sig.end(), '(');
      const auto closes = std::count(sig.begin(), sig.end(), ')');
      // Accepts a field without parentheses or a method with one pair in the right order.
      // "f(a)(b)" and "f)(" are both refused.
      if (!((opens == 0 && closes == 0) || (opens == 1 && closes == 1 && sig.find('(') < sig.find(')'))))
        return refuse("Method parameters need one balanced pair of parentheses.");
      // Without a parenthesis the search gives npos and the whole signature counts as the name.
      const std::string_view name = trim(std::string_view(sig).substr(0, sig.find('(')));
      bool letter = false;
      for (std::size_t i = 0; i < name.size() && !letter;) {
        const auto cp = platform::unicode::decode(name, i);
        letter = platform::unicode::is_alphabetic(cp.value);
        // Moves on by at least one byte, so a decoded length of zero cannot keep the loop running
        // forever.
        i += std::max<std::size_t>(cp.length, 1);
      }
      if (!letter) return refuse("A member needs a name.");
      return {};
    }
    case ItemKind::ClassRelationship: {
      const auto& types = relationship_types();
      // An unlisted type must be stopped here, because arrow_of would silently write it as a plain
      // association.
      if (!is_ascii_identifier(v[0]) || !is_ascii_identifier(v[1]) || std::find(types.begin(), types.end(), v[2]) == types.end())
        return refuse("Choose valid class IDs and a relationship type.");
      for (std::size_t i = 3; i < 6; ++i) {
        if (!v[i].empty() && !is_plain_text(v[i]))
          return refuse("Multiplicity and label must be single-line text without Mermaid delimiters.");
      }
      return {};
    }
    default: return refuse("This item is not part of a class diagram.");
  }
}

// Shifts a line while keeping its depth relative to the block. With an old indent of 4 and a new
// one of 8, a line at 6 goes to 10, and a line at 2 goes to 8 instead of a negative depth. Blank
// lines stay as they are.
std::string reindent_line(std::string_view line, std::size_t old_indent, std::size_t new_indent) {
  if (trim(line).empty()) return std::string(line);
  std::size_t a = 0;
  while (a < line.size() && line[a] == ' ') ++a;
  return std::string((a > old_indent ? a - old_indent : 0) + new_indent, ' ') + std::string(line.substr(a));
}

std::string reindent_block(std::string_view text, std::size_t old_indent, std::size_t new_indent) {
  return detail::map_lines(text, [&](std::string_view line) { return reindent_line(line, old_indent, new_indent); });
}

// --- groups and choices ---

namespace {

// Follows the parent chain, so any depth of nesting counts, but an item is not inside itself. The
// step limit ends the walk even if parents form a loop, and a parent index out of range ends it
// with false.
bool inside(const std::vector<EditableItem>& items, std::size_t i, std::size_t ancestor) {
  auto p = items[i].parent;
  for (std::size_t steps = 0; p && steps <= items.size(); ++steps) {
    if (*p == ancestor) return true;
    if (*p >= items.size()) return false;
    p = items[*p].parent;
  }
  return false;
}

}  // namespace

// Lists, in ascending order, the items that go with a selected one. A class takes its members and
// each relationship that names it, and a namespace takes its contents as well. If namespace N
// holds A, and "A --> B" stands outside it, the group of N has N, A and that relationship, but not
// B.
std::vector<std::size_t> item_group(const EditableDiagram& d, std::size_t s) {
  if (s >= d.items.size()) return {};
  const EditableItem& sel = d.items[s];
  if (sel.kind == ItemKind::Member || sel.kind == ItemKind::ClassRelationship) return {s};
  // The class IDs are gathered before the main pass because a relationship or member may stand
  // earlier in the source than the class it names.
  std::vector<std::string> ids;
  if (sel.kind == ItemKind::Class) ids.push_back(sel.id);
  if (sel.kind == ItemKind::Namespace) {
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      if (d.items[i].kind == ItemKind::Class && inside(d.items, i, s)) ids.push_back(d.items[i].id);
    }
  }
  auto named = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  std::vector<std::size_t> group;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const auto& it = d.items[i];
    const bool in = i == s || (it.kind == ItemKind::ClassRelationship && (named(it.values[0]) || named(it.values[1]))) ||
                    (it.kind == ItemKind::Member && named(it.extra)) || (it.kind == ItemKind::Class && named(it.id)) ||
                    (sel.kind == ItemKind::Namespace && inside(d.items, i, s));
    if (in) group.push_back(i);
  }
  return group;
}

std::vector<std::string> class_ids_of(const EditableDiagram& d, const std::vector<std::size_t>& indices) {
  std::vector<std::string> out;
  for (std::size_t i : indices) {
    if (i < d.items.size() && d.items[i].kind == ItemKind::Class) out.push_back(d.items[i].id);
  }
  return out;
}

// Gives one pair per valid index, in the order of the indices. Pairs can overlap, since the range
// of a class with a body contains the ranges of its members.
std::vector<std::pair<std::size_t, std::size_t>> line_ranges_of(const EditableDiagram& d,
                                                                const std::vector<std::size_t>& indices) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i : indices) {
    if (i < d.items.size()) out.emplace_back(d.items[i].line_start, d.items[i].line_end);
  }
  return out;
}

std::vector<std::string> parent_namespace_choices(const EditableDiagram& d, std::size_t x) {
  std::vector<std::string> out = {""};
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    // Leaves out the namespace itself and everything nested in it, as choosing one of those would
    // make it its own ancestor. An index past the end excludes nothing.
    if (d.items[i].kind != ItemKind::Namespace || i == x || (x < d.items.size() && inside(d.items, i, x))) continue;
    out.push_back(d.items[i].id);
  }
  return out;
}

std::vector<std::string> class_namespace_choices(const EditableDiagram& d) {
  std::vector<std::string> out = {""};
  for (const auto& it : d.items) {
    if (it.kind == ItemKind::Namespace) out.push_back(it.values[0]);
  }
  return out;
}

std::vector<std::string> property_choices(const EditableDiagram& d, std::size_t index, std::size_t property) {
  if (index >= d.items.size()) return {};
  const EditableItem& item = d.items[index];
  auto names = [](const auto& table) {
    std::vector<std::string> out;
    for (const auto& p : table) out.emplace_back(p.first);
    return out;
  };
  switch (item.kind) {
    case ItemKind::Namespace:
      if (property == 1) return parent_namespace_choices(d, index);
      break;
    case ItemKind::Class:
      if (property == 3) return class_namespace_choices(d);
      break;
    case ItemKind::Member:
      if (property == 0) return names(kVisibility);
      if (property == 2) return names(kModifiers);
      break;
    case ItemKind::ClassRelationship:
      if (property == 0 || property == 1) {
        // Classes that are merely mentioned are offered too, since the reader adds them as items.
        std::vector<std::string> ids;
        for (const auto& it : d.items) {
          if (it.kind == ItemKind::Class) ids.push_back(it.id);
        }
        return ids;
      }
      if (property == 2) return relationship_types();
      break;
    default: break;
  }
  return {};
}

// --- reader ---

namespace {

// Limits how many namespaces may be open at once, not how many the diagram may have.
constexpr std::size_t kMaxNamespaces = 16;

// A class that was mentioned, with the namespace open at that point. The mention counts only if no
// declaration turns up, and that is not known until the last line has been read.
struct Pending {
  std::string id;
  std::optional<std::size_t> ns;
};

// Reads one source and is used once: run goes through the lines in order and then calls finish,
// which moves the diagram out. Any refusal ends the read, so a partly filled diagram never reaches
// the caller.
class Reader {
 public:
  explicit Reader(std::string_view text) {
    d_.source = std::string(text);
    d_.line_ending = line_ending_of(text);
    d_.kind = EditableDiagramKind::Class;
  }

  std::expected<EditableDiagram, std::string> run() {
    const std::string_view source = d_.source;
    const auto lines = detail::split_lines(source);
    // Line numbers in messages start at 1.
    for (std::size_t index = 0; index < lines.size(); ++index) {
      if (auto ok = line(lines[index], index + 1); !ok) return std::unexpected(ok.error());
    }
    return finish();
  }

 private:
  // Handles one line according to what is open. The order of the tests is part of the grammar:
  // braces and stereotypes are recognized before members, and once a class body is open any other
  // line is a member, even one that starts with "class " or "direction ".
  std::expected<void, std::string> line(const detail::Line& line, std::size_t number) {
    const std::string_view s = line.statement;
    if (s.empty() || detail::is_comment(s)) return {};
    if (!header_) {
      if (s != "classDiagram" && s != "classDiagram-v2") return refuse("Use Source for these class header settings.");
      header_ = true;
      return {};
    }
    // An item stands for exactly one statement on its line, so anything that would put more on the
    // line is refused. Comment lines were already skipped above.
    if (line.has_tab || s.find("%%") != std::string_view::npos || s.find(';') != std::string_view::npos)
      return std::unexpected("Line " + std::to_string(number) +
                             " uses tabs, comments or multiple statements outside the visual subset. Use Source.");
    const std::optional<std::size_t> ns = namespaces_.empty() ? std::nullopt : std::optional(namespaces_.back());
    if (s == "}") {
      // The class body closes before any namespace, because a namespace cannot be opened inside
      // it. Moving line_end makes the item's range cover its whole block; until then it covers the
      // opening line alone.
      if (body_) {
        d_.items[*body_].line_end = line.end;
        body_.reset();
      } else if (!namespaces_.empty()) {
        d_.items[namespaces_.back()].line_end = line.end;
        namespaces_.pop_back();
      } else {
        return refuse("Unexpected closing brace. Use Source.");
      }
      return {};
    }
    if (!body_ && s.size() > 9 && s.starts_with("direction ")) {
      const std::string_view v = s.substr(10);
      // The keyword and its space take 10 characters and the direction two, hence 12. The
      // statement is not stored as an item; the flag just stops a second one.
      if (s.size() != 12 || direction_ || !namespaces_.empty() || (v != "TB" && v != "LR" && v != "RL" && v != "BT"))
        return refuse("Use one top-level layout direction: TB, LR, RL or BT.");
      direction_ = true;
      return {};
    }
    EditableItem item = detail::item_on_line(line);
    if (s.starts_with("<<")) {
      auto st = parse_stereotype(s);
      if (!st) return std::unexpected(st.error());
      StereotypeStatement statement{{}, st->first, item.statement_start, item.statement_end, line.start, line.end,
                                    StereotypeForm::InBody};
      if (body_) {
        if (!st->second.empty()) return refuse("Unexpected text after a body stereotype.");
        statement.owner = d_.items[*body_].id;
      } else {
        if (!is_ascii_identifier(st->second)) return refuse("A standalone stereotype needs a class ID.");
        statement.owner = std::string(st->second);
        statement.form = StereotypeForm::Standalone;
        // The owner may be declared on a later line or not at all, so it is noted as a mention.
        pending_.push_back({statement.owner, ns});
      }
      d_.stereotypes.push_back(std::move(statement));
      return check_count();
    }
    if (body_) {
      item.kind = ItemKind::Member;
      item.values = member_properties(s);
      item.parent = body_;
      // The owner's ID is stored beside the parent index because item_group finds members by that
      // ID.
      item.extra = d_.items[*body_].id;
      return add(std::move(item));
    }
    if (s.size() > 9 && s.starts_with("namespace ")) {
      if (namespaces_.size() >= kMaxNamespaces) return refuse("Namespaces support up to 16 levels.");
      if (!s.ends_with('{')) return refuse("Namespace needs a multiline { body }. Use Source.");
      // Cuts off the 10 characters of the keyword and the final brace. The length cannot wrap
      // below zero, as the brace test above ensures at least 11 characters: for "namespace {" it
      // is 0, and the empty name is refused next.
      const std::string name(trim(s.substr(10, s.size() - 11)));
      if (!is_namespace_name(name) || !namespace_names_.insert(name).second)
        return refuse("Use unique namespace names made of ASCII identifiers, dots and hyphens.");
      item.kind = ItemKind::Namespace;
      item.values = {name, ns ? d_.items[*ns].values[0] : std::string()};
      item.id = name;
      item.parent = ns;
      if (auto ok = add(std::move(item)); !ok) return ok;
      // The index is taken after add has succeeded, when the namespace is the last item.
      namespaces_.push_back(d_.items.size() - 1);
      return {};
    }
    if (s.size() >= 6 && s.starts_with("class ")) return declaration(std::move(item), s, ns);
    // A failure here is not reported, because the line may still be a member written as "Dog :
    // +bark()", which has an ID but no arrow.
    if (auto rel = parse_relationship(s)) {
      item.kind = ItemKind::ClassRelationship;
      item.values = std::move(*rel);
      item.parent = ns;
      pending_.push_back({item.values[0], ns});
      pending_.push_back({item.values[1], ns});
      return add(std::move(item));
    }
    const auto colon = s.find(':');
    if (colon == std::string_view::npos)
      return std::unexpected("Line " + std::to_string(number) +
                             " uses unsupported class syntax. Original source is preserved in Source.");
    const std::string_view owner = trim(s.substr(0, colon));
    if (!is_ascii_identifier(owner)) return refuse("Use Source for this class statement.");
    item.kind = ItemKind::Member;
    item.values = member_properties(s.substr(colon + 1));
    item.extra = std::string(owner);
    item.parent = ns;
    pending_.push_back({item.extra, ns});
    return add(std::move(item));
  }

  // Reads the parts of a declaration in fixed order: ID, generic, display name, stereotypes and
  // opening brace. Each but the ID may be missing, and a part out of order is left in the rest and
  // refused. 'class Box~T~["Crate"] <<service>> {' gives the values "Crate", "T" and "service"
  // with a body to follow.
  std::expected<void, std::string> declaration(EditableItem item, std::string_view s, std::optional<std::size_t> ns) {
    auto id = parse_class_id(trim_start(s.substr(6)));
    if (!id) return std::unexpected(id.error());
    if (!declared_.insert(id->first).second) return refuse("Repeated class declarations use Source editing.");
    std::string_view rest = id->second;
    std::string generic;
    // The generic list follows the ID directly.
    const std::string_view after_id = trim_start(s.substr(6)).substr(id->first.size());
    // The text right after the ID is tested, not the trimmed rest, so "class Box ~T~" is not read
    // as a generic and is refused further down.
    if (after_id.starts_with('~')) {
      auto split = engine::split_generic_suffix(after_id);
      if (!split) return refuse("Unbalanced generic parameters.");
      generic = split->first;
      rest = trim_start(split->second);
    }
    std::string display = id->first;
    if (rest.starts_with("[\"")) {
      const auto close = rest.find("\"]", 2);
      if (close == std::string_view::npos) return refuse("Unclosed class display name.");
      display = std::string(rest.substr(2, close - 2));
      rest = trim_start(rest.substr(close + 2));
    }
    std::vector<std::string> stereotypes;
    while (rest.starts_with("<<")) {
      auto st = parse_stereotype(rest);
      if (!st) return std::unexpected(st.error());
      stereotypes.push_back(st->first);
      // All inline stereotypes of a class carry the range of the whole declaration, as they have
      // no line of their own.
      d_.stereotypes.push_back({id->first, st->first, item.statement_start, item.statement_end, item.line_start,
                                item.line_end, StereotypeForm::Inline});
      rest = st->second;
    }
    if (!rest.empty() && rest != "{") return refuse("Use Source for styles, inline bodies and complex generic syntax.");
    std::string joined;
    // This value serves the check in add. The final one is built again in finish, where the other
    // forms of stereotype join in.
    for (const auto& n : stereotypes) joined += (joined.empty() ? "" : ", ") + n;
    item.kind = ItemKind::Class;
    item.values = {display, generic, joined, ns ? d_.items[*ns].values[0] : std::string()};
    item.id = id->first;
    item.parent = ns;
    const bool block = rest == "{";
    if (block) item.extra = "block";
    if (auto ok = add(std::move(item)); !ok) return ok;
    // From here until the closing brace, lines belong to this class. The index is set after add,
    // when the class is the last item.
    if (block) body_ = d_.items.size() - 1;
    return {};
  }

  // Validates before storing and counts afterwards, so an item over the limit is already in the
  // list when the refusal ends the read.
  std::expected<void, std::string> add(EditableItem item) {
    if (auto ok = validate_item(item); !ok) return ok;
    d_.items.push_back(std::move(item));
    return check_count();
  }

  std::expected<void, std::string> check_count() const {
    if (d_.items.size() + d_.stereotypes.size() > kMaxItems)
      return refuse("Visual editing supports up to 500 items including stereotypes. Use Source.");
    return {};
  }

  std::expected<EditableDiagram, std::string> finish() {
    // A body or namespace still open here lacks its closing brace, and its range would be wrong.
    if (!header_ || body_ || !namespaces_.empty())
      return refuse("Unclosed class/namespace body or missing header. Use Source.");
    const std::size_t end = d_.source.size();
    for (const auto& p : pending_) {
      // The insertion does two jobs: it skips classes that were declared and makes the first
      // mention decide the namespace of the rest. "A --> B" followed by "B --> C" adds A, B and C
      // once each, in that order.
      if (!declared_.insert(p.id).second) continue;
      d_.items.push_back(detail::implicit_item(
          ItemKind::Class, {p.id, "", "", p.ns ? d_.items[*p.ns].values[0] : std::string()}, p.id, p.ns, end, 0));
    }
    for (auto& it : d_.items) {
      // Cleared so that inline, body and standalone stereotypes can be joined from one list in
      // source order without counting the inline ones twice.
      if (it.kind == ItemKind::Class) it.values[2].clear();
    }
    for (const auto& st : d_.stereotypes) {
      auto owner = std::find_if(d_.items.begin(), d_.items.end(),
                                [&](const EditableItem& it) { return it.kind == ItemKind::Class && it.id == st.owner; });
      if (owner == d_.items.end()) return refuse("Missing stereotype owner.");
      owner->values[2] += (owner->values[2].empty() ? "" : ", ") + st.name;
    }
    // Counted again because the implicit classes were stored without going through add.
    if (d_.items.size() + d_.stereotypes.size() > kMaxItems)
      return refuse("Visual editing supports up to 500 items including implicit classes/stereotypes. Use Source.");
    // Has to follow the loop over the mentions, since by now the set also holds the implicit
    // classes.
    for (const auto& name : namespace_names_) {
      if (declared_.contains(name)) return refuse("Class IDs and namespace names must be distinct for visual layout.");
    }
    // The joined stereotypes were not checked before: 'class A <<x>>' with '<<x>> A' becomes "x,
    // x" and is refused here as a duplicate.
    for (const auto& it : d_.items) {
      if (auto ok = validate_item(it); !ok) return std::unexpected(ok.error());
    }
    if (auto ok = check_engine(); !ok) return std::unexpected(ok.error());
    if (auto ok = detail::render_check(d_.source); !ok) return std::unexpected(ok.error());
    return std::move(d_);
  }

  // Parses the source a second time with the engine and refuses it if the two models disagree.
  // Without this, an edit could be based on a structure that differs from the drawing.
  std::expected<void, std::string> check_engine() const {
    auto model = engine::parse(d_.source);
    if (!model) return std::unexpected(model.error().to_string());
    std::size_t classes = 0;
    std::size_t relations = 0;
    for (const auto& it : d_.items) {
      classes += it.kind == ItemKind::Class;
      relations += it.kind == ItemKind::ClassRelationship;
    }
    // Equal counts, together with the lookup of each class below, mean that neither model holds a
    // class the other lacks.
    if (classes != model->classes.size() || relations != model->relations.size())
      return refuse("The renderer cannot represent every class statement in this syntax. Use Source; the original is preserved.");
    auto class_named = [&](const std::string& id) -> const EditableItem* {
      for (const auto& it : d_.items) {
        if (it.kind == ItemKind::Class && it.id == id) return &it;
      }
      return nullptr;
    };
    for (const auto& it : d_.items) {
      if (it.kind != ItemKind::Class) continue;
      const auto* c = model->find_class(it.id);
      if (!c) return refuse("A class was not recognized by the renderer. Use Source.");
      std::string annotations;
      // Joined in the same way as in finish, so the comparison also covers the order of the names.
      for (const auto& a : c->annotations) annotations += (annotations.empty() ? "" : ", ") + a;
      if (c->label.value_or(c->name) != it.values[0] || c->generic.value_or("") != it.values[1] ||
          annotations != it.values[2])
        return refuse(
            "The generic or stereotype syntax is outside the renderer's visual subset. Use Source; the original is "
            "preserved.");
      // In this reader a declaration decides the namespace even if the class was mentioned earlier
      // in another one. The engine has to agree.
      if (c->namespace_name.value_or("") != it.values[3])
        return refuse(
            "Ambiguous namespace ownership uses Source editing. Declare classes before cross-namespace references.");
    }
    for (const auto& it : d_.items) {
      // Concerns members written as "Owner : text" within a namespace. Their parent is the
      // namespace and not the class, so the owner is looked up by its ID.
      if (it.kind != ItemKind::Member || !it.parent || d_.items[*it.parent].kind != ItemKind::Namespace) continue;
      const auto* owner = class_named(it.extra);
      if (!owner) return refuse("Missing member owner.");
      if (owner->values[3] != d_.items[*it.parent].values[0])
        return refuse(
            "Declare external members inside their owning namespace or at top level. Use Source for cross-namespace "
            "member definitions.");
    }
    for (const auto& st : d_.stereotypes) {
      if (st.form != StereotypeForm::Standalone) continue;
      std::optional<std::size_t> holder;
      for (std::size_t i = 0; i < d_.items.size(); ++i) {
        const auto& n = d_.items[i];
        if (n.kind != ItemKind::Namespace || st.line_start < n.line_start || st.line_start >= n.line_end) continue;
        // Several nested namespaces can contain the line; the one with the shortest range is the
        // innermost.
        if (!holder || n.line_end - n.line_start < d_.items[*holder].line_end - d_.items[*holder].line_start) holder = i;
      }
      // A stereotype at the top level may belong to a class in any namespace.
      if (!holder) continue;
      const auto* owner = class_named(st.owner);
      if (!owner) return refuse("Missing stereotype owner.");
      if (owner->values[3] != d_.items[*holder].values[0])
        return refuse(
            "A stereotype inside a namespace must belong to a class in that namespace. Use Source for other ownership.");
    }
    return {};
  }

  EditableDiagram d_;
  bool header_ = false;
  bool direction_ = false;
  // The open namespaces as a stack, innermost last. These are indices and not pointers, because
  // the item list grows and may move its contents.
  std::vector<std::size_t> namespaces_;
  // The class whose body is open, if any. It is always within the innermost open namespace.
  std::optional<std::size_t> body_;
  std::unordered_set<std::string> declared_;
  std::unordered_set<std::string> namespace_names_;
  // May hold repeated and declared classes; finish sorts them out.
  std::vector<Pending> pending_;
};

}  // namespace

std::expected<EditableDiagram, std::string> parse_class_diagram(std::string_view source) { return Reader(source).run(); }

}  // namespace diagram_editing::class_diagram

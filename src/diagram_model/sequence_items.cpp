/*
 * Reads one Sequence statement into a kind and a list of values, checks those values, links items
 * by block nesting and writes an item back as a canonical statement. parse_sequence_statement,
 * validate_sequence_item and format_sequence_item rely on the same position of each value within a
 * kind, so a change of order must be made in all of them. assign_block_parents needs the complete
 * item list in source order, and extent_end works from the parent indices it writes. Nothing is
 * kept between calls, and a refusal comes back as a sentence in the error value.
 */
#include "diagram_model/sequence_items.h"

#include <array>
#include <utility>
#include <vector>

#include "diagram_model/text_rules.h"

namespace diagram_editing::sequence {

namespace {

// The order matters: parse_sequence_statement takes the first token in this table that occurs, not
// the leftmost one. A token that contains another must stand before it. If "->" were tried before
// "-->>", then "A-->>B" would split into "A-" and ">B".
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kArrows = {{
    {"-->>", "Dashed arrow"},
    {"--x", "Dashed cross"},
    {"--)", "Dashed line"},
    {"-->", "Dashed open arrow"},
    {"->>", "Solid arrow"},
    {"-x", "Solid cross"},
    {"-)", "Solid line"},
    {"->", "Solid open arrow"},
}};

constexpr std::array<std::string_view, 6> kBlockTypes = {"alt", "loop", "par", "opt", "critical", "break"};

constexpr std::string_view kInvalid =
    "Choose valid Sequence properties: participant IDs, a supported arrow or note position, one-line text and "
    "nonnegative numbering with a positive step. Advanced syntax remains in Source.";

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// The statement is the keyword alone or the keyword and a space; the rest.
std::optional<std::string_view> keyword_rest(std::string_view s, std::string_view keyword) {
  // The keyword must be followed by a space or by nothing, so "loop" gives an empty rest, "loop
  // retry" gives "retry" and "loopy" gives nullopt. Callers must tell an empty rest from nullopt.
  if (s == keyword) return std::string_view{};
  if (s.starts_with(keyword) && s.size() > keyword.size() && s[keyword.size()] == ' ')
    return trim(s.substr(keyword.size() + 1));
  return std::nullopt;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

// The limit of ten digits comes before the conversion, so std::stoull cannot overflow and throw.
// The largest accepted value is 4294967295, the 32-bit unsigned maximum; 4294967296 also has ten
// digits but fails the comparison. Leading zeros count towards the ten digits.
bool is_count(std::string_view v) {
  if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return std::stoull(std::string(v)) <= 4294967295ULL;
}

bool is_arrow_name(std::string_view v) {
  for (const auto& [token, name] : kArrows) {
    if (name == v) return true;
  }
  return false;
}

// The fallback applies to a name that is not in kArrows; validate_sequence_item refuses such a
// name, so a validated message gets its own token.
std::string_view arrow_token(std::string_view name) {
  for (const auto& [token, n] : kArrows) {
    if (n == name) return token;
  }
  return "->>";
}

// An empty result means the block type takes no divider; assign_block_parents tests for that
// before it compares the words.
std::string_view divider_for(std::string_view type) {
  if (type == "alt") return "else";
  if (type == "par") return "and";
  if (type == "critical") return "option";
  return {};
}

}  // namespace

// Branch and End are not units of their own here: extent_end counts them within the range of their
// Block.
bool is_interaction(ItemKind k) {
  return k == ItemKind::Message || k == ItemKind::Note || k == ItemKind::Block || k == ItemKind::Activation;
}

// Tries the keyword forms first and the arrows last, so "loop A->>B" is a block with the label
// "A->>B" and not a message. This step mostly splits text; identifiers, counts and one-line text
// are checked by validate_sequence_item.
std::expected<ParsedStatement, std::string> parse_sequence_statement(std::string_view s) {
  if (s.starts_with("title ")) return ParsedStatement{{std::string(trim(s.substr(6)))}, {}, ItemKind::Title, {}};
  for (std::string_view type : kBlockTypes) {
    if (auto rest = keyword_rest(s, type)) return ParsedStatement{{std::string(type), std::string(*rest)}, {}, ItemKind::Block, {}};
  }
  for (std::string_view word : {"else", "and", "option"}) {
    if (auto rest = keyword_rest(s, word)) return ParsedStatement{{std::string(*rest)}, {}, ItemKind::Branch, std::string(word)};
  }
  if (s.starts_with("activate ") && !trim(s.substr(9)).empty())
    return ParsedStatement{{std::string(trim(s.substr(9))), "Activate"}, {}, ItemKind::Activation, {}};
  if (s.starts_with("deactivate ") && !trim(s.substr(11)).empty())
    return ParsedStatement{{std::string(trim(s.substr(11))), "Deactivate"}, {}, ItemKind::Activation, {}};
  const bool participant = s.starts_with("participant ");
  if ((participant || s.starts_with("actor ")) && !trim(s.substr(participant ? 12 : 6)).empty()) {
    const std::string_view text = s.substr(participant ? 12 : 6);
    // Without " as " the position is npos, substr takes the whole text, and the ID doubles as the
    // alias: "participant A" gives the ID "A" and the alias "A". With "actor B as Bob" the ID is
    // "B" and the alias "Bob".
    const auto as = text.find(" as ");
    const std::string_view id = trim(text.substr(0, as));
    std::string_view alias = as == std::string_view::npos ? text : text.substr(as + 4);
    if (alias.starts_with('"')) {
      if (alias.size() < 2 || !alias.ends_with('"')) return refuse("Use Source for this participant alias.");
      alias = alias.substr(1, alias.size() - 2);
    }
    return ParsedStatement{{std::string(trim(alias)), participant ? "Participant" : "Actor"}, std::string(id),
                           ItemKind::Participant, {}};
  }
  if (auto rest = keyword_rest(s, "autonumber")) {
    // The values are state, start and step. "autonumber 10 5" gives On, 10, 5 and "autonumber 10"
    // gives On, 10, 1. The off form still carries 1 and 1, because validation checks both counts
    // in either state. A word that is no number passes here and is refused by is_count.
    const auto words = words_of(*rest);
    std::vector<std::string> values;
    if (words.empty()) values = {"On", "1", "1"};
    else if (words.size() == 1 && words[0] == "off") values = {"Off", "1", "1"};
    else if (words.size() == 1) values = {"On", std::string(words[0]), "1"};
    else if (words.size() == 2) values = {"On", std::string(words[0]), std::string(words[1])};
    else return refuse("Use Source for this numbering syntax.");
    return ParsedStatement{std::move(values), {}, ItemKind::Numbering, {}};
  }
  if ((s.starts_with("Note ") || s.starts_with("note ")) && s.size() > 5) {
    const std::string_view text = s.substr(5);
    // The first colon ends the position, so later colons stay in the note text.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return refuse("Notes need a position and text.");
    std::string_view place = text.substr(0, colon);
    std::string placement;
    for (const auto& [prefix, name] : {std::pair{"left of ", "Left of"}, {"right of ", "Right of"}, {"over ", "Over"}}) {
      if (place.starts_with(prefix)) {
        placement = name;
        place.remove_prefix(std::string_view(prefix).size());
        break;
      }
    }
    if (placement.empty()) return refuse("Use Source for this note placement.");
    std::vector<std::string> who = split_trimmed(place, ',');
    if (who.size() > 2) return refuse("Visual notes support one or two participants.");
    // Pads a single participant with an empty second one, so a note has four values and the text
    // is at index 3 in both cases.
    who.resize(2);
    return ParsedStatement{{placement, who[0], who[1], std::string(trim(text.substr(colon + 1)))}, {}, ItemKind::Note, {}};
  }
  if (s == "end") return ParsedStatement{{}, {}, ItemKind::End, {}};
  // The text is cut off before arrows are searched. In "A->B: x-->y" the "-->" of the text would
  // otherwise win, since it stands earlier in kArrows than "->".
  const auto colon = s.find(':');
  const std::string_view head = s.substr(0, colon);
  const std::string_view text = colon == std::string_view::npos ? std::string_view{} : trim(s.substr(colon + 1));
  for (const auto& [token, name] : kArrows) {
    const auto at = head.find(token);
    if (at == std::string_view::npos) continue;
    std::string_view to = head.substr(at + token.size());
    std::string activation = "None";
    // The sign belongs to the activation and must come off before the target is stored: "A->>+B"
    // gives the target "B" and "Activate target".
    if (to.starts_with('+')) {
      activation = "Activate target";
      to.remove_prefix(1);
    } else if (to.starts_with('-')) {
      activation = "Deactivate source";
      to.remove_prefix(1);
    }
    return ParsedStatement{{std::string(trim(head.substr(0, at))), std::string(trim(to)), std::string(name),
                            std::string(text), activation},
                           {},
                           ItemKind::Message,
                           {}};
  }
  return refuse("This Sequence statement uses Source editing.");
}

// Indexes values without a size check, so the item must carry the full list that
// parse_sequence_statement builds for its kind.
std::expected<void, std::string> validate_sequence_item(const EditableItem& item) {
  const auto& v = item.values;
  bool ok = true;
  switch (item.kind) {
    case ItemKind::Participant:
      ok = is_ascii_identifier(item.id) && is_one_line_text(v[0], false) && v[0].find('"') == std::string::npos &&
           (v[1] == "Actor" || v[1] == "Participant");
      break;
    case ItemKind::Message:
      ok = is_ascii_identifier(v[0]) && is_ascii_identifier(v[1]) && is_arrow_name(v[2]) && is_one_line_text(v[3], true) &&
           (v[4] == "None" || v[4] == "Activate target" || v[4] == "Deactivate source");
      break;
    case ItemKind::Note:
      ok = (v[0] == "Over" || v[0] == "Right of" || v[0] == "Left of") && is_ascii_identifier(v[1]) &&
           (v[2].empty() || (v[0] == "Over" && is_ascii_identifier(v[2]))) && is_one_line_text(v[3], false);
      break;
    case ItemKind::Numbering:
      // is_count must run before std::stoull, which throws on text that does not start with a
      // number. A start of 0 is accepted, a step of 0 is not.
      ok = (v[0] == "On" || v[0] == "Off") && is_count(v[1]) && is_count(v[2]) && std::stoull(v[2]) != 0;
      break;
    case ItemKind::Block: {
      bool known = false;
      for (auto t : kBlockTypes) known = known || t == v[0];
      ok = known && is_one_line_text(v[1], true);
      break;
    }
    case ItemKind::Branch: ok = is_one_line_text(v[0], true); break;
    case ItemKind::End: break;
    case ItemKind::Activation:
      ok = is_ascii_identifier(v[0]) && (v[1] == "Activate" || v[1] == "Deactivate");
      break;
    default: ok = false;
  }
  if (!ok) return refuse(kInvalid);
  return {};
}

// Walks the items once with a stack of open blocks. For alt, message, else, message, end at
// indices 0 to 4 the parents become none, 0, 0, 2, 0. Parents are written as the walk goes, so
// after a refusal the earlier items already hold new ones.
std::expected<void, std::string> assign_block_parents(EditableDiagram& d) {
  struct Open {
    std::size_t block;
    // The index of the block itself until a divider is met, then that of the latest divider; plain
    // items take it as their parent.
    std::size_t section;
  };
  std::vector<Open> stack;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    EditableItem& item = d.items[i];
    // Set before the switch, so a nested Block gets the section around it and not itself. Branch
    // and End replace this value below.
    item.parent = stack.empty() ? std::nullopt : std::optional<std::size_t>(stack.back().section);
    switch (item.kind) {
      case ItemKind::Title:
      case ItemKind::Participant:
      case ItemKind::Numbering:
        if (!stack.empty()) return refuse("Keep participants, titles and numbering outside blocks for visual editing.");
        break;
      case ItemKind::Block:
        // Tested before the push, so 32 open blocks are allowed and the 33rd is refused.
        if (stack.size() >= 32) return refuse("Visual Sequence supports up to 32 nested blocks. Use Source.");
        stack.push_back({i, i});
        break;
      case ItemKind::Branch: {
        if (stack.empty()) return refuse("A branch needs an enclosing alt, par or critical block.");
        const std::string_view expected = divider_for(d.items[stack.back().block].values[0]);
        if (expected.empty()) return refuse("Loop, opt and break blocks cannot contain branches.");
        if (item.extra != expected) return refuse("Use else inside alt, and inside par, and option inside critical.");
        // A divider belongs to the block, not to the section before it, so the sections of one
        // block are siblings. extent_end relies on this to find the next one.
        item.parent = stack.back().block;
        stack.back().section = i;
        break;
      }
      case ItemKind::End:
        if (stack.empty()) return refuse("An end has no matching block.");
        item.parent = stack.back().block;
        stack.pop_back();
        break;
      default: break;
    }
  }
  if (!stack.empty()) return refuse("A Sequence block is missing end. Use Source to close it.");
  return {};
}

// Needs parents from assign_block_parents. With the five items of that example, index 0 gives 5,
// index 1 gives 2 and index 2 gives 4. An index past the last item gives the item count.
std::size_t extent_end(const EditableDiagram& d, std::size_t i) {
  const auto& items = d.items;
  if (i >= items.size()) return items.size();
  if (items[i].kind == ItemKind::Block) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      // The parent test skips the End of a nested block, whose parent is the inner block.
      if (items[j].kind == ItemKind::End && items[j].parent == i) return j + 1;
    }
    return i + 1;
  }
  if (items[i].kind == ItemKind::Branch) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if ((items[j].kind == ItemKind::Branch || items[j].kind == ItemKind::End) && items[j].parent == items[i].parent)
        return j;
    }
    return i + 1;
  }
  return i + 1;
}

// Expects values that passed validation and writes one form per kind: "note over A" comes back
// with a capital N, and a participant gets "as" even when alias and ID are equal.
std::string format_sequence_item(const EditableItem& item) {
  const auto& v = item.values;
  auto trim_right = [](std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
  };
  switch (item.kind) {
    case ItemKind::Title: return "title " + v[0];
    case ItemKind::Participant: return std::string(v[1] == "Actor" ? "actor" : "participant") + " " + item.id + " as " + v[0];
    case ItemKind::Message: {
      std::string out = v[0] + std::string(arrow_token(v[2]));
      // The sign goes between arrow and target, where parse_sequence_statement looks for it.
      if (v[4] == "Activate target") out += "+";
      if (v[4] == "Deactivate source") out += "-";
      out += v[1];
      if (!v[3].empty()) out += ": " + v[3];
      return out;
    }
    case ItemKind::Note: {
      std::string out = "Note ";
      out += v[0] == "Left of" ? "left of" : v[0] == "Right of" ? "right of" : "over";
      out += " " + v[1];
      if (!v[2].empty()) out += "," + v[2];
      return out + ": " + v[3];
    }
    case ItemKind::Numbering: return v[0] == "Off" ? "autonumber off" : "autonumber " + v[1] + " " + v[2];
    // An empty label would leave a space at the end; trimming turns "loop " into "loop".
    case ItemKind::Block: return trim_right(v[0] + " " + v[1]);
    case ItemKind::Branch: return trim_right(item.extra + " " + v[0]);
    case ItemKind::End: return "end";
    case ItemKind::Activation: return std::string(v[1] == "Activate" ? "activate" : "deactivate") + " " + v[0];
    default: return {};
  }
}

}  // namespace diagram_editing::sequence

// Word style chains, typography values and the dominant typography of each
// style role.
#include <algorithm>

#include "nuv_office_import/docx_internal.h"
#include "platform/unicode/unicode.h"

namespace nuv_office_import::docx {

namespace pu = platform::unicode;

namespace {

// One optional "+" and digits, at most 65,535.
std::optional<std::uint16_t> read_u16(std::optional<std::string_view> text) {
  // A missing value, unparsable text and a number such as 65536 all give nullopt, so callers have
  // one test to make before they overwrite a value.
  if (!text) return std::nullopt;
  auto value = plain_unsigned(*text);
  if (!value || *value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// Works on decoded code points, not bytes. The font name check and the typography tally both use
// it to tell visible characters from blanks.
bool is_space_char(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// Recurses to the root of the basedOn chain before applying anything, so a derived style
// overwrites what its base put in the shared format. A repeated id or a chain that reaches
// kMaxStyleChain is an error, which also bounds the recursion. Entries are never removed from
// visited, so resolving an unrelated style needs a fresh vector. An id missing from the index only
// records a note and leaves format as it was.
Status resolve_style(DocxConverter& c, std::string_view style_id, ParagraphFormat& format,
                     std::vector<std::string>& visited) {
  if (visited.size() >= kMaxStyleChain || std::find(visited.begin(), visited.end(), style_id) != visited.end())
    return std::unexpected(OfficeImportError::invalid("cyclic or excessively deep style inheritance"));
  visited.emplace_back(style_id);
  auto it = c.styles.find(style_id);
  if (it == c.styles.end() || c.styles_part == nullptr) {
    c.note(notes::kUnresolvedStyle);
    return {};
  }
  const XmlPart& x = *c.styles_part;
  const NodeId style = it->second;
  if (auto base = child_value(x, style, "basedOn"))
    if (auto s = resolve_style(c, std::string(*base), format, visited); !s) return s;

  // Matching ignores case and spaces: "Heading 2" becomes "heading2", whose rest "2" gives level
  // 2. A style without a name is matched by its id.
  std::string name = pu::to_lower(child_value(x, style, "name").value_or(style_id));
  std::erase(name, ' ');
  if (name.starts_with("heading") && name.size() > 7) {
    std::string_view rest = std::string_view(name).substr(7);
    if (rest.starts_with('+')) rest.remove_prefix(1);
    if (!rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos) {
      auto level = plain_unsigned(rest);
      // A numbered heading outside 1 to 6, such as "heading7", clears the block kind inherited
      // from the base style. A rest that isn't a number, as in "heading2char", leaves it alone.
      if (level && *level >= 1 && *level <= 6) format.block_kind = nd::BlockType::heading(static_cast<int>(*level));
      else format.block_kind.reset();
    }
  }
  if (name == "quote" || name == "blockquote" || name == "intensequote") format.block_kind = nd::BlockType::blockquote();
  auto type = w_attribute(x, style, "type");
  // A character style named "code" must not turn a whole paragraph into a fenced block. A style
  // without a type is treated as a paragraph style here.
  if (!type || *type != "character") {
    if (name == "code" || name == "sourcecode" || name == "preformattedtext" || name == "htmlpreformatted")
      format.block_kind = nd::BlockType::fenced_code_block("");
    if (name == "list" || name == "listparagraph" || name == "listbullet" || name == "listnumber")
      format.list_style = true;
  }
  // Explicit properties are read after the name checks so that they win: an outlineLvl in pPr
  // replaces the heading level taken from the name.
  if (NodeId ppr = child_element(x, style, "pPr"); ppr != px::kNoNode) read_paragraph_properties(x, format, ppr);
  if (NodeId rpr = child_element(x, style, "rPr"); rpr != px::kNoNode) read_run_properties(x, format, rpr);
  return {};
}

namespace paragraph_styles {

// Each value is taken on its own, and one that is missing or out of range keeps what signature
// already holds. The rule changes only together with a valid line value, so a lineRule without
// line is ignored.
void read_spacing(const XmlPart& x, NodeId ppr, TypographySignature& signature) {
  const NodeId spacing = child_element(x, ppr, "spacing");
  if (spacing == px::kNoNode) return;
  if (auto v = read_u16(w_attribute(x, spacing, "before")); v && *v <= 2400) signature.spacing_before = *v;
  if (auto v = read_u16(w_attribute(x, spacing, "after")); v && *v <= 2400) signature.spacing_after = *v;
  if (auto v = read_u16(w_attribute(x, spacing, "line")); v && *v >= 1 && *v <= 2400) {
    signature.line = *v;
    auto rule = w_attribute(x, spacing, "lineRule");
    signature.line_rule = rule && (*rule == "atLeast" || *rule == "exact") ? TypographySignature::LineRule::Fixed
                                                                            : TypographySignature::LineRule::Auto;
  }
}

void read_fonts_and_size(const XmlPart& x, NodeId rpr, TypographySignature& signature) {
  if (NodeId fonts = child_element(x, rpr, "rFonts"); fonts != px::kNoNode) {
    auto value = w_attribute(x, fonts, "ascii");
    if (!value) value = w_attribute(x, fonts, "hAnsi");
    // A name over 128 bytes, one made only of white space or one with a control character is
    // dropped, and the inherited family stays.
    if (value && value->size() <= 128) {
      bool usable = false, control = false;
      for (std::size_t i = 0; i < value->size();) {
        const pu::CodePoint cp = pu::decode(*value, i);
        if (cp.value < 0x20 || (cp.value >= 0x7F && cp.value <= 0x9F)) control = true;
        if (!is_space_char(cp.value)) usable = true;
        // Advances by at least one byte even for a zero decode length, or the loop would not end.
        i += std::max<std::size_t>(cp.length, 1);
      }
      if (usable && !control) signature.font_family = std::string(*value);
    }
  }
  // The sz value counts half-points, so 24 means 12 pt and the accepted range is 4 to 96 pt.
  if (auto size = read_u16(child_value(x, rpr, "sz")); size && *size >= 8 && *size <= 192) signature.font_size = *size;
}

void tally_typography(DocxConverter& c, std::string_view role, const TypographySignature& signature,
                      std::string_view text) {
  // Signatures are weighted by visible characters, not by paragraphs or runs, so one long text can
  // outweigh many short ones.
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const pu::CodePoint cp = pu::decode(text, i);
    if (!is_space_char(cp.value)) ++count;
    i += std::max<std::size_t>(cp.length, 1);
  }
  if (count == 0 || signature.empty()) return;
  auto role_it = c.typography_stats.find(role);
  if (role_it == c.typography_stats.end()) role_it = c.typography_stats.emplace(std::string(role), std::map<TypographySignature, std::uint64_t>{}).first;
  // Without a rule the line value is zeroed in the key, so signatures that differ only there share
  // one counter.
  TypographySignature key = signature;
  if (!key.line_rule) key.line = 0;
  role_it->second[key] += count;
}

std::map<std::string, TypographySignature> dominant_typography(const RoleStats& stats) {
  std::map<std::string, TypographySignature> out;
  for (const auto& [role, entries] : stats) {
    const std::pair<const TypographySignature, std::uint64_t>* choice = nullptr;
    // On a tie the later entry in the map's key order wins, whatever order the text was tallied
    // in. With counts 40, 40 and 12 the second is chosen.
    for (const auto& entry : entries)
      if (choice == nullptr || entry.second >= choice->second) choice = &entry;
    if (choice) out.emplace(role, choice->first);
  }
  return out;
}

// For "   12. [x] done" there are 3 spaces, so indent is 1; "12. " adds 4 bytes and the checkbox 4
// more, giving a checked, numbered task item with consumed = 11.
std::optional<ListMarker> parse_list_marker(std::string_view text) {
  std::size_t spaces = 0;
  while (spaces < text.size() && text[spaces] == ' ') ++spaces;
  // At most 16 spaces are accepted, which caps indent at 8.
  if (spaces >= 17) return std::nullopt;
  const std::uint64_t indent = spaces / 2;
  std::string_view rest = text.substr(spaces);
  enum class Marker { None, Bullet, Number } marker = Marker::None;
  std::size_t marker_length = 0;
  std::uint64_t number = 0;
  if (rest.size() > 3 && rest.starts_with("\u2022 ")) {
    marker = Marker::Bullet;
    // The bullet U+2022 takes three bytes in UTF-8, and the space is the fourth.
    marker_length = 4;
  } else if (rest.starts_with("- ") || rest.starts_with("* ")) {
    marker = Marker::Bullet;
    marker_length = 2;
  } else {
    // Scanning goes one digit past the accepted nine, so a ten-digit number is refused instead of
    // being cut short.
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits >= 1 && digits <= 9 && rest.substr(digits).starts_with(". ")) {
      marker = Marker::Number;
      marker_length = digits + 2;
      number = *plain_unsigned(rest.substr(0, digits));
    }
  }
  rest.remove_prefix(marker_length);
  // The checkbox is looked for even when no marker was found, so "[ ] buy" alone is an unnumbered
  // task item.
  std::optional<bool> task;
  if (rest.size() > 3) {
    if (rest.starts_with("[ ] ")) task = false;
    else if (rest.starts_with("[x] ") || rest.starts_with("[X] ")) task = true;
  }
  ListMarker out;
  out.consumed = spaces + marker_length + (task ? 4 : 0);
  if (task) {
    out.kind = nd::BlockType::task_list(indent, marker == Marker::Number ? std::optional<std::uint64_t>(number)
                                                                         : std::nullopt,
                                        *task);
  } else if (marker == Marker::Bullet) {
    out.kind = nd::BlockType::bullet_list(indent);
  } else if (marker == Marker::Number) {
    out.kind = nd::BlockType::ordered_list(indent, number);
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace paragraph_styles
}  // namespace nuv_office_import::docx

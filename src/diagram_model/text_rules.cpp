/*
 * Checks whether text fits a Mermaid statement and cuts diagram source into words, pieces and
 * lines, keeping no state between calls. Tests that look beyond ASCII read characters through
 * decode_at, so the trailing bytes of a UTF-8 character are not taken for control characters or
 * spaces. split_lines records byte offsets into the source, and item_on_line turns one such line
 * into an item's ranges. Views cut from a text point into it, so that text must outlive them.
 */
#include "diagram_model/text_rules.h"

#include <charconv>
#include <cstdint>
#include <unordered_set>

#include "diagram_model/lines.h"
#include "platform/unicode/unicode.h"

namespace diagram_editing {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Decodes one code point at `i`; a malformed byte reads as itself and
// advances by one.
char32_t decode_at(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the length; 0 marks a byte that cannot start a character.
  // For "é", bytes C3 A9, C3 >> 5 is 6, so len is 2 and the result is (3 << 6) | 0x29 = 0xE9.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return b0;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1f) : len == 3 ? (b0 & 0x0f) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // Consumes the first byte alone, so the byte that broke the sequence is decoded afresh on the
    // next call.
    if ((b & 0xc0) != 0x80) {
      ++i;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3f);
  }
  i += len;
  return cp;
}

// A lone byte 0x80 to 0x9F decodes as itself and so counts as a control, while the same byte
// inside a valid character does not.
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decode_at(text, i);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  }
  return false;
}

// A decimal number (a leading "+" may replace the first digit).
std::optional<long> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = text[0] == '+' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (!ascii_digit(text[i])) return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // Tested after each digit, so v is at most 100000000 before the next multiplication and the
    // result fits even a 32-bit long.
    if (v > 100000000) return std::nullopt;
  }
  return v;
}

}  // namespace

bool is_ascii_identifier(std::string_view text) {
  if (text.empty() || !ascii_letter(text[0])) return false;
  for (char c : text) {
    if (!ascii_letter(c) && !ascii_digit(c) && c != '_') return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!platform::unicode::is_white_space(decode_at(text, next))) break;
    start = next;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Steps back over continuation bytes to the start of the last character, since white space
    // such as U+3000 takes three bytes.
    std::size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(text[back]) & 0xc0) == 0x80) --back;
    std::size_t probe = back;
    if (!platform::unicode::is_white_space(decode_at(text, probe))) break;
    end = back;
  }
  return text.substr(start, end - start);
}

std::string_view trim_spaces(std::string_view text) {
  const auto a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const auto b = text.find_last_not_of(' ');
  return text.substr(a, b - a + 1);
}

bool is_plain_text(std::string_view text) {
  // The control check sees the untrimmed text, so a trailing tab is refused although trim would
  // remove it.
  if (trim(text).empty() || has_control(text)) return false;
  if (text.find_first_of("\"#&():;<>[\\]{|}") != std::string_view::npos) return false;
  return text.find("%%") == std::string_view::npos;
}

bool is_one_line_text(std::string_view text, bool allow_empty) {
  if (!allow_empty && trim(text).empty()) return false;
  if (has_control(text)) return false;
  if (text.find_first_of(";<>") != std::string_view::npos) return false;
  return text.find("%%") == std::string_view::npos;
}

bool is_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const auto y = decimal(text.substr(0, 4));
  const auto m = decimal(text.substr(5, 2));
  const auto d = decimal(text.substr(8, 2));
  if (!y || !m || !d) return false;
  // The month must be in range before it indexes kDays below.
  if (*y < 1 || *y > 9999 || *m < 1 || *m > 12 || *d < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 is leap and so is 2000 (divisible by 400), but 1900 is not, so 1900-02-29 fails.
  const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  const int days = *m == 2 && leap ? 29 : kDays[*m - 1];
  return *d <= days;
}

bool is_duration(std::string_view text) {
  if (text.size() < 2) return false;
  const char unit = text.back();
  if (unit != 'd' && unit != 'w' && unit != 'h' && unit != 'm') return false;
  const auto n = decimal(text.substr(0, text.size() - 1));
  // The range applies to the bare number whatever the unit: "36500w" passes, "0d" does not.
  return n && *n >= 1 && *n <= 36500;
}

// Compares whole words: source "A-->B" holds the words A and B, so base "B" gives "B2", while a
// word "Box" would not block "B". The set holds views into source and ends with the call.
std::string unique_id(std::string_view source, std::string_view base) {
  std::unordered_set<std::string_view> words;
  std::size_t word_start = 0;
  for (std::size_t i = 0; i < source.size();) {
    const std::size_t at = i;
    const char32_t c = decode_at(source, i);
    const bool word_char = c == '_' || (c < 0x80 ? (ascii_letter(static_cast<char>(c)) || ascii_digit(static_cast<char>(c)))
                                                  : (platform::unicode::is_alphabetic(c) || platform::unicode::is_numeric(c)));
    if (!word_char) {
      if (at > word_start) words.insert(source.substr(word_start, at - word_start));
      word_start = i;
    }
  }
  if (source.size() > word_start) words.insert(source.substr(word_start));
  if (!words.contains(base)) return std::string(base);
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = std::string(base) + std::to_string(n);
    if (!words.contains(candidate)) return candidate;
  }
}

std::vector<std::string> split_trimmed(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    // "a,,b" gives "a", "" and "b"; empty text gives one empty piece.
    out.emplace_back(trim(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// A backslash does not escape a quote, and the rest keeps its leading spaces.
std::optional<std::pair<std::string, std::string>> split_quoted_prefix(std::string_view text) {
  if (text.empty() || text[0] != '"') return std::nullopt;
  const auto close = text.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(text.substr(1, close - 1)), std::string(text.substr(close + 1))};
}

// The right-hand symbols mirror the left-hand ones, so "|o" is known only on the left and "o|"
// only on the right.
std::optional<std::string_view> cardinality_label(std::string_view token, CardinalitySide side) {
  const bool left = side == CardinalitySide::Left;
  if (token == "||") return "One";
  if (token == (left ? "|o" : "o|")) return "Zero or one";
  if (token == (left ? "}|" : "|{")) return "One or more";
  if (token == (left ? "}o" : "o{")) return "Zero or more";
  return std::nullopt;
}

}  // namespace diagram_editing

namespace diagram_editing::detail {

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view raw = text.substr(start, end - start);
    std::string_view content = raw;
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.remove_suffix(1);
    std::size_t indent = 0;
    while (indent < raw.size() && raw[indent] == ' ') ++indent;
    // "  a\r\n" at offset 0 gives start 0, end 5, statement "a" and indent 2. The end includes the
    // line break, so each line starts where the previous one ended.
    lines.push_back({start, end, trim_spaces(content), indent, raw.find('\t') != std::string_view::npos});
    start = end;
  }
  return lines;
}

EditableItem item_on_line(const Line& line) {
  EditableItem item;
  item.indent = line.indent;
  item.line_start = line.start;
  item.line_end = line.end;
  // Holds because the statement had exactly `indent` leading spaces trimmed off; a tab is not
  // counted and stays in the statement.
  item.statement_start = line.start + line.indent;
  item.statement_end = item.statement_start + line.statement.size();
  return item;
}

EditableItem implicit_item(ItemKind kind, std::vector<std::string> values, std::string id,
                           std::optional<std::size_t> parent, std::size_t end, std::size_t indent) {
  EditableItem item;
  item.kind = kind;
  item.values = std::move(values);
  item.id = std::move(id);
  item.parent = parent;
  // Such an item has no text of its own, so all its ranges are empty and sit at `end`.
  item.statement_start = item.statement_end = item.line_start = item.line_end = end;
  item.indent = indent;
  return item;
}

}  // namespace diagram_editing::detail

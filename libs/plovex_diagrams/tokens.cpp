/*
 * Implements the scanners and text functions of the diagram parsers. Most scanners only supply a
 * character test to one of two run loops, which count the matching bytes and hand that count to a
 * single helper that cuts the view and moves the cursor. The structured readers are built from
 * these scanners and restore or advance the cursor themselves. Results of scanners are views into
 * the cursor's source, so that text must outlive them, while the decoding functions return new
 * strings. The cursor is the only state that passes from one scanner to the next.
 */
#include "plovex_diagrams/tokens.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace plovex_diagrams::tokens {

namespace {

// The default ScanFailure is Recoverable with no context, which lets a caller try another
// alternative.
ScanResult fail() { return std::unexpected(ScanFailure{}); }

// substr clamps n to the text but the addition to pos does not, so callers must pass an n no
// larger than the unread rest.
ScanResult take(Cursor& c, std::size_t n) {
  std::string_view v = c.source.substr(c.pos, n);
  c.pos += n;
  return v;
}

// Byte-wise scan for classes made only of ASCII characters (a non-ASCII byte
// is never in such a class) and for up-to scanners with ASCII terminators.
template <class Pred>
ScanResult ascii_run(Cursor& c, Pred accept, bool need_one) {
  std::size_t n = 0;
  std::string_view r = c.rest();
  while (n < r.size() && accept(static_cast<unsigned char>(r[n]))) ++n;
  // Fails before take is reached, so the cursor has not moved.
  if (n == 0 && need_one) return fail();
  return take(c, n);
}

// Works like ascii_run but steps by code point. n advances only after a character is accepted, so
// a refused multi-byte character is left unread as a whole and the view never ends inside it.
template <class Pred>
ScanResult unicode_run(Cursor& c, Pred accept, bool need_one) {
  std::string_view r = c.rest();
  std::size_t n = 0;
  while (n < r.size()) {
    std::size_t next = n;
    char32_t ch = next_code_point(r, next);
    if (!accept(ch)) break;
    n = next;
  }
  if (n == 0 && need_one) return fail();
  return take(c, n);
}

bool ascii_letter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool ascii_digit(unsigned char b) { return b >= '0' && b <= '9'; }
bool ascii_ws(unsigned char b) { return b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r'; }

// Folds only a to lower case, so b must already be given in lower case: "<BR>" matches "<br>", but
// the same arguments swapped do not match.
bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

bool is_hex(char ch) { return ascii_digit(static_cast<unsigned char>(ch)) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }

// Surrogates, 0xD800 to 0xDFFF, are excluded because they are not characters on their own and have
// no valid UTF-8 form.
bool is_scalar(std::uint64_t v) { return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF); }

// Unsigned 32-bit read with an optional leading "+"; any other character or
// an overflow fails.
std::optional<std::uint32_t> read_u32(std::string_view s, int base) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : s) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Testing after every digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit arithmetic cannot wrap however long the input is. "4294967295" reads, "4294967296"
    // fails at its last digit.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// Takes the part between the introducer and the ";". For "&#65;" that is "#65", for "#65;" it is
// "65", and removing an optional "#" brings both to 65, the letter A. The names are matched in
// lower case only.
std::optional<char32_t> reference_value(std::string_view name) {
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "amp") return U'&';
  if (name == "quot") return U'"';
  if (name == "apos") return U'\'';
  if (!name.empty() && name[0] == '#') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::optional<std::uint32_t> v;
  // Only a lower-case "x" selects hexadecimal: "x41" gives 65, while "X41" goes to the decimal
  // branch and fails at the "X".
  if (name[0] == 'x') {
    if (name.size() < 2) return std::nullopt;
    v = read_u32(name.substr(1), 16);
  } else {
    v = read_u32(name, 10);
  }
  if (!v || !is_scalar(*v)) return std::nullopt;
  return static_cast<char32_t>(*v);
}

}  // namespace

// The first failure decides. A Recoverable one gives way to the second, a Fatal one is kept with
// its context and cause, and an Incomplete one yields a fresh Incomplete failure without either,
// whatever the second was.
ScanFailure merge_failures(const ScanFailure& first, const ScanFailure& second) {
  if (first.kind == FailureKind::Recoverable) return second;
  if (first.kind == FailureKind::Fatal) return first;
  ScanFailure f;
  f.kind = FailureKind::Incomplete;
  return f;
}

ScanResult until_slash_or_bracket(Cursor& c) {
  return ascii_run(c, [](unsigned char b) { return b != '/' && b != '\\' && b != ']'; }, false);
}
ScanResult id_chars(Cursor& c) {
  return ascii_run(c, [](unsigned char b) { return ascii_letter(b) || ascii_digit(b) || b == '_' || b == '-'; }, false);
}
ScanResult equals_signs(Cursor& c) { return ascii_run(c, [](unsigned char b) { return b == '='; }, false); }
ScanResult take_until_quote(Cursor& c) { return ascii_run(c, [](unsigned char b) { return b != '"'; }, false); }
ScanResult digits(Cursor& c) { return ascii_run(c, ascii_digit, false); }
ScanResult dashes(Cursor& c) { return ascii_run(c, [](unsigned char b) { return b == '-'; }, false); }
ScanResult until_line_break(Cursor& c) {
  return ascii_run(c, [](unsigned char b) { return b != '\r' && b != '\n'; }, false);
}
ScanResult skip_blanks(Cursor& c) { return ascii_run(c, [](unsigned char b) { return b == ' ' || b == '\t'; }, false); }
ScanResult word_chars(Cursor& c) {
  return ascii_run(c, [](unsigned char b) { return ascii_letter(b) || ascii_digit(b) || b == '_'; }, false);
}
ScanResult until_newline(Cursor& c) { return ascii_run(c, [](unsigned char b) { return b != '\n'; }, false); }
ScanResult dashes_and_dots(Cursor& c) { return ascii_run(c, [](unsigned char b) { return b == '-' || b == '.'; }, false); }
ScanResult skip_whitespace(Cursor& c) {
  return ascii_run(c, [](unsigned char b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }, false);
}

ScanResult dotted_name(Cursor& c) {
  return unicode_run(c, [](char32_t ch) { return is_unicode_alphanumeric(ch) || ch == '-' || ch == '.' || ch == '_'; }, true);
}
ScanResult skip_to_line_end(Cursor& c) {
  return ascii_run(c, [](unsigned char b) { return b != '\r' && b != '\n'; }, true);
}
ScanResult name_token(Cursor& c) {
  return unicode_run(c, [](char32_t ch) { return is_unicode_alphanumeric(ch) || ch == '-' || ch == '_'; }, true);
}
ScanResult id_token(Cursor& c) {
  return ascii_run(c, [](unsigned char b) { return ascii_letter(b) || ascii_digit(b) || b == '_' || b == '-'; }, true);
}
ScanResult until_quote_nonempty(Cursor& c) { return ascii_run(c, [](unsigned char b) { return b != '"'; }, true); }
ScanResult until_angle_close(Cursor& c) { return ascii_run(c, [](unsigned char b) { return b != '>'; }, true); }
ScanResult style_value(Cursor& c) {
  return ascii_run(c, [](unsigned char b) { return b != ',' && b != ';' && b != '\r' && b != '\n'; }, true);
}
ScanResult dashes_nonempty(Cursor& c) { return ascii_run(c, [](unsigned char b) { return b == '-'; }, true); }
ScanResult digits_and_commas(Cursor& c) {
  return ascii_run(c, [](unsigned char b) { return ascii_digit(b) || b == ','; }, true);
}

// Compares the UTF-8 form of ch, so a character outside ASCII must match in all its bytes and
// moves the cursor by that many.
ScanResult expect_char(Cursor& c, char32_t ch) {
  std::string enc;
  append_utf8(enc, ch);
  return expect_text(c, enc);
}

ScanResult expect_text(Cursor& c, std::string_view t) {
  if (!c.rest().starts_with(t)) return fail();
  return take(c, t.size());
}

// A failed expect_text leaves the cursor alone, so the second keyword is tried at the same place.
// If the first were a prefix of the second, the second could never be chosen.
ScanResult either_keyword(Cursor& c, std::string_view first, std::string_view second) {
  if (auto r = expect_text(c, first)) return r;
  return expect_text(c, second);
}

std::expected<Direction, ScanFailure> direction_keyword(Cursor& c) {
  return keyword_value<Direction>(
      c, {{"TB", Direction::TB}, {"TD", Direction::TB}, {"BT", Direction::BT}, {"LR", Direction::LR}, {"RL", Direction::RL}});
}

// At the end of the text control falls through to comment, which fails, and that failure is what
// ends the loop in repeat. Form feed counts as white space here, unlike in skip_whitespace.
ScanResult whitespace_or_comment(Cursor& c) {
  if (!c.at_end() && ascii_ws(static_cast<unsigned char>(c.peek()))) return ascii_run(c, ascii_ws, true);
  return comment(c);
}

// The returned view includes the "%%". The LF stays unread and is taken by the next white-space
// run.
ScanResult comment(Cursor& c) {
  if (!c.starts_with("%%")) return fail();
  std::size_t start = c.pos;
  c.pos += 2;
  until_newline(c);
  return c.source.substr(start, c.pos - start);
}

// Succeeds even when nothing is skipped, returning an empty view. On " %%a\n  X" it takes " ",
// then "%%a", then "\n  ", and stops at "X" with one view over all three.
ScanResult repeat(Cursor& c) {
  std::size_t start = c.pos;
  for (;;) {
    std::size_t before = c.pos;
    auto r = whitespace_or_comment(c);
    // The test for an unmoved cursor guarantees that the loop ends even if a turn succeeds without
    // taking anything.
    if (!r || c.pos == before) {
      c.pos = before;
      break;
    }
  }
  return c.source.substr(start, c.pos - start);
}

// Only the first byte is checked here and it is not consumed, so word_chars returns it as part of
// the name. "9a" fails because a digit may not come first.
ScanResult identifier(Cursor& c) {
  unsigned char b = static_cast<unsigned char>(c.peek());
  if (c.at_end() || !(ascii_letter(b) || b == '_')) return fail();
  return word_chars(c);
}

// One counter serves all three bracket kinds, so any closer undoes any opener. With stop ',' the
// text "a(b,c),d" yields "a(b,c)": the first comma is at depth 1, the second at depth 0. A double
// quote cannot serve as stop, because it is consumed as a toggle first.
ScanResult take_until_unquoted(Cursor& c, char stop) {
  std::string_view r = c.rest();
  bool quoted = false;
  int depth = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    char ch = r[i];
    if (ch == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    // Tested before the bracket counting, so a bracket can itself be the stop: with stop ')' and
    // depth 0 the scan ends there.
    if (ch == stop && depth == 0) return take(c, i);
    if (ch == '(' || ch == '[' || ch == '{') ++depth;
    else if ((ch == ')' || ch == ']' || ch == '}') && depth > 0) --depth;
  }
  c.pos = c.source.size();
  return fail();
}

// There are no escapes: the next '"' closes the text, even after a backslash. For "ab" in quotes,
// close is 3, the content is the 2 bytes from offset 1, and the cursor moves 4 bytes.
ScanResult quoted_text(Cursor& c) {
  if (c.peek() != '"' || c.at_end()) return fail();
  std::string_view r = c.rest();
  std::size_t close = r.find('"', 1);
  if (close == std::string_view::npos) {
    c.pos = c.source.size();
    return fail();
  }
  std::string_view content = r.substr(1, close - 1);
  c.pos += close + 1;
  return content;
}

// Needs at least one identifier and keeps duplicates in order. For "a, b, 1" with sep ',' it
// returns a and b and leaves the cursor right after b, because "1" is not an identifier.
std::expected<std::vector<std::string>, ScanFailure> identifier_list(Cursor& c, char sep) {
  auto first = identifier(c);
  if (!first) return std::unexpected(first.error());
  std::vector<std::string> out{std::string(*first)};
  for (;;) {
    std::size_t save = c.pos;
    skip_blanks(c);
    // peek gives '\0' past the end, so at_end is what tells a real separator from the end of the
    // text. Going back to save also gives back the blanks skipped before it.
    if (c.peek() != sep || c.at_end()) { c.pos = save; break; }
    ++c.pos;
    skip_blanks(c);
    auto id = identifier(c);
    if (!id) { c.pos = save; break; }
    out.emplace_back(*id);
  }
  return out;
}

std::optional<std::string_view> optional_closing_brace(Cursor& c) {
  if (auto r = expect_char(c, U'}')) return *r;
  return std::nullopt;
}

std::string unescape(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] == '\\' && i + 6 <= t.size() && t[i + 1] == 'u' && is_hex(t[i + 2]) &&
        is_hex(t[i + 3]) && is_hex(t[i + 4]) && is_hex(t[i + 5])) {
      auto v = read_u32(t.substr(i + 2, 4), 16);
      // An escape that names a surrogate is not decoded; its backslash is copied below and the
      // rest follows as plain text.
      if (v && is_scalar(*v)) {
        append_utf8(out, static_cast<char32_t>(*v));
        i += 6;
        continue;
      }
    }
    out.push_back(t[i]);
    ++i;
  }
  return out;
}

// Decodes in one pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<".
std::string decode_entities(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    char ch = t[i];
    if (ch == '&' || ch == '#') {
      std::size_t semi = t.find(';', i + 1);
      // The distance to the ";" limits the name to between 1 and 11 bytes, so an ordinary "&" or
      // "#" far from a semicolon stays literal. For "&lt;" the distance is 3 and the name is "lt".
      if (semi != std::string_view::npos && semi - i <= 12 && semi - i >= 2) {
        if (auto v = reference_value(t.substr(i + 1, semi - i - 1))) {
          append_utf8(out, *v);
          i = semi + 1;
          continue;
        }
      }
    }
    // After a failed reference only the introducer is copied, so a "#" that follows it gets its
    // own try: "&x#65;" ends as "&xA".
    out.push_back(ch);
    ++i;
  }
  return out;
}

// Tags are found in the raw text and entities are decoded only in the pieces between them, so
// "&lt;b&gt;" survives as the visible text "<b>" while a literal "<b>" disappears.
std::string decode_label_markup(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  std::size_t i = 0;
  for (;;) {
    std::size_t lt = t.find('<', i);
    if (lt == std::string_view::npos) {
      out += decode_entities(t.substr(i));
      return out;
    }
    out += decode_entities(t.substr(i, lt - i));
    std::size_t gt = t.find('>', lt);
    // Without a closing ">" this is no tag, so the rest is kept together with its "<", as in "1 <
    // 2".
    if (gt == std::string_view::npos) {
      out += decode_entities(t.substr(lt));
      return out;
    }
    std::string_view tag = t.substr(lt, gt - lt + 1);
    if (ieq(tag, "<br>") || ieq(tag, "<br/>") || ieq(tag, "<br />")) out.push_back('\n');
    i = gt + 1;
  }
}

// Emits one "M" per code point, not per byte, so "né" gives "nM". Characters that are not replaced
// are copied as their original bytes.
std::string latin_proxy_text(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    std::size_t start = i;
    char32_t ch = next_code_point(t, i);
    // U+00AA is the lowest alphabetic character above ASCII, so the comparison avoids needless
    // property lookups without changing the result.
    if (ch >= 0xAA && is_unicode_alphabetic(ch)) out.push_back('M');
    else out.append(t.substr(start, i - start));
  }
  return out;
}

// Keeps order and duplicates. "1, +2, x, 2" gives 1, 2, 2, and an empty text gives an empty list.
std::vector<std::uint64_t> index_list(std::string_view text) {
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty() && piece != "+" && piece != "-") {
      // from_chars does not accept a leading "+", so it is removed first.
      if (piece[0] == '+') piece.remove_prefix(1);
      std::uint64_t v = 0;
      auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
      bool all_digits = !piece.empty() && ascii_digit(static_cast<unsigned char>(piece[0]));
      // The end pointer must reach the end of the piece, which drops "12a", and the error code
      // drops values beyond 64 bits.
      if (ec == std::errc() && p == piece.data() + piece.size() && all_digits) out.push_back(v);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_unicode_alphabetic(char32_t c) {
  if (c < 0x80) return ascii_letter(static_cast<unsigned char>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// The number categories add characters that lack the Alphabetic property, such as "½", which is an
// other-number.
bool is_unicode_alphanumeric(char32_t c) {
  if (c < 0x80) return ascii_letter(static_cast<unsigned char>(c)) || ascii_digit(static_cast<unsigned char>(c));
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  auto t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// Returns a part of the same buffer and copies nothing; text made only of white space gives an
// empty view.
std::string_view trim(std::string_view text) {
  // Leading.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = i;
    if (!is_unicode_whitespace(next_code_point(text, n))) break;
    i = n;
  }
  text.remove_prefix(i);
  // Trailing: step back over whole characters.
  while (!text.empty()) {
    // Bytes of the form 10xxxxxx continue a character, so s moves back to its lead byte. An
    // ideographic space, U+3000, takes three bytes, and all three are removed at once.
    std::size_t s = text.size() - 1;
    while (s > 0 && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) --s;
    std::size_t n = s;
    if (!is_unicode_whitespace(next_code_point(text, n))) break;
    text.remove_suffix(text.size() - s);
  }
  return text;
}

std::optional<double> parse_float(std::string_view s) {
  // Grammar first: sign, digits, optional fraction, optional exponent; at
  // least one digit before the exponent. No "inf", "nan" or hex forms.
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa_digits = 0;
  while (i < n && ascii_digit(static_cast<unsigned char>(s[i]))) { ++i; ++mantissa_digits; }
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && ascii_digit(static_cast<unsigned char>(s[i]))) { ++i; ++mantissa_digits; }
  }
  // The counter spans both sides of the point, so "5." and ".5" are accepted while "." and "e5"
  // are not.
  if (mantissa_digits == 0) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < n && ascii_digit(static_cast<unsigned char>(s[i]))) { ++i; ++exp_digits; }
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  // from_chars refuses a leading "+". Reading s[0] is valid because an empty text has already
  // failed for lack of digits.
  std::string_view body = s[0] == '+' ? s.substr(1) : s;
  double v = 0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // A value out of range, such as "1e999", is reported through ec and rejected.
  if (ec != std::errc() || p != body.data() + body.size()) return std::nullopt;
#else
  std::istringstream in{std::string(body)};
  // The classic locale keeps "." as the decimal point whatever the program's global locale is.
  in.imbue(std::locale::classic());
  in >> v;
  if (in.fail()) return std::nullopt;
#endif
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace plovex_diagrams::tokens

namespace plovex_diagrams {
// For the names a, b, a and start 10 the result is a = 12 and b = 11, so the map can be smaller
// than the list.
std::unordered_map<std::string, std::size_t> index_by_name(const std::vector<std::string>& names, std::size_t start) {
  std::unordered_map<std::string, std::size_t> m;
  for (std::size_t i = 0; i < names.size(); ++i) m[names[i]] = start + i;
  return m;
}
}  // namespace plovex_diagrams

// Shared readers of the diagram parsers: a cursor over the diagram text, the
// character-class scanners, literal and keyword scanners, the skip of white
// space and "%%" comments, bracket-aware and quoted text, and the pure text
// functions that turn label source into display text.
//
// Conventions: a scanner that matches moves the cursor past its token and
// returns a view into the source; a scanner that fails leaves the cursor
// where it was, except where a reader says otherwise (take_until_unquoted and
// quoted_text leave it at the end of the text when the text ends first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::tokens {

// The unread rest of the diagram text; `pos` is the byte offset into the whole
// text, which is what parse errors report.
struct Cursor {
  std::string_view source;
  std::size_t pos = 0;

  Cursor() = default;
  explicit Cursor(std::string_view s, std::size_t p = 0) : source(s), pos(p) {}
  std::string_view rest() const { return source.substr(pos); }
  bool at_end() const { return pos >= source.size(); }
  std::size_t remaining() const { return pos >= source.size() ? 0 : source.size() - pos; }
  // The byte k places ahead, or '\0' past the end.
  char peek(std::size_t k = 0) const { return pos + k < source.size() ? source[pos + k] : '\0'; }
  bool starts_with(std::string_view t) const { return rest().starts_with(t); }
};

enum class FailureKind : std::uint8_t { Incomplete, Recoverable, Fatal };

struct ScanFailure {
  FailureKind kind = FailureKind::Recoverable;
  std::vector<std::string> context;
  std::optional<std::string> cause;
};

using ScanResult = std::expected<std::string_view, ScanFailure>;

// The failure of two alternatives tried in turn.
ScanFailure merge_failures(const ScanFailure& first, const ScanFailure& second);

// --- zero-or-more scanners (never fail) ---
ScanResult until_slash_or_bracket(Cursor& c);  // up to "/", "\" or "]"
ScanResult id_chars(Cursor& c);                // ASCII letters, digits, "_", "-"
ScanResult equals_signs(Cursor& c);
ScanResult take_until_quote(Cursor& c);        // up to '"' (line breaks included)
ScanResult digits(Cursor& c);
ScanResult dashes(Cursor& c);
ScanResult until_line_break(Cursor& c);        // up to CR or LF
ScanResult skip_blanks(Cursor& c);             // spaces and tabs
ScanResult word_chars(Cursor& c);              // ASCII letters, digits, "_"
ScanResult until_newline(Cursor& c);           // up to LF (a CR before it is taken)
ScanResult dashes_and_dots(Cursor& c);
ScanResult skip_whitespace(Cursor& c);         // space, tab, CR, LF

// --- one-or-more scanners (fail Recoverable when nothing is taken) ---
ScanResult dotted_name(Cursor& c);             // Unicode letters/digits, "-", ".", "_"
ScanResult skip_to_line_end(Cursor& c);        // up to CR or LF
ScanResult name_token(Cursor& c);              // Unicode letters/digits, "-", "_"
ScanResult id_token(Cursor& c);                // ASCII letters, digits, "_", "-"
ScanResult until_quote_nonempty(Cursor& c);
ScanResult until_angle_close(Cursor& c);       // up to ">"
ScanResult style_value(Cursor& c);             // up to ",", ";", CR or LF
ScanResult dashes_nonempty(Cursor& c);
ScanResult digits_and_commas(Cursor& c);

// --- literals and keywords ---
ScanResult expect_char(Cursor& c, char32_t ch);
ScanResult expect_text(Cursor& c, std::string_view t);  // exact bytes, case-sensitive
// The first of the two keywords that the text starts with (give the longer first).
ScanResult either_keyword(Cursor& c, std::string_view first, std::string_view second);
// TB, TD (as TB), BT, LR or RL; nothing is checked after the two letters.
std::expected<Direction, ScanFailure> direction_keyword(Cursor& c);

// The value paired with the first keyword that the text starts with.
template <class T>
std::expected<T, ScanFailure> keyword_value(Cursor& c, std::initializer_list<std::pair<std::string_view, T>> table) {
  for (const auto& [kw, value] : table)
    if (expect_text(c, kw)) return value;
  return std::unexpected(ScanFailure{});
}
template <class T>
std::expected<T, ScanFailure> either_keyword_value(Cursor& c, std::pair<std::string_view, T> first,
                                                   std::pair<std::string_view, T> second) {
  return keyword_value<T>(c, {first, second});
}

// --- white space and comments ---
// One run of ASCII white space (space, tab, LF, form feed, CR) or, when none
// is next, one "%%" comment up to (not including) its LF.
ScanResult whitespace_or_comment(Cursor& c);
ScanResult comment(Cursor& c);
// The skipper: any mix of white-space runs and comments, possibly nothing.
ScanResult repeat(Cursor& c);

// --- structured readers ---
// An ASCII letter or "_", then ASCII letters, digits and "_".
ScanResult identifier(Cursor& c);
// Text up to `stop` outside double quotes and brackets; the stop character
// stays unread. Fails with the cursor at the end when the text ends first.
ScanResult take_until_unquoted(Cursor& c, char stop);
// '"' ... '"'; returns the content. Fails with the cursor unchanged when no
// quote is next, and at the end of the text when the closing quote is missing.
ScanResult quoted_text(Cursor& c);
// Identifiers separated by `sep` with optional blanks around it; a trailing
// separator is left unread.
std::expected<std::vector<std::string>, ScanFailure> identifier_list(Cursor& c, char sep);
std::optional<std::string_view> optional_closing_brace(Cursor& c);

// --- pure text functions ---
// Resolves "\uXXXX" escapes (scalar values only); every other backslash stays.
std::string unescape(std::string_view text);
// Removes markup tags ("<br>", "<br/>", "<br />" in any case become LF) and
// decodes character references.
std::string decode_label_markup(std::string_view text);
// Decodes "&name;", "&#n;", "&#xh;" and the same forms introduced by "#".
std::string decode_entities(std::string_view text);
// Copy with every alphabetic character above U+007F replaced by "M".
std::string latin_proxy_text(std::string_view text);
// Splits at ",", trims, reads unsigned integers (an optional "+"), skipping
// pieces that do not read. Used for "linkStyle" index lists.
std::vector<std::uint64_t> index_list(std::string_view text);

// --- character helpers ---
bool is_unicode_whitespace(char32_t c);
bool is_unicode_alphanumeric(char32_t c);  // Alphabetic property or a number category
bool is_unicode_alphabetic(char32_t c);
// Trims Unicode white space at both ends.
std::string_view trim(std::string_view text);
// Reads a decimal float in the standard form (sign, digits, fraction,
// exponent). The whole text must read; non-finite values do not read.
std::optional<double> parse_float(std::string_view text);

}  // namespace plovex_diagrams::tokens

namespace plovex_diagrams {
// Map from name to start + position in the list (a repeated name keeps the
// later position).
std::unordered_map<std::string, std::size_t> index_by_name(const std::vector<std::string>& names, std::size_t start);
}  // namespace plovex_diagrams

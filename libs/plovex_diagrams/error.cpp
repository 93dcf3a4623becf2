/*
 * Builds parse errors and turns them into text. A kind pairs a tag with the payload its message
 * needs; the error adds byte offsets and an excerpt copied out of the input, so it holds no view
 * into that text. Formatting starts from the kind's message, then appends the position and any
 * excerpt.
 */
#include "plovex_diagrams/error.h"

#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams {

namespace {
constexpr std::size_t kSnippetBytes = 40;

bool is_continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

ErrorKind ErrorKind::unsupported(std::string feature_text) {
  ErrorKind k;
  k.tag = ErrorTag::Unsupported;
  k.feature = std::move(feature_text);
  return k;
}

ErrorKind ErrorKind::unclosed_delimiter(char32_t c) {
  ErrorKind k;
  k.tag = ErrorTag::UnclosedDelimiter;
  k.delimiter = c;
  return k;
}

ErrorKind ErrorKind::plain(ErrorTag t) {
  ErrorKind k;
  k.tag = t;
  return k;
}

std::string ErrorKind::message() const {
  switch (tag) {
    case ErrorTag::Unsupported: return "unsupported by bundled renderer: " + feature;
    case ErrorTag::UnexpectedToken: return "unexpected token";
    case ErrorTag::UnexpectedEnd: return "unexpected end of input";
    case ErrorTag::InvalidDirection: return "invalid direction (expected TB, BT, LR, RL, or TD)";
    case ErrorTag::UnrecognizedNodeShape: return "unrecognized node shape";
    case ErrorTag::MalformedEdge: return "malformed edge syntax";
    case ErrorTag::UnclosedString: return "unclosed string";
    case ErrorTag::UnclosedDelimiter: {
      std::string s = "unclosed delimiter '";
      append_utf8(s, delimiter);
      s += "'";
      return s;
    }
    case ErrorTag::MalformedStyle: return "malformed style property";
  }
  // Reached for a tag value outside the enumerators, which a cast from a stored byte can produce;
  // it then reads like UnexpectedToken.
  return "unexpected token";
}

// Both cut points move back to the first byte of a character, so the excerpt can begin slightly
// before `start`. With `start` on the third byte of a three-byte character, p steps back two. If
// byte p + 40 falls inside a character, that character is left out whole. A `start` at or past the
// end gives an empty string.
std::string cut_snippet(std::string_view text, std::size_t start) {
  std::size_t p = start;
  if (p >= text.size()) return {};
  while (p > 0 && is_continuation(static_cast<unsigned char>(text[p]))) --p;
  if (p == 0 && is_continuation(static_cast<unsigned char>(text[0]))) {
    // A text that starts with a stray continuation byte: keep it whole.
  }
  std::size_t q = p + kSnippetBytes;
  if (q >= text.size()) {
    q = text.size();
  } else {
    while (q > p && is_continuation(static_cast<unsigned char>(text[q]))) --q;
  }
  return std::string(text.substr(p, q - p));
}

ParseError ParseError::create(ErrorKind kind, std::size_t start, std::size_t end, std::string_view text) {
  ParseError e;
  e.snippet = cut_snippet(text, start);
  e.kind = std::move(kind);
  e.start = start;
  e.end = end;
  return e;
}

ParseError ParseError::unexpected(std::size_t at, std::string_view text) {
  return create(ErrorKind::plain(ErrorTag::UnexpectedToken), at, at, text);
}

std::string ParseError::to_string() const {
  std::string s = kind.message();
  s += " at byte ";
  s += std::to_string(start);
  if (!snippet.empty()) {
    s += ": \"";
    s += snippet;
    s += "\"";
  }
  return s;
}

}  // namespace plovex_diagrams

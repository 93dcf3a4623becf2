/*
 * Builds YAML text by appending to one string, while a stack of open collections decides line
 * breaks, indents and dashes. The value methods hand their text to scalar(), which places it after
 * a key, after a dash or alone at the root. Keys and strings first pass through quote_string(),
 * which asks the reader's resolve() how the plain form would be taken. Calls must nest: key()
 * needs an open mapping and is followed by one value or collection, and an end call closes the
 * innermost level.
 */
#include "platform/yaml/emit.h"

#include <cmath>

#include "platform/json/json.h"
#include "platform/json/writer.h"
#include "platform/yaml/read.h"

namespace platform::yaml {

namespace {

// Decodes the UTF-8 sequence at s[i]; U+FFFD (one byte consumed) when it is not UTF-8.
uint32_t next_code_point(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  // The whole sequence is checked before any of it is decoded, so a cut-off or malformed one costs
  // a single byte and scanning resumes at the next.
  if (n == 0 || i + n > s.size() || !json::is_valid_utf8(s.substr(i, n))) {
    ++i;
    return 0xFFFD;
  }
  // The lead byte gives its low bits and each later byte adds six: E2 80 A8 goes 0x2, 0x80,
  // 0x2028.
  uint32_t cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

// Printable in a quoted YAML scalar, and not a line break of any YAML version.
bool printable_single_line(uint32_t cp) {
  if (cp == 0x09) return true;
  if (cp >= 0x20 && cp <= 0x7E) return true;
  // Starting at 0xA0 leaves out DEL, the C1 controls and the line break U+0085.
  if (cp >= 0xA0 && cp <= 0xD7FF) return cp != 0x2028 && cp != 0x2029;
  if (cp >= 0xE000 && cp <= 0xFFFD) return cp != 0xFEFF;
  return cp >= 0x10000 && cp <= 0x10FFFF;
}

bool needs_double_quotes(std::string_view s) {
  // A bad byte decodes as U+FFFD, which counts as printable, so the loop below would not notice
  // it.
  if (!json::is_valid_utf8(s)) return true;
  for (size_t i = 0; i < s.size();) {
    if (!printable_single_line(next_code_point(s, i))) return true;
  }
  return false;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Writes exactly `digits` digits, highest first, because YAML escapes have a fixed width: 0x1F
// with 2 digits takes shifts 4 and 0 and gives "1F".
void append_hex(std::string& out, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

bool is_indicator(char c) {
  switch (c) {
    case '-': case '?': case ':': case ',': case '[': case ']': case '{': case '}':
    case '#': case '&': case '*': case '!': case '|': case '>': case '\'': case '"':
    case '%': case '@': case '`':
      return true;
    default:
      return false;
  }
}

// Words that other YAML readers take for booleans or special keys.
bool is_legacy_word(std::string_view s) {
  static constexpr std::string_view kWords[] = {
      "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "on", "On", "ON",
      "off", "Off", "OFF", "<<", "="};
  for (std::string_view w : kWords) {
    if (s == w) return true;
  }
  return false;
}

// The longest key a reader takes without the explicit "? " form.
constexpr size_t kLongestImplicitKey = 1024;

}  // namespace

std::string double_quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    // The `continue` in each case below moves on to the next character, so only characters without
    // a short escape reach the tests after the switch. Tab is caught here although it counts as
    // printable.
    uint32_t cp = next_code_point(s, i);
    switch (cp) {
      case 0x00: out += "\\0"; continue;
      case 0x07: out += "\\a"; continue;
      case 0x08: out += "\\b"; continue;
      case 0x09: out += "\\t"; continue;
      case 0x0A: out += "\\n"; continue;
      case 0x0B: out += "\\v"; continue;
      case 0x0C: out += "\\f"; continue;
      case 0x0D: out += "\\r"; continue;
      case 0x1B: out += "\\e"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case 0x85: out += "\\N"; continue;
      case 0x2028: out += "\\L"; continue;
      case 0x2029: out += "\\P"; continue;
      default:
        break;
    }
    if (printable_single_line(cp)) {
      append_utf8(out, cp);
    } else if (cp <= 0xFF) {
      out += "\\x";
      append_hex(out, cp, 2);
    } else if (cp <= 0xFFFF) {
      out += "\\u";
      append_hex(out, cp, 4);
    } else {
      out += "\\U";
      append_hex(out, cp, 8);
    }
  }
  out += '"';
  return out;
}

// Each test rules out one way a plain scalar is cut, trimmed or retyped. Brackets and commas
// matter only at the front, since filled collections are written in block form.
bool plain_reads_back(std::string_view s) {
  if (s.empty() || needs_double_quotes(s)) return false;
  if (s.front() == ' ' || s.back() == ' ' || s.find('\t') != std::string_view::npos) return false;
  if (is_indicator(s.front())) {
    // These three are markers only when a space or the end follows: "-a" passes, "-" and "- a" do
    // not.
    bool dash_like = s.front() == '-' || s.front() == '?' || s.front() == ':';
    if (!dash_like || s.size() < 2 || s[1] == ' ') return false;
  }
  if (s.starts_with("---") || s.starts_with("...")) return false;
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return false;
  if (s.back() == ':') return false;
  // resolve() takes these words for strings, so it would not force the quotes that other readers
  // need.
  if (is_legacy_word(s)) return false;
  return resolve(Node::scalar(std::string(s))).type == ScalarType::String;
}

// Double quotes are tried first because single-quoted text has no escapes. In single quotes the
// only change is a doubled quote: 'a' with its own quotes becomes '''a''', and an empty string
// becomes ''.
std::string quote_string(std::string_view s) {
  if (needs_double_quotes(s)) return double_quoted(s);
  if (plain_reads_back(s)) return std::string(s);
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

// NaN and the infinities are handled here because JSON number syntax has no form for them.
std::string format_f32(float f) {
  if (std::isnan(f)) return ".nan";
  if (std::isinf(f)) return f < 0 ? "-.inf" : ".inf";
  return json::format_f32(f);
}

std::string format_f64(double d) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d < 0 ? "-.inf" : ".inf";
  return json::format_f64(d);
}

// Puts the output where the next entry starts and counts it. The line break after a parent key
// waits until the first entry, so that an empty collection can stay on the key's line. A first
// entry after a dash continues the dash's line.
void Emitter::begin_entry() {
  Level& level = levels_.back();
  if (level.count == 0) {
    if (level.opened == Opened::AfterKey) {
      out_ += '\n';
      out_.append(level.indent, ' ');
    }
  } else {
    out_.append(level.indent, ' ');
  }
  ++level.count;
}

void Emitter::scalar(std::string_view text) {
  if (levels_.empty()) {
    out_ += text;
    out_ += '\n';
    return;
  }
  if (levels_.back().mapping) {
    out_ += ' ';
    out_ += text;
    out_ += '\n';
    after_key_ = false;
    return;
  }
  begin_entry();
  out_ += "- ";
  out_ += text;
  out_ += '\n';
}

void Emitter::open(bool mapping) {
  Level level;
  level.mapping = mapping;
  if (!levels_.empty()) {
    Level& parent = levels_.back();
    if (parent.mapping) {
      level.opened = Opened::AfterKey;
      // A sequence under a key keeps the key's indent, so its dashes line up with the key; a
      // mapping must go two deeper to be told from its parent.
      level.indent = mapping ? parent.indent + 2 : parent.indent;
      after_key_ = false;
    } else {
      begin_entry();
      out_ += "- ";
      level.opened = Opened::AfterDash;
      // Two columns for "- ", so later entries line up with the one written beside the dash.
      level.indent = parent.indent + 2;
    }
  }
  levels_.push_back(level);
}

// A collection with entries needs no closing text, as its last value has ended the line. One with
// none has written nothing yet, so it gets the flow form; after a dash the space is already there.
void Emitter::close() {
  Level level = levels_.back();
  levels_.pop_back();
  if (level.count == 0) {
    if (level.opened == Opened::AfterKey) out_ += ' ';
    out_ += level.mapping ? "{}" : "[]";
    out_ += '\n';
  }
}

Emitter& Emitter::begin_mapping() {
  open(true);
  return *this;
}

Emitter& Emitter::end_mapping() {
  close();
  return *this;
}

Emitter& Emitter::begin_sequence() {
  open(false);
  return *this;
}

Emitter& Emitter::end_sequence() {
  close();
  return *this;
}

Emitter& Emitter::key(std::string_view name) {
  begin_entry();
  // A reader takes a key written plainly before its colon as one only when
  // the colon is within 1024 characters of the key's start; a longer key is
  // written in the explicit form, "? key" with the colon on the next line.
  std::string written = quote_string(name);
  // The size includes quotes and escapes, since the limit applies to the written form: 1023 bytes
  // stay on one line, 1024 do not.
  if (written.size() >= kLongestImplicitKey) {  // bytes, at least as many as characters
    out_ += "? ";
    out_ += written;
    out_ += '\n';
    // The colon must stand in the same column as the question mark for the reader to pair them.
    out_.append(levels_.back().indent, ' ');
  } else {
    out_ += written;
  }
  out_ += ':';
  after_key_ = true;
  return *this;
}

Emitter& Emitter::string(std::string_view s) {
  scalar(quote_string(s));
  return *this;
}

// No quoting or checking happens here, so the caller must pass text that is valid YAML on one
// line.
Emitter& Emitter::plain(std::string_view raw) {
  scalar(raw);
  return *this;
}

Emitter& Emitter::null() {
  scalar("~");
  return *this;
}

Emitter& Emitter::boolean(bool b) {
  scalar(b ? "true" : "false");
  return *this;
}

Emitter& Emitter::unsigned_number(uint64_t u) {
  scalar(std::to_string(u));
  return *this;
}

Emitter& Emitter::signed_number(int64_t i) {
  scalar(std::to_string(i));
  return *this;
}

Emitter& Emitter::f32(float f) {
  scalar(format_f32(f));
  return *this;
}

Emitter& Emitter::f64(double d) {
  scalar(format_f64(d));
  return *this;
}

}  // namespace platform::yaml

// One-pass reader of block data JSON. Each reader starts where its value
// begins (white space allowed), consumes exactly that value and fails with a
// reason on the first fault.
#include "block_editor/block_json.h"

#include <functional>
#include <optional>
#include <span>

#include "platform/unicode/unicode.h"

namespace block_editor {

namespace nd = nuv_document;

namespace {

// Holds the position, the limits and the first error of one pass over the text. Readers return
// false on a failure and hand it straight up, and nothing is read after that, so failure paths
// restore neither budget nor position. The cursor keeps only a view, so the text must outlive it.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}

  bool failed() const { return error_.has_value(); }
  // Valid only after fail() has run, because the optional is dereferenced without a check. A
  // reader that returns false must therefore have given a reason first.
  JsonReadError error() const { return *error_; }
  // Returns false so that a reader can write "return fail(...)" in one step.
  bool fail(std::string reason) {
    // The first reason wins: an outer reader that fails again cannot replace the more exact reason
    // and byte offset of the inner one.
    if (!error_) error_ = JsonReadError{std::move(reason), pos_};
    return false;
  }

  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  // The next character after white space, or 0 at the end.
  char peek() {
    skip_ws();
    // A NUL byte inside the text also gives 0; at_end() tells the two cases apart.
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  bool at_end() {
    skip_ws();
    return pos_ >= s_.size();
  }
  // Steps over one punctuation character. At the end of the text the reason speaks of EOF instead
  // of the character that was wanted.
  bool expect(char c) {
    if (peek() != c) {
      if (at_end()) return fail("EOF while parsing a value");
      return fail(std::string("expected `") + c + "`");
    }
    ++pos_;
    return true;
  }
  // Counts containers, scalars and strings against one limit for the whole text. Object keys count
  // too, as they go through read_string: {"a":1} costs three, for the object, the key and the
  // number.
  bool count_value() {
    if (++values_ > kMaxClipboardJsonValues) return fail("too many values");
    return true;
  }
  // Takes one level of nesting for an array or object. Each successful enter() needs a leave() at
  // the closing bracket; without it, sibling containers would use up the budget as if they were
  // nested.
  bool enter() {
    if (budget_ == 0) return fail("recursion limit exceeded");
    --budget_;
    return true;
  }
  void leave() { ++budget_; }
  // Writable so that the readers outside the class can step over a bracket or comma that peek()
  // has just shown them.
  size_t& pos() { return pos_; }
  std::string_view rest() const { return s_.substr(pos_); }

  bool literal(std::string_view word) {
    skip_ws();
    // Compares only the length of the word, so "nullx" passes here; the x is then refused by
    // whoever expects a comma, a closing bracket or the end.
    if (s_.substr(pos_, word.size()) != word) return fail("expected value");
    pos_ += word.size();
    return count_value();
  }

  // Decodes the escapes into out and leaves the cursor after the closing quote. After a failure
  // out may hold the part decoded so far.
  bool read_string(std::string& out) {
    if (peek() != '"') return fail("expected a string");
    ++pos_;
    out.clear();
    while (true) {
      if (pos_ >= s_.size()) return fail("EOF while parsing a string");
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return count_value();
      }
      // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there
      // and be taken for a control character.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character while parsing a string");
      if (c != '\\') {
        out.push_back(c);
        ++pos_;
        continue;
      }
      // Steps over the backslash and checks again, since the text may end right after it.
      if (++pos_ >= s_.size()) return fail("EOF while parsing a string");
      const char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t unit = 0;
          if (!hex4(unit)) return false;
          // A low surrogate may only come second in a pair; alone it is no character and has no
          // UTF-8 form.
          if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone leading surrogate in hex escape");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (s_.substr(pos_, 2) != "\\u") return fail("unexpected end of hex escape");
            pos_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          platform::unicode::append_utf8(out, static_cast<char32_t>(unit));
          break;
        }
        default: return fail("invalid escape");
      }
    }
  }

  // A number token: its text, whether it is an integer, and (for integers
  // that fit) its value.
  struct Number {
    std::string_view text;
    bool integer = true;
    // The sign is kept apart from the value: -5 is read as negative with the value 5.
    bool negative = false;
    std::optional<uint64_t> value;
  };
  // Expects a fresh Number, as it sets only the fields that differ from their defaults. The text
  // is kept as a view for use in error reasons.
  bool read_number(Number& n) {
    skip_ws();
    const size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') {
      n.negative = true;
      ++pos_;
    }
    if (pos_ >= s_.size() || !is_digit(s_[pos_])) return fail("invalid number");
    uint64_t v = 0;
    bool overflow = false;
    const size_t digits = pos_;
    while (pos_ < s_.size() && is_digit(s_[pos_])) {
      const uint64_t d = static_cast<uint64_t>(s_[pos_] - '0');
      // Asks whether v * 10 + d would fit without computing it. With v = 1844674407370955161 the
      // digit 5 still fits and gives UINT64_MAX, while the digit 6 sets the flag. The flag stays
      // set for the rest of the token.
      if (v > (UINT64_MAX - d) / 10) overflow = true;
      else v = v * 10 + d;
      ++pos_;
    }
    // JSON allows no leading zeros: 0 and 0.5 pass, 01 does not.
    if (s_[digits] == '0' && pos_ - digits > 1) return fail("invalid number");
    if (pos_ < s_.size() && s_[pos_] == '.') {
      n.integer = false;
      ++pos_;
      // A point needs at least one digit after it, so "1." is refused; the exponent below has the
      // same rule after its optional sign.
      if (pos_ >= s_.size() || !is_digit(s_[pos_])) return fail("invalid number");
      while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      n.integer = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ >= s_.size() || !is_digit(s_[pos_])) return fail("invalid number");
      while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    }
    n.text = s_.substr(start, pos_ - start);
    if (n.integer && !overflow) n.value = v;
    // Keeps a rule that read_u64 relies on: a token that is still an integer and not negative has
    // a value. A negative integer that is too large stays an integer without a value.
    if (n.integer && overflow && !n.negative) n.integer = false;  // read as a floating-point number
    return count_value();
  }

  // What the value at the cursor is, in the words of an invalid-type reason.
  std::string describe() {
    // peek() passes only white space, so the value is still there to be read afterwards. The kind
    // is judged by the first character alone.
    const char c = peek();
    switch (c) {
      case '"': return "string";
      case '[': return "sequence";
      case '{': return "map";
      case 't': return "boolean `true`";
      case 'f': return "boolean `false`";
      case 'n': return "unit value";
      default: return (c == '-' || is_digit(c)) ? "number" : "value";
    }
  }

  // Skips any value, however deep (within the nesting budget).
  bool skip_value() {
    // A skipped value is still checked for syntax, counted and held to the nesting budget, which
    // also bounds the recursion here. Unknown fields are thus no way around the limits.
    const char c = peek();
    if (c == '"') {
      std::string scratch;
      return read_string(scratch);
    }
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    if (c == '-' || is_digit(c)) {
      Number n;
      return read_number(n);
    }
    if (c == '[' || c == '{') {
      const char close = c == '[' ? ']' : '}';
      if (!enter()) return false;
      ++pos_;
      if (!count_value()) return false;
      // The empty container is handled apart, so that inside the loop a value must follow each
      // comma: [1,] fails because the closing bracket starts no value.
      if (peek() == close) {
        ++pos_;
        leave();
        return true;
      }
      while (true) {
        if (close == '}') {
          std::string key;
          if (!read_string(key) || !expect(':')) return false;
        }
        if (!skip_value()) return false;
        const char next = peek();
        if (next == ',') {
          ++pos_;
          continue;
        }
        if (next == close) {
          ++pos_;
          leave();
          return true;
        }
        // Reached when neither a comma nor the closing bracket follows; at_end() chooses between
        // cut-off text and a wrong character.
        return fail(at_end() ? "EOF while parsing a value" : "expected `,` or closing bracket");
      }
    }
    if (c == '\0') return fail("EOF while parsing a value");
    return fail("expected value");
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  bool hex4(uint32_t& out) {
    // Checked once up front so that the loop can index without a test of its own.
    if (pos_ + 4 > s_.size()) return fail("EOF while parsing a string");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
      else return fail("invalid escape");
    }
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  // Levels that may still be opened. The deepest shape the document readers know opens nine:
  // clipboard, blocks, block, ranges, style range, style variant, its members, reference, and a
  // form written as {"Full":null}. Skipped unknown fields draw on the same budget.
  size_t budget_ = kClipboardNestingBudget;
  size_t values_ = 0;
  std::optional<JsonReadError> error_;
};

// ---- Scalars ----

bool read_u64(Cursor& c, uint64_t& out, std::string_view kind = "u64") {
  // The type is checked before anything is consumed, so that describe() still sees the value. The
  // kind lets the narrower readers name their own type in the reason.
  const char first = c.peek();
  if (first != '-' && (first < '0' || first > '9'))
    return c.fail("invalid type: " + c.describe() + ", expected " + std::string(kind));
  Cursor::Number n;
  if (!c.read_number(n)) return false;
  // Covers fractions and exponents, even 1e2 or 1.0, and also positive integers above UINT64_MAX.
  if (!n.integer) return c.fail("invalid type: floating point `" + std::string(n.text) + "`, expected " + std::string(kind));
  // Any minus sign is refused, so -0 fails too.
  if (n.negative) return c.fail("invalid value: integer `" + std::string(n.text) + "`, expected " + std::string(kind));
  // The value is present here: the checks above leave only non-negative integers, and of those the
  // ones that overflow were already marked as not integers.
  out = *n.value;
  return true;
}

bool read_u8(Cursor& c, uint8_t& out) {
  uint64_t v = 0;
  if (!read_u64(c, v, "u8")) return false;
  // Reads at full width first and then checks the range, so 256 is refused instead of wrapping to
  // 0.
  if (v > 255) return c.fail("invalid value: integer `" + std::to_string(v) + "`, expected u8");
  out = static_cast<uint8_t>(v);
  return true;
}

bool read_u32(Cursor& c, uint32_t& out) {
  uint64_t v = 0;
  if (!read_u64(c, v, "u32")) return false;
  if (v > UINT32_MAX) return c.fail("invalid value: integer `" + std::to_string(v) + "`, expected u32");
  out = static_cast<uint32_t>(v);
  return true;
}

bool read_bool(Cursor& c, bool& out) {
  const char first = c.peek();
  // out is set before the rest of the word is checked, so it counts only when the result is true.
  if (first == 't') return (out = true, c.literal("true"));
  if (first == 'f') return (out = false, c.literal("false"));
  return c.fail("invalid type: " + c.describe() + ", expected a boolean");
}

bool read_text(Cursor& c, std::string& out) {
  if (c.peek() != '"') return c.fail("invalid type: " + c.describe() + ", expected a string");
  return c.read_string(out);
}

// Looks at the first letter only and consumes no more than white space; the caller goes on with
// literal("null"), which checks the whole word.
bool is_null(Cursor& c) { return c.rest().substr(0, 0).empty() && c.peek() == 'n'; }

// An optional value: null gives nothing.
template <class T, class F>
bool read_optional(Cursor& c, std::optional<T>& out, F read) {
  if (is_null(c)) {
    out.reset();
    return c.literal("null");
  }
  // Reads into a local value, so out keeps its old content if the read fails.
  T v{};
  if (!read(c, v)) return false;
  out = std::move(v);
  return true;
}

// ---- Structs ----

struct FieldSpec {
  std::string_view name;
  // Applies to the object form only, where the field may be left out. In the array form its place
  // must still be filled, with null if need be.
  bool optional = false;
};

struct StructSpec {
  std::string_view expecting;     // "struct BlockData"
  std::string_view count_text;    // "struct BlockData with 4 elements"
  // A view: the array of fields must live until read_struct returns.
  std::span<const FieldSpec> fields;
  // When set, an unknown name is an error; otherwise its value is skipped.
  bool refuse_unknown = false;
};

std::string quoted_names(std::span<const FieldSpec> fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Puts "or" before the last name and commas between the others, as in `start` or `end`.
    if (i > 0) out += i + 1 == fields.size() ? " or " : ", ";
    out += "`" + std::string(fields[i].name) + "`";
  }
  return out;
}

// Accepts a struct as an array of its fields in order or as an object with the fields in any
// order. read_field gets the index into spec.fields and must consume exactly that field's value,
// or fail with a reason.
bool read_struct(Cursor& c, const StructSpec& spec, const std::function<bool(size_t)>& read_field) {
  const char first = c.peek();
  if (first == '\0') return c.fail("EOF while parsing a value");
  if (first == '[') {
    if (!c.enter()) return false;
    ++c.pos();
    if (!c.count_value()) return false;
    for (size_t i = 0; i < spec.fields.size(); ++i) {
      // Tested before the comma so that a short array is reported by its length: an Image given as
      // ["a.png"] fails at i = 1 with "invalid length 1".
      if (c.peek() == ']')
        return c.fail("invalid length " + std::to_string(i) + ", expected " + std::string(spec.count_text));
      if (i > 0 && !c.expect(',')) return false;
      if (!read_field(i)) return false;
    }
    // All fields have been read, so a comma here means an element too many, or a trailing comma.
    if (c.peek() != ']') return c.fail(c.at_end() ? "EOF while parsing a list" : "trailing characters");
    ++c.pos();
    c.leave();
    return true;
  }
  if (first == '{') {
    if (!c.enter()) return false;
    ++c.pos();
    if (!c.count_value()) return false;
    // Marks the known fields seen so far, both to refuse a second one and to find the missing ones
    // at the end.
    std::vector<bool> given(spec.fields.size(), false);
    if (c.peek() != '}') {
      while (true) {
        std::string name;
        if (!c.read_string(name) || !c.expect(':')) return false;
        // The number of fields stands for "not found", since no valid index reaches it.
        size_t index = spec.fields.size();
        for (size_t i = 0; i < spec.fields.size(); ++i)
          if (spec.fields[i].name == name) index = i;
        if (index < spec.fields.size()) {
          // Only known fields are tracked; an unknown name may occur more than once.
          if (given[index]) return c.fail("duplicate field `" + name + "`");
          given[index] = true;
          if (!read_field(index)) return false;
        } else if (spec.refuse_unknown) {
          return c.fail("unknown field `" + name + "`, expected " + quoted_names(spec.fields));
        } else if (!c.skip_value()) {
          return false;
        }
        const char next = c.peek();
        if (next == ',') {
          ++c.pos();
          continue;
        }
        if (next == '}') break;
        return c.fail(c.at_end() ? "EOF while parsing an object" : "expected `,` or `}`");
      }
    }
    // Both the empty object and the end of the loop arrive here with the cursor on the closing
    // brace.
    ++c.pos();
    c.leave();
    // Runs after the object is closed, so a fault inside it is reported before a missing field.
    for (size_t i = 0; i < spec.fields.size(); ++i)
      if (!given[i] && !spec.fields[i].optional) return c.fail("missing field `" + std::string(spec.fields[i].name) + "`");
    return true;
  }
  if (first == '"' || first == 't' || first == 'f' || first == 'n' || first == '-' || (first >= '0' && first <= '9'))
    return c.fail("invalid type: " + c.describe() + ", expected " + std::string(spec.expecting));
  return c.fail("expected value");
}

// ---- Enums ----

struct VariantSpec {
  std::string_view name;
  // A variant with payload must be written as {"Name":{...}}; one without may be "Name" or
  // {"Name":null}.
  bool has_payload = false;
};

std::string variant_list(std::span<const VariantSpec> variants) {
  std::string out;
  for (size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(variants[i].name) + "`";
  }
  return out;
}

// Reads a variant; `payload(index)` reads the members of one with payload.
bool read_enum(Cursor& c, std::span<const VariantSpec> variants, size_t& index,
               const std::function<bool(size_t)>& payload) {
  // Sets index to the place of the name in the list. The callers cast that place to an enum, so
  // index means something only after a successful read.
  auto find = [&](const std::string& name) -> bool {
    for (size_t i = 0; i < variants.size(); ++i)
      if (variants[i].name == name) return (index = i, true);
    return c.fail("unknown variant `" + name + "`, expected one of " + variant_list(variants));
  };
  const char first = c.peek();
  if (first == '"') {
    std::string name;
    if (!c.read_string(name) || !find(name)) return false;
    // A bare name cannot carry the members that this variant needs.
    if (variants[index].has_payload) return c.fail("invalid type: unit variant, expected struct variant");
    return true;
  }
  if (first == '{') {
    if (!c.enter()) return false;
    ++c.pos();
    if (!c.count_value()) return false;
    std::string name;
    if (!c.read_string(name) || !find(name) || !c.expect(':')) return false;
    // payload runs only for variants marked as having one, and index is already set by then.
    if (variants[index].has_payload) {
      if (!payload(index)) return false;
    } else {
      if (!is_null(c)) return c.fail("invalid type: " + c.describe() + ", expected unit");
      if (!c.literal("null")) return false;
    }
    // The object holds exactly one variant, so a comma and a second key are refused here.
    if (c.peek() != '}') return c.fail(c.at_end() ? "EOF while parsing an object" : "expected `}`");
    ++c.pos();
    c.leave();
    return true;
  }
  if (first == '\0') return c.fail("EOF while parsing a value");
  return c.fail("expected value");
}

// An array whose elements are each read by `element`.
bool read_array(Cursor& c, const std::function<bool()>& element) {
  if (c.peek() != '[') return c.fail("invalid type: " + c.describe() + ", expected a sequence");
  if (!c.enter()) return false;
  ++c.pos();
  if (!c.count_value()) return false;
  if (c.peek() != ']') {
    while (true) {
      // Each call must consume one whole element. After a comma the element reader runs without a
      // look for the closing bracket, so a trailing comma makes that reader fail.
      if (!element()) return false;
      const char next = c.peek();
      if (next == ',') {
        ++c.pos();
        continue;
      }
      if (next == ']') break;
      return c.fail(c.at_end() ? "EOF while parsing a list" : "expected `,` or `]`");
    }
  }
  ++c.pos();
  c.leave();
  return true;
}

// ---- Document types ----

constexpr VariantSpec kAlignments[] = {{"Left"}, {"Center"}, {"Right"}, {"Justify"}, {"None"}};
// The order must match nd::ReferenceLinkForm, because read_reference casts the index to it.
constexpr VariantSpec kForms[] = {{"Full"}, {"Collapsed"}, {"Shortcut"}};
// The order must match nd::BlockType::Kind, because the index is cast to it. Each entry marked
// true also needs a case in the payload switch of read_block_type.
constexpr VariantSpec kBlockTypes[] = {
    {"Paragraph"}, {"Heading1"}, {"Heading2"}, {"Heading3"}, {"Heading4"}, {"Heading5"}, {"Heading6"},
    {"BulletList", true}, {"OrderedList", true}, {"TaskList", true}, {"Blockquote"}, {"FootnoteDefinition", true},
    {"FencedCodeBlock", true}, {"CodeBlock"}, {"Mermaid"}, {"HorizontalRule"}, {"Image", true}, {"Table", true}};
// Bound in the same two ways to nd::InlineStyle::Kind and to the payload switch of read_style.
constexpr VariantSpec kStyles[] = {{"Bold"},          {"Italic"},    {"Code"},        {"Math", true},
                                   {"FootnoteReference", true},      {"Strikethrough"}, {"HardBreak"},
                                   {"Link", true},    {"RichLink", true}, {"InlineImage", true},
                                   {"CommonMarkAutolink", true},     {"InlineHtml"}};

bool read_alignment(Cursor& c, nd::BlockAlignment& out) {
  size_t i = 0;
  // No alignment has a payload, so the callback is never called; it is there to fill the
  // parameter.
  if (!read_enum(c, kAlignments, i, [](size_t) { return false; })) return false;
  out = static_cast<nd::BlockAlignment>(i);
  return true;
}

bool read_strings(Cursor& c, std::vector<std::string>& out) {
  return read_array(c, [&] {
    std::string s;
    if (!read_text(c, s)) return false;
    // Appends without clearing first, so callers pass an empty vector.
    out.push_back(std::move(s));
    return true;
  });
}

bool read_reference(Cursor& c, nd::ReferenceLink& out) {
  static constexpr FieldSpec f[] = {{"label"}, {"normalized_label"}, {"form"}};
  return read_struct(c, {"struct ReferenceLink", "struct ReferenceLink with 3 elements", f}, [&](size_t i) {
    if (i == 0) return read_text(c, out.label);
    if (i == 1) return read_text(c, out.normalized_label);
    size_t form = 0;
    if (!read_enum(c, kForms, form, [](size_t) { return false; })) return false;
    out.form = static_cast<nd::ReferenceLinkForm>(form);
    return true;
  });
}

bool read_block_type(Cursor& c, nd::BlockType& out) {
  using K = nd::BlockType::Kind;
  size_t index = 0;
  // Collects the result; out is assigned only once the whole variant has been read.
  nd::BlockType t;
  auto payload = [&](size_t i) -> bool {
    // Must come before the members are read, as the assignment replaces all of t.
    t = nd::BlockType::of(static_cast<K>(i));
    switch (static_cast<K>(i)) {
      case K::BulletList: {
        static constexpr FieldSpec f[] = {{"indent"}};
        return read_struct(c, {"struct variant BlockType::BulletList", "struct variant BlockType::BulletList with 1 element", f},
                           [&](size_t) { return read_u32(c, t.indent); });
      }
      case K::OrderedList: {
        static constexpr FieldSpec f[] = {{"indent"}, {"number"}};
        // Gives the optional a value for read_u32 to write into. Both fields are required, so a
        // successful read always replaces the 0.
        t.number = 0;
        return read_struct(c, {"struct variant BlockType::OrderedList", "struct variant BlockType::OrderedList with 2 elements", f},
                           [&](size_t k) { return k == 0 ? read_u32(c, t.indent) : read_u32(c, *t.number); });
      }
      case K::TaskList: {
        static constexpr FieldSpec f[] = {{"indent"}, {"number", true}, {"checked"}};
        return read_struct(c, {"struct variant BlockType::TaskList", "struct variant BlockType::TaskList with 3 elements", f},
                           [&](size_t k) {
                             if (k == 0) return read_u32(c, t.indent);
                             if (k == 1) {
                               // An explicit null clears the number. If the field is absent from
                               // the object, this branch does not run and t.number stays as it
                               // was.
                               std::optional<uint32_t> number;
                               const bool read = read_optional(c, number, [](Cursor& cc, uint32_t& v) { return read_u32(cc, v); });
                               t.number = number;
                               return read;
                             }
                             return read_bool(c, t.checked);
                           });
      }
      case K::FootnoteDefinition: {
        static constexpr FieldSpec f[] = {{"label"}};
        std::string label;
        if (!read_struct(c, {"struct variant BlockType::FootnoteDefinition",
                             "struct variant BlockType::FootnoteDefinition with 1 element", f},
                         [&](size_t) { return read_text(c, label); }))
          return false;
        // The label is handed over only after the struct has been read in full, closing bracket
        // included; the info, src and table setters below follow the same order.
        t.set_label(std::move(label));
        return true;
      }
      case K::FencedCodeBlock: {
        static constexpr FieldSpec f[] = {{"info"}};
        std::string info;
        if (!read_struct(c, {"struct variant BlockType::FencedCodeBlock",
                             "struct variant BlockType::FencedCodeBlock with 1 element", f},
                         [&](size_t) { return read_text(c, info); }))
          return false;
        t.set_info(std::move(info));
        return true;
      }
      case K::Image: {
        static constexpr FieldSpec f[] = {{"src"}, {"width_percent", true}};
        std::string src;
        if (!read_struct(c, {"struct variant BlockType::Image", "struct variant BlockType::Image with 2 elements", f},
                         [&](size_t k) {
                           if (k == 0) return read_text(c, src);
                           // Fills t directly, unlike src; this works because t was set up before
                           // read_struct began.
                           return read_optional(c, t.width_percent, [](Cursor& cc, uint8_t& v) { return read_u8(cc, v); });
                         }))
          return false;
        t.set_src(std::move(src));
        return true;
      }
      case K::Table: {
        static constexpr FieldSpec f[] = {{"headers"}, {"rows"}, {"alignments"}};
        std::vector<std::string> headers;
        std::vector<std::vector<std::string>> rows;
        std::vector<nd::BlockAlignment> aligns;
        if (!read_struct(c, {"struct variant BlockType::Table", "struct variant BlockType::Table with 3 elements", f},
                         [&](size_t k) {
                           if (k == 0) return read_strings(c, headers);
                           if (k == 1)
                             return read_array(c, [&] {
                               // The row is added first and then filled in place. If reading it
                               // fails, the partial row goes away with the local vector.
                               rows.emplace_back();
                               return read_strings(c, rows.back());
                             });
                           return read_array(c, [&] {
                             nd::BlockAlignment a{};
                             if (!read_alignment(c, a)) return false;
                             aligns.push_back(a);
                             return true;
                           });
                         }))
          return false;
        t.set_headers(std::move(headers));
        t.set_rows(std::move(rows));
        t.set_alignments(std::move(aligns));
        return true;
      }
      // Not reached while each variant marked with payload has its own case. It gives no reason,
      // and error() needs one, so a new payload variant must get a case here.
      default: return false;
    }
  };
  if (!read_enum(c, kBlockTypes, index, payload)) return false;
  // The payload callback did not run for these kinds, so t is set here instead.
  if (!kBlockTypes[index].has_payload) t = nd::BlockType::of(static_cast<K>(index));
  out = std::move(t);
  return true;
}

bool read_style(Cursor& c, nd::InlineStyle& out) {
  using K = nd::InlineStyle::Kind;
  size_t index = 0;
  nd::InlineStyle s;
  // Shared by the styles whose payload is a single text field; only the field name and the wording
  // of the reasons differ.
  auto one_text = [&](std::string_view expecting, std::string_view count, std::string_view field, std::string& value) {
    // Local because the field name is a parameter. The StructSpec only views it, which holds
    // because read_struct returns before the array ends.
    const FieldSpec f[] = {{field}};
    return read_struct(c, {expecting, count, f}, [&](size_t) { return read_text(c, value); });
  };
  auto payload = [&](size_t i) -> bool {
    s = nd::InlineStyle::of(static_cast<K>(i));
    switch (static_cast<K>(i)) {
      case K::Math: {
        static constexpr FieldSpec f[] = {{"display"}};
        return read_struct(c, {"struct variant InlineStyle::Math", "struct variant InlineStyle::Math with 1 element", f},
                           [&](size_t) { return read_bool(c, s.display); });
      }
      case K::FootnoteReference: {
        std::string label;
        if (!one_text("struct variant InlineStyle::FootnoteReference",
                      "struct variant InlineStyle::FootnoteReference with 1 element", "label", label))
          return false;
        s.set_label(std::move(label));
        return true;
      }
      case K::Link:
      case K::CommonMarkAutolink: {
        const bool link = static_cast<K>(i) == K::Link;
        std::string url;
        if (!one_text(link ? "struct variant InlineStyle::Link" : "struct variant InlineStyle::CommonMarkAutolink",
                      link ? "struct variant InlineStyle::Link with 1 element"
                           : "struct variant InlineStyle::CommonMarkAutolink with 1 element",
                      "url", url))
          return false;
        s.set_url(std::move(url));
        return true;
      }
      case K::RichLink:
      case K::InlineImage: {
        // The two kinds share one reader and differ in the name of the first field, "src" or
        // "url"; either way the text ends up in set_url.
        const bool image = static_cast<K>(i) == K::InlineImage;
        static constexpr FieldSpec link_fields[] = {{"url"}, {"title"}, {"reference", true}};
        static constexpr FieldSpec image_fields[] = {{"src"}, {"title"}, {"reference", true}};
        std::string url, title;
        std::optional<nd::ReferenceLink> reference;
        const StructSpec spec = image ? StructSpec{"struct variant InlineStyle::InlineImage",
                                                   "struct variant InlineStyle::InlineImage with 3 elements", image_fields}
                                      : StructSpec{"struct variant InlineStyle::RichLink",
                                                   "struct variant InlineStyle::RichLink with 3 elements", link_fields};
        if (!read_struct(c, spec, [&](size_t k) {
              if (k == 0) return read_text(c, url);
              if (k == 1) return read_text(c, title);
              // A missing reference and an explicit null both leave the local optional empty.
              return read_optional(c, reference, read_reference);
            }))
          return false;
        s.set_url(std::move(url));
        s.set_title(std::move(title));
        s.set_reference(std::move(reference));
        return true;
      }
      default: return false;
    }
  };
  if (!read_enum(c, kStyles, index, payload)) return false;
  if (!kStyles[index].has_payload) s = nd::InlineStyle::of(static_cast<K>(index));
  out = std::move(s);
  return true;
}

bool read_style_range(Cursor& c, nd::StyleRange& out) {
  static constexpr FieldSpec f[] = {{"range"}, {"style"}};
  return read_struct(c, {"struct StyleRange", "struct StyleRange with 2 elements", f}, [&](size_t i) {
    if (i == 1) return read_style(c, out.style);
    static constexpr FieldSpec rf[] = {{"start"}, {"end"}};
    uint64_t start = 0, end = 0;
    // The one struct here that refuses unknown names. Its count text carries no number of
    // elements, so [3] fails with "invalid length 1, expected struct Range".
    if (!read_struct(c, {"struct Range", "struct Range", rf, true},
                     [&](size_t k) { return read_u64(c, k == 0 ? start : end); }))
      return false;
    out.range = {static_cast<size_t>(start), static_cast<size_t>(end)};
    return true;
  });
}

bool read_block(Cursor& c, nd::BlockData& out) {
  static constexpr FieldSpec f[] = {{"block_type"}, {"text"}, {"ranges"}, {"alignment"}};
  return read_struct(c, {"struct BlockData", "struct BlockData with 4 elements", f}, [&](size_t i) {
    switch (i) {
      case 0: return read_block_type(c, out.block_type);
      case 1: return read_text(c, out.text.edit());
      case 2:
        return read_array(c, [&] {
          nd::StyleRange r;
          if (!read_style_range(c, r)) return false;
          // Adds to the ranges already in out, so the block passed in must start empty; the
          // callers use a newly made one.
          out.ranges.edit().push_back(std::move(r));
          return true;
        });
      default: return read_alignment(c, out.alignment);
    }
  });
}

template <class T>
std::expected<T, JsonReadError> read_whole(std::string_view json, bool (*read)(Cursor&, T&)) {
  Cursor c(json);
  // The size is checked first, which bounds the work of the UTF-8 scan and of the parse after it.
  // Both checks report position 0.
  if (json.size() > kMaxClipboardJsonBytes) return std::unexpected(JsonReadError{"JSON text exceeds its size limit", 0});
  // Checked once for the whole text, because read_string copies bytes above the control range
  // without looking at them.
  if (!platform::unicode::is_valid_utf8(json)) return std::unexpected(JsonReadError{"invalid UTF-8", 0});
  // Starts from a fresh value, as the array readers append to what is there. It is returned only
  // if the whole text was read.
  T value{};
  if (!read(c, value)) return std::unexpected(c.error());
  // White space may follow the value, but nothing else may: after a complete object, a further
  // letter fails at its own position.
  if (!c.at_end()) {
    c.fail("trailing characters");
    return std::unexpected(c.error());
  }
  return value;
}

bool read_clipboard(Cursor& c, BlockClipboard& out) {
  static constexpr FieldSpec f[] = {{"format"}, {"text"}, {"blocks"}, {"whole_blocks"}};
  return read_struct(c, {"struct BlockClipboard", "struct BlockClipboard with 4 elements", f}, [&](size_t i) {
    switch (i) {
      // Any string is accepted as the format and stored as given.
      case 0: return read_text(c, out.format);
      case 1: return read_text(c, out.text);
      case 2:
        return read_array(c, [&] {
          nd::BlockData b;
          if (!read_block(c, b)) return false;
          out.blocks.push_back(std::move(b));
          return true;
        });
      default: return read_bool(c, out.whole_blocks);
    }
  });
}

}  // namespace

// The limits on nesting and on the number of values span all blocks of the clipboard, since one
// cursor reads the whole text.
std::expected<BlockClipboard, JsonReadError> read_block_clipboard(std::string_view json) {
  return read_whole<BlockClipboard>(json, read_clipboard);
}

// Reads a single block with the same rules as one inside a clipboard, but as the outermost value,
// so it starts with the full nesting budget and value count.
std::expected<nd::BlockData, JsonReadError> read_block_data(std::string_view json) {
  return read_whole<nd::BlockData>(json, read_block);
}

}  // namespace block_editor

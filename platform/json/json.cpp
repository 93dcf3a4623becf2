/*
 * Reads JSON text into a tree of Value nodes and gives access to that tree. parse() checks the
 * size, then runs a recursive-descent Parser over the bytes; it collects the children of open
 * containers on two stacks owned by the thread and stops at the first error with its line and
 * column. A Value keeps its string, array or object in one raw buffer, storage_, and kind_ (with
 * form_ for numbers) says which object lives there. Factories, assignments and the parser must
 * keep tag and buffer in step, because destroy() goes by the tag alone.
 */
#include "platform/json/json.h"

#include "platform/json/byte_scan.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

namespace platform::json {

std::string Error::text() const {
  if (line == 0) return message;
  std::string out = message;
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return out;
}

// ---------------------------------------------------------------------------
// Value

static_assert(sizeof(std::vector<Value>) <= sizeof(std::string));
static_assert(sizeof(std::vector<Member>) <= sizeof(std::string));
static_assert(alignof(std::vector<Value>) <= alignof(std::string));

// The three accessors view the same storage_ as different types and check nothing, so kind_ (and
// form_ for a big integer) must already match. std::launder is needed because the object was made
// there by placement new. The assertions above keep both vectors within the size and alignment of
// a string.
std::string& Value::str_() { return *std::launder(reinterpret_cast<std::string*>(storage_)); }
const std::string& Value::str_() const {
  return *std::launder(reinterpret_cast<const std::string*>(storage_));
}
std::vector<Value>& Value::arr_() {
  return *std::launder(reinterpret_cast<std::vector<Value>*>(storage_));
}
const std::vector<Value>& Value::arr_() const {
  return *std::launder(reinterpret_cast<const std::vector<Value>*>(storage_));
}
std::vector<Member>& Value::obj_() {
  return *std::launder(reinterpret_cast<std::vector<Member>*>(storage_));
}
const std::vector<Member>& Value::obj_() const {
  return *std::launder(reinterpret_cast<const std::vector<Member>*>(storage_));
}

// Starts as Null because copy_from and move_from expect a value that owns nothing in storage_.
Value::Value(const Value& other) : kind_(Kind::Null) { copy_from(other); }
Value::Value(Value&& other) noexcept : kind_(Kind::Null) { move_from(other); }

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // The copy is made before the old content goes. If copying throws, this value is unchanged,
    // and `other` may be a child of this value, which destroy() would free.
    Value copy(other);
    destroy();
    move_from(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // For example, v = std::move(v.mutable_items()[0]): destroying v first would free the very
    // item being moved.
    Value taken(std::move(other));  // `other` may live inside this value
    destroy();
    move_from(taken);
  }
  return *this;
}

Value::~Value() { destroy(); }

// Runs the destructor of whatever storage_ holds, then marks the value Null, so a second call does
// nothing. Plain numbers and booleans own nothing; among numbers only a BigInteger keeps a string.
void Value::destroy() noexcept {
  switch (kind_) {
    case Kind::String:
      str_().~basic_string();
      break;
    case Kind::Number:
      if (form_ == NumberForm::BigInteger) str_().~basic_string();
      break;
    case Kind::Array:
      arr_().~vector();
      break;
    case Kind::Object:
      obj_().~vector();
      break;
    default:
      break;
  }
  kind_ = Kind::Null;
}

// Deep copy, source position included. This value must own nothing on entry, since placement new
// overwrites storage_ without destroying what was there. kind_ is set last, so it never names an
// object whose construction threw.
void Value::copy_from(const Value& other) {
  form_ = other.form_;
  bool_ = other.bool_;
  line_ = other.line_;
  column_ = other.column_;
  switch (other.kind_) {
    case Kind::String:
      new (storage_) std::string(other.str_());
      break;
    case Kind::Number:
      if (other.form_ == NumberForm::BigInteger) {
        new (storage_) std::string(other.str_());
      } else {
        // One assignment serves Unsigned, Negative and Float alike, which relies on u_, i_ and d_
        // sharing the same bytes.
        u_ = other.u_;
      }
      break;
    case Kind::Array:
      new (storage_) std::vector<Value>(other.arr_());
      break;
    case Kind::Object:
      new (storage_) std::vector<Member>(other.obj_());
      break;
    default:
      u_ = 0;
      break;
  }
  kind_ = other.kind_;
}

// Same precondition as copy_from, but takes over the content instead of copying it.
void Value::move_from(Value& other) noexcept {
  form_ = other.form_;
  bool_ = other.bool_;
  line_ = other.line_;
  column_ = other.column_;
  switch (other.kind_) {
    case Kind::String:
      new (storage_) std::string(std::move(other.str_()));
      break;
    case Kind::Number:
      if (other.form_ == NumberForm::BigInteger) {
        new (storage_) std::string(std::move(other.str_()));
      } else {
        u_ = other.u_;
      }
      break;
    case Kind::Array:
      new (storage_) std::vector<Value>(std::move(other.arr_()));
      break;
    case Kind::Object:
      new (storage_) std::vector<Member>(std::move(other.obj_()));
      break;
    default:
      u_ = 0;
      break;
  }
  kind_ = other.kind_;
  // The moved-from string or vector is still a live object; destroying it here leaves `other` a
  // proper Null rather than an empty container.
  other.destroy();
}

Value Value::null() { return Value(); }

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.bool_ = b;
  return v;
}

Value Value::unsigned_number(uint64_t u) {
  Value v;
  v.kind_ = Kind::Number;
  v.form_ = NumberForm::Unsigned;
  v.u_ = u;
  return v;
}

// Meant for values below zero, and not checked. form_ takes part in equality and in as_u64(), so a
// 5 stored this way would differ from unsigned_number(5) and yield no u64.
Value Value::negative_number(int64_t i) {
  Value v;
  v.kind_ = Kind::Number;
  v.form_ = NumberForm::Negative;
  v.i_ = i;
  return v;
}

Value Value::float_number(double d) {
  Value v;
  v.kind_ = Kind::Number;
  v.form_ = NumberForm::Float;
  v.d_ = d;
  return v;
}

Value Value::string(std::string s) {
  Value v;
  // The tag follows the construction, here and in array() and object(), so kind_ never runs ahead
  // of the buffer.
  new (v.storage_) std::string(std::move(s));
  v.kind_ = Kind::String;
  return v;
}

Value Value::array() { return array(std::vector<Value>()); }

Value Value::object() { return object(std::vector<Member>()); }

Value Value::array(std::vector<Value> items) {
  Value v;
  new (v.storage_) std::vector<Value>(std::move(items));
  v.kind_ = Kind::Array;
  return v;
}

// Members are kept in the given order, with no look for repeated keys; find() settles which one
// counts.
Value Value::object(std::vector<Member> members) {
  Value v;
  new (v.storage_) std::vector<Member>(std::move(members));
  v.kind_ = Kind::Object;
  return v;
}

std::optional<uint64_t> Value::as_u64() const {
  if (kind_ == Kind::Number && form_ == NumberForm::Unsigned) return u_;
  return std::nullopt;
}

// An Unsigned converts only up to INT64_MAX: 9223372036854775808 gives nothing. Floats give
// nothing either, even when whole, such as 1.0.
std::optional<int64_t> Value::as_i64() const {
  if (kind_ != Kind::Number) return std::nullopt;
  if (form_ == NumberForm::Negative) return i_;
  if (form_ == NumberForm::Unsigned && u_ <= static_cast<uint64_t>(INT64_MAX)) {
    return static_cast<int64_t>(u_);
  }
  return std::nullopt;
}

std::optional<unsigned __int128> Value::as_u128() const {
  if (kind_ != Kind::Number) return std::nullopt;
  if (form_ == NumberForm::Unsigned) return static_cast<unsigned __int128>(u_);
  if (form_ != NumberForm::BigInteger || str_().empty() || str_()[0] == '-') return std::nullopt;
  unsigned __int128 acc = 0;
  const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
  for (char c : str_()) {
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tests for overflow before multiplying. The maximum ends in ...211455: with acc at ...21145 a
    // digit 5 passes, as (max - 5) / 10 equals acc, while a digit 6 lowers the quotient by one and
    // is refused.
    if (acc > (max - digit) / 10) return std::nullopt;
    acc = acc * 10 + digit;
  }
  return acc;
}

// Returns 0.0 for anything but a number, so callers who must tell that from a real zero check the
// kind first. Integers beyond 2^53 may be rounded.
double Value::as_double() const {
  if (kind_ != Kind::Number) return 0.0;
  switch (form_) {
    case NumberForm::Unsigned:
      return static_cast<double>(u_);
    case NumberForm::Negative:
      return static_cast<double>(i_);
    case NumberForm::Float:
      return d_;
    case NumberForm::BigInteger: {
      double d = 0.0;
      auto result = std::from_chars(str_().data(), str_().data() + str_().size(), d);
      // from_chars leaves d untouched when out of range, so the result is set by hand. An integer
      // cannot be too small for a double, only too large, hence infinity with the sign of the
      // text.
      if (result.ec == std::errc::result_out_of_range) {
        return str_()[0] == '-' ? -HUGE_VAL : HUGE_VAL;
      }
      return d;
    }
  }
  return 0.0;
}

// The view points into this value's own string and ends with it. Empty for all other kinds and
// forms.
std::string_view Value::big_integer_digits() const {
  if (kind_ == Kind::Number && form_ == NumberForm::BigInteger) return str_();
  return {};
}

// These six do not check the kind: calling one on a value of another kind reads storage_ as the
// wrong type.
const std::string& Value::as_string() const { return str_(); }
std::string& Value::mutable_string() { return str_(); }
const std::vector<Value>& Value::items() const { return arr_(); }
std::vector<Value>& Value::mutable_items() { return arr_(); }
const std::vector<Member>& Value::members() const { return obj_(); }
std::vector<Member>& Value::mutable_members() { return obj_(); }

// Searches from the back, so with repeated keys the last one counts: {"a":1,"a":2} read with
// Duplicates::Keep finds 2. The cost grows with the member count. The pointer goes stale once the
// member vector changes or the value is destroyed.
const Value* Value::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  for (auto it = obj_().rbegin(); it != obj_().rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

// Source positions are ignored. Numbers must agree in form as well as value, so 1 and 1.0 differ,
// and big integers compare digit by digit as text. Objects compare member by member in order, so
// the same members in another order are unequal.
bool Value::operator==(const Value& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return bool_ == other.bool_;
    case Kind::Number:
      if (form_ != other.form_) return false;
      switch (form_) {
        case NumberForm::Unsigned:
          return u_ == other.u_;
        case NumberForm::Negative:
          return i_ == other.i_;
        case NumberForm::Float:
          return d_ == other.d_;
        case NumberForm::BigInteger:
          return str_() == other.str_();
      }
      return false;
    case Kind::String:
      return str_() == other.str_();
    case Kind::Array:
      return arr_() == other.arr_();
    case Kind::Object:
      return obj_() == other.obj_();
  }
  return false;
}

// ---------------------------------------------------------------------------
// UTF-8

namespace {

using byte_scan::kHighs;
using byte_scan::load8;
using byte_scan::string_stop_bytes;
using byte_scan::utf8_sequence;

}  // namespace

// Skips eight bytes at a time while all are ASCII. The length test must precede load8, which
// always reads eight bytes. An empty text is valid; a sequence cut off by the end is not.
bool is_valid_utf8(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  auto end = p + bytes.size();
  while (p < end) {
    if (end - p >= 8 && (load8(p) & kHighs) == 0) {
      p += 8;
      continue;
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    // The ASCII test above has to come first, as utf8_sequence expects a lead byte of 0x80 or
    // more.
    size_t n = utf8_sequence(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Parser

constexpr size_t kScratchKeepBytes = size_t{16} << 20;

// Serves one read. Each parse method starts at p_ and, on success, leaves p_ just past what it
// consumed; on failure it fills error_ and returns false, which callers pass straight up. The text
// and the options are only referred to, so both must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, const ParseOptions& options)
      : p_(reinterpret_cast<const unsigned char*>(text.data())),
        end_(p_ + text.size()),
        line_start_(p_),
        options_(options) {}

  std::expected<Value, Error> run() {
    Value root;
    skip_ws();
    if (!parse_value(root, 0)) return std::unexpected(std::move(error_));
    skip_ws();
    // One document holds exactly one value: "1 2" fails at column 3.
    if (p_ != end_) {
      fail_at(p_, "trailing characters");
      return std::unexpected(std::move(error_));
    }
    return root;
  }

 private:
  void skip_ws() {
    while (p_ < end_) {
      unsigned char c = *p_;
      if (c == ' ' || c == '\t' || c == '\r') {
        ++p_;
      } else if (c == '\n') {
        // The only place where lines are counted. That is enough because a raw line feed inside a
        // string is refused as a control character. "\r\n" counts once, since only the line feed
        // moves the line.
        ++p_;
        ++line_;
        line_start_ = p_;
      } else {
        break;
      }
    }
  }

  // Columns count from 1 and in bytes, so an é earlier on the line takes two.
  uint32_t column_of(const unsigned char* at) const {
    return static_cast<uint32_t>(at - line_start_ + 1);
  }

  // An error at the character `at` (on the current line).
  bool fail_at(const unsigned char* at, std::string_view message) {
    error_.message = std::string(message);
    error_.line = line_;
    error_.column = column_of(at);
    return false;
  }

  // An error at the end of the text: the column of the last character read.
  bool fail_eof(std::string_view message) {
    error_.message = std::string(message);
    error_.line = line_;
    error_.column = static_cast<uint32_t>(end_ - line_start_);
    return false;
  }

  // `out` must be a fresh Null, because the branches build in its storage_ without destroying
  // anything. The position is recorded before parsing and travels with later moves, so it survives
  // the way through the stacks into the container.
  bool parse_value(Value& out, size_t depth) {
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    const unsigned char* start = p_;
    out.line_ = line_;
    out.column_ = column_of(start);
    switch (*p_) {
      case '{':
        return parse_object(out, depth);
      case '[':
        return parse_array(out, depth);
      case '"': {
        ++p_;
        new (out.storage_) std::string();
        // Tagged before the body is read, so a string left half filled by an error is still
        // destroyed.
        out.kind_ = Kind::String;
        return parse_string_body(out.str_());
      }
      case 't':
        if (!literal("true")) return false;
        out.kind_ = Kind::Bool;
        out.bool_ = true;
        return true;
      case 'f':
        if (!literal("false")) return false;
        out.kind_ = Kind::Bool;
        out.bool_ = false;
        return true;
      case 'n':
        if (!literal("null")) return false;
        out.kind_ = Kind::Null;
        return true;
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return parse_number(out);
        return fail_at(p_, "expected value");
    }
  }

  // Fails at the first character that differs: "trux" at column 4. Text after a complete word is
  // the caller's concern, so "truex" is reported as trailing characters.
  bool literal(std::string_view word) {
    for (char expected : word) {
      if (p_ == end_) return fail_eof("EOF while parsing a value");
      if (*p_ != static_cast<unsigned char>(expected)) return fail_at(p_, "expected ident");
      ++p_;
    }
    return true;
  }

  // Bounds the recursion. The outermost container has depth 0, so a max_nesting of 1 admits [1]
  // and refuses [[1]] at the inner bracket. Scalars do not count.
  bool enter(size_t depth) {
    if (depth + 1 > options_.max_nesting) return fail_at(p_, "recursion limit exceeded");
    return true;
  }

  // Elements and members are gathered on shared stacks and moved into a
  // vector of the exact size when their container closes: one allocation
  // per container.
  bool parse_array(Value& out, size_t depth) {
    if (!enter(depth)) return false;
    ++p_;
    // Everything above base belongs to this array. For [1,[2,3]] the outer array pushes 1, the
    // inner one starts at base 1, pushes 2 and 3, takes them off again, and only then is pushed as
    // the outer array's second item.
    const size_t base = value_stack_.size();
    bool ok = parse_array_items(depth);
    // Runs after an error too, so the stack returns to base and leaves no items for the thread's
    // next read. The iterators are taken only now, because pushes may have moved the stack's
    // memory.
    new (out.storage_) std::vector<Value>(std::make_move_iterator(value_stack_.begin() + base),
                                     std::make_move_iterator(value_stack_.end()));
    out.kind_ = Kind::Array;
    value_stack_.resize(base);
    return ok;
  }

  bool parse_array_items(size_t depth) {
    skip_ws();
    if (p_ == end_) return fail_eof("EOF while parsing a list");
    if (*p_ == ']') {
      ++p_;
      return true;
    }
    while (true) {
      // Parsed into a local, not into a stack slot: nested arrays push on the same stack and could
      // move the slot while it is being filled.
      Value item;
      bool ok = parse_value(item, depth + 1);
      value_stack_.push_back(std::move(item));
      if (!ok) return false;
      skip_ws();
      if (p_ == end_) return fail_eof("EOF while parsing a list");
      if (*p_ == ',') {
        ++p_;
        skip_ws();
        if (p_ == end_) return fail_eof("EOF while parsing a value");
        // Caught here so that "[1,]" gets its own message instead of "expected value".
        if (*p_ == ']') return fail_at(p_, "trailing comma");
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      return fail_at(p_, "expected `,` or `]`");
    }
  }

  // Works as parse_array does, on the member stack; base is handed on because the search for
  // repeated keys needs to know where this object's members begin.
  bool parse_object(Value& out, size_t depth) {
    if (!enter(depth)) return false;
    ++p_;
    const size_t base = member_stack_.size();
    bool ok = parse_object_members(base, depth);
    new (out.storage_) std::vector<Member>(std::make_move_iterator(member_stack_.begin() + base),
                                      std::make_move_iterator(member_stack_.end()));
    out.kind_ = Kind::Object;
    member_stack_.resize(base);
    return ok;
  }

  bool parse_object_members(size_t base, size_t depth) {
    skip_ws();
    if (p_ == end_) return fail_eof("EOF while parsing an object");
    if (*p_ == '}') {
      ++p_;
      return true;
    }
    // Maps a key to its index counted from base. It stays empty until the object has 16 members,
    // so small objects pay for no hashing.
    std::unordered_map<std::string, size_t> seen;  // only for Refuse / LastWins
    const bool check_duplicates = options_.duplicates != Duplicates::Keep;
    while (true) {
      if (p_ == end_) return fail_eof("EOF while parsing an object");
      if (*p_ != '"') return fail_at(p_, "key must be a string");
      const unsigned char* key_start = p_;
      ++p_;
      std::string key;
      if (!parse_string_body(key)) return false;
      skip_ws();
      if (p_ == end_) return fail_eof("EOF while parsing an object");
      if (*p_ != ':') return fail_at(p_, "expected `:`");
      ++p_;
      skip_ws();
      // Nested objects have removed their members by now, so the difference counts this object's
      // members alone.
      const size_t count = member_stack_.size() - base;
      size_t target = count;
      bool replace = false;
      if (check_duplicates) {
        size_t found = SIZE_MAX;
        if (count < 16) {
          for (size_t i = 0; i < count; ++i) {
            if (member_stack_[base + i].key == key) {
              found = i;
              break;
            }
          }
        } else {
          // The first key met with 16 members present copies all earlier keys into the map; from
          // then on each new key is added below as it arrives.
          if (seen.empty()) {
            for (size_t i = 0; i < count; ++i) seen.emplace(member_stack_[base + i].key, i);
          }
          auto it = seen.find(key);
          if (it != seen.end()) found = it->second;
        }
        if (found != SIZE_MAX) {
          if (options_.duplicates == Duplicates::Refuse) {
            // Points at the opening quote of the second key, before its value is read.
            return fail_at(key_start, "duplicate field `" + key + "`");
          }
          // LastWins keeps the first occurrence's place and swaps in the new value:
          // {"a":1,"b":2,"a":3} becomes a = 3, b = 2.
          target = found;
          replace = true;
        } else if (!seen.empty()) {
          seen.emplace(key, count);
        }
      }
      Value value;
      bool ok = parse_value(value, depth + 1);
      if (replace) {
        // Looked up again by index, since parsing the value may have grown the stack and moved its
        // memory.
        member_stack_[base + target].value = std::move(value);
      } else {
        member_stack_.push_back(Member{std::move(key), std::move(value)});
      }
      if (!ok) return false;
      skip_ws();
      if (p_ == end_) return fail_eof("EOF while parsing an object");
      if (*p_ == ',') {
        ++p_;
        skip_ws();
        // If the text ends after the comma, the test at the top of the loop reports it.
        if (p_ != end_ && *p_ == '}') return fail_at(p_, "trailing comma");
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      return fail_at(p_, "expected `,` or `}`");
    }
  }

  static int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads four hex digits after "\u".
  bool read_hex4(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ == end_) return fail_eof("EOF while parsing a string");
      int d = hex_digit(*p_);
      if (d < 0) return fail_at(p_, "invalid escape");
      // The first digit is the most significant: "00e9" gives 0xE9.
      out = (out << 4) | static_cast<uint32_t>(d);
      ++p_;
    }
    return true;
  }

  static void append_utf8(std::string& out, uint32_t cp) {
    char buf[4];
    size_t n;
    if (cp < 0x80) {
      buf[0] = static_cast<char>(cp);
      n = 1;
    } else if (cp < 0x800) {
      buf[0] = static_cast<char>(0xC0 | (cp >> 6));
      buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      buf[0] = static_cast<char>(0xE0 | (cp >> 12));
      buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      buf[0] = static_cast<char>(0xF0 | (cp >> 18));
      buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 4;
    }
    out.append(buf, n);
  }

  // After the opening quote; leaves p_ after the closing quote.
  bool parse_string_body(std::string& out) {
    while (true) {
      // Each round copies one run of plain bytes in a single append, then deals with the byte that
      // ended it: closing quote, control character or backslash. Next to another escape the run is
      // simply empty.
      const unsigned char* run = p_;
      // Plain bytes, eight at a time while no byte needs a look.
      while (end_ - p_ >= 8 && string_stop_bytes(load8(p_)) == 0) p_ += 8;
      // Handles the last few bytes and any word with a byte that needs a look.
      while (p_ < end_) {
        unsigned char c = *p_;
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          ++p_;
          continue;
        }
        size_t n = utf8_sequence(p_, end_);
        if (n == 0) return fail_at(p_, "invalid unicode code point");
        p_ += n;
        // After a non-ASCII character, goes back to whole words only when the next eight bytes are
        // plain; dense non-ASCII text stays in the byte loop.
        if (end_ - p_ >= 8 && string_stop_bytes(load8(p_)) == 0) {
          p_ += 8;
          while (end_ - p_ >= 8 && string_stop_bytes(load8(p_)) == 0) p_ += 8;
        }
      }
      out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p_ - run));
      if (p_ == end_) return fail_eof("EOF while parsing a string");
      unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) {
        return fail_at(p_, "control character (\\u0000-\\u001F) found while parsing a string");
      }
      // Backslash escape.
      ++p_;
      if (p_ == end_) return fail_eof("EOF while parsing a string");
      unsigned char e = *p_++;
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          // p_ is already past the backslash and the u, so the error can point at the start of the
          // escape.
          const unsigned char* escape_start = p_ - 2;
          uint32_t cp;
          if (!read_hex4(cp)) return false;
          // A trailing surrogate has no meaning without a leading one before it.
          if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return fail_at(escape_start, "invalid unicode code point");
          }
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The length test comes first, so that p_[0] and p_[1] are read only when present.
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
              if (p_ == end_) return fail_eof("EOF while parsing a string");
              return fail_at(p_, "lone leading surrogate in hex escape");
            }
            p_ += 2;
            uint32_t low;
            if (!read_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
              return fail_at(p_ - 1, "lone leading surrogate in hex escape");
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return fail_at(p_ - 1, "invalid escape");
      }
    }
  }

  // Checks the JSON grammar by hand while adding up the integer part, then picks the narrowest
  // form: Unsigned, Negative, BigInteger for non-negative integers beyond 64 bits, or Float.
  bool parse_number(Value& out) {
    const unsigned char* start = p_;
    bool negative = false;
    if (*p_ == '-') {
      negative = true;
      ++p_;
    }
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    if (*p_ < '0' || *p_ > '9') return fail_at(p_, "invalid number");
    const unsigned char* digits = p_;
    uint64_t acc = 0;
    bool overflow = false;
    if (*p_ == '0') {
      // A leading zero must stand alone: "01" fails at the second digit.
      ++p_;
      if (p_ < end_ && *p_ >= '0' && *p_ <= '9') return fail_at(p_, "invalid number");
    } else {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
        unsigned d = *p_ - '0';
        if (!overflow) {
          // 18446744073709551615 still fits; with a final 6 the test trips. Scanning then goes on
          // without adding, just to find the end of the number.
          if (acc > (UINT64_MAX - d) / 10) {
            overflow = true;
          } else {
            acc = acc * 10 + d;
          }
        }
        ++p_;
      }
    }
    const unsigned char* int_end = p_;
    bool is_float = false;
    if (p_ < end_ && *p_ == '.') {
      is_float = true;
      ++p_;
      if (p_ == end_) return fail_eof("EOF while parsing a value");
      if (*p_ < '0' || *p_ > '9') return fail_at(p_, "invalid number");
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      is_float = true;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_) return fail_eof("EOF while parsing a value");
      if (*p_ < '0' || *p_ > '9') return fail_at(p_, "invalid number");
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    out.kind_ = Kind::Number;
    if (!is_float) {
      if (!negative && !overflow) {
        out.form_ = NumberForm::Unsigned;
        out.u_ = acc;
        return true;
      }
      if (!negative) {
        new (out.storage_) std::string(reinterpret_cast<const char*>(digits),
                                  static_cast<size_t>(int_end - digits));
        out.form_ = NumberForm::BigInteger;
        return true;
      }
      // A magnitude of 2^63 is allowed, as -9223372036854775808 is the lowest int64_t.
      if (!overflow && acc != 0 && acc <= static_cast<uint64_t>(INT64_MAX) + 1) {
        out.form_ = NumberForm::Negative;
        // Negated as unsigned, which wraps harmlessly; negating 2^63 as a signed number would
        // overflow.
        out.i_ = static_cast<int64_t>(0 - acc);
        return true;
      }
      // "-0" and integers below the signed 64-bit range read as floating point.
    }
    double d = 0.0;
    auto result = std::from_chars(reinterpret_cast<const char*>(start),
                                  reinterpret_cast<const char*>(p_), d);
    // from_chars reports too large and too small with the same code, so the text itself decides:
    // 1e999 is an error, 1e-999 becomes zero with its sign kept.
    if (result.ec == std::errc::result_out_of_range) {
      if (magnitude_above_one(start, p_)) return fail_at(start, "number out of range");
      d = negative ? -0.0 : 0.0;  // underflow reads as zero
    } else if (result.ec != std::errc()) {
      return fail_at(start, "invalid number");
    }
    out.form_ = NumberForm::Float;
    out.d_ = d;
    return true;
  }

  // Whether a well-formed number too large or too small for a double is large.
  static bool magnitude_above_one(const unsigned char* p, const unsigned char* end) {
    if (*p == '-') ++p;
    // In 123e400 the 1 starts at 0 and two more digits raise it to 2, giving 402 with the
    // exponent. In 0.001e-400 it drops to -3, giving -403. The sign of the sum is the answer.
    int64_t lead = 0;  // decimal exponent of the first significant digit, roughly
    bool seen_significant = false;
    bool after_point = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        after_point = true;
        continue;
      }
      if (!seen_significant) {
        if (*p != '0') {
          seen_significant = true;
          if (after_point) lead -= 1;
        } else if (after_point) {
          lead -= 1;
        }
      } else if (!after_point) {
        ++lead;
      }
    }
    if (!seen_significant) return false;
    int64_t exponent = 0;
    bool exponent_negative = false;
    if (p < end) {
      ++p;
      if (*p == '+' || *p == '-') exponent_negative = *p++ == '-';
      for (; p < end; ++p) {
        // Stops growing past a billion, so an exponent with many digits cannot overflow the 64-bit
        // value.
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
      }
    }
    return lead + (exponent_negative ? -exponent : exponent) >= 0;
  }

  // Next unread byte. Declared ahead of end_ and line_start_, whose initialisers read it.
  const unsigned char* p_;
  const unsigned char* end_;
  const unsigned char* line_start_;
  uint32_t line_ = 1;
  const ParseOptions& options_;
  Error error_;
  // Scratch stacks kept by the thread between reads, so that reading a large
  // document does not grow (and hand back) big temporary blocks every time.
  std::vector<Value>& value_stack_ = scratch_values();
  std::vector<Member>& member_stack_ = scratch_members();

  // Keeps at most kScratchKeepBytes of each stack for the next read.
 public:
  // Swaps with an empty vector because resizing alone would keep the capacity. Called when a read
  // has finished and both stacks are empty again.
  static void release_scratch() {
    auto& values = scratch_values();
    if (values.capacity() * sizeof(Value) > kScratchKeepBytes) std::vector<Value>().swap(values);
    auto& members = scratch_members();
    if (members.capacity() * sizeof(Member) > kScratchKeepBytes) std::vector<Member>().swap(members);
  }

 private:
  // One stack per thread, so reads on different threads share nothing here.
  static std::vector<Value>& scratch_values() {
    thread_local std::vector<Value> stack;
    return stack;
  }
  static std::vector<Member>& scratch_members() {
    thread_local std::vector<Member> stack;
    return stack;
  }
};

std::expected<Value, Error> parse(std::string_view text, const ParseOptions& options) {
  // A text of exactly max_input_bytes is accepted. The refusal comes before any byte is read and
  // so carries no position.
  if (text.size() > options.max_input_bytes) {
    return std::unexpected(Error{std::string(kInputTooLarge), 0, 0});
  }
  std::expected<Value, Error> result;
  {
    // The block ends the parser, which refers to the stacks, before their memory is given back.
    Parser parser(text, options);
    result = parser.run();
  }
  Parser::release_scratch();
  return result;
}

}  // namespace platform::json

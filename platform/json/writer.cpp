/*
 * Builds JSON text by appending to out_, and holds the string and number formatting this needs.
 * Values and keys first pass before_value, which adds the comma and, in the pretty layout, the
 * line break. It works from counts_, one counter per open container, and after_key_, set while a
 * key waits for its value. The caller must pair each begin with its end and give a key before each
 * object value. value() sends a whole tree through the same calls.
 */
#include "platform/json/writer.h"

#include "platform/json/byte_scan.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace platform::json {

namespace {

// Escape letter for bytes below 0x20 and the two that always need one; 'u'
// means \u00XX; 0 means the byte is written as it is.
constexpr auto kEscape = [] {
  struct Table {
    char v[256];
  } t{};
  // This fill must come before the letters below, which overwrite five of its entries. Bytes from
  // 0x80 up stay 0, but append_string checks them as UTF-8 and does not look them up.
  for (int c = 0; c < 0x20; ++c) t.v[c] = 'u';
  t.v[static_cast<unsigned char>('\b')] = 'b';
  t.v[static_cast<unsigned char>('\t')] = 't';
  t.v[static_cast<unsigned char>('\n')] = 'n';
  t.v[static_cast<unsigned char>('\f')] = 'f';
  t.v[static_cast<unsigned char>('\r')] = 'r';
  t.v[static_cast<unsigned char>('"')] = '"';
  t.v[static_cast<unsigned char>('\\')] = '\\';
  return t;
}();

// The next 8 bytes hold a byte that is not written as it is.
inline uint64_t stop_bytes(const unsigned char* p) {
  // Loads 8 bytes at once, so the caller must have that many left.
  return byte_scan::string_stop_bytes(byte_scan::load8(p));
}

std::string finish_float_text(const char* begin, const char* end, bool point_for_whole) {
  std::string s(begin, end);
  // Without a point or exponent the text would read back as an integer: 14 becomes 14.0, while
  // 1e+20 stays as it is.
  if (point_for_whole && s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  auto p = reinterpret_cast<const unsigned char*>(s.data());
  auto end = p + s.size();
  while (p < end) {
    // Start of a stretch that is copied unchanged in one append. Steps of eight bytes cover plain
    // text, then the byte loop finds the exact place to stop, or handles the last few bytes.
    const unsigned char* run = p;
    while (end - p >= 8 && stop_bytes(p) == 0) p += 8;
    while (p < end) {
      unsigned char c = *p;
      if (c < 0x80) {
        if (kEscape.v[c] != 0) break;
        ++p;
        continue;
      }
      size_t n = byte_scan::utf8_sequence(p, end);
      // No valid sequence starts here, so p stays on the bad byte, which is dealt with after the
      // run is copied.
      if (n == 0) break;
      p += n;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    // Past this point p is on a byte that needs an escape or is not UTF-8; at the end of the text
    // there is none to read.
    if (p == end) break;
    unsigned char c = *p;
    if (c >= 0x80) {
      out.append("\xEF\xBF\xBD");  // a byte that is not UTF-8
      ++p;
      continue;
    }
    char e = kEscape.v[c];
    if (e == 'u') {
      char buf[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(buf, 6);
    } else {
      char buf[2] = {'\\', e};
      out.append(buf, 2);
    }
    ++p;
  }
  out.push_back('"');
}

std::string format_f64(double d, bool point_for_whole) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double,
  // which fits easily in 64 bytes.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return finish_float_text(buf, r.ptr, point_for_whole);
}

std::string format_f32(float f, bool point_for_whole) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  char buf[64];
  // Must be passed the float itself: 0.1f gives 0.1, but widened to double it would give
  // 0.10000000149011612.
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return finish_float_text(buf, r.ptr, point_for_whole);
}

std::string format_u128(unsigned __int128 u) {
  // The largest value has 39 digits. They come out lowest first, so the buffer fills from its end,
  // and the do loop makes 0 give one digit.
  char buf[40];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + static_cast<unsigned>(u % 10));
    u /= 10;
  } while (u != 0);
  return std::string(p, buf + sizeof buf);
}

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(counts_.size() * 2, ' ');
}

void Writer::before_value() {
  // The key has already placed the comma and counted the member. For {"a":1,"b":2}, key a raises
  // the counter from 0 to 1, the value 1 only clears the flag, and key b finds 1 and writes the
  // comma.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_.push_back(',');
  if (layout_ == Layout::Pretty) newline_indent();
}

Writer& Writer::begin_object() {
  before_value();
  out_.push_back('{');
  counts_.push_back(0);
  return *this;
}

Writer& Writer::end_object() {
  // Read before the pop removes the counter. The pop in turn comes before newline_indent, so the
  // closing brace lines up with the level outside; an empty object stays {}.
  bool had = counts_.back() > 0;
  counts_.pop_back();
  if (had && layout_ == Layout::Pretty) newline_indent();
  out_.push_back('}');
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  counts_.push_back(0);
  return *this;
}

// counts_ does not record which kind of container is open, so the caller must choose the end that
// matches.
Writer& Writer::end_array() {
  bool had = counts_.back() > 0;
  counts_.pop_back();
  if (had && layout_ == Layout::Pretty) newline_indent();
  out_.push_back(']');
  return *this;
}

Writer& Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  if (layout_ == Layout::Pretty) {
    out_.append(": ");
  } else {
    out_.push_back(':');
  }
  // Set last, so that the next before_value puts nothing between the colon and the value.
  after_key_ = true;
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_.append("null");
  return *this;
}

Writer& Writer::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
  return *this;
}

Writer& Writer::string(std::string_view s) {
  before_value();
  append_string(out_, s);
  return *this;
}

Writer& Writer::unsigned_number(uint64_t u) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
  return *this;
}

Writer& Writer::signed_number(int64_t i) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
  return *this;
}

Writer& Writer::u128(unsigned __int128 u) {
  before_value();
  out_.append(format_u128(u));
  return *this;
}

Writer& Writer::f64(double d) {
  // Has to return before before_value, because null() calls it too and the element would otherwise
  // be counted twice, with a stray comma.
  if (!std::isfinite(d)) return null();
  before_value();
  out_.append(format_f64(d));
  return *this;
}

Writer& Writer::f32(float f) {
  if (!std::isfinite(f)) return null();
  before_value();
  out_.append(format_f32(f));
  return *this;
}

Writer& Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      return null();
    case Kind::Bool:
      return boolean(v.as_bool());
    case Kind::Number:
      // Each accessor is called only for its own number form, so the results dereferenced here
      // hold a value.
      switch (v.number_form()) {
        case NumberForm::Unsigned:
          return unsigned_number(*v.as_u64());
        case NumberForm::Negative:
          return signed_number(*v.as_i64());
        case NumberForm::Float:
          return f64(v.as_double());
        case NumberForm::BigInteger:
          // Writes the digits as they were read, since a double would round them. No other value
          // method is called here, so the separator is placed directly.
          before_value();
          out_.append(v.big_integer_digits());
          return *this;
      }
      return *this;
    case Kind::String:
      return string(v.as_string());
    case Kind::Array:
      begin_array();
      // Calls itself once per level, so stack use grows with the depth of the tree.
      for (const Value& item : v.items()) value(item);
      return end_array();
    case Kind::Object:
      begin_object();
      for (const Member& m : v.members()) {
        key(m.key);
        value(m.value);
      }
      return end_object();
  }
  return *this;
}

std::string to_text(const Value& v, Layout layout) {
  Writer w(layout);
  w.value(v);
  return w.take();
}

}  // namespace platform::json

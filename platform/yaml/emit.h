// YAML writing: block mappings and sequences, two more spaces per nested
// mapping, each line ended by a line feed.
//
//   font_family: Serif
//   roles:
//     heading_1:
//       font_size: 20.0
//   assets:
//   - a.png
//   empty: {}
//
// Strings are written plain when they read back as the same string, single-
// quoted when the plain form would read as something else (a number, a
// boolean, a null) or cannot be plain, and double-quoted, with every
// non-printable character escaped, when they hold line breaks or characters
// that are not printable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::yaml {

class Emitter {
 public:
  Emitter& begin_mapping();
  Emitter& end_mapping();
  Emitter& begin_sequence();
  Emitter& end_sequence();
  // The next entry's key (quoted as a string needs); its value follows.
  Emitter& key(std::string_view name);

  Emitter& string(std::string_view s);  // quoted as needed (quote_string)
  Emitter& plain(std::string_view raw);  // written as given
  Emitter& null();                       // ~
  Emitter& boolean(bool b);
  Emitter& unsigned_number(uint64_t u);
  Emitter& signed_number(int64_t i);
  // Shortest text that reads back as the same float, whole values with ".0";
  // .inf, -.inf and .nan for the non-finite ones.
  Emitter& f32(float f);
  Emitter& f64(double d);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  enum class Opened : uint8_t { Root, AfterKey, AfterDash };
  struct Level {
    bool mapping = true;
    Opened opened = Opened::Root;
    uint32_t indent = 0;
    uint32_t count = 0;
  };
  void begin_entry();
  void scalar(std::string_view text);
  void open(bool mapping);
  void close();

  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// The scalar text of a string: plain, single-quoted or double-quoted (see above).
std::string quote_string(std::string_view s);
// Always double-quoted: backslash, double quote, tab, line feed and carriage
// return as \\ \" \t \n \r, and every other non-printable character escaped
// (\0 \a \b \v \f \e, \xXX, \N, \L, \P, \uXXXX); bytes that are not UTF-8 as U+FFFD.
std::string double_quoted(std::string_view s);
// True when `s` written plain reads back as the same string.
bool plain_reads_back(std::string_view s);
// The float texts of the emitter.
std::string format_f32(float f);
std::string format_f64(double d);

}  // namespace platform::yaml

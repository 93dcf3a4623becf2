// Strict JSON reading: one document tree with the position of every value.
//
// The reader accepts exactly RFC 8259 text: no comments, no trailing commas,
// nothing but white space (space, tab, line feed, carriage return) around the
// one top-level value, no byte-order mark, only valid UTF-8. Integers are told
// apart from numbers with a fraction or an exponent; object members keep their
// order and, unless asked otherwise, every duplicate, so that typed readers
// (read.h) can report them in the form of each store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

// A reading error: the reason and the position where reading stopped (line
// and column count from 1; the column counts bytes within the line).
struct Error {
  std::string message;
  uint32_t line = 0;
  uint32_t column = 0;

  // The reason followed by " at line L column C" (the reason alone when the
  // error has no position).
  std::string text() const;
  bool operator==(const Error&) const = default;
};

enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };

// How a number was written.
enum class NumberForm : uint8_t {
  Unsigned,    // an integer from 0 to 2^64 - 1
  Negative,    // an integer from -2^63 to -1
  Float,       // a fraction or an exponent, or "-0", or a negative integer below -2^63
  BigInteger,  // an integer above 2^64 - 1 (its digits are kept)
};

struct Member;

class Value {
 public:
  Value() noexcept : kind_(Kind::Null) {}
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  static Value null();
  static Value boolean(bool b);
  static Value unsigned_number(uint64_t u);
  static Value negative_number(int64_t i);  // i < 0
  static Value float_number(double d);
  static Value string(std::string s);
  static Value array();
  static Value array(std::vector<Value> items);
  static Value object();
  static Value object(std::vector<Member> members);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_number() const { return kind_ == Kind::Number; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }

  // Line and column (from 1) of the value's first character; 0 for values
  // that were built rather than read.
  uint32_t line() const { return line_; }
  uint32_t column() const { return column_; }
  void set_position(uint32_t line, uint32_t column) {
    line_ = line;
    column_ = column;
  }

  bool as_bool() const { return bool_; }  // only for Bool
  NumberForm number_form() const { return form_; }
  // True for Unsigned, Negative and BigInteger: written without fraction or exponent.
  bool is_integer() const { return kind_ == Kind::Number && form_ != NumberForm::Float; }
  std::optional<uint64_t> as_u64() const;
  std::optional<int64_t> as_i64() const;
  std::optional<unsigned __int128> as_u128() const;
  double as_double() const;  // any number (a BigInteger rounded)
  // Digits of a BigInteger; empty for other values.
  std::string_view big_integer_digits() const;

  const std::string& as_string() const;         // only for String
  std::string& mutable_string();                // only for String
  const std::vector<Value>& items() const;      // only for Array
  std::vector<Value>& mutable_items();          // only for Array
  const std::vector<Member>& members() const;   // only for Object
  std::vector<Member>& mutable_members();       // only for Object

  // The last member named `key` (the value a map keeping the last value
  // would hold), or nullptr. Only for Object; nullptr for other kinds.
  const Value* find(std::string_view key) const;

  // Structural equality (positions are not compared; numbers compare by form
  // and value; object members by order).
  bool operator==(const Value& other) const;

 private:
  std::string& str_();
  const std::string& str_() const;
  std::vector<Value>& arr_();
  const std::vector<Value>& arr_() const;
  std::vector<Member>& obj_();
  const std::vector<Member>& obj_() const;
  void destroy() noexcept;
  void copy_from(const Value& other);
  void move_from(Value& other) noexcept;

  Kind kind_;
  NumberForm form_ = NumberForm::Unsigned;
  bool bool_ = false;
  uint32_t line_ = 0;
  uint32_t column_ = 0;
  // Scalars in place; a string (String, and the digits of a BigInteger), an
  // array or an object constructed in `storage_` (json.cpp).
  union {
    uint64_t u_;
    int64_t i_;
    double d_;
    alignas(std::string) unsigned char storage_[sizeof(std::string)];
  };
  friend class Parser;
};

struct Member {
  std::string key;
  Value value;
  bool operator==(const Member&) const = default;
};

// What the reader does with a member name given twice in one object.
enum class Duplicates : uint8_t {
  Keep,      // keep every member in order (typed readers report duplicates)
  Refuse,    // fail with "duplicate field `name`"
  LastWins,  // keep one member, at the place of the first, with the last value
};

inline constexpr size_t kDefaultMaxNesting = 127;
inline constexpr size_t kDefaultMaxInputBytes = size_t{256} << 20;

struct ParseOptions {
  // Deepest accepted nesting of arrays and objects; one more level fails
  // with "recursion limit exceeded".
  size_t max_nesting = kDefaultMaxNesting;
  // Larger input is refused before any reading.
  size_t max_input_bytes = kDefaultMaxInputBytes;
  Duplicates duplicates = Duplicates::Keep;
};

// Texts of the reader's own failures.
inline constexpr std::string_view kInputTooLarge = "JSON text exceeds its size limit";

std::expected<Value, Error> parse(std::string_view text, const ParseOptions& options = {});

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

}  // namespace platform::json

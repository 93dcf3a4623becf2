// YAML reading: exactly one document, as a tree of scalars (with their
// style kept), sequences and mappings, each with its line and column.
//
// Hostile text is refused before it costs much: the size cap is checked
// before reading, nesting is limited, and aliases are expanded against a
// budget of nodes and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace platform::yaml {

// A reading error: "<path>: <message> at line L column C". The path is the
// dotted path of keys to the faulty value ("roles.heading_2.font_size",
// "assets[0]"), empty at the top of the document; line and column count
// from 1, and are 0 when the error has no position. A path longer than
// kMaxLeadingPathBytes follows the reason instead, shortened in its middle:
// "<message> at line L column C, in <head>…<tail>".
inline constexpr size_t kMaxLeadingPathBytes = 64;
struct Error {
  std::string message;
  std::string path;
  uint32_t line = 0;
  uint32_t column = 0;

  std::string text() const;
  bool operator==(const Error&) const = default;
};

enum class Kind : uint8_t { Scalar, Sequence, Mapping };

enum class Style : uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

class Node {
 public:
  static Node scalar(std::string text, Style style = Style::Plain);
  static Node sequence();
  static Node mapping();

  Kind kind() const { return kind_; }
  bool is_scalar() const { return kind_ == Kind::Scalar; }
  bool is_sequence() const { return kind_ == Kind::Sequence; }
  bool is_mapping() const { return kind_ == Kind::Mapping; }

  // A scalar's text (after unescaping and folding) and how it was written.
  const std::string& text() const { return text_; }
  Style style() const { return style_; }
  bool is_plain() const { return kind_ == Kind::Scalar && style_ == Style::Plain; }
  // An explicit tag, expanded ("tag:yaml.org,2002:str" for "!!str"); empty when none.
  const std::string& tag() const { return tag_; }
  // A plain scalar that reads as null: nothing, "~", "null", "Null" or "NULL".
  bool is_null() const;
  // A plain scalar with no text (a key with nothing after its colon).
  bool is_empty_plain() const { return is_plain() && text_.empty() && tag_.empty(); }

  uint32_t line() const { return line_; }
  uint32_t column() const { return column_; }
  void set_position(uint32_t line, uint32_t column) {
    line_ = line;
    column_ = column;
  }

  // Sequence elements.
  const std::vector<Node>& items() const { return children_; }
  // Mapping entries, in document order (duplicates included).
  size_t entry_count() const { return kind_ == Kind::Mapping ? children_.size() / 2 : 0; }
  const Node& key(size_t i) const { return children_[2 * i]; }
  const Node& value(size_t i) const { return children_[2 * i + 1]; }
  // The value of the last entry whose key is a scalar with this text, or nullptr.
  const Node* find(std::string_view key) const;

  void push_item(Node item);             // for sequences
  void push_entry(Node key, Node value);  // for mappings

  bool operator==(const Node& other) const;  // positions are not compared

 private:
  friend class Builder;
  Kind kind_ = Kind::Scalar;
  Style style_ = Style::Plain;
  uint32_t line_ = 0;
  uint32_t column_ = 0;
  std::string text_;
  std::string tag_;
  std::vector<Node> children_;  // mapping: key, value, key, value, ...
};

inline constexpr size_t kDefaultMaxInputBytes = size_t{16} << 20;
inline constexpr size_t kDefaultMaxDepth = 64;
inline constexpr size_t kDefaultMaxNodes = 100'000;
inline constexpr size_t kDefaultMaxExpandedBytes = size_t{64} << 20;

struct ParseOptions {
  size_t max_input_bytes = kDefaultMaxInputBytes;  // refused before reading
  size_t max_depth = kDefaultMaxDepth;             // nested sequences and mappings
  size_t max_nodes = kDefaultMaxNodes;             // nodes after alias expansion
  size_t max_expanded_bytes = kDefaultMaxExpandedBytes;  // scalar bytes after alias expansion
  bool refuse_duplicate_keys = false;  // a scalar key given twice in one mapping fails
};

// Texts of the reader's own failures.
inline constexpr std::string_view kInputTooLarge = "YAML text exceeds its size limit";
inline constexpr std::string_view kNoDocument = "EOF while parsing a value";
inline constexpr std::string_view kMoreThanOneDocument =
    "deserializing from YAML containing more than one document is not supported";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
inline constexpr std::string_view kRepetitionLimit = "repetition limit exceeded";  // aliases
inline constexpr std::string_view kTooManyNodes = "YAML document exceeds its node limit";
inline constexpr std::string_view kUnknownAnchor = "unknown anchor";
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// Reads exactly one YAML document; aliases are replaced by copies of their anchors.
std::expected<Node, Error> parse(std::string_view text, const ParseOptions& options = {});

}  // namespace platform::yaml

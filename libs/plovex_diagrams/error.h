// The diagram engine's one error value: what went wrong, where (byte offsets
// into the text that was being read) and a short excerpt of that text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plovex_diagrams {

// Numbering is fixed: consumers store and compare the tags.
enum class ErrorTag : std::uint8_t {
  Unsupported = 0,
  UnexpectedToken = 1,
  UnexpectedEnd = 2,
  InvalidDirection = 3,
  UnrecognizedNodeShape = 4,
  MalformedEdge = 5,
  UnclosedString = 6,
  UnclosedDelimiter = 7,
  MalformedStyle = 8,
};

// A tagged kind; `feature` is the payload of Unsupported, `delimiter` that of
// UnclosedDelimiter.
struct ErrorKind {
  ErrorTag tag = ErrorTag::UnexpectedToken;
  std::string feature;
  char32_t delimiter = 0;

  static ErrorKind unsupported(std::string feature_text);
  static ErrorKind unclosed_delimiter(char32_t c);
  static ErrorKind plain(ErrorTag t);

  // The kind's message, e.g. "unexpected token".
  std::string message() const;
  bool operator==(const ErrorKind&) const = default;
};

struct ParseError {
  std::string snippet;  // at most 40 bytes from `start`, cut at character boundaries
  ErrorKind kind;
  std::size_t start = 0;  // stored as given, never clamped
  std::size_t end = 0;

  // Builds the error and cuts the snippet from `text`.
  static ParseError create(ErrorKind kind, std::size_t start, std::size_t end, std::string_view text);
  // Shorthand for the readers' usual failure: UnexpectedToken at `at`.
  static ParseError unexpected(std::size_t at, std::string_view text);

  // "<message> at byte <start>" and, with a snippet, ": \"<snippet>\"".
  std::string to_string() const;
  bool operator==(const ParseError&) const = default;
};

// The snippet rule on its own (exposed for tests and the masking).
std::string cut_snippet(std::string_view text, std::size_t start);

}  // namespace plovex_diagrams

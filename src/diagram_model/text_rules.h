// Text classes that decide whether a value can be written into a Mermaid
// statement and read back unchanged, and small word helpers shared by the
// readers and the edit operations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace diagram_editing {

// Non-empty, an ASCII letter first, then ASCII letters, digits or "_".
bool is_ascii_identifier(std::string_view text);

// Non-empty after trimming; no control characters; none of
// " # & ( ) : ; < > [ \ ] { | }; no "%%".
bool is_plain_text(std::string_view text);
inline bool is_plain_label(std::string_view text) { return is_plain_text(text); }

// No control characters, none of ; < >, no "%%"; non-empty after trimming
// unless `allow_empty`.
bool is_one_line_text(std::string_view text, bool allow_empty);

// YYYY-MM-DD with a real Gregorian day; year 1 to 9999.
bool is_iso_date(std::string_view text);

// A decimal number from 1 to 36500 followed by d, w, h or m.
bool is_duration(std::string_view text);

// Unicode white space removed at both ends.
std::string_view trim(std::string_view text);
// Only U+0020 removed at both ends.
std::string_view trim_spaces(std::string_view text);

// The base when no word of `source` equals it, else base2, base3, ...
// Words are the pieces between characters that are neither letters, digits
// nor "_".
std::string unique_id(std::string_view source, std::string_view base);

// The pieces between separators, each trimmed (empty pieces kept).
std::vector<std::string> split_trimmed(std::string_view text, char separator);

// Text between a leading double quote and the next one, and the rest after it.
std::optional<std::pair<std::string, std::string>> split_quoted_prefix(std::string_view text);

enum class CardinalitySide { Left, Right };
// "One", "Zero or one", "One or more" or "Zero or more" for a two-character
// ER symbol read on its side.
std::optional<std::string_view> cardinality_label(std::string_view token, CardinalitySide side);

}  // namespace diagram_editing

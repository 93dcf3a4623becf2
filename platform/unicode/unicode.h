#pragma once

// Unicode text services over UTF-8 with byte offsets: code points, UTF-16
// offsets, grapheme clusters, words, line-break opportunities, case mapping and
// character properties.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace platform::unicode {

// ---- UTF-8 ---------------------------------------------------------------

struct Utf8Error {
  size_t offset = 0;     // byte offset of the first ill-formed sequence
  std::string message;   // e.g. "invalid UTF-8 at byte 3"
};

// Checks the whole text; the error names the first ill-formed byte.
std::expected<void, Utf8Error> validate_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

struct CodePoint {
  char32_t value = 0;  // U+FFFD for an ill-formed sequence
  size_t length = 0;   // bytes consumed (>= 1 inside the text, 0 at its end)
  bool valid = false;
};

// The code point starting at `offset`. An ill-formed sequence yields U+FFFD
// covering its maximal prefix (at least one byte). At or past the end: length 0.
CodePoint decode(std::string_view text, size_t offset);
// The code point ending at `offset` (its start is offset - length).
CodePoint decode_before(std::string_view text, size_t offset);
// Appends the UTF-8 form; surrogates and values above U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(char32_t code_point);
// Replaces every ill-formed sequence by U+FFFD.
std::string sanitize_utf8(std::string_view text);
std::vector<char32_t> to_code_points(std::string_view text);

// ---- UTF-16 --------------------------------------------------------------

size_t utf16_length(std::string_view text);
// UTF-16 units of the characters that start before `byte` (a byte inside a
// character counts that character); clamped to the text.
size_t byte_to_utf16(std::string_view text, size_t byte);
// The first character start at or after UTF-16 unit `unit` (inside a surrogate
// pair: after the pair); clamped to the text size.
size_t utf16_to_byte(std::string_view text, size_t unit);
std::u16string to_utf16(std::string_view text);
// Lone surrogates become U+FFFD.
std::string from_utf16(std::u16string_view text);

// ---- Segmentation (byte offsets) ------------------------------------------

// The first grapheme cluster boundary after `offset` (text size at the end).
size_t next_grapheme_boundary(std::string_view text, size_t offset);
// The last grapheme cluster boundary before `offset` (0 at the start).
size_t previous_grapheme_boundary(std::string_view text, size_t offset);
bool is_grapheme_boundary(std::string_view text, size_t offset);
// Every boundary including 0 and text.size() (just {0} for empty text).
std::vector<size_t> grapheme_boundaries(std::string_view text);
size_t grapheme_count(std::string_view text);

struct WordSegment {
  size_t start = 0, end = 0;
  bool is_word = false;  // letters, numbers, kana or ideographs; false for spaces and punctuation
  friend bool operator==(const WordSegment&, const WordSegment&) = default;
};
// The text split at word boundaries, in order, covering it entirely.
std::vector<WordSegment> word_segments(std::string_view text);
// Every word boundary including 0 and text.size().
std::vector<size_t> word_boundaries(std::string_view text);
size_t next_word_boundary(std::string_view text, size_t offset);
size_t previous_word_boundary(std::string_view text, size_t offset);

struct LineBreak {
  size_t offset = 0;       // a line may break before this byte
  bool mandatory = false;  // after a hard line break (LF, CR, NEL, LS, PS ...)
  friend bool operator==(const LineBreak&, const LineBreak&) = default;
};
// Line-break opportunities after the start, ending with text.size() (if not empty).
std::vector<LineBreak> line_breaks(std::string_view text);

// ---- Case mapping (full, locale-independent) ------------------------------
// Ill-formed input sequences are passed through as U+FFFD.

std::string to_lower(std::string_view text);  // with Final_Sigma
std::string to_upper(std::string_view text);
std::string fold_case(std::string_view text);  // full default case folding

// A mapped text with, for each output byte, the byte offset in the source of the
// character that produced it; source_offsets has text.size() + 1 entries, the
// last one being the source size.
struct MappedText {
  std::string text;
  std::vector<size_t> source_offsets;
};
MappedText to_lower_mapped(std::string_view text);
MappedText fold_case_mapped(std::string_view text);

// ---- Properties ------------------------------------------------------------

bool is_white_space(char32_t c);   // White_Space
bool is_space_separator(char32_t c);  // Zs
bool is_alphabetic(char32_t c);    // Alphabetic
bool is_numeric(char32_t c);       // Nd, Nl, No
bool is_lowercase(char32_t c);     // Lowercase
bool is_uppercase(char32_t c);     // Uppercase
bool is_mark(char32_t c);          // Mn, Mc, Me
bool is_punctuation(char32_t c);   // P*
bool is_symbol(char32_t c);        // S*
// P* or S*: the punctuation that decides emphasis flanking in Markdown.
bool is_punctuation_or_symbol(char32_t c);
bool is_default_ignorable(char32_t c);
bool is_emoji_presentation(char32_t c);
bool is_extended_pictographic(char32_t c);
bool is_regional_indicator(char32_t c);
// Whether the first strong character of a paragraph is right-to-left (of
// bidirectional type R or AL), skipping what lies inside directional
// isolates; false when the text holds no strong character. This sets the
// direction of a paragraph wherever text is laid out or exported.
bool starts_right_to_left(std::string_view text);
// Two-letter general category ("Lu", "Mn", "Zs", "Cn" ...).
std::string_view general_category(char32_t c);

enum class EastAsianWidth : uint8_t { Neutral, Ambiguous, Halfwidth, Fullwidth, Narrow, Wide };
EastAsianWidth east_asian_width(char32_t c);
// Wide or Fullwidth.
bool is_wide(char32_t c);

}  // namespace platform::unicode

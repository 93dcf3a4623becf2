// Layout-side text measurement. The engine has no fonts: widths come from a
// fixed per-character factor table scaled by the font size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plovex_diagrams {

// Rank direction of graph diagrams. TD reads as TB. The dispatcher's
// direction override uses the extra value 4 for "no override".
enum class Direction : std::uint8_t { TB = 0, BT = 1, LR = 2, RL = 3 };
inline constexpr std::uint8_t kNoDirectionOverride = 4;

// Advance of an average character and line height of the 14 px default font.
struct TextMetrics {
  double char_width = 8.6;
  double line_height = 16.8;
};
inline constexpr TextMetrics kDefaultMetrics{8.6, 16.8};

struct TextSize {
  double width = 0;
  double height = 0;
};

// Width factor of one code point (1.0 for Latin, 1.8 wide East Asian, ...).
double char_factor(char32_t c);

// Plain form: lines split at LF only; width = size/14 * char_width * (widest
// line's factor sum), height = lines * line_height * size/14.
TextSize measure_text(std::string_view text, const TextMetrics& metrics, double size);

// Label form: also splits at "<br>", "<br/>" and "<br />", and does not count
// other markup tags or "*" emphasis marks.
TextSize measure_label(std::string_view text, const TextMetrics& metrics, double size);

// A plain text fitted into a box: its lines joined by LF, the font size
// it is drawn at and its measured size at that font size.
struct FittedText {
  std::string text;
  double size = 14;
  TextSize measured;
};

// Fits a plain text into max_width x max_height: kept whole when it fits;
// else wrapped at spaces; else wrapped at smaller sizes down to min_size;
// else at min_size the lines that fit are kept and the last one ends in an
// ellipsis. A non-empty text never comes back empty (at least one character
// and the ellipsis). Lines are measured with measure_text.
FittedText fit_text(std::string_view text, double max_width, double max_height, double size, double min_size,
                    const TextMetrics& metrics = kDefaultMetrics);

// Decodes one UTF-8 character at `i` (advancing it); invalid bytes read as
// U+FFFD one byte at a time.
char32_t next_code_point(std::string_view text, std::size_t& i);
void append_utf8(std::string& out, char32_t c);

}  // namespace plovex_diagrams

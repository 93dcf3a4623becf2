#pragma once

// The one text system every view, the PDF export and printing measure and draw
// text through. Offsets are UTF-8 byte offsets into the shaped text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/color.h"

namespace platform::text {

// A face (file + face index + synthetic style) known to a text system.
struct FontId {
  uint32_t value = 0;
  friend bool operator==(const FontId&, const FontId&) = default;
};

struct Font {
  std::string family;
  int weight = 400;  // 100..900, 700 is bold
  bool italic = false;
  friend bool operator==(const Font&, const Font&) = default;
};

struct Underline {
  Hsla color;
  float thickness = 1;
  bool wavy = false;
  friend bool operator==(const Underline&, const Underline&) = default;
};

struct Strike {
  Hsla color;
  float thickness = 1;
  friend bool operator==(const Strike&, const Strike&) = default;
};

// A styled run covering `len` bytes; runs follow each other through the text.
struct TextRun {
  size_t len = 0;
  Font font;
  Hsla color;
  std::optional<Hsla> background;
  std::optional<Underline> underline;
  std::optional<Strike> strike;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct Glyph {
  FontId font;
  uint32_t id = 0;  // glyph index in the face
  float x = 0;      // where the glyph is drawn, from the left edge of its row (row 0 includes first_line_x)
  size_t index = 0; // byte offset (in the line) of the cluster the glyph belongs to
  float y = 0;      // offset from the baseline, downwards positive (marks)
  uint32_t row = 0; // the wrapped row the glyph is drawn on
};

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A piece of the line drawn by the caller (a formula, an image): bytes
// [start, end) (not empty) are replaced by one unbreakable box `width` wide.
struct InlineBox {
  size_t start = 0, end = 0;
  float width = 0, ascent = 0, descent = 0;
  friend bool operator==(const InlineBox&, const InlineBox&) = default;
};

struct TextError {
  std::string message;
};

namespace detail {
struct LineLayout;
}

// Which row a caret at a wrap boundary (or between two runs of different
// direction) belongs to: Downstream sticks to the character after it (the
// start of the next row), Upstream to the character before it (the end of the
// previous row).
enum class Affinity : uint8_t { Downstream, Upstream };

// A caret place: a byte offset and the side it sticks to.
struct Caret {
  size_t index = 0;
  Affinity affinity = Affinity::Downstream;
  friend bool operator==(const Caret&, const Caret&) = default;
};

// A stretch of one row drawn in one direction: logical bytes [start, end),
// placed at x (from the row's left edge; row 0 includes first_line_x).
struct VisualRun {
  size_t start = 0, end = 0;
  float x = 0, width = 0;
  uint32_t row = 0;
  bool rtl = false;
  friend bool operator==(const VisualRun&, const VisualRun&) = default;
};

// One hard line ("\n" separated part), immutable and shared as `Line`.
// Row k (k >= 1) starts at wrap_boundaries[k - 1]; every row is `lh` tall (the
// caller's line height) and its baseline lies at
// top + (lh - ascent - descent) / 2 + ascent.
struct WrappedLine {
  size_t len = 0;
  float width = 0;  // widest row (trailing spaces hang when wrapping); row 0 includes first_line_x
  float ascent = 0, descent = 0;  // of the runs' fonts and inline boxes; fallback faces do not move the baseline
  float first_line_x = 0;
  // Row by row, each row's glyphs in visual order (left to right); glyphs under
  // inline boxes are left out.
  std::vector<Glyph> glyphs;
  // Where rows 1..n start. With first_line_x > 0 the first may be 0: row 0 stays
  // empty when the first unbreakable piece does not fit beside the indent.
  std::vector<size_t> wrap_boundaries;

  // What painting needs besides the glyphs.
  float font_size = 0;
  std::vector<TextRun> runs;             // the runs clipped to this line
  std::vector<InlineBox> inline_boxes;   // boxes placed by with_inline_boxes
  std::vector<float> row_widths;         // per row (trailing spaces hang when wrapping)
  // Row by row, each row's runs left to right (an empty row has one empty run).
  // Rows are shown in visual order: right-to-left text is reordered by the
  // bidirectional algorithm; byte offsets stay logical.
  std::vector<VisualRun> visual_runs;
  bool rtl = false;                      // the paragraph direction (from its first strong character)
  // The widest piece that wrapping cannot break (between two line-break
  // opportunities, hanging spaces left out; an inline box is one piece).
  float min_content_width = 0;
  // The first run's font: where the middle of its underline lies (px below
  // the baseline) and how thick it is.
  float underline_position = 0, underline_thickness = 0;

  // The next Line goes on with the same hard line (a very long line laid out
  // piece by piece): no line break byte lies between the two.
  bool continues = false;

  size_t row_count() const { return wrap_boundaries.size() + 1; }
  // Bytes from this line's start to the next line's start.
  size_t extent() const { return len + (continues ? 0 : 1); }
  // The baseline of `row` from the top of the line.
  float baseline_y(size_t row, float lh) const {
    return static_cast<float>(row) * lh + (lh - ascent - descent) / 2 + ascent;
  }
  // The row the byte offset is drawn on; a wrap boundary ends its row
  // (Upstream) or starts the next (Downstream).
  size_t row_for_index(size_t index, Affinity affinity = Affinity::Upstream) const;
  // Top-left of the caret at `index` (x in its row, y = row * lh); none past len.
  std::optional<Point> position_for_index(size_t index, float lh, Affinity affinity = Affinity::Upstream) const;
  // The start of the character (grapheme or inline box) under the point, if any.
  std::optional<size_t> index_for_position(Point p, float lh) const;
  // The caret position nearest to the point: row by y, nearest boundary by x.
  size_t closest_index_for_position(Point p, float lh) const;
  Caret closest_caret_for_position(Point p, float lh) const;

  std::shared_ptr<const detail::LineLayout> layout;  // internal: what rewrapping needs
};

using Line = std::shared_ptr<const WrappedLine>;

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class RowAlign : uint8_t { Left, Center, Right };

// How far right each row of `line` starts when aligned in a box `width` wide.
std::vector<float> row_offsets(const WrappedLine& line, RowAlign align, float width);

// The one geometry every text view asks of a wrapped line drawn with its top
// left at (0, 0), rows `line_height` apart and row k shifted right by
// row_offsets[k]: carets, selection rectangles, the input method's rectangle
// and hit tests all agree with each other and with what is drawn. Keeps a
// reference to the line.
class LineGeometry {
public:
  LineGeometry(const WrappedLine& line, float line_height, std::span<const float> row_offsets = {});

  float row_offset(size_t row) const;
  float height() const;
  // The row under y (clamped to the rows).
  size_t row_at(float y) const;
  std::span<const VisualRun> runs_of(size_t row) const;
  bool has_right_to_left() const;

  // Top-left of the caret (it is line_height tall); the index is clamped to the line.
  Point caret_position(Caret caret) const;
  // One rectangle per row part covered by bytes [start, end) (several on a row
  // where the range crosses runs of another direction).
  std::vector<Rect> selection_rects(size_t start, size_t end) const;
  // Where an input method puts its window for bytes [start, end): the part on
  // the row the range starts on (a caret of width 0 when empty).
  Rect range_rect(size_t start, size_t end) const;
  // Underlines under bytes [start, end) at the font's underline position and
  // thickness (at least 1 px), as text being composed is shown.
  std::vector<Rect> underline_rects(size_t start, size_t end) const;
  // The caret place nearest to the point: row by y, then nearest by x.
  Caret hit(Point p) const;
  // The start of the character (grapheme or inline box) under the point, if any.
  std::optional<size_t> index_at(Point p) const;
  // The next caret place to the right (direction > 0) or left on screen
  // within the caret's row; none at the row's edge.
  std::optional<Caret> move_visually(Caret caret, int direction) const;

private:
  const VisualRun* run_for(size_t row, size_t index, Affinity affinity) const;
  float x_in_run(const VisualRun& run, size_t index) const;

  const WrappedLine* line_;
  float lh_;
  std::vector<float> offsets_;
};

struct FontMetrics {
  float units_per_em = 0;
  float ascent = 0, descent = 0, line_gap = 0;  // px at the requested size; descent positive
  float underline_position = 0;                  // px below the baseline
  float underline_thickness = 0;
  float strikeout_position = 0;                  // px above the baseline
  float strikeout_thickness = 0;
  float x_height = 0, cap_height = 0;
};

// The font file behind a FontId, for painting and PDF embedding.
struct FontFace {
  std::string path;        // empty for the fake font
  int face_index = 0;
  std::string family;      // e.g. "Liberation Sans"
  std::string style;       // e.g. "Bold Italic"
  std::string postscript_name;
  int weight = 400;
  bool italic = false;
  bool synthetic_bold = false;    // embolden outlines by size / 24 (advances already include it)
  bool synthetic_italic = false;  // shear outlines by kSyntheticSlant
};

inline constexpr float kSyntheticSlant = 0.2f;

// A glyph outline in px at the requested size, origin at the pen position on the
// baseline, y downwards.
struct PathCommand {
  enum class Verb : uint8_t { Move, Line, Quad, Cubic, Close };
  Verb verb = Verb::Move;
  Point points[3];  // Move/Line: [0]; Quad: [0] control, [1] end; Cubic: [0],[1] controls, [2] end
};

struct GlyphOutline {
  std::vector<PathCommand> commands;
  float advance = 0;
};

class TextSystem {
public:
  virtual ~TextSystem();

  // Shapes `text` (one Line per "\n"-separated part) with `runs` covering it;
  // wraps at `wrap_width` when given. Cached by (text, runs, size, width).
  virtual std::expected<std::vector<Line>, TextError> shape(std::string_view text, float font_size,
                                                            std::span<const TextRun> runs,
                                                            std::optional<float> wrap_width) = 0;
  // Ends a frame: cached shapings not used since the previous end_frame are dropped.
  // A frame that shapes more than the cache holds (a whole document measured)
  // drops its oldest shapings as it goes.
  virtual void end_frame() = 0;

  // The face used for `font`'s primary family (after aliases); error if none.
  virtual std::expected<FontId, TextError> font_id(const Font& font) = 0;
  virtual std::optional<FontMetrics> metrics(FontId font, float font_size) = 0;
  virtual std::optional<FontFace> face(FontId font) = 0;
  virtual std::optional<GlyphOutline> outline(FontId font, uint32_t glyph, float font_size) = 0;
  // Installed font families, sorted.
  virtual std::vector<std::string> families() = 0;
};

// fontconfig + FreeType + HarfBuzz.
std::shared_ptr<TextSystem> make_system_text_system();
// Deterministic font for headless tests: 0.5 em per character, 1 em for wide
// characters and emoji, 0 for marks, ZWJ and ZWSP; ascent 0.8 em, descent 0.2 em;
// the family "fail" fails.
std::shared_ptr<TextSystem> make_fake_text_system();
// The same with a shaping cache that keeps about `cache_bytes` per generation.
std::shared_ptr<TextSystem> make_fake_text_system(size_t cache_bytes);

// Rewraps `line` with the boxes in place (replacing any it had).
Line with_inline_boxes(const WrappedLine& line, std::span<const InlineBox> boxes,
                       std::optional<float> wrap);
// Rewraps `line` with row 0 indented by `dx` (at most wrap - 1).
Line with_first_line_offset(const WrappedLine& line, float dx, std::optional<float> wrap);

}  // namespace platform::text

template <>
struct std::hash<platform::text::FontId> {
  size_t operator()(const platform::text::FontId& id) const noexcept { return id.value; }
};

// Writing a PDF document: pages of one size or several, fill and outline
// colours, lines, rectangles, text, images and raw content operators, saved
// to bytes.
//
// Contract:
// - Lengths are PDF points (1/72 inch); the origin is the lower-left corner
//   of the page and y grows upwards.
// - Fonts are TrueType programs (glyf outlines). Text is shaped with the
//   font's own shaping rules and written as glyph codes of a composite font;
//   on saving, each font is embedded as a subset of the glyphs drawn (name
//   with a six-letter subset tag), with its glyph widths and a ToUnicode map
//   so that text can be searched and copied. Characters the font lacks are
//   drawn with the first of its fallback fonts that has them.
// - Images are 8-bit DeviceRGB: raw pixels (3 bytes a pixel, rows top to
//   bottom, stored unfiltered) or a JPEG file (stored as DCTDecode).
// - Drawing calls on a page index that does not exist are ignored.
// - Nothing here throws; saving reports the writer's error text.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::pdf {

struct FontHandle {
  std::size_t index = 0;
};

struct ImageHandle {
  std::size_t index = 0;
};

enum class PaintMode { Fill, Stroke, FillStroke };

struct PagePoint {
  double x = 0, y = 0;
};

struct RasterImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool jpeg = false;  // `data` is a JPEG file; otherwise raw RGB pixels
  std::string data;
};

// An operand of a raw content operation: an integer, a real or a name
// (written with "/").
struct OperandName {
  std::string value;
};
using Operand = std::variant<std::int64_t, double, OperandName>;

class Writer {
public:
  explicit Writer(std::string title);
  ~Writer();
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;

  // Adds a page; returns its 0-based index.
  std::size_t add_page(double width, double height);
  std::size_t page_count() const;

  // Errors: "font is not a TrueType font program" for anything else.
  std::expected<FontHandle, std::string> add_font(std::string program);
  // Fonts to draw characters with that `font` lacks, tried in order.
  void set_fallbacks(FontHandle font, std::vector<FontHandle> fallbacks);
  // Whether the font maps the character to a glyph.
  bool has_character(FontHandle font, char32_t c) const;

  void set_fill_rgb(std::size_t page, double r, double g, double b);
  void set_fill_gray(std::size_t page, double gray);
  void set_stroke_gray(std::size_t page, double gray);
  void set_line_width(std::size_t page, double width);
  void add_line(std::size_t page, std::span<const PagePoint> points, bool closed);
  // Corners (x0, y0) and (x1, y1), non-zero winding.
  void add_rect(std::size_t page, double x0, double y0, double x1, double y1, PaintMode mode);
  // One text object: the text starts at (x, y) on its baseline.
  void draw_text(std::size_t page, FontHandle font, double size, double x, double y, std::string_view text);
  // How far draw_text's pen moves over the text, in points.
  double text_width(FontHandle font, double size, std::string_view text) const;
  void add_operation(std::size_t page, std::string_view op, std::span<const Operand> operands = {});

  ImageHandle add_image(RasterImage image);
  // The image drawn into the box with lower-left corner (x, y).
  void draw_image(std::size_t page, ImageHandle image, double x, double y, double width, double height);

  std::expected<std::string, std::string> save();

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// A number as written in content streams: at most four decimals, no
// trailing zeros, no exponent.
std::string format_number(double value);

}  // namespace platform::pdf

// SVG output of a laid-out formula.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/texmath/internal.h"

namespace platform::texmath {
namespace {

// A decimal with up to `places` decimals, without trailing zeros.
void num(std::string& s, double v, int places = 3) {
  // Valid places are 0 to 7: the table has eight entries and the digits buffer below has eight
  // slots.
  static const double pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  long long unit = static_cast<long long>(pow10[places]);
  // Rounding to a whole count of the last decimal comes first, so a carry reaches the integer
  // part: 1.9996 becomes 2000 and prints as 2. A tiny negative value rounds to 0 and gets no minus
  // sign.
  long long r = std::llround(v * pow10[places]);
  if (r < 0) {
    s += '-';
    r = -r;
  }
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, r / unit);
  s.append(buf, res.ptr);
  long long frac = r % unit;
  if (frac != 0) {
    s += '.';
    char digits[8];
    // Filling from the right keeps leading zeros: 1.05 leaves frac at 50, the digits become 050,
    // and trimming the tail gives 05.
    for (int i = places - 1; i >= 0; --i) {
      digits[i] = char('0' + frac % 10);
      frac /= 10;
    }
    int n = places;
    while (n > 0 && digits[n - 1] == '0') --n;
    s.append(digits, std::size_t(n));
  }
}

void hex_color(std::string& s, std::uint32_t rgb) {
  static const char digits[] = "0123456789abcdef";
  s += '#';
  for (int shift = 20; shift >= 0; shift -= 4) s += digits[(rgb >> shift) & 0xF];
}

}  // namespace

// Returns an error text for a bad scale or a box without a font. Once the text passes limit the
// function returns early, so a result longer than limit may be an unfinished document, and callers
// must compare its size with limit before using it. Strokes, rules and glyphs are written in that
// order, so glyphs paint over lines.
std::expected<std::string, std::string> write_svg(const Box& box, Rational scale, std::uint8_t red,
                                                  std::uint8_t green, std::uint8_t blue, std::size_t limit) {
  const BoxData& b = box.data();
  if (!scale.valid() || scale <= Rational(0)) return std::unexpected(std::string("invalid option: scale"));
  if (b.font == nullptr) return std::unexpected(std::string("malformed: empty box"));
  double s = scale.to_double();
  double width = (b.w * scale).to_double();
  double height = ((b.h + b.d) * scale).to_double();
  // SVG y grows downward from the upper edge, so the baseline lies at top and a box y, which
  // points up, becomes top - y.
  double top = (b.h * scale).to_double();
  if (!std::isfinite(width) || !std::isfinite(height)) return std::unexpected(std::string("malformed: box size"));
  std::string out;
  out.reserve(256 + b.items.size() * 64);
  // The viewBox is in px; the intrinsic size is the same in points (1 px = 0.75 pt).
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  num(out, width * 0.75);
  out += "pt\" height=\"";
  num(out, height * 0.75);
  out += "pt\" viewBox=\"0 0 ";
  num(out, width);
  out += ' ';
  num(out, height);
  out += "\">";
  MathFont& font = *b.font;
  // Each glyph's outline is defined once, in font units, and drawn by
  // reference wherever the glyph occurs.
  std::vector<std::uint32_t> glyphs;
  for (const Item& it : b.items)
    if (it.type == Item::Glyph) glyphs.push_back(it.glyph);
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  bool any_defs = false;
  for (std::uint32_t g : glyphs) {
    const std::string& d = font.path(g);
    // A glyph with no outline gets no definition. The drawing loop skips it with the same test, so
    // no reference points at a missing id.
    if (d.empty()) continue;
    if (!any_defs) {
      out += "<defs>";
      any_defs = true;
    }
    out += "<path id=\"g";
    num(out, g, 0);
    out += "\" d=\"";
    out += d;
    out += "\"/>";
    if (out.size() > limit) return out;
  }
  if (any_defs) out += "</defs>";
  out += "<g fill=\"";
  hex_color(out, (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue);
  out += "\">";
  auto color = [&](const Item& it) {
    // Colour 0 means the item inherits the fill of the enclosing group. An explicit black
    // therefore needs a bit set above the low 24, which the mask then drops.
    if (it.color == 0) return;
    out += " fill=\"";
    hex_color(out, it.color & 0xFFFFFF);
    out += '"';
  };
  // Strokes are filled quadrilaterals: the line widened by half its
  // thickness to either side.
  for (const Item& it : b.items) {
    if (it.type != Item::Stroke) continue;
    if (out.size() > limit) return out;
    const double x0 = it.x.to_double() * s, y0 = top - it.y.to_double() * s;
    const double dx = it.w.to_double() * s, dy = -it.h.to_double() * s;
    const double length = std::hypot(dx, dy);
    // A zero length would be a divisor below; the negated test also drops NaN.
    if (!(length > 0)) continue;
    const double half = it.scale.to_double() * s / 2;
    // The unit normal times half the thickness: dx 3, dy 4 and thickness 2 give length 5 and the
    // offset (-0.8, 0.6).
    const double nx = -dy / length * half, ny = dx / length * half;
    const double corners[4][2] = {
        {x0 + nx, y0 + ny}, {x0 + dx + nx, y0 + dy + ny}, {x0 + dx - nx, y0 + dy - ny}, {x0 - nx, y0 - ny}};
    out += "<path d=\"M";
    for (int i = 0; i < 4; ++i) {
      if (i > 0) out += 'L';
      num(out, corners[i][0]);
      out += ' ';
      num(out, corners[i][1]);
    }
    out += "Z\"";
    color(it);
    out += "/>";
  }
  for (const Item& it : b.items) {
    if (it.type != Item::Rule) continue;
    if (out.size() > limit) return out;
    double x = it.x.to_double() * s;
    double y = top - it.y.to_double() * s;
    double h = it.h.to_double() * s;
    out += "<rect x=\"";
    num(out, x);
    out += "\" y=\"";
    // A rule's y is its lower edge, while a rect is placed by its upper edge.
    num(out, y - h);
    out += "\" width=\"";
    num(out, it.w.to_double() * s);
    out += "\" height=\"";
    num(out, h);
    out += '"';
    color(it);
    out += "/>";
  }
  // Glyphs in one group per size, placed in font units (y up) inside it.
  std::vector<Rational> scales;
  for (const Item& it : b.items)
    if (it.type == Item::Glyph && std::find(scales.begin(), scales.end(), it.scale) == scales.end())
      scales.push_back(it.scale);
  for (Rational scale_em : scales) {
    double k = scale_em.to_double() * s;
    out += "<g transform=\"matrix(";
    // Six decimals, because k multiplies coordinates in font units: an error of 0.0005 over 1000
    // units would already move a point by half a pixel. The negative y factor turns y up into
    // SVG's y down.
    num(out, k, 6);
    out += " 0 0 ";
    num(out, -k, 6);
    out += " 0 ";
    num(out, top);
    out += ")\">";
    for (const Item& it : b.items) {
      if (it.type != Item::Glyph || !(it.scale == scale_em) || font.path(it.glyph).empty()) continue;
      if (out.size() > limit) return out;
      out += "<use href=\"#g";
      num(out, it.glyph, 0);
      out += '"';
      double k_em = it.scale.to_double();
      // Dividing by the glyph's scale cancels that part of the group matrix: x 5 at scale 1/100 is
      // written as 500, and 500 * k is 5 * s again. Zero is left out because it is the SVG
      // default.
      if (double x = it.x.to_double() / k_em; x != 0) {
        out += " x=\"";
        num(out, x, 1);
        out += '"';
      }
      if (double y = it.y.to_double() / k_em; y != 0) {
        out += " y=\"";
        num(out, y, 1);
        out += '"';
      }
      color(it);
      out += "/>";
    }
    out += "</g>";
  }
  out += "</g></svg>\n";
  return out;
}

}  // namespace platform::texmath

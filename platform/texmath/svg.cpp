// SVG output of a laid-out formula.
#include <charconv>
#include <cmath>

#include "platform/texmath/internal.h"

namespace platform::texmath {
namespace {

// A decimal with up to `places` decimals, without trailing zeros.
void num(std::string& s, double v, int places = 3) {
  static const double pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  long long unit = static_cast<long long>(pow10[places]);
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

std::expected<std::string, std::string> write_svg(const Box& box, Rational scale, std::uint8_t red,
                                                  std::uint8_t green, std::uint8_t blue, std::size_t limit) {
  const BoxData& b = box.data();
  if (!scale.valid() || scale <= Rational(0)) return std::unexpected(std::string("invalid option: scale"));
  if (b.font == nullptr) return std::unexpected(std::string("malformed: empty box"));
  double s = scale.to_double();
  double width = (b.w * scale).to_double();
  double height = ((b.h + b.d) * scale).to_double();
  double top = (b.h * scale).to_double();
  if (!std::isfinite(width) || !std::isfinite(height)) return std::unexpected(std::string("malformed: box size"));
  std::string out;
  out.reserve(256 + b.items.size() * 200);
  // The viewBox is in px; the intrinsic size is the same in points (1 px = 0.75 pt).
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  num(out, width * 0.75);
  out += "pt\" height=\"";
  num(out, height * 0.75);
  out += "pt\" viewBox=\"0 0 ";
  num(out, width);
  out += ' ';
  num(out, height);
  out += "\"><g fill=\"";
  hex_color(out, (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue);
  out += "\" stroke=\"none\">";
  MathFont& font = *b.font;
  for (const Item& it : b.items) {
    if (out.size() > limit) return out;
    double x = it.x.to_double() * s;
    double y = top - it.y.to_double() * s;
    if (it.type == Item::Rule) {
      double h = it.h.to_double() * s;
      out += "<rect x=\"";
      num(out, x);
      out += "\" y=\"";
      num(out, y - h);
      out += "\" width=\"";
      num(out, it.w.to_double() * s);
      out += "\" height=\"";
      num(out, h);
      out += '"';
    } else {
      const std::string& d = font.path(it.glyph);
      if (d.empty()) continue;
      double k = it.scale.to_double() * s;
      out += "<path transform=\"matrix(";
      num(out, k, 7);
      out += " 0 0 ";
      num(out, -k, 7);
      out += ' ';
      num(out, x);
      out += ' ';
      num(out, y);
      out += ")\" d=\"";
      out += d;
      out += '"';
    }
    if (it.color != 0) {
      out += " fill=\"";
      hex_color(out, it.color & 0xFFFFFF);
      out += '"';
    }
    out += "/>";
  }
  out += "</g></svg>\n";
  return out;
}

}  // namespace platform::texmath

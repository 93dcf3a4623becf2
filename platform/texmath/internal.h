#pragma once
// Internal types shared by the parser, the layout and the SVG writer.
#include <hb-ot.h>
#include <hb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/texmath/rational.h"
#include "platform/texmath/texmath.h"

namespace platform::texmath {

enum class Cls : std::uint8_t { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

struct Node;
using List = std::vector<Node>;

enum class Kind : std::uint8_t {
  Char,       // cp
  Group,      // a
  Frac,       // a over b; flag: 1 = with rule; style_override
  Sqrt,       // a = radicand, b = degree (flag 1 when present)
  Delimited,  // cells = segments, delims = left, middles..., right
  BigDelim,   // cp, size (1..4)
  Accent,     // cp = accent, a = base; flag 1 = wide
  OverLine,   // a
  UnderLine,  // a
  OverBrace,  // a (label comes as the atom's limits superscript)
  UnderBrace,
  Space,      // amount in em (flag 0) or mu (flag 1)
  Text,       // text, variant
  Style,      // style_override
  Color,      // color, a
  Array,      // cells (row-major), cols, colspec, env
  Not,        // a (one atom)
  OverSet,    // a = over, b = base
  UnderSet,   // a = under, b = base
  OpName,     // a = name (roman)
  Phantom,    // a; flag: 0 full, 1 vertical only (no width), 2 horizontal only (no height)
  Boxed,      // a, framed
  XArrow,     // cp = arrow; labels as the limits superscript and subscript
  Lap,        // a, with its ink kept; flag: 0 no height or depth (smash), 1 no width, centred (clap),
              // 2 no width, ink to the left (llap), 3 no width, ink to the right (rlap)
  Cancel,     // a, struck through; flag bits: 1 rising stroke (cancel), 2 falling stroke (bcancel)
  RuleBox,    // a = width, height and raise as three Space nodes
  UnderArrow, // cp = arrow, a = base; flag 1: the arrow of \varinjlim and \varprojlim (farther down)
};

// Substack with a colspec is subarray: its one column aligned by the letter,
// its cells in script style.
enum class Env : std::uint8_t { Matrix, Cases, Aligned, Gathered, Array, SmallMatrix, Substack };

struct Node {
  Kind kind = Kind::Char;
  Cls cls = Cls::Ord;
  char32_t cp = 0;
  std::uint8_t flag = 0;
  std::uint8_t style_override = 0;  // 0 none, else style + 1
  std::uint8_t limits = 0;          // 0 default, 1 \limits, 2 \nolimits
  std::uint8_t size = 0;
  bool has_sup = false, has_sub = false;
  std::uint8_t primes = 0;  // x' and x'': primes after the nucleus
  Env env = Env::Matrix;  // Aligned with flag 1: no space between column pairs (alignedat)
  std::uint32_t color = 0;
  int cols = 0;
  Rational amount;
  std::string text;
  std::string colspec;
  List a, b, sup, sub;
  std::vector<List> cells;
  std::vector<char32_t> delims;
  std::vector<std::uint8_t> hlines;  // Array: \hline count above each row, then below the last
};

struct NodeData {
  List list;
};

struct Item {
  // Stroke: a straight line of thickness `scale` from (x, y) to (x + w, y + h).
  enum Type : std::uint8_t { Glyph, Rule, Stroke } type = Glyph;
  std::uint32_t glyph = 0;
  std::uint32_t color = 0;  // 0 = default colour, else 0x01RRGGBB
  Rational x, y;            // glyph origin / rule bottom-left / stroke start; y grows upwards
  Rational scale;           // glyph: em per font unit; stroke: thickness in em
  Rational w, h;            // rule size / stroke extent
};

struct BoxData {
  Rational w, h, d;
  std::vector<Item> items;
  MathFont* font = nullptr;
};

struct GlyphInfo {
  bool loaded = false;
  std::int32_t advance = 0;
  std::int32_t ascent = 0, descent = 0;  // ink extents: above / below baseline
  std::int32_t italic = 0;
  std::int32_t top_accent = 0;
  std::int32_t ink_left = 0, ink_right = 0;
  bool has_path = false;
  std::string path;  // SVG path data in font units, y up
};

// Glyph numbers from the fallback font follow the math font's own: glyph
// g of the fallback is fallback_base() + g, measured in the math font's units.
class MathFont {
 public:
  ~MathFont();
  hb_font_t* hb() const { return font_; }
  int upem() const { return upem_; }
  std::int32_t constant(hb_ot_math_constant_t c) const { return constants_[c]; }
  // Glyph for a character, from the fallback font where the math font has
  // none; 0 when neither has one.
  std::uint32_t glyph_for(char32_t cp) const;
  const GlyphInfo& info(std::uint32_t glyph);
  const std::string& path(std::uint32_t glyph);
  std::uint32_t fallback_base() const { return base_; }

 private:
  friend std::expected<std::shared_ptr<MathFont>, std::string> load_font(std::span<const std::uint8_t> bytes);
  friend std::expected<void, std::string> add_fallback_font(MathFont& font, std::span<const std::uint8_t> bytes);
  // The font that draws a glyph and its number there.
  hb_font_t* owner(std::uint32_t& glyph) const;
  hb_blob_t* blob_ = nullptr;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  hb_blob_t* fallback_blob_ = nullptr;
  hb_face_t* fallback_face_ = nullptr;
  hb_font_t* fallback_ = nullptr;
  std::uint32_t base_ = 0;
  int upem_ = 1000;
  std::int32_t constants_[HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT + 1] = {};
  std::vector<GlyphInfo> glyphs_;
};

// Encodes one code point as UTF-8.
void append_utf8(std::string& out, char32_t cp);

}  // namespace platform::texmath

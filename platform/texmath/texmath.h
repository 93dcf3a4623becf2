#pragma once
// platform::texmath — TeX mathematics layout with an OpenType MATH font.
//
// Four operations, used in this order:
//   1. load_font(bytes)            an OpenType font with a MATH table, parsed from
//                                  memory (the bytes must outlive the font);
//                                  add_fallback_font(font, bytes) adds a font for
//                                  the characters the math font lacks;
//   2. parse(tex)                  TeX math source -> node list;
//   3. layout(font, nodes, display, font_size)
//                                  TeX's math layout rules driven by the MATH table;
//                                  the box metrics are exact fractions per unit of
//                                  font size (em);
//   4. write_svg(box, scale, r, g, b)
//                                  a standalone SVG document; glyph outlines are
//                                  filled paths, each defined once and drawn by
//                                  reference (<use>), rules are rectangles. The viewBox
//                                  is 0 0 width height in px (box x scale); the
//                                  width and height attributes give that size in pt.
//
// A Box refers to the font it was laid out with; the font must outlive it.
//
// Error texts (an argument follows those that end in ": "):
//   "trailing backslash", "unsupported: ", "unknown command: ", "malformed: ",
//   "unmatched delimiter", "invalid OpenType face", "missing glyph for ",
//   "invalid option: ".
//
// Supported input:
//   - letters (math italic), digits, Unicode symbols, + - = < > / | ( ) [ ] , ; : ! ? ' . *
//   - groups {...}, ^ and _ (with \limits / \nolimits), primes x' (superscripts)
//   - \frac \dfrac \tfrac \binom \dbinom \tbinom \sqrt[n]{x}
//   - big operators: \sum \prod \coprod \int \iint \iiint \oint \bigcup \bigcap
//     \bigvee \bigwedge \bigoplus \bigotimes \bigodot \biguplus \bigsqcup
//   - named operators: \sin \cos \tan \cot \sec \csc \arcsin \arccos \arctan \sinh
//     \cosh \tanh \coth \log \ln \lg \exp \lim \liminf \limsup \max \min \sup \inf
//     \det \gcd \deg \dim \hom \ker \arg \Pr, \operatorname{..} and \operatorname*{..}
//   - \left \middle \right with any delimiter (or "."), \big \Big \bigg \Bigg and
//     their l/r/m forms
//   - accents: \hat \check \tilde \acute \grave \dot \ddot \dddot \breve \bar \vec
//     \mathring \widehat \widetilde \overrightarrow \overleftarrow, \overline \underline
//     \overbrace \underbrace
//   - fonts: \mathrm \mathbf \mathit \mathbb \mathcal \mathfrak \mathsf \mathtt
//     \mathnormal \boldsymbol \bm; \text \textrm \textnormal \textbf \textit \textsf
//     \texttt \mbox
//   - styles: \displaystyle \textstyle \scriptstyle \scriptscriptstyle
//   - spacing: \, \: \> \; \! \  ~ \quad \qquad \enspace \thinspace \medspace
//     \thickspace \negthinspace \hspace{dim} (units em ex pt px mm cm in mu)
//   - Greek letters (with var forms), the common relation, binary operator,
//     arrow, delimiter, dots and miscellaneous symbol commands
//   - environments: matrix pmatrix bmatrix Bmatrix vmatrix Vmatrix smallmatrix cases
//     aligned align align* split alignedat alignat gathered gather equation multline
//     (starred forms too) array (column letters l c r and |), with \hline at the start
//     of rows; \tag{..} \tag*{..} (set after the formula or its row), \nonumber \notag
//   - \over \atop \choose, \cfrac, \bmod \pmod \mod \pod, \substack, \phantom
//     \vphantom \hphantom, \boxed, \mathop \mathbin \mathrel \mathord \mathopen
//     \mathclose \mathpunct \mathinner, \xrightarrow[..]{..} and its kin, \kern
//     \mkern \hskip \mskip, {\rm ..} {\bf ..} {\it ..} {\sf ..} {\tt ..} {\cal ..},
//     \mathscr; inside \text: $..$, \(..\), \textbf and the other text fonts
//   - \cancel \bcancel \xcancel, \rule[raise]{width}{height}, the subarray
//     environment (column l or c), \underrightarrow \underleftarrow
//     \underleftrightarrow, \varinjlim \varprojlim
//   - \not, \stackrel \overset \underset \overunderset, \color{c} \textcolor{c}{..} with the
//     named colours, \color[HTML]{RRGGBB}, \color[rgb]{r,g,b}, [RGB] and [gray]
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/texmath/rational.h"

namespace platform::texmath {

class MathFont;
struct NodeData;
struct BoxData;

// An OpenType math font. Glyph data is cached lazily, so one font is used by
// one thread at a time.
std::expected<std::shared_ptr<MathFont>, std::string> load_font(std::span<const std::uint8_t> bytes);

// Gives the math font an OpenType font (no MATH table needed) that supplies
// the glyphs of characters the math font lacks; they are set as plain
// symbols. One fallback per font; the bytes must outlive the font.
std::expected<void, std::string> add_fallback_font(MathFont& font, std::span<const std::uint8_t> bytes);

// A parsed formula.
class NodeList {
 public:
  NodeList();
  ~NodeList();
  NodeList(NodeList&&) noexcept;
  NodeList& operator=(NodeList&&) noexcept;
  const NodeData& data() const { return *data_; }

 private:
  friend std::expected<NodeList, std::string> parse(std::string_view tex);
  std::unique_ptr<NodeData> data_;
};

std::expected<NodeList, std::string> parse(std::string_view tex);

// A laid-out formula. Metrics are in em (units of the font size); height is
// the part above the baseline, depth the part below it.
class Box {
 public:
  Box();
  ~Box();
  Box(Box&&) noexcept;
  Box& operator=(Box&&) noexcept;
  Rational width() const;
  Rational height() const;
  Rational depth() const;
  const BoxData& data() const { return *data_; }

 private:
  friend std::expected<Box, std::string> layout(MathFont& font, const NodeList& nodes, bool display,
                                                Rational font_size_px);
  std::unique_ptr<BoxData> data_;
};

// Lays the formula out in display style (display) or text style. The font
// size in px is used for absolute lengths such as \hspace{2pt}.
std::expected<Box, std::string> layout(MathFont& font, const NodeList& nodes, bool display, Rational font_size_px);

// Writes the box as a standalone SVG document; scale = px per em. Writing
// stops early once the text is longer than `limit` bytes: the result is then
// incomplete, and longer than the limit.
std::expected<std::string, std::string> write_svg(const Box& box, Rational scale, std::uint8_t red,
                                                  std::uint8_t green, std::uint8_t blue,
                                                  std::size_t limit = std::string::npos);

}  // namespace platform::texmath

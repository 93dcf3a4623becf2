/*
 * Runs TeX formulas through parsing, layout and SVG output and checks the results, with one shared
 * font behind nearly all of it. A string becomes nodes, the nodes become a box measured in em, and
 * the box becomes a document; a failure at any stage comes back as a text. Tests that need only
 * the outer size stop at the box's width, height and depth, while the geometry tests turn its
 * items into ink rectangles and compare their edges. Expected geometry mostly comes from laying
 * out a second, simpler formula, so a different math font changes both sides together. The shared
 * font must have its fallback added before its first use, which its accessor takes care of.
 */
#include "platform/texmath/texmath.h"

#include "platform/texmath/internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace tx = platform::texmath;

namespace {

// The file is read on the first call and kept in a static vector. font() calls this while building
// its own static, so the bytes are complete before the font and are destroyed after it; a font
// that refers to them stays valid to the end of the process.
const std::vector<std::uint8_t>& font_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    // A path that cannot be opened gives an empty vector rather than an error here; load_font then
    // answers "invalid OpenType face".
    std::ifstream in(NUV_MATH_FONT_PATH, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// Loads the font on first use and hands the same object to later callers, so tests may compare
// glyph numbers taken from different calls. Code that needs a font in another state has to load
// its own, as FallbackGlyphsAreDrawnAndOneFallbackOnly does.
tx::MathFont& font() {
  static std::shared_ptr<tx::MathFont> f = [] {
    auto loaded = *tx::load_font(font_bytes());
    // Static for the same reason as the main font's bytes: they are finished before the font
    // pointer is and so outlive it. A plain local would be gone once this initializer returns.
    static const std::vector<std::uint8_t> fallback = [] {
      std::ifstream in(NUV_MATH_FALLBACK_FONT_PATH, std::ios::binary);
      return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    // Evaluated once per process, so a failure is reported under whichever test happens to ask for
    // the font first.
    EXPECT_TRUE(tx::add_fallback_font(*loaded, fallback));
    return loaded;
  }();
  return *f;
}

// Outer size of a laid-out formula in em. Depth counts downwards from the baseline as a positive
// number, so the total height is h + d; h itself is negative when everything lies below the
// baseline.
struct Metrics {
  double w, h, d;
};

// Parses and lays out in one step, passing on the text of whichever stage failed. The size of 16
// px does not scale the result, which is in em; it matters only for absolute units, where 16px
// comes out as 1 em.
std::expected<Metrics, std::string> measure(std::string_view tex, bool display = false) {
  auto nodes = tx::parse(tex);
  if (!nodes) return std::unexpected(nodes.error());
  auto box = tx::layout(font(), *nodes, display, tx::Rational(16));
  if (!box) return std::unexpected(box.error());
  return Metrics{box->width().to_double(), box->height().to_double(), box->depth().to_double()};
}

}  // namespace

// Layout adds up many small lengths, so its number type has to be exact, keep one form for equal
// values and report failure through valid() instead of trapping.
TEST(TexmathRational, ExactArithmetic) {
  tx::Rational a(1, 3), b(1, 6);
  EXPECT_EQ(a + b, tx::Rational(1, 2));
  EXPECT_EQ(a - b, tx::Rational(1, 6));
  EXPECT_EQ(a * b, tx::Rational(1, 18));
  EXPECT_EQ(a / b, tx::Rational(2));
  // Equality relies on a normal form: 4/-8 is reduced by 4 and the sign moves to the numerator,
  // giving -1/2.
  EXPECT_EQ(tx::Rational(4, -8), tx::Rational(-1, 2));
  EXPECT_TRUE(tx::Rational(-1, 2) < tx::Rational(1, 3));
  // Division by zero produces an invalid value, so a long computation can be checked once at its
  // end.
  EXPECT_FALSE((a / tx::Rational(0)).valid());
  // Half of INT64_MAX is about 2^62, and its square about 2^124 cannot be held in 64 bits.
  tx::Rational big(INT64_MAX / 2, 1);
  EXPECT_FALSE((big * big).valid());
  // Invalidity is sticky: adding a good value to an overflowed one must not make it look usable
  // again.
  EXPECT_FALSE((big * big + a).valid());
}

// Junk, no bytes at all and a proper text font are refused with one and the same text, so callers
// cannot tell the causes apart by the message.
TEST(TexmathFont, RejectsBytesThatAreNoMathFont) {
  std::vector<std::uint8_t> junk(100, 7);
  auto r = tx::load_font(junk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid OpenType face");
  EXPECT_EQ(tx::load_font({}).error(), "invalid OpenType face");
  // A well-formed font without a MATH table cannot lay out formulas.
  std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
  std::vector<std::uint8_t> text_font(std::istreambuf_iterator<char>(in), {});
  // An unreadable file would give an empty vector, which is rejected with the very text expected
  // below; without this check the test would pass on a machine that lacks the font, proving
  // nothing.
  ASSERT_FALSE(text_font.empty());
  auto loaded = tx::load_font(text_font);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "invalid OpenType face");
}

// The messages are compared whole, since they name the offending piece of input. What is named
// depends on how the argument is read: \hspace{3furlongs} quotes the entire braced argument, while
// the unbraced \kern 3furlongs stops after a two-letter unit and quotes 3fu.
TEST(TexmathParse, ErrorTexts) {
  struct Case {
    const char* tex;
    const char* error;
  } cases[] = {
      {"x+\\", "trailing backslash"},
      {"\\foo", "unknown command: \\foo"},
      {"\\frac{a}{b} + \\nosuch{x}", "unknown command: \\nosuch"},
      {"a \\hline b", "unsupported: \\hline"},
      {"\\begin{tabular}{c}x\\end{tabular}", "unsupported: tabular"},
      {"{x", "unmatched delimiter"},
      {"x}", "unmatched delimiter"},
      {"\\left( x", "unmatched delimiter"},
      {"x \\right)", "unmatched delimiter"},
      {"\\begin{matrix} a \\end{pmatrix}", "unmatched delimiter"},
      {"\\begin{matrix} a", "unmatched delimiter"},
      {"\\frac{a}", "malformed: \\frac"},
      {"\\sqrt", "malformed: \\sqrt"},
      {"x^", "malformed: ^"},
      {"x_", "malformed: _"},
      {"x^1^2", "malformed: double superscript"},
      {"x_1_2", "malformed: double subscript"},
      {"x^2'", "malformed: double superscript"},
      {"x^'", "malformed: '"},
      {"a & b", "malformed: &"},
      {"\\left x \\right)", "malformed: \\left"},
      {"\\color{nosuchcolour}{x}", "invalid option: nosuchcolour"},
      {"\\textcolor[HTML]{GG0000}{x}", "invalid option: GG0000"},
      {"\\begin{array}{cx} a \\end{array}", "invalid option: cx"},
      {"\\hspace{3furlongs}", "invalid option: 3furlongs"},
      {"a \\\\ b", "unsupported: \\\\"},
      {"\\text{a $b}", "unmatched delimiter"},
      {"\\text{a \\foo b}", "unknown command: \\foo"},
      {"\\text{\\textbf{\\nosuch}}", "unknown command: \\nosuch"},
      {"\\text{\\alpha}", "unsupported: \\alpha in text"},
      {"a \\over b \\over c", "malformed: \\over"},
      {"x \\tag{1} \\tag{2}", "malformed: \\tag"},
      {"\\color[rgb]{1,0}{x}", "invalid option: 1,0"},
      {"\\color[RGB]{300,0,0}{x}", "invalid option: 300,0,0"},
      {"\\color[cmyk]{0,0,0,1}{x}", "invalid option: cmyk"},
      {"\\kern 3furlongs", "invalid option: 3fu"},
      {"\\mkern 3pt", "invalid option: 3pt"},
      {"\\substack{a & b}", "malformed: &"},
      {"\\begin{multlined} a \\end{multlined}", "unsupported: multlined"},
      {"x \xff y", "malformed: invalid UTF-8"},
      {"\\begin{subarray}{r} a \\end{subarray}", "invalid option: r"},
      {"\\begin{subarray}{l} a & b \\end{subarray}", "malformed: too many columns"},
      {"\\rule{wide}{1em}", "invalid option: wide"},
      {"\\rule{1em}", "malformed: \\rule"},
  };
  for (const auto& c : cases) {
    auto r = tx::parse(c.tex);
    // An unexpected success has to end the test, because the next line reads error(), which exists
    // only on a failed result.
    ASSERT_FALSE(r) << c.tex;
    EXPECT_EQ(r.error(), c.error) << c.tex;
  }
}

// Expansion has two separate limits. A macro that calls itself runs into the depth limit, while
// the second row is shallow but wide: \a is 16 characters, \b 128, \c 1024, \d 8192, \e 65536, so
// \e\e asks for 131072. A missing macro argument is reported under the macro's own name, here \a.
TEST(TexmathParse, DefinitionsAreBounded) {
  const std::pair<const char*, const char*> rows[] = {
      {"\\def\\a{\\a} \\a", "macro expansion is nested too deeply"},
      {"\\def\\a{xxxxxxxxxxxxxxxx}\\def\\b{\\a\\a\\a\\a\\a\\a\\a\\a}\\def\\c{\\b\\b\\b\\b\\b\\b\\b\\b}"
       "\\def\\d{\\c\\c\\c\\c\\c\\c\\c\\c}\\def\\e{\\d\\d\\d\\d\\d\\d\\d\\d} \\e\\e",
       "macro expansion is too large"},
      {"\\def\\a#1.{#1} \\a x.", "unsupported: \\def with parameters delimited by text"},
      {"\\newcommand{\\a}[2]{#1#2} \\a{x}", "malformed: \\a"},
      {"\\newcommand{x}{y}", "malformed: \\newcommand"},
  };
  for (const auto& [tex, message] : rows) {
    auto r = tx::parse(tex);
    ASSERT_FALSE(r) << tex;
    EXPECT_EQ(r.error(), message) << tex;
  }
  // Another formula does not see the definitions of the one before.
  ASSERT_TRUE(tx::parse("\\newcommand{\\R}{\\mathbb{R}} \\R"));
  // Definitions live for one call of parse; were they kept in shared state, this formula would
  // pick up the \R defined just above.
  EXPECT_FALSE(tx::parse("\\R"));
}

// Five thousand open groups would exhaust the stack of a recursive parser, so a nesting limit has
// to stop it first. The braces balance, which rules out an unmatched delimiter as the cause of the
// error.
TEST(TexmathParse, DeepNestingIsRefusedNotCrashed) {
  std::string deep(5000, '{');
  deep += std::string(5000, '}');
  auto r = tx::parse(deep);
  ASSERT_FALSE(r);
  // Just the prefix is fixed; the rest of the wording may change without breaking the test.
  EXPECT_TRUE(r.error().starts_with("unsupported: ")) << r.error();
}

// The character passes the parser and fails in layout, so this also shows measure() forwarding a
// layout error. The shared font carries its fallback, hence the text appears only when that lacks
// the character too.
TEST(TexmathLayout, MissingGlyph) {
  auto r = measure("\xe4\xb8\xad");  // a CJK character the math font lacks
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "missing glyph for \xe4\xb8\xad");
}

// A broad sweep that catches constructs failing outright or coming out with absurd sizes; exact
// positions are left to the geometry tests.
TEST(TexmathLayout, CommonFormulasLayOut) {
  const char* formulas[] = {
      "x", "x^2 + y^2 = z^2", "\\frac{a}{b}", "\\dfrac{1}{2}", "\\tfrac{1}{2}", "\\binom{n}{k}",
      "\\sqrt{x}", "\\sqrt[3]{x+1}", "\\sum_{i=1}^{n} i", "\\int_0^\\infty e^{-x}\\,dx", "\\prod_k a_k",
      "\\lim_{x \\to 0} \\frac{\\sin x}{x}", "\\left( \\frac{a}{b} \\right)", "\\left\\{ x \\middle| x > 0 \\right\\}",
      "\\big( \\Big[ \\bigg\\{ \\Bigg\\langle", "\\hat{x} \\bar{y} \\vec{v} \\tilde{n} \\dot{a} \\ddot{b}",
      "\\overline{AB} \\underline{cd}", "\\widehat{xyz}", "\\overbrace{a+b}^{n} \\underbrace{c+d}_{m}",
      "\\mathrm{d}x \\mathbf{v} \\mathit{A} \\mathbb{R} \\mathcal{L} \\mathfrak{g} \\mathsf{S} \\mathtt{t}",
      "\\boldsymbol{\\alpha} \\operatorname{rank} A \\operatorname*{argmax}_x f", "\\text{if } x > 0",
      "a\\,b\\:c\\;d\\!e\\quad f\\qquad g\\ h~i", "\\alpha\\beta\\gamma\\Gamma\\Delta\\omega\\varepsilon\\varphi",
      "a \\leq b \\geq c \\neq d \\approx e \\equiv f \\in A \\subset B \\to C \\Rightarrow D",
      "\\begin{matrix} a & b \\\\ c & d \\end{matrix}", "\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix}",
      "\\begin{bmatrix} x \\end{bmatrix} \\begin{Bmatrix} y \\end{Bmatrix}",
      "\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix} \\begin{Vmatrix} v \\end{Vmatrix}",
      "f(x) = \\begin{cases} 1 & x > 0 \\\\ 0 & \\text{otherwise} \\end{cases}",
      "\\begin{aligned} a &= b + c \\\\ d &= e \\end{aligned}", "\\begin{gathered} a \\\\ b \\end{gathered}",
      "\\begin{array}{l|cr} 1 & 2 & 3 \\\\ 4 & 5 & 6 \\end{array}",
      "\\begin{array}{cc} \\hline a & b \\\\ \\hline\\hline c & d \\\\ \\hline \\end{array}", "a \\not= b \\not\\in C \\not\\perp d",
      "\\stackrel{def}{=} \\overset{!}{=} \\underset{x}{\\max}", "\\color{red} x + \\textcolor{blue}{y}",
      "\\color[HTML]{00FF00} z", "f'(x) + g''(x) + h'^2", "\\displaystyle\\sum_i \\textstyle\\sum_i",
      "\\cdots \\ldots \\vdots \\ddots \\infty \\partial \\nabla \\forall \\exists",
      "\\hspace{1em} x \\hspace{-2pt}", "\\sqrt{\\frac{1}{\\sqrt{2}}}", "e^{i\\pi} + 1 = 0",
      "\\left. \\frac{df}{dx} \\right|_{x=0}", "x_{i,j}^{(k)}", "\\iint \\iiint \\oint",
      "\\bigcup_{i} A_i \\bigcap_j B_j \\bigoplus \\bigotimes", "\\{a, b\\} \\| x \\| \\langle u, v \\rangle",
  };
  for (const char* f : formulas) {
    // Both styles are tried because fractions, big operators and limits take different routes in
    // them.
    for (bool display : {false, true}) {
      auto m = measure(f, display);
      ASSERT_TRUE(m) << f << ": " << m.error();
      EXPECT_GT(m->w, 0) << f;
      EXPECT_GT(m->h + m->d, 0) << f;
      // The upper bounds in em are deliberately loose. They catch a runaway glue, scale or
      // delimiter size, not a slightly wrong one.
      EXPECT_LT(m->w, 100) << f;
      EXPECT_LT(m->h + m->d, 20) << f;
    }
  }
}

// Checks orderings rather than values, so they hold for any reasonable math font. In the spacing
// checks, b-a less b leaves the minus, its space on both sides and the a, which must exceed -a,
// where the leading minus is an ordinary symbol without that space.
TEST(TexmathLayout, GeometryFollowsTheConstructs) {
  auto x = *measure("x");
  auto frac = *measure("\\frac{a}{b}", true);
  EXPECT_GT(frac.h, x.h);
  EXPECT_GT(frac.d, x.d);
  auto sq = *measure("x^2");
  EXPECT_GT(sq.h, x.h);
  EXPECT_GT(sq.w, x.w);
  auto sub = *measure("x_2");
  EXPECT_GT(sub.d, x.d);
  auto root = *measure("\\sqrt{x}");
  EXPECT_GT(root.w, x.w);
  EXPECT_GT(root.h, x.h);
  // Measured in display style like frac above, so the radicand is the same fraction and the extra
  // height can come only from the radical.
  auto tall = *measure("\\sqrt{\\frac{a}{b}}", true);
  EXPECT_GT(tall.h, frac.h);
  // Display style is larger than text style.
  auto sum_t = *measure("\\sum_{i=1}^n", false);
  // In display style the limits are stacked above and below the sign; in text style they sit
  // beside it.
  auto sum_d = *measure("\\sum_{i=1}^n", true);
  EXPECT_GT(sum_d.h + sum_d.d, sum_t.h + sum_t.d);
  // Delimiters grow with their contents.
  auto small = *measure("\\left( x \\right)");
  auto big = *measure("\\left( \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right)", true);
  // A nested fraction is more than twice as tall in total as the delimited x, so the parentheses
  // have to follow their contents instead of keeping one size.
  EXPECT_GT(big.h + big.d, 2 * (small.h + small.d));
  auto huge = *measure("\\left( \\begin{matrix} 1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8 \\end{matrix} \\right)");
  EXPECT_GT(huge.h + huge.d, 8);
  // Spacing: relations get more room than juxtaposition.
  EXPECT_GT(measure("a=b")->w, measure("a{=}b")->w);
  // A binary operator at the start is ordinary.
  EXPECT_LT(measure("-a")->w, measure("b-a")->w - measure("b")->w);
  // Matrix rows stack.
  EXPECT_GT(measure("\\begin{matrix} a \\\\ b \\\\ c \\end{matrix}")->h,
            measure("\\begin{matrix} a \\end{matrix}")->h);
}

// Spaces have width but no ink. The widths can be compared this strictly because layout adds them
// as rationals and converts to double at the very end: \, adds 3 mu, \! takes 3 mu away, and the
// sum is exactly zero.
TEST(TexmathLayout, SpacesAndEmptyBoxes) {
  auto q = *measure("\\quad");
  EXPECT_DOUBLE_EQ(q.w, 1.0);
  EXPECT_EQ(q.h + q.d, 0);
  EXPECT_DOUBLE_EQ(measure("\\,\\!")->w, 0.0);
  EXPECT_DOUBLE_EQ(measure("\\hspace{16px}")->w, 1.0);  // layout at 16 px
  // Wholly below the baseline: the box height is negative.
  EXPECT_LT(measure("{}_{.}")->h, 0);
}

// A fraction is the smallest formula that gives both kinds of element: its bar becomes a rect and
// its letters become paths.
TEST(TexmathSvg, DocumentShape) {
  auto nodes = tx::parse("\\frac{a}{b}");
  auto box = tx::layout(font(), *nodes, true, tx::Rational(12));
  ASSERT_TRUE(box);
  // The three numbers are the red, green and blue of the default fill: 255, 0 and 16 are written
  // as ff, 00 and 10.
  auto svg = tx::write_svg(*box, tx::Rational(12), 255, 0, 16);
  ASSERT_TRUE(svg);
  EXPECT_TRUE(svg->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""));
  EXPECT_NE(svg->find("viewBox=\"0 0 "), std::string::npos);
  EXPECT_NE(svg->find("fill=\"#ff0010\""), std::string::npos);
  EXPECT_NE(svg->find("<rect "), std::string::npos);
  EXPECT_NE(svg->find("<path "), std::string::npos);
  // The final 100 shortens the output without being a strict cap on its size: the result is longer
  // than 100 characters yet shorter than the full document. The other changed arguments are
  // colours, which keep their length.
  auto cut = tx::write_svg(*box, tx::Rational(12), 0, 0, 0, 100);
  EXPECT_GT(cut->size(), 100u);
  EXPECT_LT(cut->size(), svg->size());
  // The default fill is black here, so finding blue shows that a colour set in the formula takes
  // precedence over the one passed in.
  auto colored = tx::write_svg(*tx::layout(font(), *tx::parse("\\color{blue}x"), false, 12), 12, 0, 0, 0);
  EXPECT_NE(colored->find("fill=\"#0000ff\""), std::string::npos);
}

// Token soup from a fixed seed: every input either lays out and writes SVG or
// fails with one of the library's texts; nothing crashes.
TEST(TexmathRobustness, RandomInputsFailCleanly) {
  static const char* pieces[] = {
      "x", "2", "+", "=", "{", "}", "^", "_", "'", "&", "\\\\", "\\frac", "\\sqrt", "[", "]", "\\left(",
      "\\right)", "\\middle|", "\\left.", "\\right.", "\\begin{matrix}", "\\end{matrix}", "\\begin{cases}",
      "\\end{cases}", "\\begin{array}{c|l}", "\\end{array}", "\\hat", "\\widehat", "\\overbrace", "\\underbrace",
      "\\mathbb", "\\text{a b}", "\\color{red}", "\\textcolor{blue}", "\\not", "\\stackrel", "\\overset",
      "\\sum", "\\int", "\\limits", "\\nolimits", "\\lim", "\\operatorname", "\\big(", "\\Bigg]", "\\,", "\\!",
      "\\quad", "\\hspace{2pt}", "\\displaystyle", "\\scriptstyle", "\\alpha", "\\binom", "\\overline",
      "\\underline", "\\foo", "\\", " ", "%", "\xce\xb1", "\xe2\x89\xa4", "\\vec", "\\boldsymbol",
  };
  // A home-made generator keeps the inputs identical on all platforms and standard libraries, so a
  // failing formula can be reproduced. Its arithmetic relies on unsigned 32-bit wraparound.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of a generator with a power-of-two modulus repeat after short periods. They are
    // dropped, since the results are used with % and would otherwise show that pattern.
    return seed >> 8;
  };
  // Prefixes a failure may start with. The macro expansion texts are absent because none of the
  // pieces defines a macro; adding \def or \newcommand to them means adding those texts here.
  const char* allowed[] = {"trailing backslash", "unsupported: ", "unknown command: ", "malformed: ",
                           "unmatched delimiter", "missing glyph for ", "invalid option: "};
  int rendered = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string tex;
    // Gives 1 to 14 pieces, so the formula is not empty.
    int n = 1 + int(next() % 14);
    // Pieces are joined without spaces, so neighbours can fuse into new commands: \frac followed
    // by x reads as \fracx. A space between them comes only from the piece that is itself a space.
    for (int k = 0; k < n; ++k) tex += pieces[next() % (sizeof pieces / sizeof pieces[0])];
    std::string error;
    auto nodes = tx::parse(tex);
    if (nodes) {
      // Even rounds use display style and odd ones text style, which sends the soup through both
      // without doubling the run.
      auto box = tx::layout(font(), *nodes, i % 2 == 0, tx::Rational(12));
      if (box) {
        auto svg = tx::write_svg(*box, tx::Rational(12), 0, 0, 0);
        if (svg) {
          ++rendered;
          continue;
        }
        error = svg.error();
      } else {
        error = box.error();
      }
    } else {
      error = nodes.error();
    }
    bool known = false;
    for (const char* a : allowed) known |= error.starts_with(a);
    EXPECT_TRUE(known) << tex << " -> " << error;
  }
  // Guards the test itself: if nearly all inputs ended in errors, layout and SVG output would
  // hardly be exercised, though the checks above would still pass.
  EXPECT_GT(rendered, 100);
}

// Geometry of the laid-out items: ink rectangles in em, y up.
namespace {

// The box of one drawn item, with x0 <= x1 and y0 <= y1 whatever direction the item was built in.
// Ink may differ from the advance width, which is what the slanted-letter tests depend on.
struct Ink {
  double x0, y0, x1, y1;
  std::uint32_t glyph;  // 0 for rules and strokes
  int stroke = 0;       // strokes: 1 rising to the right, -1 falling
};

// A formula as lay() sees it: the same three measures as Metrics plus one rectangle per item, in
// the order of the box's items.
struct Laid {
  double w = 0, h = 0, d = 0;
  std::vector<Ink> ink;
};

// Companion of measure() for tests that look at positions. A failure is recorded here and an empty
// result returned, so the caller goes on; a test that indexes ink must check its size first.
Laid lay(std::string_view tex, bool display = false) {
  auto nodes = tx::parse(tex);
  EXPECT_TRUE(nodes) << tex << ": " << (nodes ? "" : nodes.error());
  if (!nodes) return {};
  auto box = tx::layout(font(), *nodes, display, tx::Rational(16));
  EXPECT_TRUE(box) << tex << ": " << (box ? "" : box.error());
  if (!box) return {};
  const tx::BoxData& b = box->data();
  Laid out{b.w.to_double(), b.h.to_double(), b.d.to_double(), {}};
  for (const tx::Item& it : b.items) {
    double x = it.x.to_double(), y = it.y.to_double();
    // A rule's y is its bottom edge, so the height is added upwards.
    if (it.type == tx::Item::Rule) {
      out.ink.push_back({x, y, x + it.w.to_double(), y + it.h.to_double(), 0});
      continue;
    }
    // A stroke runs from (x, y) by a signed offset. Taking min and max orders the corners, which
    // loses the direction, so the sign is kept apart: equal signs of w and h mean rising, as with
    // (2, 1) or (-2, -1), and (2, -1) is falling.
    if (it.type == tx::Item::Stroke) {
      const double w = it.w.to_double(), h = it.h.to_double();
      out.ink.push_back({std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h), 0,
                         (w > 0) == (h > 0) ? 1 : -1});
      continue;
    }
    const tx::GlyphInfo& gi = font().info(it.glyph);
    double k = it.scale.to_double();
    // Glyph extents are in em at full size and are multiplied by the item's scale: an ascent of
    // 0.5 at scale 0.7 puts the top 0.35 above y. Descent is a distance downwards, hence
    // subtracted.
    out.ink.push_back({x + gi.ink_left * k, y - gi.descent * k, x + gi.ink_right * k, y + gi.ascent * k, it.glyph});
  }
  return out;
}

// Rules and strokes have number 0, so asking for glyph 0 finds those.
bool has_glyph(const Laid& l, std::uint32_t g) {
  return std::any_of(l.ink.begin(), l.ink.end(), [g](const Ink& i) { return i.glyph == g; });
}

// The union of the ink of the items whose glyphs `sub` uses, or (with
// `others`) of those whose glyphs it does not use.
Ink part(const Laid& l, std::string_view sub, bool others = false) {
  // The fragment is laid out by itself merely to learn its glyph numbers; its positions are
  // ignored. Matching by number merges repeated letters and misses a glyph that layout replaces
  // with another variant, so the formulas in these tests use distinct letters for the parts they
  // compare.
  Laid s = lay(sub);
  // Starts inside out so that the first match sets all four edges. If nothing matches, this
  // inverted rectangle is what the caller gets.
  Ink u{1e9, 1e9, -1e9, -1e9, 0};
  for (const Ink& i : l.ink) {
    // One comparison serves both modes: with others false it skips glyphs that are not in the
    // fragment, with others true it skips those that are.
    if (has_glyph(s, i.glyph) == others) continue;
    u.x0 = std::min(u.x0, i.x0);
    u.y0 = std::min(u.y0, i.y0);
    u.x1 = std::max(u.x1, i.x1);
    u.y1 = std::max(u.y1, i.y1);
  }
  return u;
}

// HarfBuzz returns the constant in font units; dividing by the units per em makes it comparable
// with ink. With 1000 units to the em, 150 becomes 0.15.
double constant(hb_ot_math_constant_t c) {
  return hb_ot_math_get_constant(font().hb(), c) / double(font().upem());
}

}  // namespace

// Letters such as f and V lean out of their advance width. The box has to include that overhang,
// or an image cut to the box would clip them.
TEST(TexmathGeometry, InkStaysInsideTheBox) {
  const char* formulas[] = {"V", "W", "Y", "f", "fV", "f(V)", "V^2", "T^2", "f^{(n)}", "x_f", "\\int f",
                            "\\widehat{ABC}", "\\widetilde{xyz}", "\\overrightarrow{AB}", "\\overbrace{a+b+c}^{n}",
                            "\\underbrace{x+y}_{k}", "\\sqrt{V}", "\\frac{f}{W}", "\\mathcal{F}", "\\boxed{W}"};
  for (const char* f : formulas)
    for (bool display : {false, true}) {
      Laid l = lay(f, display);
      // The margin of 1e-9 absorbs the rounding of the conversion to double and nothing more. The
      // lower edge is compared with -d, as depth is positive downwards.
      for (const Ink& i : l.ink) {
        EXPECT_GE(i.x0, -1e-9) << f;
        EXPECT_LE(i.x1, l.w + 1e-9) << f;
        EXPECT_LE(i.y1, l.h + 1e-9) << f;
        EXPECT_GE(i.y0, -l.d - 1e-9) << f;
      }
    }
}

// The base's ink must end before the next ink starts, which needs the slant of the letter to be
// added to its width. The prime is looked up as {}' because it needs a base to be attached to, and
// an empty one adds no glyph.
TEST(TexmathGeometry, ScriptsAndNeighboursClearSlantedLetters) {
  struct Case {
    const char* tex;
    const char* base;
    const char* next;
  } cases[] = {{"V^2", "V", "2"}, {"T^2", "T", "2"}, {"W^{n}", "W", "n"}, {"f^{(n)}", "f", "("},
               {"f(V)", "f", "("}, {"V(x)", "V", "("}, {"Y'", "Y", "{}'"}};
  for (const auto& c : cases) {
    Laid l = lay(c.tex);
    EXPECT_GE(part(l, c.next).x0, part(l, c.base).x1) << c.tex;
  }
}

// An accent is chosen by the width of its base. Hats and tildes come in the sizes the font offers
// and may be narrower, while arrows are assembled to the full width and are therefore also checked
// from below.
TEST(TexmathGeometry, WideAccentsFitTheirBase) {
  struct Case {
    const char* tex;
    const char* base;
    bool exact;  // arrows are built to the base's width
  } cases[] = {{"\\widetilde{xyz}", "xyz", false}, {"\\widehat{ABC}", "ABC", false}, {"\\widehat{AB}", "AB", false},
               {"\\widetilde{abcdef}", "abcdef", false}, {"\\overrightarrow{AB}", "AB", true},
               {"\\overleftarrow{ABCD}", "ABCD", true}, {"\\overrightarrow{x+y+z}", "x+y+z", true}};
  for (const auto& c : cases) {
    Laid l = lay(c.tex);
    // Everything that is not a letter of the base counts as the accent, so an arrow made of
    // several pieces is measured as one.
    Ink base = part(l, c.base), acc = part(l, c.base, true);
    // The limit is the base's layout width, not its ink, because that is the width the accent has
    // to cover.
    double base_w = lay(c.base).w;
    EXPECT_LE(acc.x1 - acc.x0, base_w + 1e-6) << c.tex;
    if (c.exact) {
      EXPECT_NEAR(acc.x1 - acc.x0, base_w, 0.06) << c.tex;
    }
    EXPECT_GT(acc.y0, base.y1) << c.tex;  // above the base's ink
  }
}

// The distance between brace and body comes from the font's MATH table: the gap-below constant
// applies to a brace over the body, the gap-above constant to one under it.
TEST(TexmathGeometry, BracesSitAtTheFontsGap) {
  double gap_below = constant(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_BELOW_MIN);
  double gap_above = constant(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_ABOVE_MIN);
  for (bool display : {false, true}) {
    Laid over = lay("\\overbrace{a+b+c}^{n}", display);
    // Excluding the letters of body and label together leaves the brace alone, however many pieces
    // it is built from.
    Ink body = part(over, "a+b+c"), label = part(over, "n"), brace = part(over, "a+b+cn", true);
    EXPECT_NEAR(brace.y0 - body.y1, gap_below, 0.01);
    EXPECT_NEAR(brace.x1 - brace.x0, lay("a+b+c", display).w, 0.02);
    EXPECT_GT(label.y0, brace.y1);
    Laid under = lay("\\underbrace{a+b+c}_{n}", display);
    body = part(under, "a+b+c");
    label = part(under, "n");
    brace = part(under, "a+b+cn", true);
    EXPECT_NEAR(body.y0 - brace.y1, gap_above, 0.01);
    EXPECT_LT(label.y1, brace.y0);
  }
}

// \binom does not size its parentheses as \left and \right do: they depend on the style alone. In
// text style they are no taller than the stretched pair, in display style at least 2.39 em in
// total.
TEST(TexmathGeometry, GeneralizedFractionsUseFixedDelimiterSizes) {
  auto text_binom = *measure("\\binom{n}{k}");
  auto text_frac = *measure("\\left(\\frac{n}{k}\\right)");
  EXPECT_LE(text_binom.h + text_binom.d, text_frac.h + text_frac.d + 1e-9);
  auto display_binom = *measure("\\binom{n}{k}", true);
  EXPECT_GE(display_binom.h + display_binom.d, 2.39);
  EXPECT_GT(display_binom.h + display_binom.d, text_binom.h + text_binom.d + 0.5);
  // \\tbinom inside a display formula is the text-style one.
  auto t_in_display = *measure("\\tbinom{n}{k}", true);
  // The style command overrides the surrounding display style, so the total height has to equal
  // that of \binom in text.
  EXPECT_NEAR(t_in_display.h + t_in_display.d, text_binom.h + text_binom.d, 1e-9);
}

// A prime is put into the superscript of its base, so a subscript stands under it rather than
// behind it, and an explicit superscript continues the same list after it.
TEST(TexmathGeometry, PrimesAreSuperscripts) {
  // x'_1: the subscript sits where it does in x_1, below the prime.
  Laid primed = lay("x'_1"), plain = lay("x_1");
  Ink sub = part(primed, "1"), prime = part(primed, "{}'");
  EXPECT_NEAR(sub.x0, part(plain, "1").x0, 1e-9);
  // The 1 starts left of the prime's right edge, so the two are stacked; had the prime been part
  // of the base, the 1 would come after it.
  EXPECT_LT(sub.x0, prime.x1);
  EXPECT_LT(sub.y1, prime.y0);
  // y'^2: the 2 is on the superscript baseline of y^2, after the prime.
  Laid ps = lay("y'^2"), sq = lay("y^2");
  EXPECT_NEAR(part(ps, "2").y0, part(sq, "2").y0, 1e-9);
  EXPECT_GE(part(ps, "2").x0, part(ps, "{}'").x1);
  // Several primes are one glyph.
  EXPECT_EQ(lay("f''").ink.size(), 2u);
  // The prime is raised like a superscript: above the x-height.
  EXPECT_GT(part(lay("x'"), "{}'").y0, part(lay("x"), "x").y1 * 0.8);
}

TEST(TexmathGeometry, OperatorLimitsAndArrowSpacing) {
  // \\ker, \\hom and \\arg keep their subscripts beside them in display style.
  for (const char* op : {"\\ker_x", "\\hom_x", "\\arg_x"}) {
    Laid l = lay(op, true);
    // The name is set upright and the subscript in italics, so they use different glyphs and can
    // be told apart even where both contain an x.
    EXPECT_GT(part(l, "x").x0, part(l, "x", true).x1) << op;
  }
  // \max does contain an x, but an upright one; searching for the italic x finds just the limit,
  // which has to lie below the name.
  Laid max = lay("\\max_x", true);
  EXPECT_LT(part(max, "x").y1, part(max, "x", true).y0);
  // \\implies and \\iff carry a thick space (5 mu) on either side.
  EXPECT_NEAR(measure("a\\implies b")->w - measure("a\\Longrightarrow b")->w, 10.0 / 18.0, 1e-9);
  // 5 mu on each side make 10 mu, and 18 mu are one em, so the difference is 10/18, about 0.556
  // em.
  EXPECT_NEAR(measure("a\\iff b")->w - measure("a\\Longleftrightarrow b")->w, 10.0 / 18.0, 1e-9);
}

// Wider in scope than CommonFormulasLayOut and with tighter bounds: the lower limit of 0.3 em also
// catches a command that is accepted but drops its contents.
TEST(TexmathCoverage, EverydayLatexRenders) {
  const char* formulas[] = {
      "a \\over b", "n \\choose k", "a \\atop b", "{a+b \\over c} + 1", "x \\bmod y", "a \\equiv b \\pmod{n}",
      "a \\equiv b \\mod{n}", "a \\pod{m}", "{\\rm d}x", "{\\bf v} \\cdot {\\it w}", "{\\sf A}{\\tt b}{\\cal C}",
      "\\begin{align} a &= b \\\\ c &= d \\end{align}", "\\begin{align*} f(x) &= x^2 \\nonumber \\end{align*}",
      "\\begin{equation} E = mc^2 \\tag{1} \\end{equation}", "\\begin{equation*} x \\end{equation*}",
      "\\begin{split} a &= b + c \\\\ &= d \\end{split}", "\\begin{alignedat}{2} a &= b & c &= d \\end{alignedat}",
      "\\begin{alignat*}{2} x &= 1 & y &= 2 \\end{alignat*}", "\\begin{gather} a \\\\ b \\end{gather}",
      "\\left( \\begin{smallmatrix} a & b \\\\ c & d \\end{smallmatrix} \\right)", "x^2 \\tag{2.1}", "x \\tag*{A}",
      "a = b \\notag", "\\cfrac{1}{1 + \\cfrac{1}{x}}", "A \\xrightarrow{f} B", "A \\xleftarrow[g]{} B",
      "A \\xrightarrow[under]{over} B", "X \\xRightarrow{\\text{long label}} Y", "\\sum_{\\substack{0 < i < m \\\\ 0 < j < n}} P(i, j)",
      "\\phantom{x} y", "\\sqrt{\\vphantom{b} a}", "a \\hphantom{bbb} c", "\\boxed{E = mc^2}",
      "\\mathop{\\rm sn}_{x}", "a \\mathbin{\\#} b", "a \\mathrel{\\sim} b", "\\mathscr{L}", "a \\kern 1em b",
      "a \\kern-0.5em b", "a \\mkern 18mu b", "a \\hskip 2pt b", "a \\mskip 3mu b", "a \\hspace{1cm} b",
      "\\text{for all $x > 0$}", "\\text{if \\textbf{bold} and \\textit{it}}", "\\text{a \\(x\\) b}",
      "\\text{50\\% \\quad off}", "\\color[rgb]{1,0,0} x", "\\color[HTML]{FF8800} y", "\\textcolor[RGB]{0,128,0}{z}",
      "\\color[gray]{0.5} w", "a \\implies b \\iff c", "\\ker f \\hom(A, B) \\arg z",
      "\\varGamma \\varDelta \\varOmega", "\\iiiint_V f", "\\injlim_{i} A_i", "\\idotsint_V f",
      "\\pmb{x}", "\\overleftrightarrow{AB}", "\\overparen{abc}",
      "f(x) = \\begin{dcases} \\frac{1}{2} & x > 0 \\\\ 0 & x \\le 0 \\end{dcases}",
      "\\projlim_{i} A_i", "\\cancel{x} + \\bcancel{y} + \\xcancel{z}", "a\\rule{1em}{0.5em}b",
      "\\sum_{\\begin{subarray}{l} i<n \\\\ j<m \\end{subarray}} a_{ij}", "\\underrightarrow{AB}",
      "\\overunderset{a}{b}{=}", "\\blacklozenge \\bigstar", "\\varinjlim_i A_i \\varprojlim_j B_j",
  };
  for (const char* f : formulas)
    for (bool display : {false, true}) {
      auto m = measure(f, display);
      ASSERT_TRUE(m) << f << ": " << m.error();
      EXPECT_GT(m->w, 0.3) << f;
      EXPECT_LT(m->w, 30) << f;
      EXPECT_GT(m->h + m->d, 0.3) << f;
      EXPECT_LT(m->h + m->d, 8) << f;
    }
}

TEST(TexmathCoverage, NewFormsMatchTheirEquivalents) {
  // Two spellings count as equal when width, height and depth agree in the given style. That does
  // not compare ink, so two formulas of equal size but different glyphs would pass.
  auto same = [](const char* a, const char* b, bool display) {
    auto x = *measure(a, display), y = *measure(b, display);
    EXPECT_NEAR(x.w, y.w, 1e-9) << a << " vs " << b;
    EXPECT_NEAR(x.h, y.h, 1e-9) << a << " vs " << b;
    EXPECT_NEAR(x.d, y.d, 1e-9) << a << " vs " << b;
  };
  for (bool display : {false, true}) {
    same("a \\over b", "\\frac{a}{b}", display);
    same("{n \\choose k}", "\\binom{n}{k}", display);
    // The braces limit what \over splits; without them x + a would become the numerator.
    same("x + {a \\over b}", "x + \\frac{a}{b}", display);
    same("{\\rm d}x", "\\mathrm{d}x", display);
    same("{\\bf v}", "\\mathbf{v}", display);
    same("\\mathscr{L}", "\\mathcal{L}", display);
    same("a \\mathbin{\\times} b", "a \\times b", display);
    same("a \\mathrel{\\sim} b", "a \\sim b", display);
    same("\\begin{align*} a &= b \\end{align*}", "\\begin{aligned} a &= b \\end{aligned}", display);
    same("\\begin{equation} x \\end{equation}", "\\begin{gathered} x \\end{gathered}", display);
    // Definitions made in the formula expand to what they stand for.
    same("\\newcommand{\\R}{\\mathbb{R}} x \\in \\R", "x \\in \\mathbb{R}", display);
    same("\\newcommand\\norm[1]{\\left\\|#1\\right\\|} \\norm{v}", "\\left\\|v\\right\\|", display);
    // The first parameter has the default i, so \p{x} gives x_{i}, while \p[j]{y} replaces it and
    // gives y_{j}.
    same("\\newcommand{\\p}[2][i]{#2_{#1}} \\p{x} + \\p[j]{y}", "x_{i} + y_{j}", display);
    same("\\renewcommand{\\v}{\\mathbf{v}} \\v", "\\mathbf{v}", display);
    same("\\def\\f#1#2{#1^{#2}} \\f{a}{b}", "a^{b}", display);
    same("\\DeclareMathOperator{\\Tr}{Tr} \\Tr A", "\\operatorname{Tr} A", display);
    same("\\DeclareMathOperator*{\\argmax}{arg\\,max} \\argmax_x f", "\\operatorname*{arg\\,max}_x f", display);
    // \genfrac names what \frac, \binom and their styled forms are made of.
    same("\\genfrac{}{}{}{}{a}{b}", "\\frac{a}{b}", display);
    // A thickness of 0pt removes the bar, whereas the empty one above keeps the font's own. The
    // fourth argument picks the style, 0 for display and 1 for text, and leaves it to the context
    // when empty.
    same("\\genfrac{(}{)}{0pt}{}{n}{k}", "\\binom{n}{k}", display);
    same("\\genfrac{}{}{}{0}{a}{b}", "\\dfrac{a}{b}", display);
    same("\\genfrac{(}{)}{0pt}{1}{n}{k}", "\\tbinom{n}{k}", display);
    // dcases is cases with its cells in display style.
    same("\\begin{dcases} \\frac{a}{b} & x \\end{dcases}",
         "\\begin{cases} \\displaystyle\\frac{a}{b} & \\displaystyle x \\end{cases}", display);
    // A superscript prime is the prime glyph as it stands, as in TeX.
    same("h^{\\prime}", "h'", display);
    same("h^\\prime", "h'", display);
    same("f^{\\prime\\prime}", "f''", display);
    same("y^{\\prime}_1", "y'_1", display);
  }
  EXPECT_NEAR(measure("\\kern1em")->w, 1, 1e-9);
  // 18 mu are one em, so this must equal \kern1em.
  EXPECT_NEAR(measure("\\mkern18mu")->w, 1, 1e-9);
  EXPECT_NEAR(measure("\\hskip 2em")->w, 2, 1e-9);
  // Phantoms take the room of their contents without ink.
  EXPECT_NEAR(measure("a\\phantom{xyz}a")->w, measure("a{xyz}a")->w, 1e-9);
  EXPECT_TRUE(lay("\\phantom{xyz}").ink.empty());
  // \vphantom is the counterpart of \hphantom: it keeps height and depth and drops the width,
  // while \hphantom keeps the width alone, so the x beside it still decides the height.
  auto vp = *measure("\\vphantom{\\frac{a}{b}}", true), frac = *measure("\\frac{a}{b}", true);
  EXPECT_EQ(vp.w, 0);
  EXPECT_NEAR(vp.h, frac.h, 1e-9);
  EXPECT_NEAR(measure("x\\hphantom{\\frac{a}{b}}", true)->h, measure("x")->h, 1e-9);
  // Smash keeps the ink but takes no height or depth: a radical over it is
  // as short as over nothing tall. The laps keep the ink and take no width,
  // so what follows is drawn over them.
  EXPECT_LT(measure("\\sqrt{\\smash{\\frac{a}{b}}}", true)->h, measure("\\sqrt{\\frac{a}{b}}", true)->h - 0.2);
  EXPECT_EQ(lay("\\smash{y}").ink.size(), 1u);
  // All five letters are drawn although abc takes no room. Comparing with the plain xabcy shows
  // the missing width, and the ink count shows that nothing was dropped.
  for (const char* l : {"x\\mathclap{abc}y", "x\\mathllap{abc}y", "x\\mathrlap{abc}y"}) {
    EXPECT_LT(measure(l)->w, measure("xabcy")->w - 0.3) << l;
    EXPECT_EQ(lay(l).ink.size(), 5u) << l;
  }
  same("x\\mathstrut", "x\\vphantom{(}", false);
  // A boxed formula is framed by four rules around its contents.
  Laid boxed = lay("\\boxed{x}");
  int rules = 0;
  // The x has a non-zero glyph number, so counting zeros counts the frame's sides.
  for (const Ink& i : boxed.ink) rules += i.glyph == 0;
  EXPECT_EQ(rules, 4);
  EXPECT_GT(boxed.w, measure("x")->w + 0.5);
  // \\mathop takes limits in display style.
  Laid op = lay("\\mathop{\\rm sn}_{x}", true);
  EXPECT_LT(part(op, "x").y1, part(op, "x", true).y0);
  // Extensible arrows grow with their labels and keep them above and below.
  EXPECT_GT(measure("\\xrightarrow{\\text{a long label}}")->w, measure("\\xrightarrow{f}")->w + 2);
  Laid xa = lay("\\xrightarrow[u]{o}");
  // Leaving out both labels yields the arrow with all its pieces.
  Ink arrow = part(xa, "uo", true);
  EXPECT_GT(part(xa, "o").y0, arrow.y1);
  EXPECT_LT(part(xa, "u").y1, arrow.y0);
  EXPECT_GE(arrow.x1 - arrow.x0, part(xa, "o").x1 - part(xa, "o").x0);
  // Mathematics inside text is laid out as mathematics.
  EXPECT_GT(measure("\\text{for all $x$}")->w, measure("\\text{for all }")->w);
  // The code points tell how the letter was set: 0x1D465 is the mathematical italic x, which shows
  // that $x$ left text mode, and 0x1D41B is the bold b.
  EXPECT_TRUE(has_glyph(lay("\\text{for $x$}"), font().glyph_for(0x1D465)));
  EXPECT_TRUE(has_glyph(lay("\\text{a \\textbf{b}}"), font().glyph_for(0x1D41B)));
  // A tag follows the formula.
  EXPECT_GT(measure("x \\tag{1}")->w, measure("x")->w + 2);
  // smallmatrix is smaller than matrix.
  EXPECT_LT(measure("\\begin{smallmatrix} a & b \\\\ c & d \\end{smallmatrix}")->h,
            measure("\\begin{matrix} a & b \\\\ c & d \\end{matrix}")->h);
  // \\cfrac keeps display-style parts inside text style.
  EXPECT_GT(measure("\\cfrac{a}{b}")->h, measure("\\frac{a}{b}")->h);
}

// Components are brought to bytes with rounding to the nearest: 0.5 * 255 is 127.5, written as 80.
// Integer RGB values pass unchanged, 128 being 80 as well, and blanks after the commas are
// accepted.
TEST(TexmathSvg, ColourModels) {
  struct Case {
    const char* tex;
    const char* fill;
  } cases[] = {{"\\color[rgb]{1,0,0} x", "#ff0000"}, {"\\color[RGB]{0,128,255} x", "#0080ff"},
               {"\\color[gray]{0.5} x", "#808080"}, {"\\color[HTML]{FF8800} x", "#ff8800"},
               {"\\textcolor[rgb]{0, 0.5, 1}{x}", "#0080ff"}};
  for (const auto& c : cases) {
    auto box = tx::layout(font(), *tx::parse(c.tex), false, 12);
    ASSERT_TRUE(box) << c.tex;
    auto svg = tx::write_svg(*box, 12, 0, 0, 0);
    EXPECT_NE(svg->find(std::string("fill=\"") + c.fill + "\""), std::string::npos) << c.tex << "\n" << *svg;
  }
}

// The commands of the table are set as TeX sets them: each row names a
// formula and the geometry that TeX gives it.
TEST(TexmathGeometry, StrikesRulesArrowsAndStacks) {
  const double em_pt = 0.1;  // 1 pt at 10 pt to the em
  // Strokes: \cancel rises, \bcancel falls, \xcancel does both; each covers
  // the contents' ink and leaves their width to the neighbours.
  struct Strike {
    const char* tex;
    int rising, falling;
  } strikes[] = {{"1\\cancel{x}2", 1, 0}, {"1\\bcancel{x+y}2", 0, 1}, {"1\\xcancel{abc}2", 1, 1}};
  for (const auto& c : strikes) {
    Laid l = lay(c.tex);
    int rising = 0, falling = 0;
    // The conditional picks the counter and the comparison adds 1 or 0, so glyphs and rules, whose
    // stroke is 0, go to falling but add nothing.
    for (const Ink& i : l.ink) (i.stroke > 0 ? rising : falling) += i.stroke != 0;
    EXPECT_EQ(rising, c.rising) << c.tex;
    EXPECT_EQ(falling, c.falling) << c.tex;
    std::string body(c.tex);
    // Takes the text between the first { and the last }: in 1\cancel{x}2 these are at 8 and 10, so
    // one character from 9 on, the x.
    body = body.substr(body.find('{') + 1, body.rfind('}') - body.find('{') - 1);
    Ink ink = part(l, body), strokes{1e9, 1e9, -1e9, -1e9, 0};
    for (const Ink& i : l.ink)
      if (i.stroke) strokes = {std::min(strokes.x0, i.x0), std::min(strokes.y0, i.y0), std::max(strokes.x1, i.x1),
                               std::max(strokes.y1, i.y1), 0};
    // The strokes must reach past the contents on all four sides, while the width check below
    // shows that this overhang does not push the neighbours apart.
    EXPECT_LT(strokes.x0, ink.x0) << c.tex;
    EXPECT_GT(strokes.x1, ink.x1) << c.tex;
    EXPECT_LT(strokes.y0, ink.y0) << c.tex;
    EXPECT_GT(strokes.y1, ink.y1) << c.tex;
    EXPECT_NEAR(l.w, measure("1{" + body + "}2")->w, 1e-9) << c.tex;
  }
  // \rule: a solid box of the given size, raised by the optional amount; of
  // zero width it is an invisible strut.
  struct RuleCase {
    const char* tex;
    // Expected sizes in em. The row with 10pt holds zeros because it is compared with converted
    // points instead.
    double w, h, d;
    std::size_t rules;
  } rules[] = {{"\\rule{1em}{0.5em}", 1, 0.5, 0, 1},
               {"\\rule[-0.25em]{2em}{1em}", 2, 0.75, 0.25, 1},
               {"\\rule[3pt]{10pt}{2pt}", 0, 0, 0, 1},
               {"\\rule{0pt}{2em}", 0, 2, 0, 0}};
  for (const auto& c : rules) {
    Laid l = lay(c.tex);
    EXPECT_EQ(l.ink.size(), c.rules) << c.tex;
    // Needs both conditions: \rule{0pt}{2em} also mentions pt but draws nothing, so it has no
    // ink[0] and takes the ordinary comparison.
    if (std::string_view(c.tex).find("pt") != std::string_view::npos && c.rules) {
      // Points are absolute: at 16 px to the em, 10 pt is 10 * 96 / 72.27 px.
      EXPECT_NEAR(l.w, 10 * 96 / 72.27 / 16, 1e-9) << c.tex;
      // The optional argument lifts the bottom edge: 3 pt are about 3.98 px, or 0.249 em; the
      // width of 10 pt comes to about 0.830 em.
      EXPECT_NEAR(l.ink[0].y0, 3 * 96 / 72.27 / 16, 1e-9) << c.tex;
      continue;
    }
    EXPECT_NEAR(l.w, c.w, 1e-9) << c.tex;
    // A negative shift splits the box at the baseline: 1em of height lowered by 0.25em leaves 0.75
    // above and 0.25 below.
    EXPECT_NEAR(l.h, c.h, 1e-9) << c.tex;
    EXPECT_NEAR(l.d, c.d, 1e-9) << c.tex;
  }
  // Under-arrows: the arrow spans the base's width, 1.3 pt below its depth.
  for (const char* tex : {"\\underrightarrow{AB}", "\\underleftarrow{x+y}", "\\underleftrightarrow{xyzw}"}) {
    for (bool display : {false, true}) {
      std::string body(tex);
      body = body.substr(body.find('{') + 1, body.size() - body.find('{') - 2);
      Laid l = lay(tex, display), base = lay(body, display);
      Ink arrow = part(l, body, true);
      EXPECT_NEAR(arrow.x1 - arrow.x0, base.w, 0.08) << tex;
      EXPECT_LT(arrow.y1, part(l, body).y0) << tex;
      // 1.3 pt at 0.1 em each is 0.13 em; the arrow's own thickness makes the depth strictly
      // greater.
      EXPECT_GT(l.d, base.d + 1.3 * em_pt) << tex;
      // Nothing is added above the base, so the height must not change.
      EXPECT_NEAR(l.h, base.h, 1e-9) << tex;
    }
  }
  // \overunderset is \overset above \underset on the same base.
  for (bool display : {false, true}) {
    // The letters on both sides make the spacing visible: if the stack stopped being a relation,
    // the total width would shrink.
    auto both = *measure("x\\overunderset{a}{b}{=}y", display);
    auto over = *measure("x\\overset{a}{=}y", display), under = *measure("x\\underset{b}{=}y", display);
    EXPECT_NEAR(both.h, over.h, 1e-9);
    EXPECT_NEAR(both.d, under.d, 1e-9);
    EXPECT_NEAR(both.w, over.w, 1e-9);  // a relation still: the same spacing
  }
  // subarray: one column in script style, left-aligned or centred; the
  // centred one is \substack.
  Laid left = lay("\\begin{subarray}{l} y \\\\ zzz \\end{subarray}");
  Laid centred = lay("\\begin{subarray}{c} y \\\\ zzz \\end{subarray}");
  // The wider row fills the column, so zzz sits in the same place under either alignment and only
  // the short y moves.
  EXPECT_NEAR(part(left, "zzz").x0, part(centred, "zzz").x0, 0.03);
  EXPECT_LT(part(left, "y").x0, part(centred, "y").x0 - 0.1);
  EXPECT_NEAR(measure("\\sum_{\\begin{subarray}{c} i<n \\\\ j \\end{subarray}}", true)->d,
              measure("\\sum_{\\substack{i<n \\\\ j}}", true)->d, 1e-9);
  EXPECT_NEAR(lay("\\begin{subarray}{c} x \\end{subarray}").h, lay("\\scriptstyle x").h, 0.3);
  // Script style makes even a single x narrower than in running text.
  EXPECT_LT(lay("\\begin{subarray}{c} x \\end{subarray}").w, lay("x").w);
  // \varinjlim and \varprojlim: lim over an arrow, an operator with limits
  // in display style and the arrow pointing right or left.
  for (const char* op : {"\\varinjlim", "\\varprojlim"}) {
    Laid d = lay(std::string(op) + "_{k}", true);
    // lim is looked up in its upright form, and what remains after removing it and k is the arrow.
    // The checks then require the order lim, arrow, k from top to bottom.
    Ink lim = part(d, "\\mathrm{lim}"), k = part(d, "k"), arrow = part(d, "\\mathrm{lim}k", true);
    EXPECT_LT(arrow.y1, lim.y0) << op;
    EXPECT_LT(k.y1, arrow.y0) << op;
    EXPECT_NEAR(arrow.x1 - arrow.x0, lim.x1 - lim.x0, 0.1) << op;
  }
  EXPECT_NEAR(measure("\\varinjlim")->w, measure("\\underrightarrow{\\mathrm{lim}}")->w, 1e-9);
  // Symbols the math font lacks come from the fallback font, at text size.
  for (const char* sym : {"\\blacklozenge", "\\bigstar"}) {
    Laid l = lay(sym);
    // Stops here if the symbol did not give exactly one item, as the next lines read ink[0].
    ASSERT_EQ(l.ink.size(), 1u) << sym;
    // Both fonts share one range of glyph numbers: those from fallback_base() on belong to the
    // fallback, smaller ones to the math font.
    EXPECT_GE(l.ink[0].glyph, font().fallback_base()) << sym;
    EXPECT_GT(l.h, 0.4) << sym;
    EXPECT_LT(l.h + l.d, 1.2) << sym;
  }
  EXPECT_EQ(font().glyph_for(0x1D465), lay("x").ink[0].glyph);
  EXPECT_LT(font().glyph_for(0x1D465), font().fallback_base());
}

TEST(TexmathFont, FallbackGlyphsAreDrawnAndOneFallbackOnly) {
  // Needs a font of its own, since the shared one already has its fallback and would find the
  // star.
  auto own = *tx::load_font(font_bytes());
  // The bytes in the message are the UTF-8 form of U+2605, the code point looked up further down.
  EXPECT_EQ(tx::layout(*own, *tx::parse("\\bigstar"), false, 16).error(), "missing glyph for \xe2\x98\x85");
  std::vector<std::uint8_t> junk(100, 7);
  EXPECT_EQ(tx::add_fallback_font(*own, junk).error(), "invalid OpenType face");
  auto box = tx::layout(font(), *tx::parse("\\bigstar x"), false, 16);
  ASSERT_TRUE(box);
  auto svg = tx::write_svg(*box, 16, 0, 0, 0);
  ASSERT_TRUE(svg);
  // Both glyphs have outlines, each defined once under its own number.
  EXPECT_NE(svg->find("<path id=\"g" + std::to_string(font().glyph_for(0x2605)) + "\" d=\"m"), std::string::npos);
  // The path data has to begin with a move, which a glyph without an outline would not have.
  EXPECT_NE(svg->find("<path id=\"g" + std::to_string(font().glyph_for(0x1D465)) + "\" d=\"m"), std::string::npos);
}

TEST(TexmathSvg, StrokesAreFilledQuadrilaterals) {
  auto box = tx::layout(font(), *tx::parse("\\cancel{x}"), false, 16);
  ASSERT_TRUE(box);
  auto svg = *tx::write_svg(*box, 16, 0, 0, 0);
  // Glyph paths carry an id before their data, so this pattern finds the stroke and not the x.
  const std::size_t at = svg.find("<path d=\"M");
  ASSERT_NE(at, std::string::npos) << svg;
  const std::string path = svg.substr(at, svg.find("/>", at) - at);
  // One M and three L give the four corners of the slanted bar, and Z closes it; a filled shape
  // needs no stroke width.
  EXPECT_EQ(std::count(path.begin(), path.end(), 'L'), 3) << path;
  EXPECT_NE(path.find('Z'), std::string::npos) << path;
}

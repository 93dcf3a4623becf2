#include "platform/texmath/texmath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace tx = platform::texmath;

namespace {

const std::vector<std::uint8_t>& font_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(NUV_MATH_FONT_PATH, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

tx::MathFont& font() {
  static std::shared_ptr<tx::MathFont> f = *tx::load_font(font_bytes());
  return *f;
}

struct Metrics {
  double w, h, d;
};

std::expected<Metrics, std::string> measure(std::string_view tex, bool display = false) {
  auto nodes = tx::parse(tex);
  if (!nodes) return std::unexpected(nodes.error());
  auto box = tx::layout(font(), *nodes, display, tx::Rational(16));
  if (!box) return std::unexpected(box.error());
  return Metrics{box->width().to_double(), box->height().to_double(), box->depth().to_double()};
}

}  // namespace

TEST(TexmathRational, ExactArithmetic) {
  tx::Rational a(1, 3), b(1, 6);
  EXPECT_EQ(a + b, tx::Rational(1, 2));
  EXPECT_EQ(a - b, tx::Rational(1, 6));
  EXPECT_EQ(a * b, tx::Rational(1, 18));
  EXPECT_EQ(a / b, tx::Rational(2));
  EXPECT_EQ(tx::Rational(4, -8), tx::Rational(-1, 2));
  EXPECT_TRUE(tx::Rational(-1, 2) < tx::Rational(1, 3));
  EXPECT_FALSE((a / tx::Rational(0)).valid());
  tx::Rational big(INT64_MAX / 2, 1);
  EXPECT_FALSE((big * big).valid());
  EXPECT_FALSE((big * big + a).valid());
}

TEST(TexmathFont, RejectsBytesThatAreNoMathFont) {
  std::vector<std::uint8_t> junk(100, 7);
  auto r = tx::load_font(junk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid OpenType face");
  EXPECT_EQ(tx::load_font({}).error(), "invalid OpenType face");
  // A well-formed font without a MATH table cannot lay out formulas.
  std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
  std::vector<std::uint8_t> text_font(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(text_font.empty());
  auto loaded = tx::load_font(text_font);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "invalid OpenType face");
}

TEST(TexmathParse, ErrorTexts) {
  struct Case {
    const char* tex;
    const char* error;
  } cases[] = {
      {"x+\\", "trailing backslash"},
      {"\\foo", "unknown command: \\foo"},
      {"\\frac{a}{b} + \\nosuch{x}", "unknown command: \\nosuch"},
      {"\\newcommand{\\a}{b}", "unsupported: \\newcommand"},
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
      {"\\text{a $b$}", "unsupported: $"},
      {"x \xff y", "malformed: invalid UTF-8"},
  };
  for (const auto& c : cases) {
    auto r = tx::parse(c.tex);
    ASSERT_FALSE(r) << c.tex;
    EXPECT_EQ(r.error(), c.error) << c.tex;
  }
}

TEST(TexmathParse, DeepNestingIsRefusedNotCrashed) {
  std::string deep(5000, '{');
  deep += std::string(5000, '}');
  auto r = tx::parse(deep);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("unsupported: ")) << r.error();
}

TEST(TexmathLayout, MissingGlyph) {
  auto r = measure("\xe4\xb8\xad");  // a CJK character the math font lacks
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "missing glyph for \xe4\xb8\xad");
}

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
    for (bool display : {false, true}) {
      auto m = measure(f, display);
      ASSERT_TRUE(m) << f << ": " << m.error();
      EXPECT_GT(m->w, 0) << f;
      EXPECT_GT(m->h + m->d, 0) << f;
      EXPECT_LT(m->w, 100) << f;
      EXPECT_LT(m->h + m->d, 20) << f;
    }
  }
}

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
  auto tall = *measure("\\sqrt{\\frac{a}{b}}", true);
  EXPECT_GT(tall.h, frac.h);
  // Display style is larger than text style.
  auto sum_t = *measure("\\sum_{i=1}^n", false);
  auto sum_d = *measure("\\sum_{i=1}^n", true);
  EXPECT_GT(sum_d.h + sum_d.d, sum_t.h + sum_t.d);
  // Delimiters grow with their contents.
  auto small = *measure("\\left( x \\right)");
  auto big = *measure("\\left( \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right)", true);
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

TEST(TexmathLayout, SpacesAndEmptyBoxes) {
  auto q = *measure("\\quad");
  EXPECT_DOUBLE_EQ(q.w, 1.0);
  EXPECT_EQ(q.h + q.d, 0);
  EXPECT_DOUBLE_EQ(measure("\\,\\!")->w, 0.0);
  EXPECT_DOUBLE_EQ(measure("\\hspace{16px}")->w, 1.0);  // layout at 16 px
  // Wholly below the baseline: the box height is negative.
  EXPECT_LT(measure("{}_{.}")->h, 0);
}

TEST(TexmathSvg, DocumentShape) {
  auto nodes = tx::parse("\\frac{a}{b}");
  auto box = tx::layout(font(), *nodes, true, tx::Rational(12));
  ASSERT_TRUE(box);
  auto svg = tx::write_svg(*box, tx::Rational(12), 255, 0, 16);
  ASSERT_TRUE(svg);
  EXPECT_TRUE(svg->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""));
  EXPECT_NE(svg->find("viewBox=\"0 0 "), std::string::npos);
  EXPECT_NE(svg->find("fill=\"#ff0010\""), std::string::npos);
  EXPECT_NE(svg->find("<rect "), std::string::npos);
  EXPECT_NE(svg->find("<path "), std::string::npos);
  auto cut = tx::write_svg(*box, tx::Rational(12), 0, 0, 0, 100);
  EXPECT_GT(cut->size(), 100u);
  EXPECT_LT(cut->size(), svg->size());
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
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const char* allowed[] = {"trailing backslash", "unsupported: ", "unknown command: ", "malformed: ",
                           "unmatched delimiter", "missing glyph for ", "invalid option: "};
  int rendered = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string tex;
    int n = 1 + int(next() % 14);
    for (int k = 0; k < n; ++k) tex += pieces[next() % (sizeof pieces / sizeof pieces[0])];
    std::string error;
    auto nodes = tx::parse(tex);
    if (nodes) {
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
  EXPECT_GT(rendered, 100);
}

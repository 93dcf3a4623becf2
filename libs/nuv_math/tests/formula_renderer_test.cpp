/*
 * Exercises FormulaRenderer through its public interface: limits, error texts, metrics, cache
 * behaviour and the per-thread entry points. Nearly every test that renders builds its own
 * renderer with make_renderer, so its cache counts start from zero. Reuse of a cached formula is
 * shown by comparing shared pointers, since a new rendering makes a new object.
 */
#include "nuv_math/formula_renderer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using nuv_math::FormulaOptions;
using nuv_math::FormulaRenderer;

namespace {

FormulaRenderer make_renderer() {
  auto r = FormulaRenderer::create();
  EXPECT_TRUE(r) << (r ? "" : r.error());
  // Declaring the move operations leaves FormulaRenderer without a copy constructor, so it has to
  // be moved out of the expected.
  return std::move(*r);
}

// Success gets a text of its own, so a comparison with an expected error also fails readably when
// the formula rendered.
std::string error_of(const nuv_math::FormulaOutcome& o) { return o ? std::string("(rendered)") : o.error(); }

}  // namespace

TEST(FormulaRenderer, BuiltInFontIsEmbeddedAndParses) {
  auto font = nuv_math::builtin_font();
  ASSERT_GT(font.size(), 100000u);
  EXPECT_TRUE(FormulaRenderer::create());
}

TEST(FormulaRenderer, FontTheLibraryRejectsGivesItsText) {
  static const std::uint8_t junk[64] = {0, 1, 0, 0};
  auto r = FormulaRenderer::create_with_font(junk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid OpenType face");
}

TEST(FormulaRenderer, SourceLimit) {
  auto r = make_renderer();
  // One letter and 8191 spaces make exactly 8192 bytes, the largest accepted length; the letter
  // keeps the source from being blank.
  std::string exact = "x" + std::string(nuv_math::kMaxSourceBytes - 1, ' ');
  ASSERT_EQ(exact.size(), 8192u);
  EXPECT_TRUE(r.render(exact, {}));
  EXPECT_EQ(r.cache_entries(), 1u);
  std::string over = exact + " ";
  // The length check comes before the cache, so neither attempt adds an entry.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(error_of(r.render(over, {})), "Formula exceeds the 8192-byte source limit");
  EXPECT_EQ(r.cache_entries(), 1u);
}

TEST(FormulaRenderer, BlankFormulaOrZeroFontSize) {
  auto r = make_renderer();
  FormulaOptions zero;
  zero.font_size = 0;
  struct Case {
    const char* tex;
    // The third source mixes ASCII white space with U+00A0 and U+3000, which is_blank has to
    // decode from UTF-8. The five pairs of source and options all differ, hence five entries
    // below.
    FormulaOptions options;
  } cases[] = {{"   ", {}}, {"", {}}, {"\t\n \xc2\xa0\xe3\x80\x80", {}}, {"x", zero}, {"\\frac{a}{b}", zero}};
  for (const auto& c : cases) EXPECT_EQ(error_of(r.render(c.tex, c.options)), "Formula and font size must be nonempty") << c.tex;
  // Failures are cached like successes.
  EXPECT_EQ(r.cache_entries(), 5u);
}

TEST(FormulaRenderer, OutcomesForBoxesWithoutArea) {
  auto r = make_renderer();
  struct Case {
    const char* tex;
    const char* error;
  } cases[] = {
      {"\\,\\!", "Formula has no visible bounds"},       // zero width
      {"\\quad", "Formula has no visible bounds"},       // zero height plus depth
      {"{}_{.}", "Formula exceeds the layout bounds"},   // wholly below the baseline
      {"\\hspace{-1em}", "Formula exceeds the layout bounds"},  // ink would widen the box
      {"\\hspace{20000px}x", "Formula exceeds the layout bounds"},
  };
  // A zero width or total passes the bounds check and fails the later visibility check, while a
  // negative dimension or one above 16384 px already fails the bounds check. That is why two
  // messages occur.
  for (const auto& c : cases) EXPECT_EQ(error_of(r.render(c.tex, {})), c.error) << c.tex;
}

TEST(FormulaRenderer, ResultMetrics) {
  auto r = make_renderer();
  FormulaOptions o;
  o.font_size = 1024;  // 16 px
  auto x = r.render("x", o);
  ASSERT_TRUE(x);
  EXPECT_GT((*x)->width, 4.0f);
  EXPECT_LT((*x)->width, 16.0f);
  EXPECT_GT((*x)->baseline, 0.0f);
  EXPECT_LE((*x)->baseline, (*x)->height);
  o.display = true;
  auto frac = r.render("\\frac{a}{b}", o);
  ASSERT_TRUE(frac);
  EXPECT_GT((*frac)->height, 2 * (*x)->height);
  // height minus baseline is the depth below the baseline, so the fraction must reach further down
  // than the letter as well as being taller.
  EXPECT_GT((*frac)->height - (*frac)->baseline, (*x)->height - (*x)->baseline);
  // Size scales linearly with the font size.
  o.font_size = 2048;
  auto big = r.render("\\frac{a}{b}", o);
  EXPECT_NEAR((*big)->width, 2 * (*frac)->width, 0.001);
}

TEST(FormulaRenderer, CacheKeysAndSharing) {
  auto r = make_renderer();
  FormulaOptions base;
  auto first = r.render("a+b", base);
  ASSERT_TRUE(first);
  auto again = r.render("a+b", base);
  // Equal addresses show that the second call returned the stored formula instead of rendering
  // again.
  EXPECT_EQ(first->get(), again->get());
  EXPECT_EQ(r.cache_entries(), 1u);
  FormulaOptions red = base, big = base, display = base;
  red.red = 255;
  big.font_size = 1024;
  display.display = true;
  for (const auto& o : {red, big, display}) EXPECT_NE(r.render("a+b", o)->get(), first->get());
  // Sources are compared byte for byte, so a leading space makes a new key even though it may look
  // the same when drawn. With the first entry and the three option variants that makes five.
  EXPECT_NE(r.render(" a+b", base)->get(), first->get());
  EXPECT_EQ(r.cache_entries(), 5u);
}

TEST(FormulaRenderer, EvictsLeastRecentlyUsed) {
  auto r = make_renderer();
  // The results are held here, so a new result never reuses an old address.
  std::vector<std::shared_ptr<const nuv_math::RenderedFormula>> firsts;
  // Fills the cache exactly to kMaxCacheEntries, with x_{0} the oldest entry and x_{1} the next.
  for (int i = 0; i < 128; ++i) firsts.push_back(*r.render("x_{" + std::to_string(i) + "}", {}));
  EXPECT_EQ(r.cache_entries(), 128u);
  // This read moves x_{0} to the back, which leaves x_{1} at the front as the one that the next
  // new formula pushes out.
  EXPECT_EQ(*r.render("x_{0}", {}), firsts[0]);  // read just before
  EXPECT_TRUE(r.render("y", {}));                // the 129th
  EXPECT_EQ(r.cache_entries(), 128u);
  EXPECT_EQ(*r.render("x_{0}", {}), firsts[0]);  // kept
  EXPECT_NE(*r.render("x_{1}", {}), firsts[1]);  // evicted, rendered anew
  // The rendering made just above is cached again, so both calls give the same object.
  EXPECT_EQ(*r.render("x_{1}", {}), *r.render("x_{1}", {}));
}

TEST(FormulaRenderer, CostBudget) {
  auto r = make_renderer();
  // Large outputs: hundreds of distinct outlines each.
  std::string letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += c;
  for (char c = 'a'; c <= 'z'; ++c) letters += c;
  std::string alphabets;
  for (const char* f : {"mathfrak", "mathbb", "mathcal", "mathbf", "mathsf", "mathtt", "boldsymbol", "mathrm"})
    alphabets += std::string("\\") + f + "{" + letters + "}";
  std::uint64_t expected = 0;
  for (int i = 0; i < 60; ++i) {
    // The number at the end makes each source a different key, so no iteration is a cache hit.
    std::string tex = alphabets + std::to_string(i);
    auto out = r.render(tex, {});
    ASSERT_TRUE(out) << error_of(out);
    // Holds the cost of the latest entry only, computed as render does it: source bytes plus SVG
    // bytes.
    expected = tex.size() + (*out)->svg.size();
    EXPECT_LE(r.cache_cost(), nuv_math::kMaxCacheCost);
  }
  // 8388608 / 60 is 139810, so sixty entries of this size cannot fit the budget. Since sixty is
  // also below the limit of 128 entries, the evictions checked next come from cost and not from
  // count.
  EXPECT_GT(expected, nuv_math::kMaxCacheCost / 60);
  EXPECT_LT(r.cache_entries(), 60u);
  // Eviction runs before the new entry is added, so the latest one is still counted.
  EXPECT_GE(r.cache_cost(), expected);
}

TEST(FormulaRenderer, SvgSizeLimit) {
  auto r = make_renderer();
  // Hundreds of delimiters stretched along a very tall column at 1 px: each
  // is an assembly of a thousand pieces, within the layout bounds but not
  // within the SVG limit.
  std::string tex = "\\left( \\begin{matrix}";
  for (int i = 0; i < 1200; ++i) tex += "a\\\\";
  tex += "\\end{matrix}";
  for (int i = 0; i < 120; ++i) tex += "\\middle|";
  tex += "\\right)";
  FormulaOptions tiny;
  tiny.font_size = 64;
  EXPECT_EQ(error_of(r.render(tex, tiny)), "Formula exceeds the SVG size limit");
  // The same tiny size with a short source still renders, so the failure above comes from the
  // amount of output and not from the font size.
  EXPECT_TRUE(r.render("\\mathfrak{" + std::string(100, 'W') + "}", tiny));
}

TEST(FormulaRenderer, LongFormulasStayCompact) {
  auto r = make_renderer();
  // 8,000 glyphs from a handful of outlines: each outline is written once.
  std::string tex = "\\mathfrak{" + std::string(8000, 'W') + "}";
  FormulaOptions tiny;
  tiny.font_size = 64;
  auto out = r.render(tex, tiny);
  ASSERT_TRUE(out) << error_of(out);
  const std::string& svg = (*out)->svg;
  EXPECT_LT(svg.size(), nuv_math::kMaxSvgBytes / 8);
  std::size_t defined = 0;
  // Stepping p past each match keeps find from returning the same one again.
  for (std::size_t p = 0; (p = svg.find("<path ", p)) != std::string::npos; ++p) ++defined;
  EXPECT_EQ(defined, 1u);
}

TEST(FormulaRenderer, LibraryErrorsPassThroughAndAreCached) {
  auto r = make_renderer();
  struct Case {
    const char* tex;
    const char* error;
  } cases[] = {
      {"\\undefinedthing", "unknown command: \\undefinedthing"},
      {"x^", "malformed: ^"},
      {"\\left(", "unmatched delimiter"},
      {"a\\", "trailing backslash"},
      {"\\label{x}", "unsupported: \\label"},
      {"\\textcolor{chartreuse-ish}{x}", "invalid option: chartreuse-ish"},
      {"\xe4\xb8\xad", "missing glyph for \xe4\xb8\xad"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(r.render(c.tex, {})), c.error);
    auto cost = r.cache_cost();
    auto entries = r.cache_entries();
    // The second call is answered from the cache: the text is the same, and neither the cost nor
    // the number of entries grows.
    EXPECT_EQ(error_of(r.render(c.tex, {})), c.error);
    EXPECT_EQ(r.cache_cost(), cost);
    EXPECT_EQ(r.cache_entries(), entries);
  }
}

TEST(FormulaThreadRenderers, EachThreadAndEntryPointHasItsOwn) {
  FormulaOptions o;
  auto layout1 = math_layout::render_formula("z^2", o);
  auto layout2 = math_layout::render_formula("z^2", o);
  auto exported = math_export::render_formula("z^2", false);
  ASSERT_TRUE(layout1 && layout2 && exported);
  EXPECT_EQ(layout1->get(), layout2->get());
  // The two entry points have separate renderers, so the objects differ although the SVG text is
  // equal.
  EXPECT_NE(layout1->get(), exported->get());
  EXPECT_EQ((*layout1)->svg, (*exported)->svg);  // 12 px black in both
  const nuv_math::RenderedFormula* other = nullptr;
  // Only the address leaves the thread, because the thread's renderer and its cache are destroyed
  // when it ends. exported still holds its own formula, so that address cannot have been reused.
  std::thread t([&] { other = math_export::render_formula("z^2", false)->get(); });
  t.join();
  EXPECT_NE(other, exported->get());
  EXPECT_EQ(error_of(math_export::render_formula("  ", true)), "Formula and font size must be nonempty");
}

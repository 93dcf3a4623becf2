/*
 * Runs the platform's real text system against installed fonts, so it passes only where the
 * Liberation and DejaVu families are present. The path checked goes from a font request through
 * font_id() to a face, from text through shape() to positioned glyphs, and from a glyph's font and
 * id to its outline. Fixture tests share one system, so shapings and faces from one test may still
 * be held in the next, and none of them may count on an empty cache. The last test builds its own
 * two systems, because it compares one that has seen earlier requests with one that has not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/text/text_system.h"

namespace {

using namespace platform::text;

std::vector<TextRun> runs_for(std::string_view text, Font font) {
  TextRun r;
  r.len = text.size();
  r.font = std::move(font);
  return {r};
}

// The system is created once for the suite and released after its last test, so the font setup is
// not repeated per test.
class SystemText : public ::testing::Test {
protected:
  static void SetUpTestSuite() { system_ = make_system_text_system(); }
  static void TearDownTestSuite() { system_.reset(); }
  static std::shared_ptr<TextSystem> system_;
};
std::shared_ptr<TextSystem> SystemText::system_;

TEST_F(SystemText, AliasesResolveToMetricCompatibleFonts) {
  struct Case {
    std::string family;
    std::string resolved;
  } cases[] = {
      {"Arial", "Liberation Sans"},          {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},    {"Segoe UI", "DejaVu Sans"},
      {"Menlo", "DejaVu Sans Mono"},         {".SystemUIFont", "DejaVu Sans"},
      {"serif", "DejaVu Serif"},             {"system", "DejaVu Sans"},
      {"monospace", "DejaVu Sans Mono"},
  };
  for (const Case& c : cases) {
    auto id = system_->font_id(Font{c.family});
    ASSERT_TRUE(id.has_value()) << c.family;
    auto face = system_->face(*id);
    ASSERT_TRUE(face.has_value());
    // Compares the name of the face that was opened, not the name asked for, which is how an alias
    // becomes visible.
    EXPECT_EQ(face->family, c.resolved) << c.family;
    EXPECT_FALSE(face->path.empty());
  }
}

TEST_F(SystemText, BoldAndItalicPickStyledFacesOrSynthesize) {
  auto bold = system_->face(*system_->font_id(Font{"Arial", 700, false}));
  EXPECT_EQ(bold->style, "Bold");
  EXPECT_FALSE(bold->synthetic_bold);
  auto italic = system_->face(*system_->font_id(Font{"Times New Roman", 400, true}));
  EXPECT_EQ(italic->style, "Italic");
  EXPECT_FALSE(italic->synthetic_italic);
  // a family with one regular face is emboldened and slanted, and bold advances grow
  Font math{"DejaVu Math TeX Gyre", 700, true};
  // Neither trait exists as a face of this family, so the regular face is returned with both
  // synthetic flags set. The two lookups above show the opposite case, where a styled face is
  // found and the matching flag stays off.
  auto synthetic = system_->face(*system_->font_id(math));
  EXPECT_EQ(synthetic->style, "Regular");
  EXPECT_TRUE(synthetic->synthetic_bold);
  EXPECT_TRUE(synthetic->synthetic_italic);
  auto regular_runs = runs_for("mm", Font{"DejaVu Math TeX Gyre"});
  auto bold_runs = runs_for("mm", math);
  float regular = system_->shape("mm", 24, regular_runs, std::nullopt)->front()->width;
  float emboldened = system_->shape("mm", 24, bold_runs, std::nullopt)->front()->width;
  // Each of the two letters gains a twenty-fourth of the font size, so at size 24 the line grows
  // by 2 × 1 px.
  EXPECT_NEAR(emboldened - regular, 2 * 24 / 24.0f, 0.01);
}

TEST_F(SystemText, ShapesWithMetricsOfTheFace) {
  std::string text = "Hello, world";
  auto runs = runs_for(text, Font{"Arial"});
  auto lines = system_->shape(text, 16, runs, std::nullopt);
  ASSERT_TRUE(lines.has_value());
  const WrappedLine& line = *lines->front();
  // Holds because the text is 12 ASCII bytes and no two of them are joined into one glyph; the
  // loop below relies on it when it equates glyph number and byte index.
  EXPECT_EQ(line.glyphs.size(), text.size());
  EXPECT_GT(line.width, 60);
  EXPECT_LT(line.width, 120);
  EXPECT_NEAR(line.ascent, 16 * 0.905, 0.1);  // Liberation Sans ascender
  for (size_t i = 0; i < line.glyphs.size(); ++i) {
    EXPECT_EQ(line.glyphs[i].index, i);
    EXPECT_NE(line.glyphs[i].id, 0u);
    if (i > 0) {
      EXPECT_GT(line.glyphs[i].x, line.glyphs[i - 1].x);
    }
  }
  // a narrower width wraps at the space
  auto wrapped = system_->shape(text, 16, runs, line.width - 10);
  // Being 10 px short pushes "world" down. "Hello, " takes bytes 0 to 6, so the second row begins
  // at byte 7; the space stays with the first row.
  EXPECT_EQ(wrapped->front()->wrap_boundaries, (std::vector<size_t>{7}));
  auto m = system_->metrics(line.glyphs[0].font, 16);
  ASSERT_TRUE(m.has_value());
  // The em size is a property of the face in font units and does not follow the requested size of
  // 16.
  EXPECT_EQ(m->units_per_em, 2048);
}

TEST_F(SystemText, FallbackPicksAFontThatHasTheCharacter) {
  struct Case {
    std::string text;
    // Byte offset of the character the primary font lacks: one byte precedes the chess king, two
    // precede the Arabic word.
    size_t fallback_index;
  } cases[] = {
      {"a\xE2\x99\x94" "b", 1},           // chess king: not in Liberation Sans
      {"x \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 2},  // Arabic
  };
  for (const Case& c : cases) {
    auto runs = runs_for(c.text, Font{"Arial"});
    auto lines = system_->shape(c.text, 16, runs, std::nullopt);
    ASSERT_TRUE(lines.has_value());
    const WrappedLine& line = *lines->front();
    FontId primary = *system_->font_id(Font{"Arial"});
    EXPECT_EQ(line.glyphs[0].font, primary);
    // The glyph is looked up by byte index because glyphs are stored in drawing order. In the
    // Arabic case the letter at byte 2 is drawn rightmost, so its place in the array does not
    // follow from its place in the text.
    const Glyph* g = nullptr;
    for (const Glyph& x : line.glyphs)
      if (x.index == c.fallback_index) g = &x;
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->font, primary) << c.text;
    EXPECT_NE(g->id, 0u) << c.text;
    EXPECT_EQ(system_->face(g->font)->family, "DejaVu Sans") << c.text;
  }
}

TEST_F(SystemText, RightToLeftWordsReadFromTheRight) {
  // "ab " then Hebrew "shalom" and Arabic "salam": each word's first letter is drawn rightmost.
  std::string text = "ab \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
  // Bytes 0 to 2 hold "ab ", 3 to 10 the four Hebrew letters of two bytes each, 11 a space and 12
  // to 19 the Arabic word.
  auto lines = system_->shape(text, 16, runs_for(text, Font{"sans-serif"}), std::nullopt);
  ASSERT_TRUE(lines.has_value());
  const WrappedLine& line = *lines->front();
  std::vector<size_t> hebrew, arabic;
  float last_x = -1;
  for (const Glyph& g : line.glyphs) {
    EXPECT_GE(g.x, last_x - 0.01f) << g.index;  // drawn left to right
    last_x = g.x;
    if (g.index >= 3 && g.index < 11) hebrew.push_back(g.index);
    if (g.index >= 12) arabic.push_back(g.index);
  }
  EXPECT_EQ(hebrew, (std::vector<size_t>{9, 7, 5, 3}));
  ASSERT_FALSE(arabic.empty());
  // Only the falling order is required, not a fixed list as for Hebrew, since a font may join lam
  // and alef into one glyph and so leave an index out.
  EXPECT_TRUE(std::is_sorted(arabic.rbegin(), arabic.rend()));
  EXPECT_EQ(arabic.back(), 12u);
  // The caret before the Hebrew word (after the space) sits at the word's right edge.
  LineGeometry g(line, 20);
  // Index 3 is the first Hebrew letter and 9 the last. In a right-to-left word the earlier index
  // lies further right.
  EXPECT_GT(g.caret_position({3, Affinity::Downstream}).x, g.caret_position({9, Affinity::Downstream}).x);
}

TEST_F(SystemText, OutlinesForPdfAndSvg) {
  auto runs = runs_for("o", Font{"Arial"});
  auto line = system_->shape("o", 20, runs, std::nullopt)->front();
  const Glyph& g = line->glyphs[0];
  auto outline = system_->outline(g.font, g.id, 20);
  ASSERT_TRUE(outline.has_value());
  ASSERT_FALSE(outline->commands.empty());
  EXPECT_EQ(outline->commands.front().verb, PathCommand::Verb::Move);
  EXPECT_EQ(outline->commands.back().verb, PathCommand::Verb::Close);
  // The line holds a single glyph, so its width must equal that glyph's advance at the same size.
  EXPECT_NEAR(outline->advance, line->width, 0.01);
  // Starts at the baseline and keeps the smallest y of each command's first point. Close commands
  // are left out because they add no point of their own.
  float top = 0;
  for (const PathCommand& c : outline->commands)
    if (c.verb != PathCommand::Verb::Close) top = std::min(top, c.points[0].y);
  EXPECT_LT(top, -5);  // above the baseline is negative y
  EXPECT_FALSE(system_->outline(FontId{9999}, 1, 20).has_value());
  auto families = system_->families();
  EXPECT_TRUE(std::find(families.begin(), families.end(), "Liberation Sans") != families.end());
}

TEST_F(SystemText, ShapesFromSeveralThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread writes only its own element and the vector never
  // reallocates, so no lock is needed. Reading waits until the joins are done.
  std::vector<float> widths(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Threads 0 and 2 ask for the same text and font, as do 1 and 3, so equal work overlaps
      // while two different fonts are in use. t is captured by value because the loop variable
      // changes while threads run.
      std::string text = "thread text \xE2\x99\x94 " + std::to_string(t % 2);
      auto runs = runs_for(text, Font{t % 2 ? "Courier New" : "Times New Roman"});
      for (int i = 0; i < 50; ++i) {
        auto lines = system_->shape(text, 14, runs, 200.0f + static_cast<float>(i));
        if (lines) widths[static_cast<size_t>(t)] = lines->front()->width;
      }
    });
  }
  for (auto& t : threads) t.join();
  // What remains in each slot is the result of the last successful pass, normally at a wrap width
  // of 249, so the pairs are comparable.
  EXPECT_EQ(widths[0], widths[2]);
  EXPECT_EQ(widths[1], widths[3]);
  EXPECT_GT(widths[0], 0);
}

// A text shaped at one size and painted one way, then asked for at another
// size and painted another way, comes out as a fresh shaping of the second
// request would: kerning, marks, fallback faces, synthetic bold and right to
// left words included.
TEST_F(SystemText, AnotherSizeOrPaintingGivesTheLinesOfAFreshShaping) {
  const std::string text = "AVAWAY To e\xCC\x81\xCC\xA3 \xE2\x99\x94 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D mm\nsecond line";
  const Font bold_math{"DejaVu Math TeX Gyre", 700};
  auto run = [](size_t len, Font font, Hsla color) {
    TextRun r;
    r.len = len;
    r.font = std::move(font);
    r.color = color;
    return r;
  };
  const Hsla black{0, 0, 0, 1}, red{0, 1, 0.5f, 1};
  const size_t math_at = text.find("mm");
  // The cuts fall at byte 6, after "AVAWAY", and at "mm"; the last run also spans the newline and
  // the whole second line. The second request splits the first six bytes into 3 + 3 of the same
  // font, which changes painting but not the fonts at any byte.
  const std::vector<TextRun> first = {run(6, Font{"Arial"}, black), run(math_at - 6, Font{"Arial", 700}, black),
                                      run(text.size() - math_at, bold_math, black)};
  std::vector<TextRun> second = {run(3, Font{"Arial"}, red), run(3, Font{"Arial"}, black),
                                 run(math_at - 6, Font{"Arial", 700}, red), run(text.size() - math_at, bold_math, red)};
  second[0].underline = Underline{red, 1, true};
  auto shared = make_system_text_system();
  auto fresh = make_system_text_system();
  for (std::optional<float> wrap : {std::optional<float>{}, std::optional<float>{120}}) {
    // Primes one system at size 14. The other never sees this request, so its answer below cannot
    // come from a shaping made for it.
    ASSERT_TRUE(shared->shape(text, 14, first, wrap));
    auto got = shared->shape(text, 15.4504f, second, wrap);
    auto want = fresh->shape(text, 15.4504f, second, wrap);
    ASSERT_TRUE(got && want);
    ASSERT_EQ(got->size(), want->size());
    for (size_t i = 0; i < got->size(); ++i) {
      const WrappedLine& a = *(*got)[i];
      const WrappedLine& b = *(*want)[i];
      EXPECT_EQ(a.runs, b.runs);
      // Floats are compared exactly here and below, so reusing a shaping must lead to the same
      // arithmetic as making one, even at a fractional size.
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.ascent, b.ascent);
      EXPECT_EQ(a.descent, b.descent);
      EXPECT_EQ(a.underline_position, b.underline_position);
      EXPECT_EQ(a.underline_thickness, b.underline_thickness);
      EXPECT_EQ(a.wrap_boundaries, b.wrap_boundaries);
      EXPECT_EQ(a.visual_runs, b.visual_runs);
      ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
      for (size_t k = 0; k < a.glyphs.size(); ++k) {
        EXPECT_EQ(a.glyphs[k].font, b.glyphs[k].font) << k;
        EXPECT_EQ(a.glyphs[k].id, b.glyphs[k].id) << k;
        EXPECT_EQ(a.glyphs[k].x, b.glyphs[k].x) << k;
        EXPECT_EQ(a.glyphs[k].y, b.glyphs[k].y) << k;
        EXPECT_EQ(a.glyphs[k].index, b.glyphs[k].index) << k;
        EXPECT_EQ(a.glyphs[k].row, b.glyphs[k].row) << k;
      }
    }
  }
}

}  // namespace

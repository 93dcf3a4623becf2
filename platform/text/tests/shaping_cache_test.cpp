/*
 * Counts how often hard lines are shaped, to pin down which changes between two requests may reuse
 * an earlier shaping. A small concrete text system supplies fixed advances and a counter; its base
 * class answers shape() and calls shape_line() when it holds no shaping that fits. The tests send
 * a first request, then a second that differs in one respect, and read the counter. Lines served
 * from the stored shaping are also compared with those of a new instance that saw only the second
 * request. Counter and stored shapings belong to one instance, so each count starts from a newly
 * built system.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/text/shaping_system.h"
#include "platform/unicode/unicode.h"

namespace {

using namespace platform::text;
namespace uc = platform::unicode;

// A text system that counts the hard lines it shapes: every character is
// half an em wide in a regular face, 0.6 em in a bold one and 0.7 em in the
// family "Wide".
class CountingTextSystem final : public detail::ShapingSystem {
public:
  std::atomic<size_t> lines_shaped{0};

  // Packs the traits into bits, so that fonts which must be shaped apart get different ids:
  // regular is 0, bold adds 1, italic adds 2, "Wide" adds 4. Weight 700 italic in "Wide" would
  // give 7.
  std::expected<FontId, TextError> font_id(const Font& font) override {
    return FontId{(font.weight >= 600 ? 1u : 0u) | (font.italic ? 2u : 0u) | (font.family == "Wide" ? 4u : 0u)};
  }
  std::optional<FontMetrics> metrics(FontId, float) override { return std::nullopt; }
  std::optional<FontFace> face(FontId) override { return std::nullopt; }
  std::optional<GlyphOutline> outline(FontId, uint32_t, float) override { return std::nullopt; }
  std::vector<std::string> families() override { return {"Counted", "Wide"}; }

protected:
  // The requested size is not passed in, so the glyph advances stored here cannot depend on it;
  // scaling has to happen later, in the base class. The runs must not be empty, since the first
  // one is read unconditionally.
  std::expected<std::shared_ptr<detail::LineShaping>, TextError> shape_line(std::string_view text,
                                                                            std::vector<TextRun> runs) override {
    ++lines_shaped;
    auto line = std::make_shared<detail::LineShaping>();
    auto segmented = std::make_shared<detail::SegmentedLine>();
    segmented->text = std::string(text);
    segmented->segmentation = detail::segment(text);
    line->line = segmented;
    line->faces.push_back({10, false});
    line->run_faces.push_back({10, 8, 2, 1, 0.5f});
    // run_end is the byte offset where the current run stops. With runs of 4, 7 and 12 bytes it
    // starts at 4, and reaching byte 4 moves it to 11. The loop below also steps over zero-length
    // runs, and stays on the last run if the lengths add up to less than the text.
    size_t run = 0, run_end = runs[0].len;
    for (size_t i = 0; i < text.size();) {
      while (i >= run_end && run + 1 < runs.size()) run_end += runs[++run].len;
      const FontId font = *font_id(runs[run].font);
      detail::LineShaping::Glyph& g = line->glyphs.emplace_back();
      g.font = font;
      g.id = static_cast<uint32_t>(uc::decode(text, i).value);
      g.index = i;
      // The "Wide" bit is tested first, so a bold "Wide" font still advances by 7. Italic does not
      // alter the advance, which means an italic line differs from a regular one in its font ids
      // but not in its width.
      g.advance = (font.value & 4) ? 7.0f : (font.value & 1) ? 6.0f : 5.0f;
      // Moves by the decoded length in bytes, so the index stored above is a byte offset and not a
      // character count.
      i += uc::decode(text, i).length;
    }
    return line;
  }
};

TextRun run_of(size_t len, Font font, Hsla color = {}) {
  TextRun r;
  r.len = len;
  r.font = std::move(font);
  r.color = color;
  return r;
}

const Font kRegular{"Counted"};
const Hsla kBlack{0, 0, 0, 1}, kRed{0, 1, 0.5f, 1};

struct Request {
  std::string text;
  float size = 10;
  std::vector<TextRun> runs;
};

// The same lines as a system that shaped nothing before would give.
void expect_same_lines(const std::vector<Line>& got, const std::vector<Line>& fresh, const std::string& name) {
  // A failed ASSERT leaves only this helper, and the calling test goes on. It has to stop here all
  // the same, because the loop indexes both vectors by the size of the first.
  ASSERT_EQ(got.size(), fresh.size()) << name;
  for (size_t i = 0; i < got.size(); ++i) {
    const WrappedLine& a = *got[i];
    const WrappedLine& b = *fresh[i];
    EXPECT_EQ(a.runs, b.runs) << name;
    EXPECT_EQ(a.width, b.width) << name;
    EXPECT_EQ(a.ascent, b.ascent) << name;
    EXPECT_EQ(a.descent, b.descent) << name;
    EXPECT_EQ(a.underline_position, b.underline_position) << name;
    EXPECT_EQ(a.wrap_boundaries, b.wrap_boundaries) << name;
    EXPECT_EQ(a.row_widths, b.row_widths) << name;
    EXPECT_EQ(a.visual_runs, b.visual_runs) << name;
    ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << name;
    for (size_t k = 0; k < a.glyphs.size(); ++k) {
      EXPECT_EQ(a.glyphs[k].font, b.glyphs[k].font) << name << " glyph " << k;
      EXPECT_EQ(a.glyphs[k].id, b.glyphs[k].id) << name << " glyph " << k;
      EXPECT_EQ(a.glyphs[k].x, b.glyphs[k].x) << name << " glyph " << k;
      EXPECT_EQ(a.glyphs[k].row, b.glyphs[k].row) << name << " glyph " << k;
    }
  }
}

// A text shaped once serves every request that differs from it only in
// painting (colours, backgrounds, lines, where runs of one font are cut) or
// in size; another font or another text is shaped again. Each request gets
// its own runs and the lines a fresh shaping would give.
TEST(ShapingCache, ShapesATextOncePerFontsWhateverItsSizeAndPainting) {
  const std::string text = "one shaping serves both";
  TextRun underlined = run_of(text.size(), kRegular, kRed);
  underlined.underline = Underline{kRed, 1, true};
  TextRun struck = run_of(text.size(), kRegular);
  struck.strike = Strike{kBlack, 1};
  struck.background = kRed;
  struct Case {
    std::string name;
    Request second;
    // 1 means the second request was served from the first one's shaping; 2 means it had to be
    // shaped itself.
    size_t lines_shaped;  // by both requests
  };
  const Request first{text, 10, {run_of(text.size(), kRegular, kBlack)}};
  const std::vector<Case> cases = {
      {"another colour", {text, 10, {run_of(text.size(), kRegular, kRed)}}, 1},
      {"an underline", {text, 10, {underlined}}, 1},
      {"a strike and a background", {text, 10, {struck}}, 1},
      {"a misspelling mark cuts the run", {text, 10, {run_of(4, kRegular, kBlack), run_of(7, kRegular, kRed),
                                                      run_of(text.size() - 11, kRegular, kBlack)}}, 1},
      {"another size", {text, 15.4504f, {run_of(text.size(), kRegular, kBlack)}}, 1},
      {"another size and colour", {text, 14, {run_of(text.size(), kRegular, kRed)}}, 1},
      {"another family", {text, 10, {run_of(text.size(), Font{"Wide"}, kBlack)}}, 2},
      {"a bold word", {text, 10, {run_of(4, kRegular), run_of(7, Font{"Counted", 700}),
                                  run_of(text.size() - 11, kRegular)}}, 2},
      {"italic", {text, 10, {run_of(text.size(), Font{"Counted", 400, true}, kBlack)}}, 2},
      {"another text", {text + "s", 10, {run_of(text.size() + 1, kRegular, kBlack)}}, 2},
  };
  for (const Case& c : cases) {
    // Wrapping must not change the count, so each case runs unwrapped and again at 40 px.
    for (std::optional<float> wrap : {std::optional<float>{}, std::optional<float>{40}}) {
      const std::string name = c.name + (wrap ? " (wrapped)" : "");
      CountingTextSystem ts;
      auto a = ts.shape(first.text, first.size, first.runs, wrap);
      auto b = ts.shape(c.second.text, c.second.size, c.second.runs, wrap);
      ASSERT_TRUE(a && b) << name;
      EXPECT_EQ(ts.lines_shaped, c.lines_shaped) << name;
      // Checked after the second request, so painting that leaked from it into the line handed out
      // earlier would show up here.
      EXPECT_EQ(a->front()->runs, first.runs) << name;
      EXPECT_EQ(b->front()->runs, c.second.runs) << name;
      CountingTextSystem fresh;
      expect_same_lines(*b, *fresh.shape(c.second.text, c.second.size, c.second.runs, wrap), name);
    }
  }
}

// Each hard line is shaped once and keeps its own piece of the runs.
TEST(ShapingCache, HardLinesAreShapedOnceAndPaintedWithTheirRuns) {
  const std::string text = "first line\n\nthird";
  CountingTextSystem ts;
  const std::vector<TextRun> plain = {run_of(text.size(), kRegular, kBlack)};
  // The text is 17 bytes with newlines at 10 and 11. The red run covers bytes 6 to 10, so its last
  // byte is the first newline and only 4 red bytes remain on line one. The final black run begins
  // at 11, where the empty line keeps it with length 0, and the third line takes 5 bytes of it.
  const std::vector<TextRun> marked = {run_of(6, kRegular, kBlack), run_of(5, kRegular, kRed),
                                       run_of(text.size() - 11, kRegular, kBlack)};
  auto a = ts.shape(text, 10, plain, std::nullopt);
  auto b = ts.shape(text, 12, marked, std::nullopt);
  ASSERT_TRUE(a && b);
  // The first request accounts for three shapings, the empty line included; the second adds none
  // despite its new size and cuts.
  EXPECT_EQ(ts.lines_shaped, 3u);
  ASSERT_EQ(b->size(), 3u);
  EXPECT_EQ((*b)[0]->runs, (std::vector<TextRun>{run_of(6, kRegular, kBlack), run_of(4, kRegular, kRed)}));
  EXPECT_EQ((*b)[1]->runs, (std::vector<TextRun>{run_of(0, kRegular, kBlack)}));
  EXPECT_EQ((*b)[2]->runs, (std::vector<TextRun>{run_of(5, kRegular, kBlack)}));
  CountingTextSystem fresh;
  expect_same_lines(*b, *fresh.shape(text, 12, marked, std::nullopt), "three lines");
}

// The shaping is kept and dropped with the other shapings of its frame.
TEST(ShapingCache, ASizeOrPaintingOfAnUnusedTextIsShapedAgain) {
  CountingTextSystem ts;
  const std::string text = "kept while used";
  const std::vector<TextRun> runs = {run_of(text.size(), kRegular, kBlack)};
  const std::vector<TextRun> red = {run_of(text.size(), kRegular, kRed)};
  ASSERT_TRUE(ts.shape(text, 10, runs, std::nullopt));
  ts.end_frame();
  ASSERT_TRUE(ts.shape(text, 11, red, std::nullopt));  // used in the next frame: kept
  EXPECT_EQ(ts.lines_shaped, 1u);
  ts.end_frame();
  ts.end_frame();  // a frame without use drops it
  ASSERT_TRUE(ts.shape(text, 12, runs, std::nullopt));
  EXPECT_EQ(ts.lines_shaped, 2u);
}

}  // namespace

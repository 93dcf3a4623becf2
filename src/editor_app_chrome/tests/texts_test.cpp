/*
 * Checks the pure text and metric helpers by comparing results with expected values, mostly
 * through tables that each test walks in a loop. The tests share no state and can run in any
 * order. Most table loops stream the input or the wanted text after the comparison, so a failing
 * row can be told from its neighbours. The expected strings are spelled out in full, so a change
 * to a user-visible wording has to be made here as well.
 */
#include <gtest/gtest.h>

#include "editor_app_chrome/chrome.h"

namespace editor_app_chrome {
namespace {

// A path ending in a separator has no final component, so it falls back to the default name just
// as a missing path does. Backslashes split the path on every platform.
TEST(ChromeTexts, TitleText) {
  struct Case { std::optional<std::string_view> path; bool unsaved; std::string want; };
  const Case cases[] = {
      {std::nullopt, false, "untitled.md"},
      {std::nullopt, true, "untitled.md *"},
      {"/home/a/notes.md", false, "notes.md"},
      {"/home/a/notes.md", true, "notes.md *"},
      {"/home/a/", false, "untitled.md"},
      {"C:\\Docs\\x.md", false, "x.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(title_text(c.path, c.unsaved), c.want) << c.want;
}

// Format follows the path while Profile follows the flag, so the two can disagree, as the
// book.nuvpack row shows. Roots have no final component and use the whole shown path as their
// name.
TEST(ChromeTexts, DocumentSummary) {
  struct Case { std::string path; bool rich; DocumentSummary want; };
  const Case cases[] = {
      {"   ", false, {"Untitled", "No file selected\nProfile: GitHub Flavored Markdown (GFM)"}},
      {"", true, {"Untitled", "No file selected\nProfile: NUV Rich Markdown"}},
      {"C:\\Docs\\report.nuv.md", true,
       {"report.nuv.md", "C:\\Docs\\report.nuv.md\nFormat: NUV Rich Markdown (.nuv.md)\nProfile: NUV Rich Markdown"}},
      {"/d/notes.MD", false,
       {"notes.MD", "/d/notes.MD\nFormat: Plain Markdown (.md)\nProfile: GitHub Flavored Markdown (GFM)"}},
      {"/d/book.nuvpack", false,
       {"book.nuvpack", "/d/book.nuvpack\nFormat: NUV Rich Markdown (.nuv.md)\nProfile: GitHub Flavored Markdown (GFM)"}},
      {"\\\\?\\C:\\Docs\\a.md", false,
       {"a.md", "C:\\Docs\\a.md\nFormat: Plain Markdown (.md)\nProfile: GitHub Flavored Markdown (GFM)"}},
      {"C:\\", false, {"C:\\", "C:\\\nFormat: Plain Markdown (.md)\nProfile: GitHub Flavored Markdown (GFM)"}},
      {"/", false, {"/", "/\nFormat: Plain Markdown (.md)\nProfile: GitHub Flavored Markdown (GFM)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(document_summary(c.path, c.rich), c.want) << c.path;
}

TEST(ChromeTexts, TruncateGraphemes) {
  // These two lengths sit on either side of the limit of 30: 29 clusters stay whole, while 30
  // already lose the last one to the ellipsis.
  const std::string e29(29, 'a'), e30(30, 'a');
  // A family emoji (several code points joined) and e with a combining acute.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  // Two code points but one cluster, so three of these reach a limit of 3 and two are kept in
  // front of the ellipsis.
  const std::string e_acute = "e\xCC\x81";
  struct Case { std::string text; std::size_t limit; std::string want; };
  const Case cases[] = {
      {e29, 30, e29},
      {e30, 30, std::string(29, 'a') + "…"},
      {std::string(20, 'b'), 20, std::string(19, 'b') + "…"},
      {family + "xyz", 3, family + "x…"},
      {e_acute + e_acute + e_acute, 3, e_acute + e_acute + "…"},
      {"abc", 1, "…"},
      {"", 1, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_graphemes(c.text, c.limit), c.want) << c.text;
}

TEST(ChromeTexts, OutlineRowMetricsAddUpToTheRowWidth) {
  // Level 0 is included so that the fallback for levels outside 1 to 6 must also fill the row.
  for (int level = 0; level <= 6; ++level) {
    const auto m = outline_row_metrics(level);
    // The 20 and 6 are the fixed parts of the row that the function does not return; a deeper
    // indent must be paid for by a narrower title.
    EXPECT_EQ(m.indent + 20 + 6 + m.title_width, 230) << level;
  }
  EXPECT_EQ(outline_row_metrics(3), (OutlineRowMetrics{"H3", 20, 26, 184, "Heading 3"}));
  EXPECT_EQ(outline_row_metrics(0), (OutlineRowMetrics{"H", 0, 30, 204, ""}));
}

TEST(ChromeTexts, ZoomLabelAndFill) {
  struct Case { float zoom; std::string label; int fill; };
  // 0.4 lies below the scale's start and is held at index 0, while 2.0 gives exactly the top
  // index, 15.
  const Case cases[] = {{0.5f, "50%", 0}, {0.7f, "70%", 2}, {1.0f, "100%", 5}, {2.0f, "200%", 15}, {0.4f, "40%", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(zoom_label(c.zoom), c.label);
    EXPECT_EQ(zoom_fill_index(c.zoom), c.fill) << c.zoom;
  }
}

TEST(ChromeTexts, PhysicalSizingNote) {
  const std::pair<float, float> good{1920, 508};  // 3.78 px per mm, A4 scale 1.10
  struct Case { PhysicalSizing s; std::string want; };
  // The unavailable rows each break one condition: paper index, missing display, width in mm, then
  // pixel density. The last row shows that the percentages come from their own fields, not from
  // the display size.
  const Case cases[] = {
      {{false, 0, good, 720, 1, 1}, "Physical sizing applies in Pages mode."},
      {{true, 6, good, 720, 1, 1}, "Physical display size is unavailable; Pages uses the standard screen size."},
      {{true, 0, std::nullopt, 720, 1, 1}, "Physical display size is unavailable; Pages uses the standard screen size."},
      {{true, 0, std::pair{1920.0f, 90.0f}, 720, 1, 1},
       "Physical display size is unavailable; Pages uses the standard screen size."},
      {{true, 0, std::pair{1000.0f, 600.0f}, 720, 1, 1},  // 1.7 px per mm
       "Physical display size is unavailable; Pages uses the standard screen size."},
      {{true, 0, good, 720, 1.1f, 0.95f}, "Physical page base: 110% · Screen-size correction: 95%"},
  };
  for (const auto& c : cases) EXPECT_EQ(physical_sizing_note(c.s), c.want);
}

TEST(ChromeTexts, RulerTicks) {
  const auto a4 = ruler_ticks(720, 1);
  // 720 / 20 gives 36 steps, plus the tick at 0. The assertion stops the test on a wrong count.
  ASSERT_EQ(a4.size(), 37u);
  std::vector<int> labels;
  for (const auto& t : a4) {
    const int p = int(t.x);
    EXPECT_EQ(t.height, p % 100 == 0 ? 12 : p % 50 == 0 ? 8 : 4) << p;
    if (t.label) labels.push_back(*t.label);
  }
  EXPECT_EQ(labels, (std::vector<int>{10, 20, 30, 40, 50, 60, 70}));
  // Doubling the scale spreads the ticks but keeps their number and labels: tick 5 is at x = 200,
  // which is still 100 page units and so label 10.
  const auto zoomed = ruler_ticks(720, 2);
  ASSERT_EQ(zoomed.size(), 37u);
  EXPECT_FLOAT_EQ(zoomed[1].x, 40);
  EXPECT_EQ(zoomed[5].label, 10);
  EXPECT_FLOAT_EQ(page_width_for_paper(1, 0), 760);
  EXPECT_EQ(page_margins(1, {}), (std::pair<float, float>{80, 80}));
}

}  // namespace
}  // namespace editor_app_chrome

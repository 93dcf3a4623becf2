/*
 * Checks the timeline reader and renderer from source text to scene geometry. The parse tests pin
 * how lines become titles, sections, periods and events, and where errors point. The render tests
 * compare coordinates worked out by hand from the layout constants, so a changed margin or row
 * height must be followed here. Later tests compare whole SVG files, refuse oversized input and
 * require rectangles and labels to stay inside the scene.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/timeline/timeline.h"
#include "golden.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace tl = plovex_diagrams::timeline;

namespace {
// Uses EXPECT because ASSERT needs a function returning void. A failed parse is recorded and an
// empty diagram returned, so the calling test can go on.
tl::TimelineDiagram parsed(const std::string& text) {
  auto r = tl::parse(text);
  EXPECT_TRUE(r) << text;
  return r ? *r : tl::TimelineDiagram{};
}
std::vector<std::string> strings(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }
}  // namespace

TEST(TimelineParse, HeaderAndDirection) {
  auto bare = parsed("timeline");
  EXPECT_TRUE(bare.sections.empty());
  EXPECT_FALSE(bare.title);
  EXPECT_EQ(bare.direction, pd::Direction::LR);
  EXPECT_EQ(parsed("timeline TD").direction, pd::Direction::TB);
  EXPECT_EQ(parsed("%% c\n  timeline TB\n").direction, pd::Direction::TB);
  auto rl = parsed("timeline RL");
  // Only LR, TD and TB are read as directions. "RL" stays in the input and becomes the first
  // period.
  EXPECT_EQ(rl.direction, pd::Direction::LR);
  ASSERT_EQ(rl.sections.size(), 1u);
  EXPECT_EQ(rl.sections[0].periods.at(0).text, "RL");
  auto bad = tl::parse("%% c\ngantt");
  ASSERT_FALSE(bad);
  // The offset is 5 because the skipped comment "%% c" and its line feed take five bytes.
  EXPECT_EQ(bad.error().start, 5u);
  EXPECT_EQ(bad.error().end, 5u);
}

TEST(TimelineParse, Lines) {
  auto d = parsed(
      "timeline\n  title First\ntitled work\n2021 : Launch : Press\n2022 : : Press\n2023\n: Follow-up\n"
      "section\nsections 2\n  2024 : x %% kept\r\n");
  // Keywords match as bare prefixes, so "titled work" is a title line whose remainder "d work"
  // replaces "First". "sections 2" likewise names its section "s 2".
  EXPECT_EQ(d.title, "d work");
  ASSERT_EQ(d.sections.size(), 3u);
  // Lines before the first section header land in a section with no name at all, unlike the bare
  // "section" line below, whose name is present but empty.
  EXPECT_FALSE(d.sections[0].name);
  const auto& p = d.sections[0].periods;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].events, strings({"Launch", "Press"}));
  EXPECT_EQ(p[1].events, strings({"Press"}));
  EXPECT_TRUE(p[2].events.empty());
  // A line that starts with a colon makes a new period with empty text; its event is not added to
  // the period above.
  EXPECT_EQ(p[3].text, "");
  EXPECT_EQ(p[3].events, strings({"Follow-up"}));
  EXPECT_EQ(d.sections[1].name, "");
  EXPECT_TRUE(d.sections[1].periods.empty());
  EXPECT_EQ(d.sections[2].name, "s 2");
  EXPECT_EQ(d.sections[2].periods.at(0).events, strings({"x %% kept"}));
  EXPECT_EQ(parsed("timeline\ntitle\n").title, "");
  EXPECT_TRUE(parsed("timeline\nsection A\n").sections.size() == 1);
}

TEST(TimelineRender, LeftToRightGrid) {
  auto [s, regions] = tl::render(parsed("timeline\n2020\n"), pd::testing::light_options());
  // Width: left margin 20, a 140 column, then gaps of 20 and 20 and a right margin of 20. Height:
  // the axis stands at 20 + 56 = 76, the event rows would start at 96, and 20 is left below.
  EXPECT_DOUBLE_EQ(s.width, 220);
  EXPECT_DOUBLE_EQ(s.height, 116);
  // Without a section name the band reaches 10 above the period box.
  auto* band = std::get_if<pd::Rect>(&s.items.at(1).value);
  ASSERT_TRUE(band);
  EXPECT_DOUBLE_EQ(band->cx - band->width / 2, 10);
  EXPECT_DOUBLE_EQ(band->cx + band->width / 2, 170);
  EXPECT_DOUBLE_EQ(band->cy - band->height / 2, 10);
  EXPECT_DOUBLE_EQ(band->cy + band->height / 2, 106);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].item, tl::TimelineItemRef(tl::PeriodRef{0}));
  EXPECT_DOUBLE_EQ(regions[0].x, 90);
  EXPECT_DOUBLE_EQ(regions[0].y, 38);

  auto empty = tl::render(parsed("timeline\n"), pd::testing::light_options()).first;
  EXPECT_DOUBLE_EQ(empty.width, 40);
  EXPECT_DOUBLE_EQ(empty.height, 116);

  auto events = tl::render(parsed("timeline\nsection A\na : 1 : 2 : 3\nb : 1 : 2 : 3 : 4 : 5\n"),
                           pd::testing::light_options()).second;
  // Header box, then per period its box and events; N = 20 + 48 + 56 + 20 = 144.
  ASSERT_EQ(events.size(), 1u + 4u + 6u);
  EXPECT_EQ(events[0].item, tl::TimelineItemRef(tl::SectionRef{0}));
  EXPECT_EQ(events.back().item, tl::TimelineItemRef(tl::EventRef{1, 4}));
  // The fifth event is centred at 15 + 34 * 4 = 151 below N.
  EXPECT_DOUBLE_EQ(events.back().y, 144 + 151);
}

TEST(TimelineRender, TopToBottomRows) {
  auto [s, regions] = tl::render(parsed("timeline TB\na : one\nb : one : two\n"), pd::testing::light_options());
  ASSERT_EQ(regions.size(), 5u);
  // The first row starts at 20 and is 36 high, so its centre is 18 further down.
  EXPECT_DOUBLE_EQ(regions[0].y, 20 + 18);
  // Events are centred on their period: one sits at -17 + 15 = -2, two sit at -34 + 15 = -19 and
  // 15.
  EXPECT_DOUBLE_EQ(regions[1].y, regions[0].y - 2);
  EXPECT_DOUBLE_EQ(regions[3].y, regions[2].y - 19);
  EXPECT_DOUBLE_EQ(regions[4].y, regions[2].y + 15);
  auto empty = tl::render(parsed("timeline TB"), pd::testing::light_options()).first;
  EXPECT_DOUBLE_EQ(empty.width, 340);
  EXPECT_DOUBLE_EQ(empty.height, 40);
  // A long section name widens the scene so that it stays inside its band.
  auto wide = tl::render(parsed("timeline TB\nsection " + std::string(60, 'n') + "\na\n"), pd::testing::light_options()).first;
  // The axis is item 0 and the band item 1, so the section name is item 2.
  auto* name = std::get_if<pd::Text>(&wide.items.at(2).value);
  ASSERT_TRUE(name);
  EXPECT_GE(wide.width - 10, 28 + pd::measure_text(name->text, pd::kDefaultMetrics, 18).width);
}

TEST(TimelineRender, PaletteWrapsAfterEightSections) {
  std::string text = "timeline\n";
  for (int i = 0; i < 14; ++i) text += "section s" + std::to_string(i) + "\np" + std::to_string(i) + "\n";
  auto regions = tl::render(parsed(text), pd::testing::light_options()).first;
  std::vector<pd::Rgba> fills;
  // An alpha of 30 picks out the section bands; the period and header boxes are filled with alpha
  // 80.
  for (const auto& item : regions.items)
    if (auto* r = std::get_if<pd::Rect>(&item.value); r && r->style.fill && r->style.fill->a == 30) fills.push_back(*r->style.fill);
  ASSERT_EQ(fills.size(), 14u);
  // Indices 5 and 13 are eight apart, so equal fills show that the colours repeat with period
  // eight.
  EXPECT_EQ(fills[5], fills[13]);
}

TEST(TimelineRender, GoldenSvg) {
  pd::testing::expect_golden(TIMELINE_TEST_DATA, "timeline_lr",
                             "timeline\ntitle History\nsection Early\n2002 : LinkedIn\n2004 : Facebook : Google\nsection Late\n2006 : Twitter\n");
  pd::testing::expect_golden(TIMELINE_TEST_DATA, "timeline_tb", "timeline TB\nsection One\n2002 : A : B\n2003\n");
}

// Each "section s" counts as one item and each "p : e" as two, so the second text passes 5000 at
// its 2501st period line.
TEST(TimelineParse, HostileCountsAreRefused) {
  for (const char* line : {"section s\n", "p : e\n"}) {
    std::string text = "timeline\n";
    for (int i = 0; i < 5001; ++i) text += line;
    auto r = tl::parse(text);
    ASSERT_FALSE(r) << line;
    EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::Unsupported);
  }
}

TEST(TimelineRender, EveryItemLiesInsideTheScene) {
  // At 14 px forty letters measure 40 * 8.6 = 344, far wider than the 120 period box, so the
  // labels stick out and the scene has to grow around them.
  const std::string long_text(40, 'w');
  for (const std::string& text :
       {"timeline\n" + long_text + " : e\nb\n", "timeline TB\ntitle T\nsection " + long_text + "\n" + long_text + " : e\n",
        "timeline\ntitle " + long_text + "\nsection A\n"}) {
    auto [s, regions] = tl::render(parsed(text), pd::testing::light_options());
    for (const auto& item : s.items) {
      double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
      if (auto* r = std::get_if<pd::Rect>(&item.value)) {
        x0 = r->cx - r->width / 2, x1 = r->cx + r->width / 2, y0 = r->cy - r->height / 2, y1 = r->cy + r->height / 2;
      } else if (auto* t = std::get_if<pd::Text>(&item.value)) {
        auto m = pd::measure_label(t->text, pd::kDefaultMetrics, t->font.size);
        // Start and Middle are the anchors the timeline renderer uses, so every other anchor is
        // read as Middle here.
        x0 = t->anchor == pd::TextAnchor::Start ? t->x : t->x - m.width / 2;
        x1 = x0 + m.width, y0 = t->y - m.height / 2, y1 = t->y + m.height / 2;
      } else {
        // Circles and paths are not checked.
        continue;
      }
      EXPECT_GE(x0, -1e-9) << text;
      EXPECT_GE(y0, -1e-9) << text;
      EXPECT_LE(x1, s.width + 1e-9) << text;
      EXPECT_LE(y1, s.height + 1e-9) << text;
    }
    for (const auto& r : regions) EXPECT_GE(r.x - r.width / 2, -1e-9);
  }
}

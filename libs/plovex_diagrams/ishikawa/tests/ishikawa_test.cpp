#include <gtest/gtest.h>

#include "plovex_diagrams/text_measure.h"

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/ishikawa/ishikawa.h"
#include "../../timeline/tests/golden.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace ik = plovex_diagrams::ishikawa;

namespace {
ik::IshikawaDiagram parsed(const std::string& text) {
  auto r = ik::parse(text);
  EXPECT_TRUE(r) << text;
  return r ? *r : ik::IshikawaDiagram{};
}
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}
}  // namespace

TEST(IshikawaParse, Errors) {
  struct Case {
    std::string text;
    pd::ErrorTag tag;
    std::size_t start, end;
  };
  for (const Case& c : {Case{"graph", pd::ErrorTag::UnexpectedToken, 0, 1}, Case{"\n x\nishikawa", pd::ErrorTag::UnexpectedToken, 0, 1},
                        Case{"", pd::ErrorTag::UnexpectedToken, 0, 0}, Case{"%% a comment line", pd::ErrorTag::UnexpectedToken, 0, 10},
                        Case{"ishikawa\n%% c\n", pd::ErrorTag::UnexpectedEnd, 14, 14}}) {
    auto r = ik::parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind.tag, c.tag) << c.text;
    EXPECT_EQ(r.error().start, c.start) << c.text;
    EXPECT_EQ(r.error().end, c.end) << c.text;
  }
}

TEST(IshikawaParse, LevelsAndTree) {
  auto d = parsed("%% first\nishikawa-beta\n\"Effect\"\nPeople\n  \"Training \"x\"\"\n    Late\n    Tired\nMethod\n    Skipped\n    Second\n      Deeper\n");
  EXPECT_EQ(d.head, "Effect");
  ASSERT_EQ(d.categories.size(), 2u);
  EXPECT_EQ(d.categories[0].children.at(0).label, "Training \"x");
  EXPECT_EQ(d.categories[0].descendant_count(), 3u);
  // A cause two levels down is still taken; the next item at its depth nests below it.
  ASSERT_EQ(d.categories[1].children.size(), 1u);
  EXPECT_EQ(d.categories[1].children[0].label, "Skipped");
  ASSERT_EQ(d.categories[1].children[0].children.size(), 1u);
  EXPECT_EQ(d.categories[1].children[0].children[0].label, "Second");
  EXPECT_EQ(d.categories[1].children[0].children[0].children.at(0).label, "Deeper");

  auto tabs = parsed("ishikawa\nE\n\tA\n\t\tB\n\t\t\tC\n");
  EXPECT_EQ(tabs.head, "E");
  EXPECT_TRUE(tabs.categories.empty());  // top is the effect's level 0; A is level 1
  auto spaces = parsed("ishikawa\n  E\n  A\n    B\n      C\n   D\n");
  ASSERT_EQ(spaces.categories.size(), 2u);  // D (3 spaces, unit 2) is level 1
  EXPECT_EQ(spaces.categories[0].children.at(0).children.at(0).label, "C");

  std::string deep = "ishikawa\nE\nA\n";
  for (int i = 1; i < 70; ++i) deep += std::string(static_cast<std::size_t>(i), ' ') + "x\n";
  auto r = ik::parse(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::Unsupported);
}

TEST(IshikawaRender, Geometry) {
  auto empty = ik::render(parsed("ishikawa\nEffect\n"), pd::testing::light_options());
  EXPECT_TRUE(empty.items.empty());
  EXPECT_DOUBLE_EQ(empty.height, 50);

  auto s = ik::render(parsed("ishikawa\nE\nA\n  c1\n    s1\n    s2\n  c2\n  c3\nB\n"), pd::testing::light_options());
  constexpr double c = 0.9659258262890683;
  EXPECT_DOUBLE_EQ(s.width, 740);
  // Sub-causes stand a text line apart (18 at size 18 plus 2), and the bone
  // grows until its three causes keep their sub-causes' rows apart: longer
  // than the 80 + 20 per descendant of a bare bone.
  const double line = pd::measure_text("Mg", pd::kDefaultMetrics, 18).height + 2;
  const double row = 20 + line + 10 + (line - 2) / 2 + pd::measure_text("Mg", pd::kDefaultMetrics, 11).height / 2 + 4;
  const double bone = 4 * row / c;
  EXPECT_GT(bone, 180);
  EXPECT_DOUBLE_EQ(s.height, 2 * c * bone + 116);
  auto paths = items<pd::Path>(s);
  // Spine, bone A, c1 with two ticks, c2, c3, bone B.
  ASSERT_EQ(paths.size(), 8u);
  auto bone_a = std::get<pd::LineTo>(paths[1]->segments[1]);
  auto bone_b = std::get<pd::LineTo>(paths[7]->segments[1]);
  EXPECT_LT(bone_a.y, s.height / 2);  // first bone above
  EXPECT_GT(bone_b.y, s.height / 2);  // second below
  EXPECT_NEAR(s.height / 2 - bone_a.y, bone * c, 1e-9);
  auto tick = std::get<pd::LineTo>(paths[3]->segments[1]);
  auto tick_start = std::get<pd::MoveTo>(paths[3]->segments[0]);
  EXPECT_NEAR(tick_start.y - tick.y, 20 + line, 1e-9);  // first sub-cause of two: a row further out, upward
}

TEST(IshikawaRender, GoldenSvg) {
  pd::testing::expect_golden(ISHIKAWA_TEST_DATA, "ishikawa",
                             "ishikawa\nBlurry photo\nCamera\n  Lens dirty\n  Focus\n    Autofocus off\nPeople\n  Shaky hands\n"
                             "Light\n  Too dark\n");
}

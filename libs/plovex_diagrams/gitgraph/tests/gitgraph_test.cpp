/*
 * Checks the git-graph reader, the replay of statements into commits, and the rendered scene. Most
 * tests go from source text through parsed, and then inspect the statements, the replayed commits,
 * or the shapes that items picks out of a scene. Expected sizes are worked out from the layout's
 * own distances, with text widths measured at run time, and the last test hands whole texts to the
 * golden check.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/gitgraph/gitgraph.h"
#include "../../timeline/tests/golden.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace gg = plovex_diagrams::gitgraph;

namespace {
// A failed parse is reported with its text, and an empty diagram is returned so that the test can
// go on.
gg::GitGraphDiagram parsed(const std::string& text) {
  auto r = gg::parse(text);
  EXPECT_TRUE(r) << text;
  return r ? *r : gg::GitGraphDiagram{};
}
// Returns the shapes of one type in the order they were pushed. The pointers refer into the scene,
// which has to outlive them.
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}
}  // namespace

TEST(GitGraphParse, HeaderAndOrientation) {
  struct Case {
    std::string text;
    gg::GitGraphOrientation o;
    std::size_t statements;
  };
  // "TD" is not a known direction, so the orientation stays LR and the leftover text adds no
  // statement; the colon after "LR" is dropped in the same way.
  for (const Case& c : {Case{"gitGraph TB", gg::GitGraphOrientation::TB, 0}, Case{"gitGraph TD\ncommit", gg::GitGraphOrientation::LR, 1},
                        Case{"gitGraph LR:\ncommit", gg::GitGraphOrientation::LR, 1}, Case{"gitGraphBT", gg::GitGraphOrientation::BT, 0},
                        Case{"%% c\n  gitGraph\n", gg::GitGraphOrientation::LR, 0}}) {
    auto d = parsed(c.text);
    EXPECT_EQ(d.orientation, c.o) << c.text;
    EXPECT_EQ(d.statements.size(), c.statements) << c.text;
  }
  // The error is an empty span where the keyword was expected: in the first text, five characters
  // up to the newline and one space put it at 6.
  for (auto [text, at] : {std::pair<std::string, std::size_t>{"%% x\n graph", 6}, {"", 0}, {"  ", 2}}) {
    auto r = gg::parse(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().start, at);
    EXPECT_EQ(r.error().end, at);
  }
}

TEST(GitGraphParse, Statements) {
  auto d = parsed(
      "gitGraph\ncommit id: \"two words\" tag: v1 type: HIGHLIGHT\ncommit type:REVERSE type: HIGHLIGHT\n"
      "commit id: \"open\ncommit id:\nbranch feature order: 2\ncheckout two words\nswitch main\nmerge\n"
      "merge feature id: m1 type: REVERSE\ncherry-pick id: abc %% tag: t\ncommits\nmerged\noptions\n");
  // Thirteen lines follow the header and only "options" matches no keyword.
  ASSERT_EQ(d.statements.size(), 12u);
  EXPECT_EQ(std::get<gg::Commit>(d.statements[0]), (gg::Commit{"two words", "v1", gg::CommitType::Highlight}));
  // Reverse wins although Highlight is also given.
  EXPECT_EQ(std::get<gg::Commit>(d.statements[1]).type, gg::CommitType::Reverse);
  // An unclosed quote leaves no id, while the bare "id:" on the next line gives an empty one.
  EXPECT_FALSE(std::get<gg::Commit>(d.statements[2]).id);
  EXPECT_EQ(std::get<gg::Commit>(d.statements[3]).id, "");
  EXPECT_EQ(std::get<gg::Branch>(d.statements[4]), (gg::Branch{"feature", 2}));
  EXPECT_EQ(std::get<gg::Checkout>(d.statements[5]).name, "two words");
  EXPECT_EQ(std::get<gg::Checkout>(d.statements[6]).name, "main");
  EXPECT_EQ(std::get<gg::Merge>(d.statements[7]), (gg::Merge{"", std::nullopt, std::nullopt, gg::CommitType::Normal}));
  EXPECT_EQ(std::get<gg::Merge>(d.statements[8]), (gg::Merge{"feature", "m1", std::nullopt, gg::CommitType::Reverse}));
  // A "%%" inside a line does not end it, so the tag after it is still read.
  EXPECT_EQ(std::get<gg::CherryPick>(d.statements[9]), (gg::CherryPick{"abc", "t"}));
  EXPECT_TRUE(std::holds_alternative<gg::Commit>(d.statements[10]));
  EXPECT_EQ(std::get<gg::Merge>(d.statements[11]).branch, "d");
}

TEST(GitGraphRender, ReplayAndLanes) {
  auto empty = gg::render(parsed("gitGraph\nbranch x\n"), pd::testing::light_options());
  EXPECT_TRUE(empty.items.empty());
  EXPECT_DOUBLE_EQ(empty.width, 100);

  auto first_branch = gg::replay(parsed("gitGraph\nbranch dev\ncommit\n"));
  ASSERT_EQ(first_branch.size(), 1u);
  EXPECT_EQ(first_branch[0].branch, "dev");
  EXPECT_FALSE(first_branch[0].parent);

  // The commits are 0 on main, 1 on feature, then three merges on main. Merging main into itself
  // takes main's own head, 2, as parent, and the unknown "ghost" gives none.
  auto commits = gg::replay(parsed("gitGraph\ncommit\nbranch feature\ncommit\ncheckout main\nmerge feature\nmerge main\nmerge ghost\n"));
  ASSERT_EQ(commits.size(), 5u);
  EXPECT_EQ(commits[1].parent, 0u);
  EXPECT_EQ(commits[2].parent, 1u);
  EXPECT_TRUE(commits[2].merge);
  EXPECT_EQ(commits[3].parent, 2u);
  EXPECT_FALSE(commits[4].parent);

  auto s = gg::render(parsed("gitGraph\ncommit id: a\nbranch feature\ncommit tag: v1\ncheckout main\nmerge feature\n"),
                      pd::testing::light_options());
  auto rects = items<pd::Rect>(s);
  // Labels in name order: feature (lane 1) before main (lane 0).
  ASSERT_GE(rects.size(), 2u);
  // Lane 1 lies at 60 + 40 = 100. Rectangles come in name order, but height and colour follow the
  // lane number.
  EXPECT_DOUBLE_EQ(rects[0]->cy, 100);
  EXPECT_DOUBLE_EQ(rects[1]->cy, 60);
  EXPECT_EQ(rects[0]->style.fill, (pd::Rgba{0xf2, 0x8e, 0x2c, 255}));
  auto texts = items<pd::Text>(s);
  EXPECT_FALSE(texts[0]->font.bold);  // feature
  EXPECT_TRUE(texts[1]->font.bold);   // main: the last checkout
  // Width: W = max(60, widest name + 20) + 20, then 80 + 50 per commit.
  double W = std::max(60.0, pd::measure_text("feature", pd::kDefaultMetrics, 18).width + 20) + 20;
  // The first commit stands at W + 25, two gaps of 50 follow, and 105 is left after the last one:
  // W + 230 in all.
  EXPECT_DOUBLE_EQ(s.width, W + 80 + 150);
  EXPECT_DOUBLE_EQ(s.height, 160);
  // Two dashed links: to the feature commit and the merge.
  int dashed = 0;
  for (const auto* p : items<pd::Path>(s)) dashed += p->style.dash_array.has_value();
  EXPECT_EQ(dashed, 2);

  auto tb = gg::render(parsed("gitGraph BT\ncommit id: a\n"), pd::testing::light_options());
  EXPECT_DOUBLE_EQ(tb.width, std::max(60.0, pd::measure_text("main", pd::kDefaultMetrics, 18).width + 20) + 20 + 80 + 40);
  // Commit names are pushed after the branch labels, so the last text is the id.
  auto id = items<pd::Text>(tb).back();
  EXPECT_EQ(id->anchor, pd::TextAnchor::End);
}

TEST(GitGraphRender, GoldenSvg) {
  // Covers each commit type, a tag, a merge and a cherry-pick left to right; the second text
  // covers a tag and a merge from top to bottom.
  pd::testing::expect_golden(GITGRAPH_TEST_DATA, "gitgraph_lr",
                             "gitGraph\ncommit id: \"init\"\nbranch develop\ncommit tag: \"v0.1\"\ncommit type: HIGHLIGHT\n"
                             "checkout main\ncommit type: REVERSE\nmerge develop\ncherry-pick id: \"init\"\n");
  pd::testing::expect_golden(GITGRAPH_TEST_DATA, "gitgraph_tb", "gitGraph TB\ncommit\nbranch x\ncommit tag: t\ncheckout main\nmerge x\n");
}

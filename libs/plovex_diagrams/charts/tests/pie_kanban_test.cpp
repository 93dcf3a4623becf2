/*
 * Checks that pie and kanban text parses into the expected model and that rendering the model
 * gives the expected shapes, texts and regions. Parser tests run tables of inputs through parse
 * and compare fields. Render tests pass the parsed model and chart_options() to render, which
 * returns a scene paired with regions, or to render_scene, which gives the scene alone. The tests
 * then pull shapes out of the scene by type and often index them by position, so drawing order is
 * part of what is checked.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chart_test_util.h"
#include "plovex_diagrams/charts/kanban.h"
#include "plovex_diagrams/charts/pie.h"

namespace pie = plovex_diagrams::pie;
namespace kb = plovex_diagrams::kanban;
using namespace chart_test;

TEST(PieParse, Documents) {
  // showData counts on the header line only, so the second case stays false, while the later title
  // B replaces A. Exponents are not read: 1.5e3 gives 1.5 and the rest is skipped. The values -5,
  // +4, 1.2.3 and a lone dot drop their slice. A label may run over a line break, and a blank
  // title counts as none.
  struct Case {
    const char* text;
    std::vector<pie::PieSlice> slices;
    std::optional<std::string> title;
    bool show_data;
  } cases[] = {
      {"pie showData title Pets\n  \"Dogs\" : 386\n  \"Cats\" : 85", {{"Dogs", 386}, {"Cats", 85}}, "Pets", true},
      {"pie title A\n showData\ntitle B\n\"x\":1", {{"x", 1}}, "B", false},
      {"pie\n\"neg\": -5\n\"exp\": 1.5e3 rest\n\"nocolon\" 4\n\"ok\":2", {{"exp", 1.5}, {"ok", 2}}, {}, false},
      {"pie\n\"a\":1 \"b\":2\n", {{"a", 1}, {"b", 2}}, {}, false},
      {"pie\n\"open\n label\": 3", {{"open\n label", 3}}, {}, false},
      {"pie\n\"dots\": 1.2.3\n\"x\": .\n\"plus\": +4", {}, {}, false},
      {"pie title   \n\"a\": 1", {{"a", 1}}, {}, false},
  };
  for (const auto& c : cases) {
    auto r = pie::parse(c.text);
    // A failed ASSERT leaves the whole test, which protects the dereferences of r below. The
    // EXPECT lines let the other fields and cases still run.
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->slices, c.slices) << c.text;
    EXPECT_EQ(r->title, c.title) << c.text;
    EXPECT_EQ(r->show_data, c.show_data) << c.text;
  }
  auto bad = pie::parse("  %% x\n pi");
  ASSERT_FALSE(bad);
  // Offsets count from the start of the whole text: the comment line and its newline take 0 to 6
  // and the space is 7, so the error starts at the p.
  EXPECT_EQ(bad.error().start, 8u);
}

TEST(PieRender, SlicesLegendAndRegions) {
  auto o = chart_options();
  auto chart = pie::parse("pie showData title Pets\n\"Dogs\" : 386\n\"Cats\" : 85");
  auto [scene, regions] = pie::render(*chart, o);
  auto t = texts(scene);
  // 386 of 471 is 81.95 %, shown as 82%. showData is what adds the bracketed values to the legend
  // rows.
  EXPECT_EQ(t, (std::vector<std::string>{"Pets", "82%", "18%", "Dogs [386]", "Cats [85]"}));
  ASSERT_EQ(regions.size(), 2u);
  // Slices start at twelve o'clock and together make one full turn, so the last one ends at -pi/2
  // + 2 pi.
  EXPECT_DOUBLE_EQ(regions[0].start_angle, -M_PI / 2);
  EXPECT_DOUBLE_EQ(regions[1].end_angle, 3 * M_PI / 2);
  EXPECT_DOUBLE_EQ(regions[0].legend.height, 25.2);
  // The 10 characters of "Dogs [386]" at 8.6 * 18 / 14 each make about 110.57, plus 20.
  EXPECT_DOUBLE_EQ(regions[0].legend.width, 10 * 8.6 * 18 / 14 + 20);

  // One slice: a full circle with its percentage straight below the centre.
  auto one = pie::render_scene(*pie::parse("pie\n\"a\": 3"), o);
  ASSERT_EQ(all_of<plovex_diagrams::Circle>(one).size(), 1u);
  auto pct = all_of<plovex_diagrams::Text>(one)[0];
  EXPECT_EQ(pct.text, "100%");
  // Half a turn on from -pi/2 is pi/2, which points down because y grows downwards. 291 is the
  // centre's 200 plus 0.65 of the radius 140.
  EXPECT_NEAR(pct.x, 180, 1e-9);
  EXPECT_NEAR(pct.y, 291, 1e-9);

  // A slice below 0.1 % keeps its legend row and colour but is not drawn.
  auto tiny = pie::render(*pie::parse("pie\n\"a\": 5\n\"b\": 9995\n"), o);
  EXPECT_EQ(all_of<plovex_diagrams::Path>(tiny.first).size(), 1u);  // only the large slice
  // 5 of 10000 is 0.05 %. Its region stays in the list with an empty angle range, so indices still
  // match the slices and the next slice starts at the top.
  EXPECT_EQ(tiny.second[0].start_angle, tiny.second[0].end_angle);
  EXPECT_DOUBLE_EQ(tiny.second[1].start_angle, -M_PI / 2);

  // A slice narrower than its percentage has it outside the pie, in the
  // text colour, never in white across its neighbours.
  auto thin = pie::render_scene(*pie::parse("pie\n\"a\": 485\n\"b\": 30\n\"c\": 485\n"), o);
  auto labels = all_of<plovex_diagrams::Text>(thin);
  auto three = std::find_if(labels.begin(), labels.end(), [](const auto& t) { return t.text == "3%"; });
  ASSERT_NE(three, labels.end());
  EXPECT_NE(three->font.fill, std::optional(plovex_diagrams::Rgba{0xff, 0xff, 0xff, 255}));
  EXPECT_GT(std::hypot(three->x - 180, three->y - 200), 140.0);

  // A zero total and a chart without slices leave no shares to compute, and the scene falls back
  // to a size of 100.
  EXPECT_EQ(pie::render_scene(*pie::parse("pie\n\"a\": 0"), o).height, 100);
  EXPECT_EQ(pie::render_scene(*pie::parse("pie"), o).width, 100);
}

TEST(PieRender, PaletteAndLegendGrowth) {
  auto o = chart_options();
  o.font_sizes[1] = 18;
  std::string text = "pie\n";
  for (int i = 0; i < 20; ++i) text += "\"s" + std::to_string(i) + "\": 1\n";
  auto scene = pie::render_scene(*pie::parse(text), o);
  // Swatches: 12 x 12 rects; the thirteenth repeats the first colour.
  std::vector<plovex_diagrams::Rect> swatches = all_of<plovex_diagrams::Rect>(scene);
  ASSERT_EQ(swatches.size(), 20u);
  EXPECT_EQ(swatches[12].style.fill, swatches[0].style.fill);
  EXPECT_DOUBLE_EQ(swatches[0].cy, 66);  // y0 = max(200 - 252, 60)
  // The last of the 20 rows lies 19 * 25.2 = 478.8 below the first, which makes the scene 577.4
  // high. The legend, not the pie, sets the height here.
  EXPECT_DOUBLE_EQ(scene.height, 60 + 19 * 25.2 + 6 + 12.6 + 20);
  auto wide = pie::render_scene(*pie::parse("pie\n\"" + std::string(40, 'x') + "\": 1"), o);
  EXPECT_DOUBLE_EQ(wide.width, 360 + 40 * 8.6 * 18 / 14 + 20 + 20);
}

TEST(KanbanParse, ItemTextsAndMeta) {
  // The id ends at the bracket or the first space, and a trailing @{...} is not part of the label.
  // The label runs from the first opening to the last closing bracket, so "a [b] c" survives
  // whole. With the brackets in the wrong order the text is taken as plain.
  struct Case {
    const char* text;
    std::string id, label;
  } cases[] = {
      {"todo[Todo]", "todo", "Todo"},       {"a (Open) @{x: y}", "a", "Open"},  {"plain words", "plain", "plain words"},
      {"x]y[z", "x]y[z", "x]y[z"},           {"id[a [b] c]", "id", "a [b] c"},  {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kb::parse_item_text(c.text), (kb::ItemText{c.id, c.label})) << c.text;

  auto board = kb::parse(
      "kanban\n  todo[Todo]\n    c1[First]\n    c2[Second]@{ priority: 'High', assigned: ana, ticket: T-1 }\n"
      "  done[Done]\n    c3 @{priority: VERY HIGH}\n    c4 @{priority: urgent, ticket: \"\"}\n"
      "      @{assigned: x}\n");
  ASSERT_TRUE(board);
  ASSERT_EQ(board->columns.size(), 2u);
  const auto& todo = board->columns[0];
  EXPECT_EQ(todo.id, "todo");
  ASSERT_EQ(todo.cards.size(), 2u);
  // The parts follow the order priority, assignee, ticket, and the assignee gets an @ in front.
  EXPECT_EQ(kb::card_meta_line(todo.cards[1]), "High \u00b7 @ana \u00b7 T-1");
  const auto& done = board->columns[1];
  ASSERT_EQ(done.cards.size(), 3u);
  // Priority names match in any letter case, and an unknown one such as urgent leaves the field
  // unset.
  EXPECT_EQ(done.cards[0].priority, kb::KanbanPriority::VeryHigh);
  EXPECT_FALSE(done.cards[1].priority);
  // A quoted empty ticket is present but empty, which differs from having no ticket.
  EXPECT_EQ(done.cards[1].ticket, "");
  // A line holding only metadata is a card of its own here, with an empty id, and does not extend
  // the card above.
  EXPECT_EQ(done.cards[2].id, "");
  EXPECT_EQ(done.cards[2].assigned, "x");

  // Indentation decides: less than the column but more than another is a new
  // column; the first line is a column however indented.
  auto cols = kb::parse("kanban\n      a\n        b\n    c\n    d\n");
  ASSERT_TRUE(cols);
  // The indents are 6, 8, 4 and 4: b is deeper than column a and becomes its card, while c and d
  // each open a column.
  ASSERT_EQ(cols->columns.size(), 3u);
  EXPECT_EQ(cols->columns[0].cards.size(), 1u);
  EXPECT_TRUE(kb::parse("kanban")->columns.empty());
  EXPECT_FALSE(kb::parse("board\nkanban"));
}

TEST(KanbanRender, Geometry) {
  auto o = chart_options();
  auto one = kb::render(*kb::parse("kanban\n  a[A]"), o);
  EXPECT_DOUBLE_EQ(one.first.width, 232);
  EXPECT_DOUBLE_EQ(one.first.height, 84);
  ASSERT_EQ(one.second.size(), 1u);
  EXPECT_EQ(one.second[0].kind, kb::KanbanRegion::Kind::Column);
  EXPECT_DOUBLE_EQ(one.second[0].header.cy, 34);

  auto board = kb::parse("kanban\n a\n  x @{ticket: \"\"}\n  y\n b\n c\n d\n e\n f\n g\n");
  auto [scene, regions] = kb::render(*board, o);
  const double lh = 1.2 * 18;
  ASSERT_EQ(regions.size(), 9u);
  // The empty ticket of x still reserves the metadata line: 20 + 21.6 + 17.28 = 58.88, against
  // 41.6 for y.
  EXPECT_DOUBLE_EQ(regions[1].box.height, 20 + lh + 0.8 * lh);
  EXPECT_DOUBLE_EQ(regions[2].box.height, 20 + lh);
  auto t = texts(scene);
  EXPECT_EQ(std::count(t.begin(), t.end(), ""), 0);  // no meta line for an empty ticket
  auto rects = all_of<plovex_diagrams::Rect>(scene);
  EXPECT_EQ(rects.back().style.fill->r, 0x4e);  // the seventh column's header colour wraps
  EXPECT_EQ(kb::render_scene(*kb::parse("kanban"), o).width, 100);
}

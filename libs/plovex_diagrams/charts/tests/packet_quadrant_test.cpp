/*
 * Covers two charts with the same pattern: parse a source, compare the fields or the error range,
 * then render and compare sizes and positions worked out by hand. Packet fields must join up bit
 * by bit, and a break is an error; quadrant points that cannot be placed are dropped without one.
 * The render tests dereference the parse result directly, so their sources must be valid.
 */
#include <gtest/gtest.h>

#include "chart_test_util.h"
#include "plovex_diagrams/charts/packet.h"
#include "plovex_diagrams/charts/quadrant.h"

namespace pk = plovex_diagrams::packet;
namespace qd = plovex_diagrams::quadrant;
using plovex_diagrams::ErrorTag;
using namespace chart_test;

TEST(PacketParse, FieldsAndErrors) {
  auto ok = pk::parse("packet-beta\ntitle \"TCP\"\n0-15: Source Port\n16-31: \"Destination Port\"\n+32: Sequence Number\n");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->title, "TCP");
  EXPECT_EQ(ok->fields, (std::vector<pk::PacketField>{
                            {"Source Port", 0, 15}, {"Destination Port", 16, 31}, {"Sequence Number", 32, 63}}));
  // The first field may start above bit 0. The "+" form continues after the last bit and tolerates
  // a repeated sign, so a width of 2 after bit 16 covers 17 to 18.
  auto from8 = pk::parse("packet\n8-15: a\n16: b\n+ +2: c");
  ASSERT_TRUE(from8);
  EXPECT_EQ(from8->fields.back().last_bit, 18u);

  struct Bad {
    std::string text;
    ErrorTag tag;
    // A bad field is marked by the first character of its line. With "\r\n" ends, the lines before
    // "x-9" take 8 + 8 + 6 characters, which gives 22.
    std::size_t start, end;
  } bad[] = {
      {"", ErrorTag::UnexpectedToken, 0, 0},
      {"%% c\n", ErrorTag::UnexpectedToken, 0, 5},
      {"title x\npacket", ErrorTag::UnexpectedToken, 0, 1},
      {"packet\n", ErrorTag::UnexpectedEnd, 7, 7},
      {"packet\n0-7: a\n9-12: gap", ErrorTag::UnexpectedToken, 14, 15},
      {"packet\n0-7: a\n4-12: overlap", ErrorTag::UnexpectedToken, 14, 15},
      {"packet\n+0: a", ErrorTag::UnexpectedToken, 7, 8},
      {"packet\n15-8: a", ErrorTag::UnexpectedToken, 7, 8},
      {"packet\n0-7 a", ErrorTag::UnexpectedToken, 7, 8},
      {"packet\r\n0-7: a\r\n8: b\r\nx-9: c", ErrorTag::UnexpectedToken, 22, 23},
  };
  for (const auto& b : bad) {
    auto r = pk::parse(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().kind.tag, b.tag) << b.text;
    EXPECT_EQ(r.error().start, b.start) << b.text;
    EXPECT_EQ(r.error().end, b.end) << b.text;
  }
}

TEST(PacketRender, RowsSegmentsAndNumbers) {
  auto o = chart_options();
  // A row holds 32 bits, so 0-47 is cut into 32 and 16 bits. The label is repeated in both pieces,
  // and three fields give four rectangles.
  auto scene = pk::render(*pk::parse("packet\n0-47: Long\n48: f\n49-63: " + std::string(60, 'x')), o);
  EXPECT_EQ(scene.width, 1064);
  EXPECT_EQ(scene.height, 2 * 37 + 40);
  auto rects = all_of<plovex_diagrams::Rect>(scene);
  ASSERT_EQ(rects.size(), 4u);
  // A bit is 32 units wide and 5 units are left as a gap: 32 * 32 - 5 = 1019.
  EXPECT_DOUBLE_EQ(rects[0].width, 32 * 32 - 5);
  EXPECT_DOUBLE_EQ(rects[1].width, 16 * 32 - 5);
  EXPECT_DOUBLE_EQ(rects[1].cy, 37 + 20 + 16);
  auto t = texts(scene);
  // A label wider than its field is drawn smaller rather than dropped.
  EXPECT_EQ(t, (std::vector<std::string>{"Long", "0", "31", "Long", "32", "47", "f", "48", std::string(60, 'x'), "49",
                                         "63"}));
  // find_text returns a pointer into this vector, so it must stay alive while the result is used.
  auto all_texts = all_of<plovex_diagrams::Text>(scene);
  auto single = find_text(all_texts, "48");
  ASSERT_TRUE(single);
  // A one-bit field has one number, centred, instead of one at each end.
  EXPECT_EQ(single->anchor, plovex_diagrams::TextAnchor::Middle);
  EXPECT_EQ(single->font.size, 10);
}

TEST(QuadrantParse, Statements) {
  auto c = qd::parse(
      "%% c\nquadrantChart\n title Reach\n x-axis Low --> \"High\"\n y-axis Bottom\n quadrant-1 \"Go\"\n"
      " quadrant-04 Stop\n classDef hot fill:#f00\n Point A: [0.3, 0.6]\n B:::hot: [1e-1, 0.10]\n C: [1.2, 0.5]\n"
      " D: [-0.1, 0.5]\n E: [0.5]\n F: 0.5, 0.5\n G: [nan, 0.5]\n");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->title, "Reach");
  EXPECT_EQ(c->x_left, "Low");
  EXPECT_EQ(c->x_right, "High");
  EXPECT_EQ(c->y_bottom, "Bottom");
  EXPECT_FALSE(c->y_top);
  EXPECT_EQ(c->quadrant_labels[0], "Go");
  EXPECT_EQ(c->quadrant_labels[3], "Stop");
  // C and D lie outside 0 to 1, E has one coordinate, F has no brackets and G is not finite, so
  // only two points remain. The class suffix on B is not part of its name.
  EXPECT_EQ(c->points, (std::vector<qd::QuadrantPoint>{{"Point A", 0.3, 0.6}, {"B", 0.1, 0.1}}));
  // A later axis line replaces the earlier one whole, so the old right label does not linger.
  auto replaced = qd::parse("quadrantChart\nx-axis a --> b\nx-axis c");
  EXPECT_FALSE(replaced->x_right);

  struct Bad {
    const char* text;
    std::size_t start, end;
  } bad[] = {{"title x\nquadrantChart", 0, 1}, {"quadrantChart\nquadrant-5 L", 14, 15},
             {"quadrantChart\r\n\r\nquadrant-1", 17, 18}, {"", 0, 0}, {"%% just a comment", 0, 10}};
  for (const auto& b : bad) {
    auto r = qd::parse(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().start, b.start) << b.text;
    EXPECT_EQ(r.error().end, b.end) << b.text;
  }
}

TEST(QuadrantRender, Offsets) {
  auto o = chart_options();
  auto bare = qd::render(*qd::parse("quadrantChart"), o);
  EXPECT_EQ(bare.width, 540);
  EXPECT_EQ(bare.height, 540);
  // The first rectangle is the top right quadrant; its centre lies three quarters across the
  // 500-unit plot, after a margin of 20.
  EXPECT_EQ(all_of<plovex_diagrams::Rect>(bare)[0].cx, 20 + 375);

  auto full = qd::render(*qd::parse("quadrantChart\ntitle T\nx-axis L --> R\ny-axis B --> U\nPoint A: [0.3, 0.6]"), o);
  EXPECT_EQ(full.width, 568);
  EXPECT_EQ(full.height, 598);
  auto circles = all_of<plovex_diagrams::Circle>(full);
  ASSERT_EQ(circles.size(), 1u);
  // The y labels move the plot's left edge from 20 to 48; 0.3 * 500 adds 150.
  EXPECT_DOUBLE_EQ(circles[0].cx, 48 + 150);
  // Values grow upwards but scene y grows downwards, so 0.6 lands at (1 - 0.6) * 500 = 200 below
  // the top edge, which the title moves to 50.
  EXPECT_DOUBLE_EQ(circles[0].cy, 50 + 200);
  int groups = 0;
  for (const auto& item : full.items)
    if (auto* g = std::get_if<plovex_diagrams::Group>(&item.value)) {
      ++groups;
      EXPECT_EQ(g->transform.a, -90);
      EXPECT_EQ(g->transform.b, 34);
    }
  // One turned group for each end of the y axis; the x labels stay outside groups.
  EXPECT_EQ(groups, 2);
}

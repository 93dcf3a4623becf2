#include <gtest/gtest.h>

#include <cmath>

#include "plovex_diagrams/c4/c4.h"

namespace c4 = plovex_diagrams::c4;
using c4::C4Box;
using c4::C4Point;
using c4::C4Route;

TEST(C4Router, SegmentCostsAndOverlaps) {
  std::vector<C4Route> routes{{{50, 0}, {50, 100}}, {{0, 200}, {100, 200}}};
  struct Case {
    C4Point a, b;
    double cost;
  } cases[] = {
      {{0, 50}, {100, 50}, 100 + 40},  // proper crossing
      {{0, 50}, {50, 50}, 50},         // touching an end only
      {{0, 100}, {100, 100}, 100},     // through the route's end point
      {{20, 200}, {60, 200}, 40 + 400}, // overlap of 40
      {{50, 150}, {50, 250}, 100 + 40},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c4::segment_cost(c.a, c.b, routes), c.cost);
  EXPECT_TRUE(c4::segments_overlap({0, 0}, {10, 0}, {5, 0}, {20, 0}));
  EXPECT_FALSE(c4::segments_overlap({0, 0}, {10, 0}, {10, 0}, {20, 0}));
  EXPECT_FALSE(c4::segments_overlap({0, 0}, {10, 0}, {5, 1}, {20, 1}));
  EXPECT_TRUE(c4::segments_overlap({3, 0}, {3, 10}, {3, 9}, {3, -4}));
}

TEST(C4Router, Routes) {
  C4Box source{0, 0, 100, 60};
  auto straight = c4::route_orthogonal(source, 300, 0, {}, {});
  ASSERT_TRUE(straight);
  EXPECT_EQ(straight->points, (C4Route{{50, 0}, {58, 0}, {300, 0}}));
  EXPECT_DOUBLE_EQ(straight->cost, 8 + 242);

  EXPECT_FALSE(c4::route_orthogonal(source, 300, 0, {}, {}, 249));

  // A target inside an obstacle cannot be reached.
  EXPECT_FALSE(c4::route_orthogonal(source, 300, 0, {C4Box{300, 0, 40, 40}}, {}));

  // A route in the way costs a crossing, the search still goes straight.
  auto crossing = c4::route_orthogonal(source, 300, 0, {}, {{{150, -500}, {150, 500}}});
  ASSERT_TRUE(crossing);
  EXPECT_DOUBLE_EQ(crossing->cost, 250 + 40);

  // An obstacle in front makes the route bend around it.
  auto around = c4::route_orthogonal(source, 300, 0, {C4Box{150, 0, 40, 200}}, {});
  ASSERT_TRUE(around);
  EXPECT_GT(around->points.size(), 3u);
  for (std::size_t i = 0; i + 1 < around->points.size(); ++i) {
    auto a = around->points[i], b = around->points[i + 1];
    EXPECT_TRUE(a.x == b.x || a.y == b.y);
    bool inside = a.x == b.x && a.x > 130 && a.x < 170 && std::min(a.y, b.y) < 100 && std::max(a.y, b.y) > -100;
    EXPECT_FALSE(inside);
  }

  // Exit points inside a neighbouring obstacle are not used.
  auto blocked = c4::route_orthogonal(source, 300, 0, {C4Box{60, 0, 30, 200}}, {});
  ASSERT_TRUE(blocked);
  EXPECT_NE(blocked->points[0].x, 50);
}

TEST(C4Placement, LabelsKeepClear) {
  std::vector<C4Box> obstacles{{0, 0, 100, 100}};
  EXPECT_FALSE(c4::label_position_free({0, 70, 40, 20}, obstacles, {}));
  EXPECT_TRUE(c4::label_position_free({0, 80, 40, 20}, obstacles, {}));  // exactly 20 clear
  EXPECT_FALSE(c4::label_position_free({0, 300, 40, 20}, {}, {{{-100, 313}, {100, 313}}}));
  EXPECT_TRUE(c4::label_position_free({0, 300, 40, 20}, {}, {{{-100, 314}, {100, 314}}}));

  C4Box a{0, 0, 160, 100}, b{400, 0, 160, 100};
  auto p = c4::place_relationship(a, b, 60, 30, {a, b}, {});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->points.front(), (C4Point{80, 0}));
  EXPECT_EQ(p->points.back(), (C4Point{320, 0}));
  EXPECT_EQ(p->label, (C4Box{200, 0, 60, 30}));

  // The second relationship between the same pair keeps away from the first.
  auto q = c4::place_relationship(a, b, 60, 30, {a, b, p->label}, {p->points});
  ASSERT_TRUE(q);
  EXPECT_TRUE(c4::label_position_free(q->label, {p->label}, {}));
  for (std::size_t i = 0; i + 1 < q->points.size(); ++i)
    EXPECT_FALSE(c4::segments_overlap(q->points[i], q->points[i + 1], p->points[0], p->points[1]));
}

/*
 * Runs the force layout and the box separation twice on identical node sets and compares the
 * results exactly, then checks spacing. Both calls rewrite the vector in place, so a factory
 * lambda rebuilds the input for the second run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graph_layout/graph_layout.h"

namespace gl = platform::graph_layout;

TEST(ForceLayout, SpreadsNodesKeepsPinsAndIsDeterministic) {
  auto make = [] {
    std::vector<gl::ForceNode> nodes;
    // All six boxes start on one point, so the spacing check passes only if the layout breaks the
    // tie itself, and repeatably.
    for (std::size_t i = 0; i < 6; ++i) nodes.push_back({i, 0, 0, 60, 30, 0, 0, i == 0});
    return nodes;
  };
  // The last pair names 9 while the nodes stop at 5, so an edge with an unknown end must be
  // tolerated.
  std::vector<std::pair<std::size_t, std::size_t>> edges{{0, 1}, {0, 2}, {0, 3}, {3, 4}, {3, 5}, {9, 1}};
  gl::ForceSettings s;
  auto a = make();
  gl::force_layout(a, edges, s);
  auto b = make();
  gl::force_layout(b, edges, s);
  EXPECT_EQ(a[0].x, 0);
  EXPECT_EQ(a[0].y, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_TRUE(std::isfinite(a[i].x) && std::isfinite(a[i].y));
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].index, i);
    EXPECT_EQ(a[i].width, 60);
    for (std::size_t j = i + 1; j < a.size(); ++j) EXPECT_GT(std::hypot(a[i].x - a[j].x, a[i].y - a[j].y), 10);
  }
}

TEST(ForceLayout, FewerThanTwoNodesStayPut) {
  std::vector<gl::ForceNode> one{{0, 3, 4, 10, 10, 0, 0, false}};
  gl::force_layout(one, {}, {});
  EXPECT_EQ(one[0].x, 3);
  EXPECT_EQ(one[0].y, 4);
}

TEST(SeparateBoxes, RemovesOverlapsKeepsPinsAndIsDeterministic) {
  auto make = [] {
    std::vector<gl::ForceNode> nodes;
    // Only 15 distinct start points exist, so nodes 0 and 15 coincide, and at first every pair
    // overlaps.
    for (std::size_t i = 0; i < 40; ++i)
      nodes.push_back({i, static_cast<double>(i % 5) * 7, static_cast<double>(i % 3) * 3, 60 + static_cast<double>(i % 4) * 10,
                       30, 0, 0, i == 0});
    return nodes;
  };
  auto a = make();
  gl::separate_boxes(a, 4);
  auto b = make();
  gl::separate_boxes(b, 4);
  EXPECT_EQ(a[0].x, 0);
  EXPECT_EQ(a[0].y, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].y, b[i].y);
    for (std::size_t j = i + 1; j < a.size(); ++j) {
      // Boxes 60 and 70 wide need centres 69 apart, unless they clear vertically.
      bool apart = std::abs(a[i].x - a[j].x) >= (a[i].width + a[j].width) / 2 + 4 ||
                   std::abs(a[i].y - a[j].y) >= (a[i].height + a[j].height) / 2 + 4;
      EXPECT_TRUE(apart) << i << " " << j;
    }
  }
}

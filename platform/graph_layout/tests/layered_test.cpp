/*
 * Lays out graphs and checks geometric properties of the result instead of comparing whole
 * pictures. The table-driven and random cases describe a graph as a Spec, turn it into a Graph
 * with build, run it, and pass both to check_properties, which reads the placed boxes and edge
 * points. The other tests mostly build their graphs directly to pin exact distances,
 * repeatability, and behaviour under tight limits or a raised cancel flag. Coordinates are box
 * centres throughout, with y growing downwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/graph_layout/graph_layout.h"

namespace gl = platform::graph_layout;
using gl::Graph;
using gl::RankDir;

namespace {

// Nodes are named by the order in which build adds them. A node becomes a cluster only by
// appearing as a parent, so clusters count towards nodes as well. The defaulted fields come last
// so that table rows can leave them out.
struct Spec {
  const char* name;
  int nodes;
  std::vector<std::pair<int, int>> edges;
  std::vector<std::pair<int, int>> parents;  // child, parent
  RankDir dir = RankDir::TB;
  bool labels = false;
};

Graph build(const Spec& s) {
  Graph g;
  // Mixed sizes keep the checks from passing only because all boxes are alike: node 6 is 47 by 26.
  for (int i = 0; i < s.nodes; ++i) g.add_node(40 + 7 * (i % 5), 20 + 3 * (i % 4));
  // A refused parent would leave the later containment check testing a nesting that was never set
  // up.
  for (auto [c, p] : s.parents) EXPECT_TRUE(g.set_parent(c, p));
  for (auto [u, v] : s.edges) {
    gl::EdgeSettings es;
    if (s.labels) {
      es.label_width = 30;
      es.label_height = 12;
      es.label_pos = gl::LabelPos::Center;
    }
    g.add_edge(u, v, es);
  }
  return g;
}

// Decided by actual children, so a node meant as a cluster that received no members is held to the
// rules for leaves.
bool is_cluster(const Graph& g, std::size_t n) { return !g.children(n).empty(); }

// Compares sides derived from centre and size; touching sides count as inside, with a little room
// for rounding.
bool within(const Graph::Node& outer, const Graph::Node& inner) {
  double e = 1e-6;
  return inner.x - inner.width / 2 >= outer.x - outer.width / 2 - e &&
         inner.x + inner.width / 2 <= outer.x + outer.width / 2 + e &&
         inner.y - inner.height / 2 >= outer.y - outer.height / 2 - e &&
         inner.y + inner.height / 2 <= outer.y + outer.height / 2 + e;
}

// Both conditions are needed, since the side test alone accepts points on the extended side lines.
// For a 40 by 20 box centred on the origin, (20, 50) lies on the line of the right side but is not
// on the outline.
bool on_outline(const Graph::Node& n, gl::Point p) {
  double e = 1e-6;
  double l = n.x - n.width / 2, r = n.x + n.width / 2, t = n.y - n.height / 2, b = n.y + n.height / 2;
  bool inside = p.x >= l - e && p.x <= r + e && p.y >= t - e && p.y <= b + e;
  bool edge = std::fabs(p.x - l) < e || std::fabs(p.x - r) < e || std::fabs(p.y - t) < e || std::fabs(p.y - b) < e;
  return inside && edge;
}

// Position along the rank direction.
double along(const Graph::Node& n, RankDir d) {
  // Negating the two reversed directions makes the value grow from an edge's tail to its head in
  // all four, so callers can use one comparison.
  switch (d) {
    case RankDir::TB: return n.y;
    case RankDir::BT: return -n.y;
    case RankDir::LR: return n.x;
    case RankDir::RL: return -n.x;
  }
  return 0;
}

// The graph must already have been run with the settings of the spec; the spec supplies only the
// name and the parent pairs here.
void check_properties(const Spec& s, Graph& g) {
  SCOPED_TRACE(s.name);
  // No two leaf nodes overlap (unless one is inside a cluster box, which is fine).
  for (std::size_t a = 0; a < g.node_count(); ++a) {
    const auto& na = g.node(a);
    EXPECT_TRUE(std::isfinite(na.x) && std::isfinite(na.y) && std::isfinite(na.width) && std::isfinite(na.height));
    if (is_cluster(g, a)) continue;
    for (std::size_t b = a + 1; b < g.node_count(); ++b) {
      if (is_cluster(g, b)) continue;
      const auto& nb = g.node(b);
      // Being clear on one axis is enough. Boxes 40 and 47 wide are apart once their centres
      // differ by 43.5 in x, whatever their y.
      bool apart = std::fabs(na.x - nb.x) >= (na.width + nb.width) / 2 - 1e-6 ||
                   std::fabs(na.y - nb.y) >= (na.height + nb.height) / 2 - 1e-6;
      EXPECT_TRUE(apart) << a << " overlaps " << b;
    }
  }
  // Clusters contain their members.
  for (auto [c, p] : s.parents) EXPECT_TRUE(within(g.node(p), g.node(c))) << c << " outside " << p;
  // Sibling clusters do not overlap.
  for (std::size_t a = 0; a < g.node_count(); ++a)
    for (std::size_t b = a + 1; b < g.node_count(); ++b) {
      // Clusters with different parents are skipped because one may rightly lie inside the other.
      // Two top-level clusters have equal parents and are compared.
      if (!is_cluster(g, a) || !is_cluster(g, b) || g.node(a).parent != g.node(b).parent) continue;
      const auto& na = g.node(a);
      const auto& nb = g.node(b);
      bool apart = std::fabs(na.x - nb.x) >= (na.width + nb.width) / 2 - 1e-6 ||
                   std::fabs(na.y - nb.y) >= (na.height + nb.height) / 2 - 1e-6;
      EXPECT_TRUE(apart) << "clusters " << a << " and " << b << " overlap";
    }
  // Edges: at least two points, ends on the node outlines.
  for (auto id : g.edge_ids()) {
    const auto& e = g.edge(id);
    // A fatal assertion, because front() and back() below are undefined on an empty vector. It
    // leaves this function at the first such edge.
    ASSERT_GE(e.points.size(), 2u);
    for (auto& p : e.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // Self-loops need only two finite points; where they meet the node is not checked.
    if (e.from == e.to) continue;
    // An end attached to a cluster is exempt from the outline rule, while the other end of the
    // same edge is still checked.
    if (!is_cluster(g, e.from)) {
      EXPECT_TRUE(on_outline(g.node(e.from), e.points.front())) << "edge " << id << " start";
    }
    if (!is_cluster(g, e.to)) {
      EXPECT_TRUE(on_outline(g.node(e.to), e.points.back())) << "edge " << id << " end";
    }
  }
}

}  // namespace

TEST(LayeredLayout, PropertiesHoldAcrossShapesAndDirections) {
  // Each row gives name, node count, edges as tail and head, then child and parent pairs. In the
  // nested row, 5 holds 2 and 3 and itself sits in 6 beside 1, 7 holds only 4, and 0 stays
  // outside.
  std::vector<Spec> specs = {
      {"single", 1, {}, {}},
      {"chain", 4, {{0, 1}, {1, 2}, {2, 3}}, {}},
      {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {}},
      {"cycle", 3, {{0, 1}, {1, 2}, {2, 0}}, {}},
      {"parallel and self-loop", 2, {{0, 1}, {0, 1}, {1, 0}, {1, 1}}, {}, RankDir::TB, true},
      {"components", 5, {{0, 1}, {2, 3}}, {}},
      {"cluster", 5, {{0, 1}, {1, 2}, {3, 2}}, {{1, 4}, {2, 4}}},
      {"nested clusters", 8, {{0, 1}, {1, 2}, {2, 3}, {0, 3}}, {{1, 6}, {2, 5}, {3, 5}, {5, 6}, {4, 7}}},
      {"edge to cluster", 4, {{0, 3}, {3, 0}}, {{1, 3}, {2, 3}}},
      {"edge into own cluster", 4, {{3, 1}, {2, 3}}, {{1, 3}, {2, 3}}},
      {"sibling clusters", 8, {{0, 2}, {1, 3}, {0, 3}, {1, 2}, {4, 0}}, {{0, 6}, {1, 7}, {2, 6}, {3, 7}}},
      {"LR labels", 4, {{0, 1}, {1, 2}, {0, 2}, {2, 3}}, {}, RankDir::LR, true},
      {"BT", 3, {{0, 1}, {1, 2}}, {}, RankDir::BT},
      {"RL cluster", 4, {{0, 1}, {1, 2}}, {{1, 3}, {2, 3}}, RankDir::RL, true},
  };
  for (const auto& s : specs) {
    Graph g = build(s);
    gl::GraphSettings gs;
    gs.rank_dir = s.dir;
    g.run(gs);
    check_properties(s, g);
  }
}

TEST(LayeredLayout, RanksFollowTheDirection) {
  for (RankDir d : {RankDir::TB, RankDir::BT, RankDir::LR, RankDir::RL}) {
    Spec s{"chain", 4, {{0, 1}, {1, 2}, {0, 3}}, {}, d};
    Graph g = build(s);
    gl::GraphSettings gs;
    gs.rank_dir = d;
    g.run(gs);
    for (auto [u, v] : s.edges) EXPECT_LT(along(g.node(u), d), along(g.node(v), d)) << static_cast<int>(d);
    // The edge from 0 to 1 runs the same way.
    const auto& pts = g.edge(0).points;
    // The route's end points are wrapped in nodes of zero size so that along can read them.
    EXPECT_LT(along({pts.front().x, pts.front().y, 0, 0, {}, false}, d), along({pts.back().x, pts.back().y, 0, 0, {}, false}, d));
  }
}

TEST(LayeredLayout, RankingMinimisesEdgeLength) {
  // a -> b -> c and a -> c: c two ranks below a; d (only a -> d) one rank below.
  Graph g;
  for (int i = 0; i < 4; ++i) g.add_node(10, 10);
  g.add_edge(0, 1);
  g.add_edge(1, 2);
  g.add_edge(0, 2);
  g.add_edge(0, 3);
  g.run({});
  // Node 3 could also sit level with node 2 without breaking a minimum length, but the edges would
  // then span 6 ranks in total instead of 5.
  EXPECT_DOUBLE_EQ(g.node(1).y, g.node(3).y);
  EXPECT_DOUBLE_EQ(g.node(1).y - g.node(0).y, 60);  // 10 high nodes, 50 apart
  EXPECT_DOUBLE_EQ(g.node(2).y - g.node(1).y, 60);
  // Minimum length 2 pushes the target a rank further.
  Graph h;
  h.add_node(10, 10);
  h.add_node(10, 10);
  gl::EdgeSettings es;
  es.min_len = 2;
  h.add_edge(0, 1, es);
  h.run({});
  // The skipped rank is empty and adds no height, but the gaps on both sides of it count: 5 + 50 +
  // 50 + 5.
  EXPECT_DOUBLE_EQ(h.node(1).y - h.node(0).y, 110);
}

TEST(LayeredLayout, LabelsAndZeroSizeNodes) {
  Graph g;
  g.add_node(0, 0);
  g.add_node(0, 0);
  gl::EdgeSettings es;
  es.label_width = 40;
  es.label_height = 20;
  es.label_pos = gl::LabelPos::Center;
  g.add_edge(0, 1, es);
  g.run({});
  const auto& e = g.edge(0);
  EXPECT_NEAR(e.label.y, (g.node(0).y + g.node(1).y) / 2, 1e-9);
  // The nodes have no height, so the label and the separation alone account for this distance.
  EXPECT_GE(g.node(1).y - g.node(0).y, 20 + 50 - 1e-9);  // room for the label's height
  // Right-placed labels sit beside the edge.
  Graph r;
  r.add_node(10, 10);
  r.add_node(10, 10);
  es.label_pos = gl::LabelPos::Right;
  r.add_edge(0, 1, es);
  r.run({});
  // The label is 40 wide, so its centre lies 20 beyond its near side, which leaves 10 between that
  // side and the route's second point.
  EXPECT_NEAR(r.edge(0).label.x - r.edge(0).points[1].x, 10 + 20, 1e-9);
}

TEST(LayeredLayout, DeterministicAndEditableAfterRun) {
  std::mt19937 rng(7);
  Graph a, b;
  for (int i = 0; i < 60; ++i) {
    // Each value is drawn once and given to both graphs; separate draws would make them differ.
    double w = 20 + static_cast<double>(rng() % 40), h = 10 + static_cast<double>(rng() % 20);
    a.add_node(w, h);
    b.add_node(w, h);
  }
  for (int i = 50; i < 60; ++i) {
    // The same child may be drawn again for another cluster. The result is ignored, as both graphs
    // receive identical calls.
    int c = static_cast<int>(rng() % 50);
    a.set_parent(c, i);
    b.set_parent(c, i);
  }
  for (int k = 0; k < 120; ++k) {
    // Ends may be clusters, may coincide and may form cycles, so the comparison also covers those
    // paths.
    int u = static_cast<int>(rng() % 60), v = static_cast<int>(rng() % 60);
    a.add_edge(u, v);
    b.add_edge(u, v);
  }
  a.run({});
  b.run({});
  for (std::size_t i = 0; i < a.node_count(); ++i) {
    EXPECT_EQ(a.node(i).x, b.node(i).x);
    EXPECT_EQ(a.node(i).y, b.node(i).y);
  }
  // Routes are compared exactly, without tolerance.
  for (auto id : a.edge_ids()) EXPECT_EQ(a.edge(id).points, b.edge(id).points);
  // Nodes and edges stay writable after a run, and removing one of the 120 edges leaves 119 ids.
  a.node(0).x += 5;
  a.edge(0).points.push_back({1, 2});
  a.remove_edge(1);
  EXPECT_FALSE(a.has_edge(1));
  EXPECT_EQ(a.edge_ids().size(), 119u);
}

TEST(LayeredLayout, RandomGraphsKeepTheProperties) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    Spec s{"random", 30, {}, {}};
    // Seeds 1 to 12 give each remainder three times. Labels follow odd seeds, so remainders 1 and
    // 3 come with labels and 0 and 2 without.
    s.dir = static_cast<RankDir>(seed % 4);
    s.labels = seed % 2;
    // Clusters 24..29: a few nested, each with some members.
    for (int c = 24; c < 30; ++c) {
      // A cluster's parent has a lower number, so the nesting cannot form a cycle. The test for 24
      // also keeps the modulus from being zero.
      if (c > 24 && rng() % 2) s.parents.push_back({c, 24 + static_cast<int>(rng() % (c - 24))});
      for (int k = 0; k < 3; ++k) {
        int m = static_cast<int>(rng() % 24);
        bool taken = false;
        // A leaf joins at most one cluster. A draw already taken is dropped, not repeated, so a
        // cluster may end up with fewer than three leaves.
        for (auto& p : s.parents) taken |= p.first == m;
        if (!taken) s.parents.push_back({m, c});
      }
    }
    for (int k = 0; k < 40; ++k) s.edges.push_back({static_cast<int>(rng() % 30), static_cast<int>(rng() % 30)});
    Graph g = build(s);
    gl::GraphSettings gs;
    gs.rank_dir = s.dir;
    g.run(gs);
    // These specs share one name, so the seed is what identifies a failing graph.
    SCOPED_TRACE(seed);
    check_properties(s, g);
  }
}

TEST(LayeredLayout, WorkLimitsStillGiveRoutes) {
  Graph g;
  for (int i = 0; i < 200; ++i) g.add_node(10, 10);
  for (int i = 0; i + 1 < 200; ++i) g.add_edge(i, i + 1);
  // The chain forces one rank per node, so this edge spans 199 ranks.
  g.add_edge(0, 199);
  gl::Limits lim;
  lim.max_layout_nodes = 450;  // not enough to split the long edge
  lim.max_simplex_iterations = 3;
  g.run({}, lim);
  for (auto id : g.edge_ids()) EXPECT_GE(g.edge(id).points.size(), 2u);
  // A cluster whose border chains alone would pass the budget: edges are
  // still routed and every box is placed.
  auto c = g.add_node(0, 0);
  // Holding both ends of the chain makes the cluster reach across all its ranks.
  g.set_parent(0, c);
  g.set_parent(199, c);
  lim.max_layout_nodes = 300;
  g.run({}, lim);
  for (auto id : g.edge_ids()) EXPECT_GE(g.edge(id).points.size(), 2u);
  for (std::size_t v = 0; v < g.node_count(); ++v) EXPECT_TRUE(std::isfinite(g.node(v).x) && std::isfinite(g.node(v).y));
  // Raised before the run starts. Nothing is asserted about the resulting positions, only that the
  // call comes back.
  std::atomic<bool> cancel{true};
  gl::GraphSettings gs;
  gs.cancel = &cancel;
  g.run(gs);  // returns promptly
}

// Graphs past the ranking and ordering work budgets: the run stops
// improving early, yet every edge of an acyclic graph still points down the
// ranks and every box is placed.
TEST(LayeredLayout, LargeGraphsPastTheWorkBudgetsStayFeasible) {
  std::mt19937 rng(5);
  Graph g;
  const int n = 2500;
  for (int i = 0; i < n; ++i) g.add_node(30, 20);
  for (int k = 0; k < 5000; ++k) {
    int u = static_cast<int>(rng() % (n - 1));
    // u is at most n - 2, so v stays greater than u even when capped: u = 2498 gives v = 2499.
    // Edges therefore run from lower to higher index, with no cycle or self-loop.
    int v = std::min(n - 1, u + 1 + static_cast<int>(rng() % 60));
    g.add_edge(u, v);
  }
  for (int c = 0; c < 20; ++c) {
    auto cluster = g.add_node(0, 0);
    // The blocks start 120 apart and take 10 nodes each, so no node gets two parents; the last
    // block ends at node 2289.
    for (int m = 0; m < 10; ++m) g.set_parent(c * 120 + m, cluster);
  }
  g.run({});
  for (auto id : g.edge_ids()) {
    const auto& e = g.edge(id);
    EXPECT_LT(g.node(e.from).y, g.node(e.to).y) << e.from << " -> " << e.to;
    EXPECT_GE(e.points.size(), 2u);
  }
  for (std::size_t v = 0; v < g.node_count(); ++v) EXPECT_TRUE(std::isfinite(g.node(v).x) && std::isfinite(g.node(v).y));
}

// Two clusters linked by an edge stand one above the other, not side by
// side on a shared rank; a cluster's title band stays free above its
// contents (top to bottom and bottom to top).
TEST(LayeredLayout, LinkedClustersStackAndKeepTheirTitleBands) {
  for (RankDir dir : {RankDir::TB, RankDir::BT}) {
    Graph g;
    auto a = g.add_node(40, 20), b = g.add_node(40, 20);
    auto one = g.add_node(0, 0), two = g.add_node(0, 0);
    g.set_parent(a, one);
    g.set_parent(b, two);
    g.node(two).title_band = 30;
    // Two identical edges, so the check at the end can tell whether their routes finish at
    // separate points.
    g.add_edge(a, b, {});
    g.add_edge(a, b, {});
    gl::GraphSettings s;
    s.rank_dir = dir;
    g.run(s);
    const auto &c1 = g.node(one), &c2 = g.node(two), &nb = g.node(b);
    const bool down = dir == RankDir::TB;
    // Bottom to top puts the head's cluster above the tail's.
    const auto& upper = down ? c1 : c2;
    const auto& lower = down ? c2 : c1;
    EXPECT_LE(upper.y + upper.height / 2, lower.y - lower.height / 2 + 1e-9);
    // Measured from the top of the cluster in both directions, since the band stays at the top
    // even when the ranks run upwards. With a separation of 50 this asks for 30 + 25 = 55.
    EXPECT_GE(nb.y - nb.height / 2 - (c2.y - c2.height / 2), 30 + s.rank_sep / 2 - 1e-9);
    const auto &p = g.edge(0).points, &q = g.edge(1).points;
    EXPECT_GT(std::hypot(p.back().x - q.back().x, p.back().y - q.back().y), 5);
  }
}

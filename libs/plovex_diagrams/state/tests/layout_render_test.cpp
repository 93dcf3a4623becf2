/*
 * Checks state diagram layout in stages: the graph built from a parsed text, the passes that then
 * shift nodes in a hand-placed graph, the finished layout, and the scene and SVG drawn from it.
 * The graph and refinement tests call single steps with their own graph and name map, so expected
 * coordinates can be worked out by hand. The whole-layout tests go through laid_out and check
 * properties such as containment, spacing and points on outlines instead of fixed positions. The
 * rendering test skips layout and feeds a hand-made one to the renderer, so its golden file does
 * not depend on the placement algorithm.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/geometry.h"
#include "plovex_diagrams/state/state.h"
#include "plovex_diagrams/svg_writer.h"
#include "../../tests/test_options.h"
#include "golden.h"
#include "mutations.h"

namespace pd = plovex_diagrams;
namespace st = plovex_diagrams::state;
namespace gl = platform::graph_layout;

namespace {
st::StateDiagram parsed(const std::string& text) {
  auto r = st::parse(text);
  EXPECT_TRUE(r) << text;
  // EXPECT_TRUE does not stop the test, so a failed parse yields an empty diagram here instead of
  // dereferencing a result that holds an error.
  return r ? *r : st::StateDiagram{};
}

st::StateLayout laid_out(const std::string& text) {
  return st::layout_default(parsed(text), pd::testing::light_options());
}

// Returns the first node with this id, or null. The pointer leads into l.nodes, so the layout must
// outlive it; do not call this on a temporary.
const st::StateLayoutNode* find(const st::StateLayout& l, const std::string& id) {
  for (const auto& n : l.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

// Tells whether p lies on the border of n, judged by shape: a circle by its distance from the
// centre, a diamond by its normalised distance, anything else as a rectangle.
bool on_outline(const st::StateLayoutNode& n, st::XY p) {
  const double tol = 0.51;
  switch (n.shape) {
    case st::StateNodeShape::StartDot:
    case st::StateNodeShape::EndDot:
    case st::StateNodeShape::HistoryDot:
      return std::fabs(std::hypot(p.x - n.cx, p.y - n.cy) - std::max(n.width, n.height) / 2) < tol;
    case st::StateNodeShape::ChoiceDiamond:
      // On a diamond's border the two offsets, each divided by its half side, add up to 1. For a
      // 28 by 28 diamond the right corner gives 14/14 + 0/14 - 1 = 0. The tolerance is therefore a
      // ratio, not a length.
      return std::fabs(std::fabs(p.x - n.cx) / (n.width / 2) + std::fabs(p.y - n.cy) / (n.height / 2) - 1) < 0.02;
    default: {
      // dx and dy are 0 on a side, negative inside and positive outside. For a 100 by 100 box
      // centred at (100, 100), the point (50, 100) gives dx 0 and dy -50 and passes; the centre
      // gives -50 twice and fails, since one of them must be near 0.
      double dx = std::fabs(p.x - n.cx) - n.width / 2, dy = std::fabs(p.y - n.cy) - n.height / 2;
      return (std::fabs(dx) < tol && dy < tol) || (std::fabs(dy) < tol && dx < tol);
    }
  }
}

// Collects the scene items of one kind in drawing order. The pointers lead into s.items, so the
// scene must stay alive and unchanged while they are used.
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}

// Combines a cycle, a choice, a composite with its own start and end, a composite with two
// regions, and a note. The header line with its newline is exactly 16 characters, which the
// direction test relies on when it inserts text at that offset.
const char* kSample =
    "stateDiagram-v2\n[*] --> Idle\nIdle --> Busy : start\nBusy --> Idle : done\nBusy --> Pick\n"
    "state Pick <<choice>>\nPick --> Big\nPick --> Small\nstate Big {\n  [*] --> b1\n  b1 --> b2\n  b2 --> [*]\n}\n"
    "Big --> Fin\nSmall --> Fin\nFin --> [*]\nstate Par {\n  x1 --> x2\n  --\n  y1 --> y2\n}\nIdle --> Par\n"
    "note right of Idle : waiting\n";
}  // namespace

TEST(StateLayoutGraph, NodesAnchorsAndEdges) {
  auto d = parsed(
      "stateDiagram-v2\ns1 --> C\nC --> s2\nstate C {\n  [*] --> a\n  a --> b\n}\nstate R {\n  [*] --> p\n  --\n"
      "  [*] --> q\n}\nx --> ghost_target_missing\nstate E\n");
  gl::Graph g;
  st::StateGraphContext ctx;
  ctx.graph = &g;
  std::vector<const st::Transition*> added;
  // The missing parent marks the top level; the nodes of nested states are added by the same call,
  // under names prefixed with their composite, such as "C.[*]_start".
  st::add_level_to_graph(d.states, d.transitions, std::nullopt, ctx, added);
  const auto& m = ctx.node_map;
  // No "[*]" at the top level: no dots there.
  EXPECT_FALSE(m.contains("[*]_start"));
  EXPECT_TRUE(m.contains("C.[*]_start"));
  EXPECT_FALSE(ctx.hidden.contains("C.[*]_start"));
  // C's children never reach "[*]": a hidden exit anchor with an edge from b.
  ASSERT_TRUE(m.contains("C.[*]_end"));
  EXPECT_TRUE(ctx.hidden.contains("C.[*]_end"));
  EXPECT_TRUE(ctx.hidden.contains("C.[title]"));
  // The title anchor takes no height and C has no width of its own at this stage, in contrast to
  // the empty composite further down, which gets a real box.
  EXPECT_EQ(g.node(m.at("C.[title]")).height, 0);
  EXPECT_EQ(g.node(m.at("C")).width, 0);
  // Two regions starting from "[*]": a hidden entry with edges to both starts, in order.
  ASSERT_TRUE(m.contains("R.[*]_start"));
  EXPECT_TRUE(ctx.hidden.contains("R.[*]_start"));
  std::vector<std::size_t> targets;
  for (auto e : g.edge_ids())
    if (g.edge(e).from == m.at("R.[*]_start")) targets.push_back(g.edge(e).to);
  // The comparison is ordered, so adding the edge to region 1 before the one to region 0 would
  // fail as well.
  EXPECT_EQ(targets, (std::vector<std::size_t>{m.at("R._region_0.[*]_start"), m.at("R._region_1.[*]_start")}));
  // s1 --> C ends at C's start dot; C --> s2 leaves from its exit anchor.
  bool into_dot = false, from_exit = false;
  for (auto e : g.edge_ids()) {
    into_dot |= g.edge(e).from == m.at("s1") && g.edge(e).to == m.at("C.[*]_start");
    from_exit |= g.edge(e).from == m.at("C.[*]_end") && g.edge(e).to == m.at("s2");
  }
  EXPECT_TRUE(into_dot);
  EXPECT_TRUE(from_exit);
  // The transition to a missing node adds nothing; everything else is listed.
  for (const auto* t : added) EXPECT_NE(t->to, "ghost_target_missing_");
  // One "--" makes two regions. A state without regions and an unknown name both count as 0, so a
  // caller cannot tell them apart by this number.
  EXPECT_EQ(st::region_count(d.states, "R"), 2u);
  EXPECT_EQ(st::region_count(d.states, "a"), 0u);
  EXPECT_EQ(st::region_count(d.states, "nothing"), 0u);
  // An empty composite is a plain box without a title.
  auto e = parsed("stateDiagram-v2\nstate E {\n}\n");
  // A fresh graph and context are needed because the ids in node_map are only meaningful for the
  // graph they were created in.
  gl::Graph g2;
  st::StateGraphContext c2;
  c2.graph = &g2;
  std::vector<const st::Transition*> a2;
  st::add_level_to_graph(e.states, e.transitions, std::nullopt, c2, a2);
  EXPECT_FALSE(c2.node_map.contains("E.[title]"));
  EXPECT_GT(g2.node(c2.node_map.at("E")).width, 32);
}

// The 8 is added once to the whole width and once to the whole height, not per side. The font size
// set in the context has to equal the one passed to measure_label, or the two sides measure
// different text.
TEST(StateLayoutGraph, LabelSizeIsMeasuredPlusEight) {
  auto d = parsed("stateDiagram-v2\na --> b : abcd\n");
  gl::Graph g;
  st::StateGraphContext ctx;
  ctx.graph = &g;
  ctx.label_font_size = 14;
  std::vector<const st::Transition*> added;
  st::add_level_to_graph(d.states, d.transitions, std::nullopt, ctx, added);
  ASSERT_EQ(added.size(), 1u);
  auto m = pd::measure_label("abcd", pd::kDefaultMetrics, 14);
  EXPECT_DOUBLE_EQ(g.edge(0).settings.label_width, m.width + 8);
  EXPECT_DOUBLE_EQ(g.edge(0).settings.label_height, m.height + 8);
}

TEST(StateRefine, RegionOrderCentringAndDots) {
  // A hand-placed graph: composite C (x 200, width 300) with two regions placed out of order.
  auto d = parsed("stateDiagram-v2\nstate C {\n  a --> a2\n  --\n  b --> b2\n}\n[*] --> A\n");
  gl::Graph g;
  st::NodeMap m;
  // Adds a node and records it in m under the name the passes look up, so graph and map always
  // agree on the id.
  auto add = [&](const std::string& name, double x, double y, double w, double h) {
    auto id = g.add_node(w, h);
    g.node(id).x = x;
    g.node(id).y = y;
    m[name] = id;
    return id;
  };
  auto c = add("C", 200, 100, 300, 200);
  auto r0 = add("C._region_0", 300, 100, 80, 100);
  auto r1 = add("C._region_1", 100, 100, 80, 100);
  auto a = add("a", 300, 100, 60, 30);
  auto b = add("b", 100, 100, 60, 30);
  // The parents repeat the nesting of the parsed text: C holds two regions, each holding its first
  // state. a2 and b2 get no node, so the passes also have to cope with states absent from the map.
  g.set_parent(r0, c);
  g.set_parent(r1, c);
  g.set_parent(a, r0);
  g.set_parent(b, r1);
  auto inner = g.add_edge(a, a);
  g.edge(inner).points = {{300, 90}, {310, 110}};
  // Region 0 stands right of region 1, so the contents are mirrored about x 200, not shifted: a
  // goes from 300 to 400 - 300 = 100, and the edge point at 310 to 400 - 310 = 90. A plain shift
  // by 200 would have put that point at 110.
  st::restore_region_order(d.states[0], g, m);
  EXPECT_DOUBLE_EQ(g.node(r0).x, 100);
  EXPECT_DOUBLE_EQ(g.node(a).x, 100);
  EXPECT_DOUBLE_EQ(g.edge(inner).points[1].x, 90);
  // C spans x 50 to 350, so its two equal regions get the halves 50 to 200 and 200 to 350, with
  // centres 125 and 275. This runs after the reordering, which decides which region gets which
  // half.
  st::center_composite_contents(d.states[0], g, m);
  EXPECT_DOUBLE_EQ(g.node(a).x, 125);
  EXPECT_DOUBLE_EQ(g.node(b).x, 275);
  // The initial dot moves over its only target, with its edge.
  auto A = add("A", 300, 300, 60, 30);
  auto dot = add("[*]_start", 250, 250, 16, 16);
  auto e = g.add_edge(dot, A);
  g.edge(e).points = {{250, 258}, {300, 285}};
  st::align_initial_and_final(d.transitions, d.states, "", g, m);
  EXPECT_DOUBLE_EQ(g.node(dot).x, 300);
  EXPECT_DOUBLE_EQ(g.edge(e).points[0].x, 300);
  // No edge in this graph was given a label size, so there is no label box to report.
  EXPECT_TRUE(st::edge_label_boxes(g).empty());
}

TEST(StateLayout, PropertiesOfALayeredDiagram) {
  for (auto dir : {"", "direction LR\n", "direction BT\n"}) {
    // Inserts the direction line right after the 16-character header. The empty entry leaves the
    // sample as it is and so tests the default direction.
    std::string text = std::string(kSample).replace(16, 0, dir);
    auto l = laid_out(text);
    // Ends the test before the lookups of these ids are dereferenced below. A note's node is named
    // after its target with "-note" added.
    ASSERT_TRUE(find(l, "[*]_start") && find(l, "Idle") && find(l, "Big.[*]_start") && find(l, "Idle-note"));
    // The title anchor is a helper in the graph only and must not come out as a node of the
    // finished layout.
    EXPECT_FALSE(find(l, "Big.[title]"));
    // Ranks follow the direction.
    const auto* s = find(l, "[*]_start");
    const auto* idle = find(l, "Idle");
    if (std::string(dir).empty()) { EXPECT_LT(s->cy, idle->cy); }
    if (std::string(dir) == "direction LR\n") { EXPECT_LT(s->cx, idle->cx); }
    if (std::string(dir) == "direction BT\n") { EXPECT_GT(s->cy, idle->cy); }
    // No overlapping leaves; everything inside the extent.
    for (const auto& n : l.nodes) {
      EXPECT_GE(n.cx - n.width / 2, -1e-6) << n.id;
      EXPECT_LE(n.cx + n.width / 2, l.width + 1e-6) << n.id;
      EXPECT_LE(n.cy + n.height / 2, l.height + 1e-6) << n.id;
      for (const auto& o : l.nodes) {
        // Composites are left out because they overlap their own members by design; their
        // containment is checked separately below.
        if (&o == &n || n.is_composite || o.is_composite) continue;
        // Two boxes are clear of each other as soon as their centres are half the summed sizes
        // apart on one axis. The small allowance lets boxes touch.
        bool apart = std::fabs(n.cx - o.cx) >= (n.width + o.width) / 2 - 1e-6 ||
                     std::fabs(n.cy - o.cy) >= (n.height + o.height) / 2 - 1e-6;
        EXPECT_TRUE(apart) << n.id << " overlaps " << o.id << " " << dir;
      }
    }
    // Composites contain their members.
    const auto* big = find(l, "Big");
    for (auto id : {"b1", "b2", "Big.[*]_start"}) {
      const auto* n = find(l, id);
      EXPECT_LE(big->cx - big->width / 2, n->cx - n->width / 2 + 1e-6) << id;
      EXPECT_GE(big->cx + big->width / 2, n->cx + n->width / 2 - 1e-6) << id;
      EXPECT_LE(big->cy - big->height / 2, n->cy - n->height / 2 + 1e-6) << id;
    }
    // Edges start and end on their outlines, and stay within the extent.
    for (const auto& e : l.edges) {
      ASSERT_GE(e.points.size(), 2u);
      EXPECT_TRUE(on_outline(*find(l, e.from), e.points.front())) << e.from << " " << dir;
      EXPECT_TRUE(on_outline(*find(l, e.to), e.points.back())) << e.to << " " << dir;
      for (auto p : e.points) {
        EXPECT_GE(p.x, -1e-6);
        EXPECT_LE(p.x, l.width + 1e-6);
        EXPECT_LE(p.y, l.height + 1e-6);
      }
    }
    // label_positions runs parallel to edges, with an entry for unlabelled transitions too, so one
    // index serves both lists.
    EXPECT_EQ(l.edges.size(), l.label_positions.size());
    ASSERT_TRUE(find(l, "Par"));
    EXPECT_EQ(find(l, "Par")->regions, 2u);
    // Par is the only state with regions here: two boxes, and one divider between them.
    EXPECT_EQ(l.region_boxes.size(), 2u);
    EXPECT_EQ(l.region_dividers.size(), 1u);
  }
}

TEST(StateLayout, DeterministicAndNotesStack) {
  auto a = pd::render_svg(kSample, pd::testing::light_options());
  auto b = pd::render_svg(kSample, pd::testing::light_options());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // The notes on S come before its declaration and must still attach to it. The note on the
  // unknown state gets no box, which is why two notes are expected from three.
  auto l = laid_out("stateDiagram-v2\nnote left of S : one\nnote left of S : two\nstate S\nnote right of ghost : x\n");
  std::vector<const st::StateLayoutNode*> notes;
  for (const auto& n : l.nodes)
    if (n.shape == st::StateNodeShape::NoteBox) notes.push_back(&n);
  ASSERT_EQ(notes.size(), 2u);
  // Stacked notes keep the order of the text: the top of the second lies 11 below the bottom of
  // the first.
  EXPECT_NEAR(notes[1]->cy - notes[1]->height / 2, notes[0]->cy + notes[0]->height / 2 + 11, 1e-9);
  // The left note moved the drawing right: its left edge is at 0.
  EXPECT_NEAR(notes[0]->cx - notes[0]->width / 2, 0, 1e-9);
}

TEST(StateLayout, CompositeTitleWidensTheBox) {
  // The only member is a one-letter state, so the title and not the contents decides the width of
  // the box.
  auto l = laid_out("stateDiagram-v2\nstate \"A very long composite title indeed\" as C {\n  a\n}\n");
  const auto* c = find(l, "C");
  ASSERT_TRUE(c);
  auto m = pd::measure_label("A very long composite title indeed", pd::kDefaultMetrics, 18);
  EXPECT_GE(c->width, m.width + 20 - 1e-9);
  // The extent has to grow along with the widened box, or its right side would be cut off.
  EXPECT_LE(c->cx + c->width / 2, l.width + 1e-9);
}

TEST(StateRender, ClipToCompositesCutsAtTheOutline) {
  st::StateLayoutNode box;
  box.cx = 100;
  box.cy = 100;
  box.width = 100;
  box.height = 100;
  std::vector<const st::StateLayoutNode*> boxes{&box};
  // The box covers 50 to 150 on both axes. A line entering it at height 100 keeps its start and
  // now ends on the left side, at x 50.
  auto in = st::clip::clip_to_composites({pd::MoveTo{0, 100}, pd::LineTo{100, 100}}, boxes);
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(std::get<pd::LineTo>(in[1]), (pd::LineTo{50, 100}));
  // A line that starts inside loses its first part instead: the opening move goes to the lower
  // side, at y 150.
  auto out = st::clip::clip_to_composites({pd::MoveTo{100, 100}, pd::LineTo{100, 300}}, boxes);
  EXPECT_EQ(std::get<pd::MoveTo>(out[0]), (pd::MoveTo{100, 150}));
  // A curve is shortened but stays a curve, and its new end is compared with a tolerance where the
  // straight cuts are compared exactly.
  auto curve = st::clip::clip_to_composites({pd::MoveTo{0, 100}, pd::CubicTo{20, 100, 40, 100, 100, 100}}, boxes);
  ASSERT_EQ(curve.size(), 2u);
  EXPECT_NEAR(std::get<pd::CubicTo>(curve[1]).x, 50, 1e-3);
  auto outside = st::clip::clip_to_composites({pd::MoveTo{0, 0}, pd::LineTo{10, 10}}, boxes);
  EXPECT_EQ(outside.size(), 2u);
  EXPECT_EQ(std::get<pd::LineTo>(outside[1]), (pd::LineTo{10, 10}));
}

TEST(StateRender, GivenLayoutGolden) {
  st::StateLayout l;
  l.width = 300;
  l.height = 200;
  auto node = [](std::string id, std::string text, double x, double y, double w, double h, st::StateNodeShape s) {
    st::StateLayoutNode n;
    n.id = std::move(id);
    n.text = std::move(text);
    n.cx = x;
    n.cy = y;
    n.width = w;
    n.height = h;
    n.shape = s;
    return n;
  };
  auto comp = node("C", "Comp", 200, 100, 160, 160, st::StateNodeShape::Box);
  comp.is_composite = true;
  comp.regions = 2;
  l.nodes.push_back(comp);
  l.nodes.push_back(node("[*]_start", "[*]_start", 30, 20, 16, 16, st::StateNodeShape::StartDot));
  l.nodes.push_back(node("[*]_end", "[*]_end", 30, 180, 16, 16, st::StateNodeShape::EndDot));
  auto dark = node("D", "Dark", 30, 100, 50, 30, st::StateNodeShape::Box);
  // The style is optional, so it has to be given a value before its fill can be set on the next
  // line.
  dark.style = pd::ShapeStyle{};
  dark.style->fill = pd::Rgba{0, 0, 0, 255};
  l.nodes.push_back(dark);
  l.nodes.push_back(node("H", "H", 80, 150, 16, 16, st::StateNodeShape::HistoryDot));
  l.nodes.push_back(node("Q", "Q", 80, 50, 28, 28, st::StateNodeShape::ChoiceDiamond));
  l.nodes.push_back(node("D-note", "note", 250, 190, 40, 20, st::StateNodeShape::NoteBox));
  st::StateLayoutEdge e;
  e.from = "[*]_start";
  e.to = "D";
  e.points = {{30, 28}, {30, 85}};
  e.label = "go";
  e.label_size = std::make_pair(20.0, 17.0);
  l.edges.push_back(e);
  // Each edge pushed needs its label position pushed too, since the two lists are matched by
  // index.
  l.label_positions.push_back({true, 40, 56});
  // One point gives no line to draw. This edge must add no path to the count at the end, although
  // its label position is marked present.
  st::StateLayoutEdge single;
  single.points = {{1, 1}};
  single.label = "never";
  l.edges.push_back(single);
  l.label_positions.push_back({true, 1, 1});
  // C spans x 120 to 280 and y 20 to 180. The regions start at 44, leaving 24 at the top for the
  // title, and share the width as 80 and 80; the divider runs between them at x 200.
  l.region_boxes = {{120, 44, 80, 136}, {200, 44, 80, 136}};
  l.region_dividers = {{200, 44, 200, 180}};
  auto scene = st::render(l, pd::testing::light_options());
  auto svg = pd::svg_writer::write_svg({}, scene, pd::testing::light_options());
  // A mismatch is recorded without ending this test, so the checks below still run.
  // STATE_TEST_DATA must be a string literal from the build, as it is joined to the file name at
  // compile time.
  pd::testing::expect_golden(STATE_TEST_DATA "/given_layout.svg", svg);
  // Label text on a black fill is white.
  bool white = false;
  for (const auto* t : items<pd::Text>(scene))
    if (t->text == "Dark") white = t->font.fill == pd::Rgba{255, 255, 255, 255};
  // Also fails when no text "Dark" was drawn, because white then keeps its initial false.
  EXPECT_TRUE(white);
  EXPECT_EQ(items<pd::Path>(scene).size(), 3u);  // title divider, one transition, one region divider
}

TEST(StateRobustness, MangledTextsNeverCrash) {
  auto o = pd::testing::light_options();
  // The default seed is fixed, so the same 300 texts are tried on each run and a failure can be
  // repeated.
  for (const auto& text : pd::testing::mutations(kSample, 300)) {
    auto svg = pd::render_svg(text, o);
    // Refusing a mangled text is a valid outcome. The reported start must still lie in the text,
    // where its size itself is allowed for an error at the very end.
    if (!svg) {
      EXPECT_LE(svg.error().start, text.size()) << text;
    }
  }
}

TEST(StateRefine, CompositeNeighboursAndBlockedDots) {
  auto d = parsed("stateDiagram-v2\nstate C {\n  a\n}\nC --> S\nC --> T\nU --> S\n[*] --> S\n[*] --> T\nT --> [*]\n");
  gl::Graph g;
  st::NodeMap m;
  auto add = [&](const std::string& name, double x, double y) {
    auto id = g.add_node(40, 20);
    g.node(id).x = x;
    g.node(id).y = y;
    m[name] = id;
    return id;
  };
  auto c = add("C", 200, 0);
  auto s = add("S", 100, 100);
  auto t = add("T", 330, 100);
  auto u = add("U", 500, 0);
  auto us = g.add_edge(u, s);
  g.edge(us).points = {{500, 10}, {100, 90}};
  // S moves from 100 to 200 to stand under C. Nodes are 40 wide, so S then covers 180 to 220 at y
  // 100, the very place T would need.
  st::align_with_composites(d.transitions, d.states, g, m);
  EXPECT_DOUBLE_EQ(g.node(s).x, 200);
  // T would land on S, which already stands under C: it stays.
  EXPECT_DOUBLE_EQ(g.node(t).x, 330);
  EXPECT_DOUBLE_EQ(g.node(u).x, 500);
  // The edge from the unmoved U keeps its start and follows S at its end.
  EXPECT_DOUBLE_EQ(g.edge(us).points.front().x, 500);
  EXPECT_DOUBLE_EQ(g.edge(us).points.back().x, 200);
  (void)c;
  // Two transitions from "[*]": the start dot stays; the end dot would land on S and stays too.
  auto start = add("[*]_start", 50, -50);
  auto end = add("[*]_end", 190, 100);
  st::align_initial_and_final(d.transitions, d.states, "", g, m);
  EXPECT_DOUBLE_EQ(g.node(start).x, 50);
  EXPECT_DOUBLE_EQ(g.node(end).x, 190);
}

namespace {
// Distance from p to the curve the renderer draws through `points`.
double curve_distance(const std::vector<st::XY>& points, st::XY p) {
  // The distance starts at infinity, so a curve without segments is never mistaken for a near one.
  // cx and cy hold the current pen position.
  double best = INFINITY, cx = 0, cy = 0;
  // Distance from p to one segment, using the nearest point between its ends. From (0, 0) to (10,
  // 0) with p at (13, 4), t is 130/100, clamped to 1, and the distance is 5. A zero-length segment
  // takes t 0 to avoid dividing by zero.
  auto seg = [&](double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, l = dx * dx + dy * dy;
    const double t = l > 0 ? std::clamp(((p.x - ax) * dx + (p.y - ay) * dy) / l, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(p.x - ax - t * dx, p.y - ay - t * dy));
  };
  for (const auto& s : pd::geometry::basis_curve_through(points)) {
    if (auto* m = std::get_if<pd::MoveTo>(&s)) {
      cx = m->x, cy = m->y;
    } else if (auto* l = std::get_if<pd::LineTo>(&s)) {
      seg(cx, cy, l->x, l->y);
      cx = l->x, cy = l->y;
    } else if (auto* c = std::get_if<pd::CubicTo>(&s)) {
      double px = cx, py = cy;
      // The cubic is measured as 64 short chords, so the result is a close approximation. cx and
      // cy must stay at the curve's start throughout the loop, as every sample is computed from
      // them; only px and py advance.
      for (int i = 1; i <= 64; ++i) {
        const double t = i / 64.0, u = 1 - t;
        const double x = u * u * u * cx + 3 * u * u * t * c->x1 + 3 * u * t * t * c->x2 + t * t * t * c->x;
        const double y = u * u * u * cy + 3 * u * u * t * c->y1 + 3 * u * t * t * c->y2 + t * t * t * c->y;
        seg(px, py, x, y);
        px = x, py = y;
      }
      cx = c->x, cy = c->y;
    }
  }
  return best;
}
}  // namespace

// Every transition label sits on the curve drawn for its own transition,
// and no other transition's curve passes nearer: two labelled transitions
// each way between two states, and the same inside a composite state.
TEST(StateLayout, LabelsSitOnTheirOwnTransitions) {
  for (const char* text : {
           "stateDiagram-v2\n[*] --> A : begin\nA --> B : go\nB --> A : back\nA --> B : again\nB --> [*] : done\n",
           "stateDiagram-v2\n[*] --> Active : start\nstate Active {\n  [*] --> Idle : boot\n  Idle --> Busy : job\n"
           "  Busy --> Idle : done\n  Busy --> Idle : retry\n  Busy --> [*] : quit\n}\nActive --> Other : leave\n"
           "Other --> Active : return\n",
           "stateDiagram-v2\n[*] --> Draft\nstate Review {\n  [*] --> Waiting\n  Waiting --> Commented: comment\n"
           "  Commented --> Waiting: answer\n  Waiting --> Approved: approve\n}\nDraft --> Review: submit\n"
           "Review --> Draft: reject\nReview --> Published: publish\n",
       }) {
    SCOPED_TRACE(text);
    const auto l = laid_out(text);
    std::size_t labelled = 0;
    for (std::size_t k = 0; k < l.edges.size(); ++k) {
      const auto& lp = l.label_positions[k];
      if (!lp.present) continue;
      ++labelled;
      SCOPED_TRACE(*l.edges[k].label);
      const double own = curve_distance(l.edges[k].points, {lp.x, lp.y});
      EXPECT_LT(own, 1.0);
      // A transition into or out of a composite is drawn outside it only,
      // and so is its label.
      for (const auto& n : l.nodes) {
        if (!n.is_composite) continue;
        // The comparison is strict: a point exactly on the outline counts as outside. A transition
        // ending on a composite's border therefore does not count as lying within it.
        auto in = [&](double x, double y) { return std::abs(x - n.cx) < n.width / 2 && std::abs(y - n.cy) < n.height / 2; };
        const auto &a = l.edges[k].points.front(), &b = l.edges[k].points.back();
        // A label may be inside a composite only if both ends of its transition are, as with Idle
        // --> Busy within Active.
        EXPECT_TRUE(!in(lp.x, lp.y) || (in(a.x, a.y) && in(b.x, b.y))) << "label inside " << n.id;
      }
      for (std::size_t j = 0; j < l.edges.size(); ++j) {
        if (j == k) continue;
        // Any other curve must be more than 10 farther away than the label's own, so that a reader
        // cannot assign the label to the wrong line.
        EXPECT_GT(curve_distance(l.edges[j].points, {lp.x, lp.y}), own + 10) << l.edges[j].label.value_or("");
      }
    }
    // Keeps the test from passing with no labels placed at all. The first text has exactly five
    // labelled transitions, the others more.
    EXPECT_GE(labelled, 5u);
  }
}

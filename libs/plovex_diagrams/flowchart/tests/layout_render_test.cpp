/*
 * Checks flowchart geometry in layers: shape functions fed with bare numbers, then layouts built
 * from source text, then rendered scenes and finished SVG. Layout tests send text through parse
 * and layout and look nodes up by id; render tests go on to a scene and filter its items by type.
 * Node and frame positions are centres, so outline checks add or subtract half a size. The helpers
 * record a failure and return a fallback value, so a test runs on after a bad input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/flowchart/flowchart.h"
#include "plovex_diagrams/svg_writer.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace fc = plovex_diagrams::flowchart;
using fc::NodeShape;

namespace {
// The error text is recorded here, but an empty diagram is returned, so later failures in the same
// test may only follow from this one.
fc::FlowchartDiagram parsed(const std::string& text) {
  auto r = fc::parse(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
  return r ? *r : fc::FlowchartDiagram{};
}

fc::FlowchartLayout laid_out(const std::string& text, pd::RenderOptions o = pd::testing::light_options()) {
  return fc::layout(parsed(text), o);
}

// Returns a reference into l, so the layout must outlive it. An unknown id yields the first node,
// which needs l.nodes to be non-empty.
const fc::LaidOutNode& node(const fc::FlowchartLayout& l, const std::string& id) {
  for (const auto& n : l.nodes)
    if (n.id == id) return n;
  ADD_FAILURE() << "no node " << id;
  return l.nodes.front();
}

// Binary mode keeps line endings as stored, for a byte-for-byte comparison. A file that cannot be
// opened gives an empty string, which then shows up as a mismatch in the caller.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Keeps the order of the scene's items. The pointers lead into s, so the scene must stay alive and
// its item list unchanged while they are used.
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}
}  // namespace

// Padding of 32 by 16 turns the 40 by 17 label into a 72 by 33 box, and the other sizes build on
// it: 72 + 16 for the subroutine, the larger side for the circle, 10 more for the double circle,
// 72 + 33 = 105 for the diamond. The cylinder adds twice 36 / 3.94, about 9.14, and reaches 51.27.
// The cast value 40 gets the plain box.
TEST(FlowchartShapes, SizesForA40By17Label) {
  struct Case {
    NodeShape shape;
    double w, h;
  } cases[] = {
      {NodeShape::Rect, 72, 33},
      {NodeShape::Subroutine, 88, 33},
      {NodeShape::Circle, 72, 72},
      {NodeShape::DoubleCircle, 82, 82},
      {NodeShape::Diamond, 105, 105},
      {NodeShape::Cylinder, 72, 33 + 2 * 36 / (72.0 / 50 + 2.5)},
      {static_cast<NodeShape>(40), 72, 33},
  };
  for (const auto& c : cases) {
    auto [w, h] = fc::node_size(c.shape, 40, 17);
    EXPECT_NEAR(w, c.w, 1e-9) << static_cast<int>(c.shape);
    EXPECT_NEAR(h, c.h, 1e-9) << static_cast<int>(c.shape);
  }
}

TEST(FlowchartShapes, ClippingToOutlines) {
  // Every shape is centred on the origin, so the expected points are plain half sizes. An empty
  // result means that the shape itself gives no clipping point, as for the rectangle.
  auto clip = [](NodeShape s, double w, double h, double px, double py) { return fc::clip_to_shape(s, 0, 0, w, h, px, py); };
  EXPECT_FALSE(clip(NodeShape::Rect, 72, 33, 0, 100));
  EXPECT_FALSE(clip(static_cast<NodeShape>(20), 72, 33, 0, 100));
  // A target at the centre gives no direction; the circle then answers with its rightmost point,
  // 72 / 2 = 36.
  EXPECT_EQ(clip(NodeShape::Circle, 72, 72, 0, 0), (fc::Point{36, 0}));
  EXPECT_EQ(clip(NodeShape::Circle, 72, 72, 0, 100), (fc::Point{0, 36}));
  auto d = clip(NodeShape::Diamond, 100, 100, 100, 0);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->x, 50, 1e-9);
  // A stadium not wider than high clips like a circle of radius h / 2.
  auto st = clip(NodeShape::Stadium, 30, 40, 0, 100);
  ASSERT_TRUE(st);
  EXPECT_NEAR(st->y, 20, 1e-9);
  // A wide stadium left through its flat top is not clipped; through a cap it is.
  EXPECT_FALSE(clip(NodeShape::Stadium, 200, 40, 0, -100));
  auto cap = clip(NodeShape::Stadium, 200, 40, 300, 0);
  ASSERT_TRUE(cap);
  EXPECT_NEAR(cap->x, 100, 1e-9);
  // A cylinder meets its bottom ellipse below the box.
  auto cyl = clip(NodeShape::Cylinder, 72, 51.27, 0, 200);
  ASSERT_TRUE(cyl);
  // With ry about 9.14 the expected y is (51.27 - 9.14) / 2 + 9.14, about 30.20, while half the
  // box height is only 25.64.
  double ry = 36 / (72.0 / 50 + 2.5);
  EXPECT_NEAR(cyl->y, (51.27 - ry) / 2 + ry, 1e-6);
  auto hex = clip(NodeShape::Hexagon, 100, 40, -300, 0);
  ASSERT_TRUE(hex);
  EXPECT_NEAR(hex->x, -50, 1e-9);
}

// first_tag is the index of the held type in the item variant, so reordering that variant's
// alternatives changes these numbers.
TEST(FlowchartShapes, DrawnPrimitives) {
  struct Case {
    NodeShape shape;
    std::size_t count;
    std::size_t first_tag;
  } cases[] = {
      {NodeShape::Rect, 1, 0},       {NodeShape::Subroutine, 3, 0}, {NodeShape::Cylinder, 2, 3},
      {NodeShape::Circle, 1, 1},     {NodeShape::DoubleCircle, 2, 1}, {NodeShape::Diamond, 1, 5},
      {NodeShape::LeanRight, 1, 5},  {NodeShape::Asymmetric, 1, 5}, {static_cast<NodeShape>(99), 1, 0},
  };
  for (const auto& c : cases) {
    pd::Scene s;
    pd::ShapeStyle st;
    st.fill = pd::Rgba{1, 2, 3, 255};
    st.stroke = pd::Rgba{4, 5, 6, 255};
    st.stroke_width = 2;
    st.opacity = 0.5;
    fc::draw_shape(s, c.shape, 100, 50, 80, 40, st);
    // ASSERT leaves the test at once, so items[0] is not read from an empty scene.
    ASSERT_EQ(s.items.size(), c.count) << static_cast<int>(c.shape);
    EXPECT_EQ(s.items[0].value.index(), c.first_tag) << static_cast<int>(c.shape);
  }
  pd::Scene s;
  pd::ShapeStyle st;
  st.fill = pd::Rgba{1, 2, 3, 255};
  st.stroke = pd::Rgba{4, 5, 6, 255};
  st.opacity = 0.5;
  fc::draw_shape(s, NodeShape::Subroutine, 100, 50, 80, 40, st);
  // The item after the subroutine's body is an inner line. It takes over the stroke but neither
  // fill nor opacity, and starts 8 inside the left edge: 100 - 40 + 8 = 68.
  const auto& line = std::get<pd::Path>(s.items[1].value);
  EXPECT_FALSE(line.style.fill);
  EXPECT_FALSE(line.style.opacity);
  EXPECT_EQ(line.style.stroke, st.stroke);
  EXPECT_EQ(std::get<pd::MoveTo>(line.segments[0]).x, 68);
  // The scene is reused, so back() picks out the new polygon. Its first point is the top left
  // corner moved right by 20: x is -40 + 20 = -20.
  fc::draw_shape(s, NodeShape::LeanRight, 0, 0, 80, 40, st);
  EXPECT_EQ(std::get<pd::Polygon>(s.items.back().value).points.front(), (std::pair<double, double>{-20, -20}));
}

// A character is 8.6 * 18 / 14, about 11.06, wide here. Five of them make 55.29, and 32 of padding
// brings the node to 87.29; the height is a 21.6 line plus 16.
TEST(FlowchartLayout, MeasuresNodesAndLabels) {
  auto l = laid_out("graph TD\nA[Start]");
  ASSERT_EQ(l.nodes.size(), 1u);
  EXPECT_NEAR(l.nodes[0].width, 5 * 8.6 * 18 / 14 + 32, 1e-9);
  EXPECT_NEAR(l.nodes[0].height, 37.6, 1e-9);
  // The break tag is matched in either case, with an optional space and slash before its end. A
  // space right after the opening bracket leaves the text as it is.
  EXPECT_EQ(fc::edge_label_text("a<br>b"), "a\nb");
  EXPECT_EQ(fc::edge_label_text("a<BR/>b"), "a\nb");
  EXPECT_EQ(fc::edge_label_text("a<br />b"), "a\nb");
  EXPECT_EQ(fc::edge_label_text("< br>"), "< br>");
  EXPECT_EQ(fc::edge_label_text("a<b>c"), "a<b>c");

  auto e = laid_out("graph TD\nA -->|yes| B\nA --> B\nA -->|no| B");
  ASSERT_EQ(e.edges.size(), 3u);
  EXPECT_EQ(e.edges[0].label, "yes");
  EXPECT_FALSE(e.edges[1].label);
  EXPECT_FALSE(e.label_positions[1]);
  EXPECT_EQ(e.edges[2].label, "no");
  ASSERT_TRUE(e.edges[0].label_size);
  // An edge label is measured 1.15 times as wide as its text, 3 * 11.06 * 1.15 or about 38.15,
  // while its height stays that of one line.
  EXPECT_NEAR(e.edges[0].label_size->first, 3 * 8.6 * 18 / 14 * 1.15, 1e-9);
  EXPECT_NEAR(e.edges[0].label_size->second, 21.6, 1e-9);
  ASSERT_TRUE(e.label_positions[0]);
}

TEST(FlowchartLayout, RanksFollowDirectionAndEdgesEndOnOutlines) {
  struct Case {
    const char* dir;
    // The member pointer and the sign let one comparison serve all four directions: in BT y falls
    // from rank to rank, and the factor -1 makes it rise as in TD.
    double fc::Point::*axis;
    int sign;
  } cases[] = {{"TD", &fc::Point::y, 1}, {"BT", &fc::Point::y, -1}, {"LR", &fc::Point::x, 1}, {"RL", &fc::Point::x, -1}};
  for (const auto& c : cases) {
    auto l = laid_out(std::string("flowchart ") + c.dir + "\nA --> B((round)) --> C{ok?}\nA --> C");
    auto pos = [&](const std::string& id) {
      const auto& n = node(l, id);
      return fc::Point{n.x, n.y}.*c.axis * c.sign;
    };
    EXPECT_LT(pos("A"), pos("B")) << c.dir;
    EXPECT_LT(pos("B"), pos("C")) << c.dir;
    for (const auto& e : l.edges) {
      const auto& t = node(l, e.to);
      auto end = e.points.back();
      if (t.shape == NodeShape::Circle) {
        EXPECT_NEAR(std::hypot(end.x - t.x, end.y - t.y), t.width / 2, 1e-6) << c.dir;
      } else {
        bool on_box = std::fabs(std::fabs(end.x - t.x) - t.width / 2) < 1e-6 ||
                      std::fabs(std::fabs(end.y - t.y) - t.height / 2) < 1e-6;
        // On a diamond's outline the two offsets, each divided by its half axis, add up to 1; in
        // the middle of a side both are 0.5. The test bounds that sum from above.
        if (t.shape == NodeShape::Diamond) on_box = std::fabs(end.x - t.x) / (t.width / 2) + std::fabs(end.y - t.y) / (t.height / 2) < 1 + 1e-6;
        EXPECT_TRUE(on_box) << c.dir << " " << e.from << "->" << e.to;
      }
    }
    for (const auto& a : l.nodes)
      for (const auto& b : l.nodes) {
        // The nodes are compared by address to skip a node against itself. For the rest, enough
        // distance on one axis already rules out an overlap, hence the "or".
        if (&a == &b) continue;
        EXPECT_TRUE(std::fabs(a.x - b.x) >= (a.width + b.width) / 2 - 1e-6 ||
                    std::fabs(a.y - b.y) >= (a.height + b.height) / 2 - 1e-6);
      }
    for (const auto& n : l.nodes) {
      EXPECT_GE(n.x - n.width / 2, -1e-9);
      EXPECT_LE(n.x + n.width / 2, l.width + 1e-9);
    }
  }
}

TEST(FlowchartLayout, SubgraphsFramesAndStyles) {
  auto l = laid_out(
      "graph TD\n"
      "subgraph outer[Outer]\n  a --> b\n  subgraph inner\n    c\n  end\nend\n"
      "subgraph empty\nend\n"
      "x --> inner\n"
      "classDef hot fill:#000\nclass a hot\n"
      "linkStyle default stroke-width:2\nlinkStyle 1 stroke:red\nlinkStyle 5 stroke:blue");
  ASSERT_EQ(l.frames.size(), 2u);  // the empty subgraph gets no frame
  const auto& outer = l.frames[0];
  const auto& inner = l.frames[1];
  EXPECT_EQ(outer.title, "Outer");
  for (const char* id : {"a", "b", "c"}) {
    const auto& n = node(l, id);
    EXPECT_GE(n.x - n.width / 2, outer.x - outer.width / 2);
    EXPECT_LE(n.x + n.width / 2, outer.x + outer.width / 2);
    EXPECT_GE(n.y - n.height / 2, outer.y - outer.height / 2);
    EXPECT_LE(n.y + n.height / 2, outer.y + outer.height / 2);
  }
  EXPECT_LE(inner.x + inner.width / 2, outer.x + outer.width / 2);
  // The link names a subgraph, so it must end on the frame without a node of that id appearing.
  for (const auto& n : l.nodes) EXPECT_NE(n.id, "inner");
  ASSERT_TRUE(node(l, "a").style);
  EXPECT_FALSE(node(l, "b").style);
  ASSERT_EQ(l.edges.size(), 2u);
  // Link styles add up: the default gives both links width 2, index 1 adds red and keeps that
  // width, and index 5 lies beyond the two links and changes nothing.
  EXPECT_EQ(l.edges[0].style->stroke_width, 2.0);
  EXPECT_FALSE(l.edges[0].style->stroke);
  EXPECT_EQ(l.edges[1].style->stroke, (pd::Rgba{255, 0, 0, 255}));
  EXPECT_EQ(l.edges[1].style->stroke_width, 2.0);
  EXPECT_EQ(l.edges[1].to, "inner");
}

TEST(FlowchartLayout, SubgraphWithItsOwnDirection) {
  auto l = laid_out("graph TD\nsubgraph S[Side]\n  direction LR\n  a --> b --> c\nend\nz --> a");
  const auto &a = node(l, "a"), &b = node(l, "b"), &c = node(l, "c");
  EXPECT_DOUBLE_EQ(a.y, b.y);
  EXPECT_DOUBLE_EQ(b.y, c.y);
  EXPECT_LT(a.x, b.x);
  EXPECT_LT(b.x, c.x);
  ASSERT_EQ(l.frames.size(), 1u);
  const auto& f = l.frames[0];
  double content = (c.x + c.width / 2) - (a.x - a.width / 2);
  // Padding of 16 on each side makes the 32 in both sizes, and the height also holds the title
  // band. The members sit below that band, so their centre, top + band + 16 + h / 2, lies half a
  // band under the frame's centre, top + (h + 32 + band) / 2.
  EXPECT_NEAR(f.width, content + 32, 1e-6);
  auto band = pd::measure_label("Side", pd::kDefaultMetrics, 18).height + 8;
  EXPECT_NEAR(f.height, std::max({a.height, b.height, c.height}) + 32 + band, 1e-6);
  EXPECT_NEAR(a.y - f.y, band / 2, 1e-6);
  // The link from outside reaches the member where it finally stands.
  for (const auto& e : l.edges) {
    if (e.from != "z") continue;
    auto end = e.points.back();
    // This check alone only puts the end on the line through a side. The two bounds after it keep
    // it within the box, and together they place it on the outline.
    EXPECT_TRUE(std::fabs(std::fabs(end.x - a.x) - a.width / 2) < 1e-6 || std::fabs(std::fabs(end.y - a.y) - a.height / 2) < 1e-6);
    EXPECT_LE(std::fabs(end.x - a.x), a.width / 2 + 1e-6);
    EXPECT_LE(std::fabs(end.y - a.y), a.height / 2 + 1e-6);
  }
  // Without members there is nothing to collapse and no frame.
  auto e = laid_out("graph TD\nsubgraph S\n  direction LR\nend\nq");
  EXPECT_TRUE(e.frames.empty());
}

TEST(FlowchartRender, ColoursStrokesAndOrder) {
  auto o = pd::testing::light_options();
  auto scene = fc::render(laid_out("graph TD\nsubgraph O\n  subgraph I\n    A\n  end\nend\nA -.->|x| B\nB ==> C\nC --o D\nD --x E\nE --- F\n"
                                   "style B fill:#000\nstyle C fill:#fff\nstyle D fill:#808080\nlinkStyle 1 stroke-width:4"),
                          o);
  auto rects = items<pd::Rect>(scene);
  ASSERT_GE(rects.size(), 2u);
  EXPECT_GT(rects[0]->width * rects[0]->height, rects[1]->width * rects[1]->height);  // outer frame first
  auto paths = items<pd::Path>(scene);
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(paths[0]->style.dash_array, (std::vector<double>{3, 3}));
  EXPECT_EQ(paths[0]->style.stroke_width, 1.5);
  // linkStyle 1 counts links from zero, so it hits B ==> C and replaces the width a thick link
  // would otherwise have.
  EXPECT_EQ(paths[1]->style.stroke_width, 4.0);
  EXPECT_EQ(paths[2]->end_marker, pd::MarkerKind::Circle);
  EXPECT_EQ(paths[3]->end_marker, pd::MarkerKind::Cross);
  EXPECT_EQ(paths[4]->end_marker, pd::MarkerKind::None);
  EXPECT_EQ(paths[4]->start_marker, pd::MarkerKind::None);
  // Labels come after every edge, nodes after every label.
  std::size_t last_path = 0, label_rect = 0, first_node = 0;
  // Corner radius tells the rects apart: 2 for a label background, 0 for a node box. Index 0 also
  // means "not found yet", which works while a frame is the first item. last_path is overwritten
  // on each hit and so ends at the last link.
  for (std::size_t i = 0; i < scene.items.size(); ++i) {
    if (std::holds_alternative<pd::Path>(scene.items[i].value)) last_path = i;
    if (auto* r = std::get_if<pd::Rect>(&scene.items[i].value); r && r->rx == 2 && !label_rect) label_rect = i;
    if (auto* r = std::get_if<pd::Rect>(&scene.items[i].value); r && r->rx == 0 && !first_node) first_node = i;
  }
  EXPECT_LT(last_path, label_rect);
  EXPECT_LT(label_rect, first_node);
  auto texts = items<pd::Text>(scene);
  auto colour_of = [&](const std::string& t) {
    for (auto* x : texts)
      if (x->text == t) return *x->font.fill;
    ADD_FAILURE() << t;
    return pd::Rgba{};
  };
  // Label colour follows the node's fill: white on black, black on white, and the middle grey
  // #808080 still counts as dark. A has no style and gets the default text colour.
  EXPECT_EQ(colour_of("A"), (pd::Rgba{0x33, 0x33, 0x33, 255}));
  EXPECT_EQ(colour_of("B"), (pd::Rgba{255, 255, 255, 255}));
  EXPECT_EQ(colour_of("C"), (pd::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(colour_of("D"), (pd::Rgba{255, 255, 255, 255}));
  auto dark = fc::render(laid_out("graph TD\nA"), pd::testing::dark_options());
  EXPECT_EQ(*items<pd::Text>(dark)[0]->font.fill, (pd::Rgba{255, 255, 255, 255}));
}

TEST(FlowchartEngine, DirectionOverride) {
  auto o = pd::testing::light_options();
  // An override need not turn the chart: 0 makes LR vertical, but 2 leaves TD vertical. With two
  // linked nodes the longer side of the drawing shows which way it runs.
  struct Case {
    const char* text;
    std::uint8_t over;
    bool vertical;
  } cases[] = {{"graph LR\nA --> B", 0, true}, {"graph TD\nA --> B", 2, true}, {"graph RL\nA --> B", 2, false},
               {"graph LR\nA --> B", 4, false}};
  for (const auto& c : cases) {
    auto s = pd::render_with_direction(c.text, o, c.over);
    ASSERT_TRUE(s) << c.text;
    EXPECT_EQ(s->height > s->width, c.vertical) << c.text;
  }
  // The drawing's proportions cannot tell RL from LR, so the label positions have to.
  auto rl = pd::render_with_direction("graph RL\nA --> B", o, 2);
  auto texts = items<pd::Text>(*rl);
  EXPECT_LT(texts[0]->x, texts[1]->x);  // A left of B after the override to LR
}

// The whole string is compared, so even a change in number format or attribute order requires new
// stored files.
TEST(FlowchartEngine, GoldenSvg) {
  struct Case {
    const char* text;
    const char* file;
  } cases[] = {
      {"graph TD\nA[Start]", "single_node.svg"},
      {"flowchart TD\nA[Start] --> B(End)", "two_nodes.svg"},
  };
  for (const auto& c : cases) {
    auto svg = pd::render_svg(c.text, pd::testing::light_options());
    ASSERT_TRUE(svg) << c.text;
    EXPECT_EQ(*svg, read_file(std::string(FLOWCHART_TEST_DATA) + "/" + c.file)) << c.text;
  }
}

TEST(FlowchartEngine, DeterministicAndFinite) {
  std::string src = "flowchart LR\n";
  // As 7 and 40 share no factor, this loop gives each node one link in and one out. The graph is
  // therefore made of cycles, such as n0, n3, n24, n11 and back to n0, with no natural first rank.
  for (int i = 0; i < 40; ++i)
    src += "n" + std::to_string(i) + " -->|e" + std::to_string(i) + "| n" + std::to_string((i * 7 + 3) % 40) + "\n";
  src += "subgraph S\n n1\n n2\nend\nn3 --> S\nS --> S\n";
  auto a = pd::render_svg(src, pd::testing::light_options());
  auto b = pd::render_svg(src, pd::testing::light_options());
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, *b);
  // The leading class lists characters that can stand before a number, so letters inside a word do
  // not match. Its hyphen comes last and is literal, which covers negative values.
  EXPECT_FALSE(std::regex_search(*a, std::regex("[ \",(-](nan|inf)")));
}

TEST(FlowchartLayout, LinkLengthsAndSubgraphIds) {
  // Lengths above ten lay out like ten.
  auto ten = laid_out("graph TD\nA -----------> B");
  auto twelve = laid_out("graph TD\nA -------------> B");
  EXPECT_DOUBLE_EQ(node(ten, "B").y, node(twelve, "B").y);
  // The length of an arrow link is its number of dashes minus one: --> is 1 and ---> is 2. A
  // longer link must push B further down.
  auto two = laid_out("graph TD\nA ---> B");
  auto one = laid_out("graph TD\nA --> B");
  EXPECT_GT(node(two, "B").y, node(one, "B").y);
  // A node whose id is also a subgraph id is not drawn; links to it end on the frame.
  auto l = laid_out("graph TD\nS\nsubgraph S\n  a\nend\nq --> S");
  for (const auto& n : l.nodes) EXPECT_NE(n.id, "S");
  ASSERT_EQ(l.frames.size(), 1u);
  ASSERT_EQ(l.edges.size(), 1u);
  const auto& f = l.frames[0];
  // In a TD chart q stands above S, so its link meets the frame's top edge.
  EXPECT_NEAR(l.edges[0].points.back().y, f.y - f.height / 2, 1e-6);
}

TEST(FlowchartEngine, ConcurrentRendersAgree) {
  const std::string src = "flowchart TD\nA[Start] --> B{Ok?}\nB -->|yes| C((Done))\nB -->|no| A\nsubgraph S\n C\nend";
  auto o = pd::testing::light_options();
  auto serial = pd::render_svg(src, o);
  ASSERT_TRUE(serial);
  // Each thread writes only its own slot of a vector that is already full size, so no lock is
  // needed; src and o are only read. The lambda copies t because the loop goes on changing it.
  std::vector<std::string> out(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 10; ++k) out[t] = *pd::render_svg(src, o);
    });
  for (auto& th : threads) th.join();
  for (const auto& s : out) EXPECT_EQ(s, *serial);
}

// Covers NaN and both infinities. The render must still succeed, not just avoid printing them.
TEST(FlowchartEngine, NonFiniteOptionsNeverReachTheSvg) {
  auto o = pd::testing::light_options();
  o.font_sizes[0] = NAN;
  o.font_sizes[1] = INFINITY;
  o.stroke_width = NAN;
  o.padding = -INFINITY;
  auto svg = pd::render_svg("graph LR\nA -->|x| B --> C((c))", o);
  ASSERT_TRUE(svg);
  EXPECT_FALSE(std::regex_search(*svg, std::regex("[ \",(-](nan|inf)")));
}

// Two links between nodes of different subgraphs, with and without labels
// and with a long title over the target: the frames stand apart, the links
// keep as far apart at both ends as they do without subgraphs, and every
// arrow ends below the title of the frame it enters.
TEST(FlowchartLayout, LinksBetweenSubgraphsStayApartAndClearOfTitles) {
  const std::string links[] = {"a --> b\na --> b\n", "a -->|yes| b\na -->|no| b\n"};
  for (const auto& link : links) {
    SCOPED_TRACE(link);
    // The same links without subgraphs supply the distances to compare with, so no spacing is
    // fixed in the test.
    const auto plain = laid_out("graph TD\n" + link);
    const auto l = laid_out("graph TD\nsubgraph one\n  a\nend\nsubgraph two [A rather long title]\n  b\nend\n" + link);
    ASSERT_EQ(l.edges.size(), 2u);
    ASSERT_EQ(l.frames.size(), 2u);
    const auto &f1 = l.frames[0], &f2 = l.frames[1];
    EXPECT_LE(f1.y + f1.height / 2, f2.y - f2.height / 2);  // one above the other
    auto gap = [](const fc::FlowchartLayout& x, bool first) {
      const auto& p = x.edges[0].points;
      const auto& q = x.edges[1].points;
      return first ? std::hypot(p.front().x - q.front().x, p.front().y - q.front().y)
                   : std::hypot(p.back().x - q.back().x, p.back().y - q.back().y);
    };
    for (bool first : {true, false}) EXPECT_GE(gap(l, first), gap(plain, first) - 1e-9);
    // The space before the bracket makes the whole text "two [A rather long title]" the title, so
    // the band is measured from the parsed value.
    const double band = pd::measure_label(*f2.title, pd::kDefaultMetrics, pd::testing::light_options().text_size(3)).height + 4;
    for (const auto& e : l.edges) {
      const auto& end = e.points.back();
      EXPECT_GE(end.y, f2.y - f2.height / 2 + band + 10);  // an arrowhead's length below the title
      EXPECT_LE(end.y, f2.y + f2.height / 2);
    }
  }
}

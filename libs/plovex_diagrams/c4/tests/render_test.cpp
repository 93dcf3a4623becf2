/*
 * Checks C4 drawings from three sides: exact sizes, colours and layer order of small scenes, the
 * routes and labels chosen for relationships, and whole SVG documents compared with stored ones.
 * Small diagrams go from text through parse and render into a Scene whose items are inspected by
 * position and variant type. The routing tests skip the drawing and call route_relationships with
 * boxes set by hand or taken from layout. The last test feeds generated diagrams through parse,
 * layout and routing and checks geometric rules instead of fixed coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "plovex_diagrams/c4/c4.h"
#include "plovex_diagrams/engine.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace c4 = plovex_diagrams::c4;

namespace {
// Puts the C4Context header before the body, so callers pass statements alone. A parse failure is
// recorded without stopping, and an empty diagram is drawn in its place so that the empty result
// is never dereferenced.
pd::Scene rendered(const std::string& body) {
  auto r = c4::parse("C4Context\n" + body);
  EXPECT_TRUE(r) << body;
  return c4::render(r ? *r : c4::C4Diagram{}, pd::testing::light_options());
}

// The pointers lead into the scene's own items, so the scene must be a named variable that
// outlives the result. Primitives nested inside a Group are not looked at.
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}

// Binary mode keeps the line ends as stored, which a byte comparison needs. A file that cannot be
// opened reads as an empty string, so the comparison fails instead of the helper.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
}  // namespace

TEST(C4Render, SizesAndLayers) {
  auto empty = rendered("title Nothing");
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(empty.width, 100);
  EXPECT_EQ(empty.height, 50);

  // The numbers fit a 160 x 100 box with 30 around it: 30 + 160 + 30 = 220 wide, 30 + 100 + 30 =
  // 160 high, and a centre at 30 + 80 = 110.
  auto one = rendered("System(s, Core)");
  EXPECT_EQ(one.width, 220);
  EXPECT_EQ(one.height, 160);
  ASSERT_EQ(one.items.size(), 2u);
  const auto& rect = std::get<pd::Rect>(one.items[0].value);
  EXPECT_EQ(rect.cx, 110);
  EXPECT_EQ(rect.style.fill, (pd::Rgba{0xEC, 0xF0, 0xF9, 255}));
  EXPECT_EQ(std::get<pd::Text>(one.items[1].value).font.fill, (pd::Rgba{0x44, 0x72, 0xC4, 255}));

  std::string long_title(60, 'T');
  auto wide = rendered("title " + long_title + "\nSystem(s, Core)");
  double tw = pd::measure_text(long_title, pd::kDefaultMetrics, 18).width;
  // A title wider than the drawing sets the width, with 30 on either side of it. The title is item
  // 0, which moves the element's rectangle to item 1.
  EXPECT_DOUBLE_EQ(wide.width, tw + 60);
  EXPECT_EQ(std::get<pd::Rect>(wide.items[1].value).cx, 110);  // the drawing stays at the margin

  auto ext = rendered("Person_Ext(p, Visitor)");
  auto circles = items<pd::Circle>(ext);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_EQ(circles[0]->style.fill, (pd::Rgba{0x80, 0x80, 0x80, 255}));
  EXPECT_EQ(items<pd::Rect>(ext)[0]->style.fill, (pd::Rgba{0xF2, 0xF2, 0xF2, 255}));

  // Layers: title, boundary frame and label, lines, elements, labels.
  auto s = rendered("title T\nPerson(u, User)\nSystem_Boundary(b, Bank) {\nSystemDb(db, Store)\n}\nRel(u, db, Reads)");
  // The numbers are positions in the primitive's variant: 0 Rect, 1 Circle, 3 Path, 4 Text.
  // Reordering the variant's alternatives changes them even when the drawing stays the same.
  std::vector<std::size_t> kinds;
  for (const auto& i : s.items) kinds.push_back(i.value.index());
  std::vector<std::size_t> expected{4, 0, 4, 3, 0, 1, 4, 0, 4, 0, 4};
  EXPECT_EQ(kinds, expected);
  const auto& db = std::get<pd::Rect>(s.items[7].value);
  const auto& cell = std::get<pd::Rect>(s.items[4].value);
  // The person's rectangle serves as the measure of a full cell. For a 160 wide cell the database
  // is 112 wide with a radius of 56, half its own width.
  EXPECT_DOUBLE_EQ(db.width, 0.7 * cell.width);
  EXPECT_DOUBLE_EQ(db.rx, 0.35 * cell.width);
  const auto& path = std::get<pd::Path>(s.items[3].value);
  EXPECT_EQ(path.end_marker, pd::MarkerKind::ArrowPoint);
  // The route ends 2 short of the target's shape box.
  const auto& last = std::get<pd::LineTo>(path.segments.back());
  // The side on which the route arrives is left open, so a distance of 2 from any one of the four
  // edges is accepted.
  bool short_of_border = std::abs(last.y - (db.cy - db.height / 2)) == 2 || std::abs(last.x - (db.cx - db.width / 2)) == 2 ||
                         std::abs(last.x - (db.cx + db.width / 2)) == 2 || std::abs(last.y - (db.cy + db.height / 2)) == 2;
  EXPECT_TRUE(short_of_border);
}

TEST(C4Render, UnknownEndsAreLeftOutAndUnplaceableOnesFallBack) {
  auto s = rendered("System(a, A)\nRel(a, nobody, x)");
  EXPECT_TRUE(items<pd::Path>(s).empty());

  // A target enclosed by a larger element has no usable port: both
  // relationships fall back to straight lines with warnings stacked upward.
  pd::RenderOptions o = pd::testing::light_options();
  // Built by hand because the overlap needed here is set directly through the positions.
  c4::C4Diagram d;
  for (const char* alias : {"a", "b", "c"})
    d.elements.push_back(c4::C4Element{alias, alias, std::nullopt, std::nullopt, std::nullopt, false,
                                       c4::C4ElementShape::System});
  d.relationships.push_back(c4::C4Relationship{"a", "b", "one", std::nullopt});
  d.relationships.push_back(c4::C4Relationship{"a", "b", "two", std::nullopt});
  // c spans x from -90 to 310 and y from 800 to 1200, so b, at 30 to 190 and 950 to 1050, lies
  // wholly inside it.
  c4::C4Positions positions{{"a", {110, 80, 160, 100}}, {"b", {110, 1000, 160, 100}}, {"c", {110, 1000, 400, 400}}};
  auto routes = c4::route_relationships(positions, d, o);
  ASSERT_EQ(routes.size(), 2u);
  // The fallback line joins the facing borders: a ends at 80 + 50 = 130 and b begins at 1000 - 50
  // = 950.
  EXPECT_EQ(routes[0].points, (c4::C4Route{{110, 130}, {110, 950}}));
  EXPECT_EQ(routes[0].text, "Unable to place relationship: one");
  // The first warning is centred 34.8 above y = 0. The second is centred 34.8 above the top of the
  // first, which is 29.6 high: -34.8 - 14.8 - 34.8 = -84.4.
  EXPECT_DOUBLE_EQ(routes[0].label.cy, -10.8 - 24);
  EXPECT_DOUBLE_EQ(routes[1].label.cy, -34.8 - 29.6 / 2 - 10.8 - 24);
  EXPECT_EQ(routes[1].label.cx, 110);

  // With the exact search's work spent the relaxed search still routes the
  // relationship; with its own steps spent too, it falls back.
  c4::C4Diagram near;
  // Without c nothing encloses b, so the same relationship can be routed.
  near.elements = {d.elements[0], d.elements[1]};
  near.relationships = {d.relationships[0]};
  c4::C4Positions apart{{"a", {110, 80, 160, 100}}, {"b", {500, 80, 160, 100}}};
  EXPECT_EQ(c4::route_relationships(apart, near, o)[0].text, "one");
  // Each of the first two allowances is set to zero in turn while the third keeps its default, so
  // running out of either one must lead to the relaxed search. The route leaves a at 110 + 80 =
  // 190 and stops 2 before b's left border, 500 - 80 = 420.
  for (auto work : {c4::PlacementWork{0, 1000000}, c4::PlacementWork{1000000, 0}}) {
    auto relaxed = c4::route_relationships(apart, near, o, work);
    ASSERT_EQ(relaxed.size(), 1u);
    EXPECT_EQ(relaxed[0].text, "one");
    EXPECT_EQ(relaxed[0].points.front(), (c4::C4Point{190, 80}));
    EXPECT_DOUBLE_EQ(relaxed[0].points.back().x, 418);
  }
  auto spent = c4::route_relationships(apart, near, o, c4::PlacementWork{0, 0, 0});
  ASSERT_EQ(spent.size(), 1u);
  EXPECT_EQ(spent[0].text, "Unable to place relationship: one");
  // The pointer must be null between calls, since the PlacementWork objects passed above are
  // temporaries that end with their statements.
  EXPECT_EQ(c4::placement_work(), nullptr);
}

// The case name is also the file name of the expected SVG, and the comparison is byte for byte, so
// a change in number formatting or item order fails as well.
TEST(C4Render, GoldenSvg) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"context", "C4Context\ntitle Internet banking\nPerson(customer, Customer, A bank customer)\n"
                  "System(bank, Banking, Lets customers view accounts)\nSystem_Ext(mail, E-mail, Sends e-mails)\n"
                  "Rel(customer, bank, Uses)\nRel(bank, mail, Sends e-mail using, SMTP)\nRel(mail, customer, Sends e-mails to)\n"},
      {"containers", "C4Container\nPerson(u, User)\nContainer_Boundary(app, Application) {\n"
                     "  Container(web, Web app, React, UI<br>and more)\n  ContainerDb(db, Database, PostgreSQL, Rows)\n"
                     "  ContainerQueue(q, Queue, Kafka)\n  Component(api, API, Go)\n}\nSystem_Ext(pay, Payments)\n"
                     "Rel(u, web, Uses, HTTPS)\nRel(web, api, Calls)\nRel(api, db, Reads)\nRel(api, q, Publishes)\n"
                     "Rel(api, pay, Charges)\nRel(api, api, Retries)\n"},
  };
  auto o = pd::testing::light_options();
  bool update = std::getenv("NUV_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : cases) {
    auto svg = pd::render_svg(c.text, o);
    ASSERT_TRUE(svg) << c.name << ": " << svg.error().to_string();
    std::string path = std::string(C4_TEST_DATA) + "/" + c.name + ".svg";
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // read back. In update mode the comparison therefore checks the file just written.
    if (update) std::ofstream(path, std::ios::binary) << *svg;
    EXPECT_EQ(*svg, read_file(path)) << c.name;
  }
  auto refused = pd::render("C4Context\nSystem_Boundary(a, A) {\nBoundary(b, B) {\n}\n}", o);
  ASSERT_FALSE(refused);
  // The offset is that of the inner boundary: 10 bytes for the header line and 24 for the outer
  // boundary's line.
  EXPECT_EQ(refused.error().to_string(), "unsupported by bundled renderer: nested C4 boundaries at byte 34: \"Boundary(b, B) {\n}\n}\"");
}

namespace {
// n elements of every shape, the later two thirds in boundaries of nine,
// with m relationships that mostly cross the drawing.
std::string generated(int n, int m) {
  const char* macros[] = {"Person", "System", "Container", "ContainerDb", "Component", "ContainerQueue"};
  std::string t = "C4Container\n";
  auto element = [&](int i) {
    t += std::string(macros[i % 6]) + "(e" + std::to_string(i) + ", \"Element " + std::to_string(i) +
         "\", \"Tech\", \"Does things\")\n";
  };
  const int loose = n / 3;
  for (int i = 0; i < loose; ++i) element(i);
  // The last boundary takes what is left: with n = 10, e0 to e2 stand loose and b3 holds e3 to e9.
  for (int i = loose; i < n; i += 9) {
    t += "System_Boundary(b" + std::to_string(i) + ", \"Boundary " + std::to_string(i) + "\") {\n";
    for (int k = i; k < std::min(n, i + 9); ++k) element(k);
    t += "}\n";
  }
  // Source and target differ by 6i + 3, which is odd, so an even n never yields a relationship
  // from an element to itself. An odd n can: with n = 9, i = 1 joins e1 to e1.
  for (int i = 0; i < m; ++i)
    t += "Rel(e" + std::to_string(i % n) + ", e" + std::to_string((i * 7 + 3) % n) + ", \"calls " +
         std::to_string(i) + "\")\n";
  return t;
}

// Whether the axis-parallel segment a-b enters the interior of box b.
bool enters(const c4::C4Box& box, c4::C4Point a, c4::C4Point b) {
  // The tolerance lets a segment run along a border without counting as inside. Comparing extents
  // is exact for axis-parallel segments, while a slanted one could be reported without touching
  // the box.
  const double e = 1e-6;
  return std::max(a.x, b.x) > box.left() + e && std::min(a.x, b.x) < box.right() - e &&
         std::max(a.y, b.y) > box.top() + e && std::min(a.y, b.y) < box.bottom() - e;
}

// Zero on the border, positive outside, negative inside. For a 160 x 100 box centred at (110, 80),
// the point (192, 80) gives dx = 2 and dy = -50, hence 2; the centre gives -50.
double border_distance(const c4::C4Box& box, c4::C4Point p) {
  const double dx = std::abs(p.x - box.cx) - box.width / 2, dy = std::abs(p.y - box.cy) - box.height / 2;
  if (dx <= 0 && dy <= 0) return std::max(dx, dy);  // inside: negative
  return std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
}
}  // namespace

// Generated diagrams of 10 to 200 elements: every relationship is routed,
// runs orthogonally around every element box, starts on its source's
// border and ends 2 units before its target's.
TEST(C4Render, EveryRelationshipRoutedAroundTheBoxes) {
  const auto o = pd::testing::light_options();
  for (auto [n, m] : {std::pair{10, 10}, {24, 30}, {40, 60}, {100, 100}, {200, 200}}) {
    SCOPED_TRACE(std::to_string(n) + " elements, " + std::to_string(m) + " relationships");
    auto d = c4::parse(generated(n, m));
    ASSERT_TRUE(d);
    const auto lay = c4::layout(*d, o);
    // Distances are taken from the drawn shapes, not the layout cells, because a shape such as a
    // database is narrower than its cell.
    const auto shapes = c4::shape_boxes(d->elements, lay.positions);
    const auto routes = c4::route_relationships(lay.positions, *d, o);
    // Must hold before the loop, which pairs routes[r] with relationships[r] by index.
    ASSERT_EQ(routes.size(), static_cast<std::size_t>(m));
    for (std::size_t r = 0; r < routes.size(); ++r) {
      SCOPED_TRACE("relationship " + std::to_string(r));
      const auto& rel = d->relationships[r];
      const auto& pts = routes[r].points;
      // A fallback line would also have two points, so its warning text is what tells it from a
      // real route.
      ASSERT_FALSE(routes[r].text.starts_with("Unable")) << routes[r].text;
      ASSERT_GE(pts.size(), 2u);
      EXPECT_NEAR(border_distance(shapes.at(rel.from), pts.front()), 0, 1e-6);
      EXPECT_NEAR(border_distance(shapes.at(rel.to), pts.back()), 2, 1e-6);
      for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        EXPECT_TRUE(std::abs(pts[i].x - pts[i + 1].x) < 1e-6 || std::abs(pts[i].y - pts[i + 1].y) < 1e-6);
        // The source and target boxes are included, so a route may not cut through its own ends
        // either.
        for (const auto& [alias, box] : shapes) ASSERT_FALSE(enters(box, pts[i], pts[i + 1])) << alias;
      }
    }
  }
}

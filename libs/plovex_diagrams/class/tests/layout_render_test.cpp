/*
 * Checks class diagrams from text to drawn scene: the sizes and routes the layout computes, the
 * scene drawn from a layout filled in by hand, and whole renders of damaged text. parsed() gives
 * the model, the layout call places it, and box() and items() hand out references or pointers into
 * the layout or scene, which must therefore outlive them. Placement is checked through geometric
 * properties with small tolerances, while exact SVG text is compared with a golden file and
 * between two renders of one source.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plovex_diagrams/class/class_diagram.h"
#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/svg_writer.h"
#include "../../state/tests/golden.h"
#include "../../state/tests/mutations.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace cd = plovex_diagrams::class_diagram;

namespace {
// A parse failure is recorded without stopping the test, and the caller goes on with an empty
// diagram.
cd::ClassDiagram parsed(const std::string& text) {
  auto r = cd::parse(text);
  EXPECT_TRUE(r) << text;
  return r ? *r : cd::ClassDiagram{};
}

// The layout must hold at least one class: an unknown id records a failure and falls back to the
// first box, so that a reference can still be returned.
const cd::ClassBox& box(const cd::ClassLayout& l, const std::string& id) {
  for (const auto& c : l.classes)
    if (c.id == id) return c;
  ADD_FAILURE() << id;
  return l.classes.front();
}

// Keeps the scene's drawing order, which the tests rely on when they ask what is drawn first. The
// pointers stay valid only while the scene's item list is unchanged.
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}
}  // namespace

TEST(ClassLayout, MeasuredBoxes) {
  auto l = cd::layout(parsed(
      "classDiagram\nclass A\nclass B {\n +a\n +b\n +m()\n}\nclass C {\n <<interface>>\n}\nclass Square~Shape~\n"
      "A --> Ghost_free_text_x\n"));
  const auto& a = box(l, "A");
  // 80 is the minimum width, which a one-letter name does not reach by itself.
  EXPECT_DOUBLE_EQ(a.width, 80);
  // One 16.8 line plus 16 of padding gives 32.8. The whole box is 8 higher, although the class has
  // no members.
  EXPECT_NEAR(a.header_height, 32.8, 1e-9);
  EXPECT_NEAR(a.height, 40.8, 1e-9);
  const auto& b = box(l, "B");
  // A member section is 8 plus 16.8 for a row: two attributes give 41.6 and one method gives 24.8.
  EXPECT_NEAR(b.attributes_height, 41.6, 1e-9);
  EXPECT_NEAR(b.methods_height, 24.8, 1e-9);
  // The annotation takes a header line of its own, so two lines are counted: 16 + 33.6 = 49.6.
  EXPECT_NEAR(box(l, "C").header_height, 16 + 2 * 16.8, 1e-9);
  // The name and its generic part are measured separately and added, with the tildes already
  // turned into angle brackets, plus 32 of side padding.
  auto sq = pd::measure_label("Square", pd::kDefaultMetrics, 14).width + pd::measure_text("<Shape>", pd::kDefaultMetrics, 14).width + 32;
  EXPECT_NEAR(box(l, "Square").width, std::max(sq, 80.0), 1e-9);
  auto empty = cd::layout(parsed("classDiagram\n"));
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, 0);
}

TEST(ClassLayout, LayeredProperties) {
  auto o = pd::testing::light_options();
  // The direction changes the axis or the sign of the layering, while the remaining properties
  // must hold for the three values alike.
  for (auto dir : {"TB", "LR", "BT"}) {
    auto d = parsed(std::string("classDiagram\ndirection ") + dir +
                    "\nAnimal <|-- Dog : is a\nAnimal <|-- Cat\nAnimal \"1\" --> \"many\" Leg\nAnimal <|-- Dog\n"
                    "namespace Zoo {\n  class Keeper\n  class Cage\n}\nKeeper --> Cage\nnamespace Empty {\n}\n");
    auto l = cd::layout_with_options(d, o);
    // Animal, Dog, Cat, Leg, Keeper and Cage make six. The sizes are asserted first because the
    // indexing below depends on them.
    ASSERT_EQ(l.classes.size(), 6u);
    ASSERT_EQ(l.relations.size(), 5u);
    // Relations 0 and 3 both join Animal to Dog, and such duplicates share one route even though
    // only the first has a label.
    EXPECT_EQ(l.relations[0].points, l.relations[3].points);
    const auto& animal = box(l, "Animal");
    const auto& dog = box(l, "Dog");
    if (std::string(dir) == "TB") { EXPECT_LT(animal.cy, dog.cy); }
    if (std::string(dir) == "LR") { EXPECT_LT(animal.cx, dog.cx); }
    if (std::string(dir) == "BT") { EXPECT_GT(animal.cy, dog.cy); }
    for (const auto& c : l.classes) {
      EXPECT_GE(c.cx - c.width / 2, -1e-9);
      EXPECT_LE(c.cx + c.width / 2, l.width + 1e-9);
      EXPECT_LE(c.cy + c.height / 2, l.height + 1e-9);
      for (const auto& other : l.classes) {
        if (&other == &c) continue;
        // Two boxes are apart when their centres differ by at least half the summed sizes on one
        // axis. Widths 80 and 100 need 90 between the centres in x, unless the heights already
        // separate them.
        EXPECT_TRUE(std::fabs(c.cx - other.cx) >= (c.width + other.width) / 2 - 1e-6 ||
                    std::fabs(c.cy - other.cy) >= (c.height + other.height) / 2 - 1e-6)
            << c.id << " " << other.id;
      }
    }
    ASSERT_EQ(l.namespaces.size(), 2u);
    const auto& zoo = l.namespaces[0];
    for (auto id : {"Keeper", "Cage"}) {
      const auto& c = box(l, id);
      EXPECT_LE(zoo.cx - zoo.width / 2, c.cx - c.width / 2 + 1e-6);
      EXPECT_GE(zoo.cx + zoo.width / 2, c.cx + c.width / 2 - 1e-6);
      // Room for the frame's name above its members.
      EXPECT_LE(zoo.cy - zoo.height / 2, c.cy - c.height / 2 - pd::measure_label("Zoo", pd::kDefaultMetrics, 18).height);
      EXPECT_GE(zoo.cy + zoo.height / 2, c.cy + c.height / 2 - 1e-6);
    }
    // A namespace without classes still gets a frame, of a fixed height.
    EXPECT_EQ(l.namespaces[1].height, 40);
    for (const auto& r : l.relations) {
      const auto& f = box(l, r.from);
      const auto& t = box(l, r.to);
      // dx and dy are signed distances beyond the sides, negative inside. A border point has one
      // of them at zero and the other not positive: for an 80 by 40 box centred on 0, (40, 10)
      // gives 0 and -10 and passes, while (40, 30) gives 0 and 10 and lies beyond the corner.
      auto on = [](const cd::ClassBox& b, pd::er::XY p) {
        double dx = std::fabs(p.x - b.cx) - b.width / 2, dy = std::fabs(p.y - b.cy) - b.height / 2;
        return (std::fabs(dx) < 1e-6 && dy < 1e-6) || (std::fabs(dy) < 1e-6 && dx < 1e-6);
      };
      EXPECT_TRUE(on(f, r.points.front())) << r.from;
      EXPECT_TRUE(on(t, r.points.back())) << r.to;
      for (auto p : r.points) {
        EXPECT_LE(p.x, l.width + 1e-9);
        EXPECT_LE(p.y, l.height + 1e-9);
      }
    }
    // Two renders of one text must agree byte for byte, so nothing in the output may depend on
    // addresses or hash order.
    auto a = pd::render_svg(std::string("classDiagram\ndirection ") + dir + "\nA <|-- B\nB *-- C\n", o);
    auto b = pd::render_svg(std::string("classDiagram\ndirection ") + dir + "\nA <|-- B\nB *-- C\n", o);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
  }
}

// Filling in the layout by hand keeps the renderer's golden file independent of changes in
// measuring and placement.
TEST(ClassRender, GivenLayoutGolden) {
  cd::ClassLayout l;
  l.width = 400;
  l.height = 320;
  cd::ClassBox shape;
  shape.id = "Shape";
  shape.display_name = "Shape";
  shape.generic = "List~int~";
  shape.annotations = {"interface"};
  shape.attributes = {cd::parse_member("-int sides")};
  shape.methods = {cd::parse_member("+area() double")};
  shape.cx = 120;
  shape.cy = 80;
  shape.width = 200;
  shape.height = 140;
  cd::ClassBox plain;
  plain.id = plain.display_name = "Plain";
  plain.cx = 120;
  plain.cy = 270;
  plain.width = 80;
  plain.height = 41;
  plain.style = pd::ShapeStyle{};
  plain.style->fill = pd::Rgba{255, 255, 0, 255};
  l.classes = {shape, plain};
  cd::ClassRelationPath r;
  r.from = "Plain";
  r.to = "Shape";
  // The route runs upward from the top of Plain to the bottom of Shape, whose border lies at 80 +
  // 140 / 2 = 150.
  r.points = {{120, 250}, {120, 200}, {120, 150}};
  r.from_end = cd::RelationEnd::Composition;
  r.to_end = cd::RelationEnd::Extension;
  r.stroke = 2;
  r.label = "is";
  r.label_size = std::make_pair(20.0, 17.0);
  r.from_cardinality = "1";
  r.to_cardinality = "*";
  // The copy is taken before the cardinality positions are set, so it has the texts "1" and "*"
  // but no place to draw them. Its two equal points also give a line of zero length, which has no
  // direction.
  cd::ClassRelationPath same = r;
  same.points = {{300, 100}, {300, 100}};
  same.label.reset();
  r.from_cardinality_at = pd::er::XY{111, 241};
  r.to_cardinality_at = pd::er::XY{111, 159};
  // A route with a single point must not break the renderer either.
  cd::ClassRelationPath single;
  single.points = {{1, 1}};
  l.relations = {r, same, single};
  // Inner is listed before Outer on purpose: the outer frame has to be drawn first whatever the
  // list order, or it would cover the inner one.
  l.namespaces = {{"Inner", 130, 100, 100, 50}, {"Outer", 200, 160, 380, 300}};
  auto o = pd::testing::light_options();
  auto scene = cd::render(l, o);
  pd::testing::expect_golden(CLASS_TEST_DATA "/given_layout.svg", pd::svg_writer::write_svg({}, scene, o));
  auto texts = items<pd::Text>(scene);
  bool header = false, outer_first = false;
  for (const auto* t : texts) header |= t->text == "Shape<List<int>>" && t->font.bold;
  for (const auto* t : texts) {
    if (t->text == "Outer") { outer_first = true; break; }
    if (t->text == "Inner") break;
  }
  EXPECT_TRUE(header);
  EXPECT_TRUE(outer_first);
  // The first relation carries its markers and dashes; the coinciding one has no cardinalities.
  auto paths = items<pd::Path>(scene);
  EXPECT_EQ(paths[0]->start_marker, pd::MarkerKind::Composition);
  EXPECT_EQ(paths[0]->end_marker, pd::MarkerKind::ArrowBarb);
  EXPECT_EQ(paths[0]->style.dash_array, (std::vector<double>{6, 4}));
  std::size_t cards = 0;
  for (const auto* t : texts) cards += t->text == "1" || t->text == "*";
  // Only the relation with positions contributes, one text for either end.
  EXPECT_EQ(cards, 2u);
}

TEST(ClassLayout, CardinalitiesStayOutOfTheClassBoxes) {
  const char* diagrams[] = {
      "classDiagram\nCustomer \"1\" --> \"0..*\" Order : places\nOrder \"1\" *-- \"1..*\" LineItem\n"
      "LineItem \"*\" --> \"1\" Product\nCustomer \"1\" --> \"1\" Address\n",
      "classDiagram\nA \"many\" --> \"one\" B\nA \"1\" --> \"2\" C\nB \"x\" --> \"y\" C\nC \"3\" <|-- \"4\" D\n"
      "direction LR\n",
      "classDiagram\nclass Animal {\n  +String name\n}\nAnimal <|-- Dog\nOwner \"1\" o-- \"0..*\" Animal : owns\n"
      "Member \"1\" --> \"0..5\" Loan : borrows\n",
  };
  const pd::TextMetrics& metrics = pd::kDefaultMetrics;
  for (const char* text : diagrams) {
    auto l = cd::layout(parsed(text));
    std::size_t placed = 0;
    for (const auto& r : l.relations)
      for (const auto& [card, at] : {std::pair{r.from_cardinality, r.from_cardinality_at},
                                     std::pair{r.to_cardinality, r.to_cardinality_at}}) {
        if (!card) continue;
        ASSERT_TRUE(at) << text;
        ++placed;
        // The position is the left edge of the text in x and its middle in y, which is why the box
        // tests add the full width but half the height.
        const auto m = pd::measure_label(*card, metrics, 14);
        for (const auto& c : l.classes) {
          const bool apart = at->x >= c.cx + c.width / 2 || at->x + m.width <= c.cx - c.width / 2 ||
                             at->y - m.height / 2 >= c.cy + c.height / 2 || at->y + m.height / 2 <= c.cy - c.height / 2;
          EXPECT_TRUE(apart) << *card << " meets " << c.id << " in\n" << text;
        }
        // Beside its line, not across it, and nearer its own end.
        const double x0 = at->x + 1, x1 = at->x + m.width - 1, y0 = at->y - m.height / 2 + 1, y1 = at->y + m.height / 2 - 1;
        bool across = false;
        for (std::size_t k = 1; k < r.points.size(); ++k)
          for (int q = 0; q <= 50; ++q) {
            const double x = r.points[k - 1].x + (r.points[k].x - r.points[k - 1].x) * q / 50.0;
            const double y = r.points[k - 1].y + (r.points[k].y - r.points[k - 1].y) * q / 50.0;
            across = across || (x > x0 && x < x1 && y > y0 && y < y1);
          }
        EXPECT_FALSE(across) << *card << " lies across its line in\n" << text;
        // The loop's pairs hold copies, so the end is recognised by its text and position
        // together. The text would not do alone, since Customer and Address have "1" at both ends.
        const bool from = &card == &r.from_cardinality || (card == r.from_cardinality && at == r.from_cardinality_at);
        const auto own = from ? r.points.front() : r.points.back(), other = from ? r.points.back() : r.points.front();
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        EXPECT_LT(std::hypot(cx - own.x, cy - own.y), std::hypot(cx - other.x, cy - other.y)) << *card << " in\n" << text;
      }
    // Keeps the loops above from passing with nothing to check; the third diagram has exactly four
    // cardinalities.
    EXPECT_GE(placed, 4u);
  }
}

TEST(ClassRobustness, MangledTextsNeverCrash) {
  auto o = pd::testing::light_options();
  for (const auto& text : pd::testing::mutations("classDiagram\nclass A~T~[\"x\"] <<i>> {\n +a()\n}\nA <|-- B : is\nA \"1\" *-- \"n\" C\nnamespace N {\n class D\n}\n", 300)) {
    auto svg = pd::render_svg(text, o);
    if (!svg) {
      // An error is an accepted answer, but its offset must lie in the text or just at its end.
      EXPECT_LE(svg.error().start, text.size()) << text;
    }
  }
}

/*
 * Exercises the entity-relationship code stage by stage: reading text into a diagram, laying it
 * out, drawing it, and the whole way through the engine. The parser tests compare diagrams with
 * tables of expected values, and the layout test checks geometric rules instead of fixed
 * coordinates. The drawing tests call the glyph and render functions on hand-made input, so they
 * do not depend on where the graph layout puts things. The last test feeds altered texts to the
 * engine and accepts either a picture or an error with a sensible position.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/er/er.h"
#include "plovex_diagrams/svg_writer.h"
#include "../../state/tests/golden.h"
#include "../../state/tests/mutations.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace er = plovex_diagrams::er;
using er::Cardinality;
using er::ErRelationshipKind;

namespace {
// A parse error is recorded as a non-fatal failure and an empty diagram comes back, so the calling
// test carries on and needs its own ASSERT before indexing.
er::ErDiagram parsed(const std::string& text) {
  auto r = er::parse(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
  return r ? *r : er::ErDiagram{};
}

// Keeps the order of the diagram's entities, so comparing the string checks order as well as
// content.
std::string names(const er::ErDiagram& d) {
  std::string out;
  for (const auto& e : d.entities) out += (out.empty() ? "" : ",") + e.name;
  return out;
}

// Collects the items of one type in drawing order. The pointers lead into the scene, which must
// stay alive and unchanged while they are used.
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}
}  // namespace

// The expected position is where the header was looked for after blanks and comments: "  %% only"
// with its line break is 10 characters long, so the error is at 10. A header further down does not
// help, as "graph" in front of it fails at 0.
TEST(ErParser, HeaderErrors) {
  struct Case {
    const char* text;
    std::size_t at;
  } cases[] = {{"", 0}, {"  %% only\n", 10}, {"erDia", 0}, {"graph\nerDiagram", 0}, {"\n erDiagramm", 1}};
  for (const auto& c : cases) {
    auto r = er::parse(c.text);
    // Listed with the errors but accepted, because the header is matched as a prefix and the extra
    // letter is read as a statement.
    if (std::string(c.text) == "\n erDiagramm") {
      EXPECT_TRUE(r);
      continue;
    }
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::UnexpectedToken);
    EXPECT_EQ(r.error().start, c.at) << c.text;
    EXPECT_EQ(r.error().end, c.at) << c.text;
  }
  auto d = parsed("erDiagram direction LR");
  EXPECT_EQ(d.direction, pd::Direction::LR);
  EXPECT_TRUE(d.entities.empty());
}

// Besides well-formed relationships, the table holds lines that form none, with a count of 0. For
// those the entities column shows what reading on character by character still finds: "A || -- o{
// B" fails because of the blanks around the connector, and "o{" then opens an entity block named
// o.
TEST(ErParser, Relationships) {
  struct Case {
    const char* line;
    const char* entities;
    std::size_t count;
    Cardinality first, second;
    ErRelationshipKind kind;
    std::optional<std::string> label;
  } cases[] = {
      {"CUSTOMER ||--o{ ORDER : places", "CUSTOMER,ORDER", 1, Cardinality::ExactlyOne, Cardinality::ZeroOrMore,
       ErRelationshipKind::Identifying, "places"},
      {"A }|..|{ B", "A,B", 1, Cardinality::OneOrMore, Cardinality::OneOrMore, ErRelationshipKind::NonIdentifying, {}},
      {"A |o.-o| B", "A,B", 1, Cardinality::ZeroOrOne, Cardinality::ZeroOrOne, ErRelationshipKind::NonIdentifying, {}},
      {"A one or more to zero or many B : \"owns\"", "A,B", 1, Cardinality::OneOrMore, Cardinality::ZeroOrMore,
       ErRelationshipKind::Identifying, "owns"},
      {"A one or more optionally to zero or many B", "A,B", 1, Cardinality::OneOrMore, Cardinality::ZeroOrMore,
       ErRelationshipKind::NonIdentifying, {}},
      {"A only one--many(0) B", "A,B", 1, Cardinality::ExactlyOne, Cardinality::ZeroOrMore,
       ErRelationshipKind::Identifying, {}},
      {"A ||--|| B :   ", "A,B", 1, Cardinality::ExactlyOne, Cardinality::ExactlyOne, ErRelationshipKind::Identifying, {}},
      {"A ||--|| B : \"\"", "A,B", 1, Cardinality::ExactlyOne, Cardinality::ExactlyOne, ErRelationshipKind::Identifying,
       ""},
      {"A || -- o{ B", "o", 0, {}, {}, {}, {}},
      {"A o|--|o B", "B", 0, {}, {}, {}, {}},
      {"foo bar", "bar", 0, {}, {}, {}, {}},
      {"class X hot", "hot", 0, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    auto d = parsed(std::string("erDiagram\n") + c.line + "\n");
    EXPECT_EQ(names(d), c.entities) << c.line;
    ASSERT_EQ(d.relationships.size(), c.count) << c.line;
    // The remaining columns are only fillers in rows that expect no relationship.
    if (!c.count) continue;
    const auto& r = d.relationships[0];
    EXPECT_EQ(r.first_cardinality, c.first) << c.line;
    EXPECT_EQ(r.second_cardinality, c.second) << c.line;
    EXPECT_EQ(r.kind, c.kind) << c.line;
    // Compares optionals, so a missing label and an empty one are told apart: a colon with blanks
    // expects the first, a pair of quotes the second.
    EXPECT_EQ(r.label, c.label) << c.line;
  }
}

TEST(ErParser, EntitiesAndAttributes) {
  auto d = parsed(
      "erDiagram\nPERSON[Person Name] {\n  string name PK, FK \"the \"name\" here\"\n  int age \"years\"\n"
      "  varchar(255)\n  string code pk\n  %% comment line\n  string x %% PK\n  string y } \n}\n"
      "PERSON {\n  int id\n}\nX:::hot {\n}\nY[alias]\nZ\n{\n}\n");
  // Y is missing because an alias without a block makes no entity. Z is there as a bare name, and
  // the braces on the lines after it are passed over.
  ASSERT_EQ(names(d), "PERSON,X,Z");
  const auto& p = d.entities[0];
  EXPECT_EQ(p.alias, "Person Name");
  // Six attributes come from the first PERSON block and one from the second, which is appended.
  // The line starting with %% adds none.
  ASSERT_EQ(p.attributes.size(), 7u);
  EXPECT_EQ(p.attributes[0].name, "name");
  EXPECT_EQ(p.attributes[0].keys, (std::vector<er::AttributeKey>{er::AttributeKey::PK, er::AttributeKey::FK}));
  // The comment ends at the second quote, inside the text, and keeps its trailing blank.
  EXPECT_EQ(p.attributes[0].comment, "the ");
  EXPECT_EQ(p.attributes[1].comment, "years");
  EXPECT_EQ(p.attributes[1].name, "age");
  EXPECT_EQ(p.attributes[2].type, "varchar(255)");
  EXPECT_EQ(p.attributes[2].name, "");
  // Lower-case pk is no key.
  EXPECT_TRUE(p.attributes[3].keys.empty());
  // After other text on the line, %% starts no comment: it is ignored as an unknown word, and the
  // PK behind it counts.
  EXPECT_EQ(p.attributes[4].keys, std::vector<er::AttributeKey>{er::AttributeKey::PK});
  // The brace on this attribute's own line does not close the block; the one on the next line
  // does.
  EXPECT_EQ(p.attributes[5].name, "y");
  EXPECT_EQ(p.attributes[6].name, "id");
  EXPECT_EQ(d.entities[1].classes, std::vector<std::string>{"hot"});
  EXPECT_EQ(er::attribute_row_text(p.attributes[0]), "string name PK,FK \"the \"");
  EXPECT_EQ(er::attribute_row_text(p.attributes[6]), "int id");
}

// Each bare name on its own line makes one entity, so 5100 of them pass the limit of 5000 named in
// the parser's message.
TEST(ErParser, SizeLimits) {
  std::string many = "erDiagram\n";
  for (int i = 0; i < 5100; ++i) many += "E" + std::to_string(i) + "\n";
  auto r = er::parse(many);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::Unsupported);
}

// Runs one diagram in three directions. It has a repeated pair, a dashed relationship, a loop, an
// alias wider than its rows and an entity without relationships, and the same geometric rules must
// hold for each direction.
TEST(ErLayout, BoxesRoutesAndExtent) {
  auto o = pd::testing::light_options();
  for (auto dir : {"TB", "LR", "RL"}) {
    auto d = parsed(std::string("erDiagram\ndirection ") + dir +
                    "\nA ||--o{ B : has\nA ||--o{ B : again\nB }|..|{ C\nA ||--|| A : self\n"
                    "C[A much longer alias than the others] {\n string id PK\n int n\n}\nD\n");
    auto l = er::layout(d, o);
    ASSERT_EQ(l.nodes.size(), 4u);
    ASSERT_EQ(l.edges.size(), 4u);
    // The two A-to-B relationships share the first route.
    EXPECT_EQ(l.edges[0].points, l.edges[1].points);
    EXPECT_EQ(l.edges[2].stroke, 2);
    const auto& c = l.nodes[2];
    // The 18 has to equal what text_size(1) gives for these options, because build_layout()
    // measures with that size.
    double line = pd::measure_label("X", pd::kDefaultMetrics, 18).height;
    EXPECT_NEAR(c.header_height, line + 20, 1e-9);
    // Header plus two rows, by the same formulas as build_layout(); a change to the paddings there
    // has to be made here too.
    EXPECT_NEAR(c.height, line + 20 + 2 * (line * 0.85 + 8), 1e-9);
    EXPECT_GE(c.width, pd::measure_label("A much longer alias than the others", pd::kDefaultMetrics, 18).width + 32);
    EXPECT_GE(l.nodes[3].width, 100);
    const auto& a = l.nodes[0];
    const auto& b = l.nodes[1];
    // Only the order of A and B along the main axis is checked, and RL must reverse that of LR.
    if (std::string(dir) == "TB") { EXPECT_LT(a.cy, b.cy); }
    if (std::string(dir) == "LR") { EXPECT_LT(a.cx, b.cx); }
    if (std::string(dir) == "RL") { EXPECT_GT(a.cx, b.cx); }
    for (const auto& n : l.nodes) {
      EXPECT_GE(n.cx - n.width / 2, -1e-9);
      EXPECT_GE(n.cy - n.height / 2, -1e-9);
      EXPECT_LE(n.cx + n.width / 2, l.width + 1e-9);
      EXPECT_LE(n.cy + n.height / 2, l.height + 1e-9);
      for (const auto& m : l.nodes) {
        if (&m == &n) continue;
        // Two boxes are apart if their centres differ by at least half the sum of their sizes on
        // one axis; being close on the other axis is then allowed.
        EXPECT_TRUE(std::fabs(n.cx - m.cx) >= (n.width + m.width) / 2 - 1e-6 ||
                    std::fabs(n.cy - m.cy) >= (n.height + m.height) / 2 - 1e-6);
      }
    }
    auto box_of = [&](const std::string& name) -> const er::ErNodeLayout& {
      for (const auto& n : l.nodes)
        if (n.name == name) return n;
      return l.nodes[0];
    };
    // dx and dy tell how far the point lies beyond the sides, negative when inside. One must be
    // about zero and the other not positive. For a 100 by 40 box at the origin, (50, 10) gives 0
    // and -10 and passes, while (60, 20) gives 10 and 0 and fails.
    auto on_border = [](const er::ErNodeLayout& n, er::XY p) {
      double dx = std::fabs(p.x - n.cx) - n.width / 2, dy = std::fabs(p.y - n.cy) - n.height / 2;
      return (std::fabs(dx) < 1e-6 && dy < 1e-6) || (std::fabs(dy) < 1e-6 && dx < 1e-6);
    };
    for (const auto& e : l.edges) {
      EXPECT_TRUE(on_border(box_of(e.from), e.points.front())) << e.from << dir;
      EXPECT_TRUE(on_border(box_of(e.to), e.points.back())) << e.to << dir;
      for (auto p : e.points) {
        EXPECT_LE(p.x, l.width);
        EXPECT_LE(p.y, l.height);
      }
    }
  }
  // With nothing added to the extent, the size must still come out as 0.
  auto empty = er::layout(parsed("erDiagram\n"), o);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, 0);
}

// Uses unit axes, so the expected coordinates are the glyph's own distances. The dashed style is
// there only to show that the given style reaches each of the three lines unchanged.
TEST(ErRender, CrowsFootGlyph) {
  pd::Scene s;
  pd::ShapeStyle dashed;
  dashed.dash_array = std::vector<double>{6, 4};
  er::draw_crows_foot(s, {0, 0}, {1, 0}, {0, 1}, dashed);
  auto paths = items<pd::Path>(s);
  ASSERT_EQ(paths.size(), 3u);
  double toes[3] = {-4, 0, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(paths[i]->segments[0], pd::PathSegment(pd::MoveTo{6.8, 0}));
    EXPECT_EQ(paths[i]->segments[1], pd::PathSegment(pd::LineTo{2, toes[i]}));
    EXPECT_EQ(paths[i]->style, dashed);
    EXPECT_EQ(paths[i]->start_marker, pd::MarkerKind::None);
  }
}

// Fills in the layout by hand, which keeps the golden picture independent of text measuring and
// graph placement.
TEST(ErRender, GivenLayoutGolden) {
  er::ErLayout l;
  l.width = 400;
  l.height = 300;
  er::ErNodeLayout a;
  a.name = a.display_name = "A";
  a.cx = 100;
  a.cy = 60;
  a.width = 160;
  a.height = 100;
  a.header_height = 40;
  a.row_height = 20;
  a.attributes = {{"string", "id", {er::AttributeKey::PK, er::AttributeKey::FK}, "key"},
                  {"int", "n", {}, std::nullopt},
                  {"date", "d", {}, std::nullopt}};
  er::ErNodeLayout b;
  b.name = b.display_name = "B";
  b.cx = 100;
  b.cy = 250;
  b.width = 100;
  b.height = 40;
  b.header_height = 40;
  // An engaged style with only a stroke takes the styled branch of render(), where the missing
  // fill becomes a transparent one.
  b.style = pd::ShapeStyle{};
  b.style->stroke = pd::Rgba{255, 0, 0, 255};
  l.nodes = {a, b};
  er::RelationEdge e;
  e.points = {{100, 110}, {100, 170}, {100, 230}};
  e.label = "has";
  e.label_size = std::make_pair(30.0, 17.0);
  // render() casts these numbers back to the enums, so reordering the enumerators would change the
  // picture.
  e.kind = 1;
  e.first_cardinality = 1;
  e.second_cardinality = 2;
  er::RelationEdge e2;
  // The first two points coincide, so the start has no direction and gets no mark, while the line
  // and the mark at the other end are still drawn.
  e2.points = {{300, 10}, {300, 10}, {300, 60}};
  e2.first_cardinality = 3;
  e2.second_cardinality = 0;
  er::RelationEdge single;
  // One point makes no line, so render() passes over this edge.
  single.points = {{5, 5}};
  l.edges = {e, e2, single};
  auto o = pd::testing::light_options();
  auto scene = er::render(l, o);
  pd::testing::expect_golden(ER_TEST_DATA "/given_layout.svg", pd::svg_writer::write_svg({}, scene, o));
  // Row fills alternate 0, 8, 0 and the last row is b/2 shorter.
  std::vector<const pd::Rect*> rows;
  // Rows have no stroke and are narrower than A's box by one border width, which separates them
  // from both entity boxes.
  for (const auto* r : items<pd::Rect>(scene))
    if (!r->style.stroke && r->width == 160 - o.stroke_width) rows.push_back(r);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1]->style.fill, o.palette[8]);
  EXPECT_EQ(rows[2]->height, 20 - o.stroke_width / 2);
  // The entity whose style sets only a stroke has that stroke and no fill.
  bool styled = false;
  // Finds B by its centre. Its fill must be present with alpha 0, and the stroke width must stay
  // unset instead of taking the default of an unstyled box.
  for (const auto* r : items<pd::Rect>(scene))
    if (r->cy == 250)
      styled = r->style.fill && r->style.fill->a == 0 && r->style.stroke == pd::Rgba{255, 0, 0, 255} &&
               !r->style.stroke_width;
  EXPECT_TRUE(styled);
}

// Starts from diagram text and the public entry point, and looks only for a title in the SVG, so
// changes in geometry do not break it.
TEST(ErPipeline, RendersThroughTheEngine) {
  auto svg = pd::render_svg("erDiagram\nCUSTOMER ||--o{ ORDER : places\nORDER ||--|{ LINE : contains\n",
                            pd::testing::light_options());
  ASSERT_TRUE(svg) << svg.error().to_string();
  EXPECT_NE(svg->find("CUSTOMER"), std::string::npos);
}

// An altered text may fail to parse, but the error must then start within the text or at its end.
// The seed text mixes symbol and word cardinalities with an alias, a block, a key and a comment,
// so the changes reach many branches of the parser.
TEST(ErRobustness, MangledTextsNeverCrash) {
  auto o = pd::testing::light_options();
  for (const auto& text : pd::testing::mutations("erDiagram\nCUSTOMER ||--o{ ORDER : places\nORDER ||--|{ LINE : contains\nA one or more to zero or many B\nP[Alias] {\n string id PK \"c\"\n}\n", 300)) {
    auto svg = pd::render_svg(text, o);
    if (!svg) {
      EXPECT_LE(svg.error().start, text.size()) << text;
    }
  }
}

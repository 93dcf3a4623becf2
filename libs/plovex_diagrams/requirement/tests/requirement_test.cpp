/*
 * Exercises requirement diagrams from source text to finished SVG. The parser tests flatten a
 * parsed diagram into a short string or compare its fields; the layout test checks box order,
 * lines and extents. The render test fills a layout by hand, so its golden file does not depend on
 * parser or layout. The last test pushes mangled text through the full pipeline.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/requirement/requirement.h"
#include "plovex_diagrams/svg_writer.h"
#include "../../state/tests/golden.h"
#include "../../state/tests/mutations.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace rq = plovex_diagrams::requirement;

namespace {
// A fatal ASSERT needs a void function, so this one uses EXPECT: a failed parse is recorded, then
// the calling test goes on with an empty diagram.
rq::RequirementDiagram parsed(const std::string& text) {
  auto r = rq::parse(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
  return r ? *r : rq::RequirementDiagram{};
}

// Groups the output as requirements, elements, relationships, whatever their order in the text,
// and prints a requirement's kind as its enum number.
std::string summary(const rq::RequirementDiagram& d) {
  std::string out;
  for (const auto& r : d.requirements) out += "R" + std::to_string(static_cast<int>(r.kind)) + ":" + r.name + ";";
  for (const auto& e : d.elements) out += "E:" + e.name + ";";
  for (const auto& r : d.relationships)
    out += r.source + "-" + rq::relation_word(r.kind) + "->" + r.target + ";";
  return out;
}

// The pointers lead into the scene, which must outlive them. Primitives nested in a Group are not
// searched.
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}
}  // namespace

TEST(RequirementParser, HeaderErrors) {
  // `at` is the offset of the unexpected token: in the second case the comment line takes 5 bytes
  // and the indent 2, hence 7.
  struct Case {
    const char* text;
    std::size_t at;
  } cases[] = {{"", 0}, {"%% c\n  graph", 7}, {"requirementDiagra", 0}};
  for (const auto& c : cases) {
    auto r = rq::parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::UnexpectedToken);
    EXPECT_EQ(r.error().start, c.at) << c.text;
  }
  auto d = parsed("requirementDiagram");
  EXPECT_EQ(d.direction, pd::Direction::TB);
  EXPECT_TRUE(summary(d).empty());
}

TEST(RequirementParser, Statements) {
  // The odd cases fix these rules: the brace may follow on a later line, even after a comment; a
  // body cut off by the end of the text still counts; repeated names are kept; "B <- satisfies -
  // A" is stored turned round, as A to B. Of the four relationship lines three survive, since
  // "satisfied" is not a relation word, and the bad line does not fail the parse.
  struct Case {
    const char* body;
    const char* summary;
  } cases[] = {
      {"requirement test_req\n%% c\n{\n}", "R0:test_req;"},
      {"functionalRequirement f {\n}\ndesignConstraint:x\n", "R1:f;"},
      {"requirementX {\n}", ""},
      {"elementX {\n}", "E:X;"},
      {"element e {\n  type: \"sim\"\n}", "E:e;"},
      {"A - satisfies -> B\nB <- satisfies - A\nA -satisfies-> B\nA - satisfied -> B", "A-satisfies->B;A-satisfies->B;A-satisfies->B;"},
      {"class r1 hot", ""},
      {"requirement r {\n  id: 1", "R0:r;"},
      {"performanceRequirement p {\n}\nphysicalRequirement q {\n}\ninterfaceRequirement i {\n}", "R3:p;R4:q;R2:i;"},
      {"requirement a {\n}\nrequirement a {\n}", "R0:a;R0:a;"},
      {"requirement", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(summary(parsed(std::string("requirementDiagram\n") + c.body)), c.summary) << c.body;
}

TEST(RequirementParser, Fields) {
  auto d = parsed(
      "requirementDiagram\nrequirement r:::hot {\n  id: 1\n  text: \"the test text\"\n  risk: HIGH\n"
      "  verifymethod: Test\n  Text: ignored\n  no colon here\n  id: \"2\" }\n}\n"
      "requirement s {\n  risk: extreme\n}\nelement e {\n  type: \"simulation\"\n  docref: \"reqs/a.md\"\n}\n");
  ASSERT_EQ(d.requirements.size(), 2u);
  const auto& r = d.requirements[0];
  EXPECT_EQ(r.classes, std::vector<std::string>{"hot"});
  // The later id replaces the earlier one. Its value runs to the end of the line, so that brace
  // belongs to the id and does not close the body.
  EXPECT_EQ(r.id, "\"2\" }");
  EXPECT_EQ(r.text, "the test text");
  EXPECT_EQ(r.risk, rq::RiskLevel::High);
  EXPECT_EQ(r.verify_method, rq::VerifyMethod::Test);
  EXPECT_EQ(d.requirements[1].risk, rq::RiskLevel::None);
  // Quotes stay in type but are stripped from docref.
  EXPECT_EQ(d.elements[0].type, "\"simulation\"");
  EXPECT_EQ(d.elements[0].docref, "reqs/a.md");
  EXPECT_EQ(rq::parse_risk("  Medium "), rq::RiskLevel::Medium);
  EXPECT_EQ(rq::parse_risk(""), rq::RiskLevel::None);
}

TEST(RequirementLayout, BoxesLinesAndEdges) {
  auto o = pd::testing::light_options();
  auto d = parsed(
      "requirementDiagram\nrequirement b {\n  id: 1\n  text: t\n  risk: low\n  verifymethod: analysis\n}\n"
      "requirement A {\n}\nelement a {\n}\nrequirement a {\n}\n"
      "a - contains -> b\nb - traces -> A\nA - copies -> ghost\n");
  auto l = rq::layout(d, o);
  // Four boxes are declared but two share the name "a", so three nodes remain, in byte order:
  // capital A sorts before a and b.
  ASSERT_EQ(l.nodes.size(), 3u);
  EXPECT_EQ(l.nodes[0].name, "A");
  EXPECT_EQ(l.nodes[1].name, "a");
  EXPECT_EQ(l.nodes[2].name, "b");
  // Elements are placed after requirements, so the element named "a" wins.
  EXPECT_EQ(l.nodes[1].lines, std::vector<std::string>{"<<Element>>"});
  EXPECT_EQ(l.nodes[2].lines, (std::vector<std::string>{"<<Requirement>>", "Id: 1", "Text: t", "Risk: Low", "Verify: Analysis"}));
  EXPECT_EQ(rq::element_lines({"e", {}, {}, {}}), std::vector<std::string>{"<<Element>>"});
  // The relationship to "ghost" has no box to end at and gets no edge.
  ASSERT_EQ(l.edges.size(), 2u);
  EXPECT_EQ(l.edges[0].stroke, 0);
  EXPECT_EQ(l.edges[1].stroke, 2);
  EXPECT_EQ(l.edges[0].end_arrow, 0);
  EXPECT_EQ(l.edges[0].start_arrow, 3);
  EXPECT_EQ(l.edges[0].label, "<<contains>>");
  EXPECT_GE(l.nodes[0].width, 120);
  // Ranks follow the direction; boxes hold their drawn text; all within the extent.
  const auto& a = l.nodes[1];
  const auto& b = l.nodes[2];
  EXPECT_LT(a.cy, b.cy);
  const double F = 1.2 * 18;
  // Walks down to the centre of the fifth detail line, 8 + 15.12 + 21.6 + 73.44 = 118.16 px below
  // the top of the box. Half a line more, 10.8, must still fit, so b has to be at least 128.96 px
  // high.
  double last = b.cy - b.height / 2 + 8 + 0.7 * F + F + 4 * 0.85 * F;
  EXPECT_LE(last + 0.6 * 18, b.cy + b.height / 2);
  for (const auto& n : l.nodes) {
    EXPECT_LE(n.cx + n.width / 2, l.width + 1e-9);
    EXPECT_LE(n.cy + n.height / 2, l.height + 1e-9);
    EXPECT_GE(n.cx - n.width / 2, -1e-9);
    double widest = pd::measure_text(n.name, pd::kDefaultMetrics, 18).width;
    for (const auto& line : n.lines) widest = std::max(widest, pd::measure_text(line, pd::kDefaultMetrics, 18).width);
    EXPECT_GE(n.width, widest);
  }
  for (const auto& e : l.edges)
    for (auto p : e.points) {
      EXPECT_LE(p.x, l.width + 1e-9);
      EXPECT_LE(p.y, l.height + 1e-9);
    }
  auto empty = rq::layout(parsed("requirementDiagram\n"), o);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, 0);
  // Nodes are sorted by name, so nodes[1] is y; as the source of the relationship it ranks first
  // and must lie left of x.
  auto lr = rq::layout(parsed("requirementDiagram\ndirection LR\nrequirement x {\n}\nelement y {\n}\ny - satisfies -> x\n"), o);
  EXPECT_LT(lr.nodes[1].cx, lr.nodes[0].cx);
}

TEST(RequirementRender, GivenLayoutGolden) {
  rq::RequirementLayout l;
  l.width = 300;
  l.height = 300;
  l.nodes.push_back({std::nullopt, "req", "req", {"<<Requirement>>", "Id: 1", "Risk: High"}, 100, 60, 200, 120});
  l.nodes.push_back({std::nullopt, "el", "el", {}, 100, 250, 120, 60});
  pd::er::RelationEdge e;
  e.points = {{100, 220}, {100, 170}, {100, 120}};
  e.label = "<<satisfies>>";
  e.label_size = std::make_pair(80.0, 17.0);
  e.stroke = 2;
  e.end_arrow = 0;
  // An edge with a single point: the text count below shows that its label is not drawn.
  pd::er::RelationEdge single;
  single.points = {{3, 3}};
  single.label = "x";
  l.edges = {e, single};
  auto o = pd::testing::light_options();
  auto scene = rq::render(l, o);
  pd::testing::expect_golden(REQUIREMENT_TEST_DATA "/given_layout.svg", pd::svg_writer::write_svg({}, scene, o));
  auto texts = items<pd::Text>(scene);
  ASSERT_EQ(texts.size(), 1u + 2u + 3u);  // label, two titles, three detail lines
  EXPECT_TRUE(texts[1]->font.bold);
  EXPECT_NEAR(texts[3]->y - texts[2]->y, 0.85 * 1.2 * 18, 1e-9);
  auto svg = pd::render_svg("requirementDiagram\nrequirement r {\n}\nelement e {\n}\ne - satisfies -> r\n", o);
  ASSERT_TRUE(svg);
}

TEST(RequirementRobustness, MangledTextsNeverCrash) {
  auto o = pd::testing::light_options();
  for (const auto& text : pd::testing::mutations("requirementDiagram\nrequirement r {\n id: 1\n text: \"t\"\n risk: high\n}\nelement e {\n type: x\n}\ne - satisfies -> r\nr <- traces - e\n", 300)) {
    auto svg = pd::render_svg(text, o);
    // Rejecting the text is a valid outcome; the error must then point into the text or at its
    // end.
    if (!svg) {
      EXPECT_LE(svg.error().start, text.size()) << text;
    }
  }
}

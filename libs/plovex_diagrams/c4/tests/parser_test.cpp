/*
 * Feeds small C4 texts to the argument splitter, the check for unsupported features and the
 * parser, mostly through tables of cases. The check and the parser are separate passes: Rel_Back
 * is refused by the first yet becomes a relationship in the second, so a successful parse doesn't
 * show that a text is supported. Malformed statements are mostly dropped without an error, while a
 * bad header or an exceeded limit fails the whole parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "plovex_diagrams/c4/c4.h"

namespace c4 = plovex_diagrams::c4;
using plovex_diagrams::ErrorTag;

namespace {
c4::C4Diagram parsed(const std::string& text) {
  auto r = c4::parse(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
  return r ? *r : c4::C4Diagram{};
}
using Args = std::optional<std::vector<std::string>>;
}  // namespace

// Quotes protect commas and are removed, even in the middle of an argument, so $tags="beta"
// becomes $tags=beta. A backslash escapes a quote or another backslash, but stays in place before
// other characters such as c. An unclosed quote spoils the whole list.
TEST(C4Arguments, Lists) {
  struct Case {
    const char* text;
    Args args;
  } cases[] = {
      {"(a, b , c)", std::vector<std::string>{"a", "b", "c"}},
      {"()", std::vector<std::string>{""}},
      {" (\"x, \\\"y\\\"\", z) ", std::vector<std::string>{"x, \"y\"", "z"}},
      {"(\"a\\\\b\\c\")", std::vector<std::string>{"a\\b\\c"}},
      {"(\"open, b)", std::nullopt},
      {"no list", std::nullopt},
      {")(", std::nullopt},
      {"(p, $tags=\"beta\")", std::vector<std::string>{"p", "$tags=beta"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c4::parse_arguments(c.text), c.args) << c.text;
}

TEST(C4Check, RefusesUnsupportedFeatures) {
  struct Case {
    const char* text;
    const char* feature;  // nullptr: accepted
    std::size_t start, end;
  } cases[] = {
      {"C4Context\nSystem_Boundary(a, A) {\n  Boundary(b, B) {\n}\n}", "nested C4 boundaries", 36, 52},
      {"C4Context\nSystem_Boundary(a, A) {\n}\nBoundary(b, B) {\n}", nullptr, 0, 0},
      {"C4Context\nSystem_Boundary b1\nBoundary(b, B)", nullptr, 0, 0},
      {"C4Context\n  Rel_Back(a, b, x)  ", "C4 relationship direction/port or bidirectional semantics", 12, 29},
      {"C4Context\nBiRel(a, b, x)", "C4 relationship direction/port or bidirectional semantics", 10, 24},
      {"C4Context\nBiRel_Neighbor(a, b, x)\nRel(a, b, x)", nullptr, 0, 0},
      {"C4Context\nUpdateLayoutConfig($c4ShapeInRow=\"3\")", "C4 styling and layout commands", 10, 47},
      {"AddProperty(x)\nC4Context", "C4 styling and layout commands", 0, 14},
  };
  for (const auto& c : cases) {
    auto r = c4::check_unsupported(c.text);
    EXPECT_EQ(r.has_value(), c.feature == nullptr) << c.text;
    // Accepted cases must stop here, since they have neither an error to read nor a feature name
    // to compare.
    if (r || !c.feature) continue;
    EXPECT_EQ(r.error().kind, plovex_diagrams::ErrorKind::unsupported(c.feature)) << c.text;
    EXPECT_EQ(r.error().start, c.start) << c.text;
    EXPECT_EQ(r.error().end, c.end) << c.text;
  }
}

// Blank lines and %% comments may precede the header, and a longer word that begins with a known
// header passes. When another statement stands in its place the error spans one character; when
// there is no statement it spans the text, up to 10 characters, so "%% only" ends at 7 and the
// longer comment at 10.
TEST(C4Parser, HeaderErrors) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t end;
  } cases[] = {
      {"\n%% c\nC4Context", true, 0},
      {"C4ContextView\n", true, 0},
      {"C4Deployment\nPerson(a)", false, 1},
      {"x\nC4Context", false, 1},
      {"", false, 0},
      {"%% only", false, 7},
      {"%% only a comment here", false, 10},
  };
  for (const auto& c : cases) {
    auto r = c4::parse(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (r) continue;
    EXPECT_EQ(r.error().kind.tag, ErrorTag::UnexpectedToken);
    EXPECT_EQ(r.error().start, 0u);
    EXPECT_EQ(r.error().end, c.end) << c.text;
  }
  EXPECT_EQ(parsed("C4Container").kind, 1);
  EXPECT_EQ(parsed("C4Dynamic").kind, 3);
  auto empty = parsed("C4Component");
  EXPECT_TRUE(empty.elements.empty() && empty.relationships.empty() && empty.boundaries.empty());
}

// The keyword decides what the third argument means: for Container and Component forms it goes in
// the field before the description, for Person and System forms it is the description itself. This
// holds for the Db variants too, though they share the Database shape. A missing label falls back
// to the first argument, and $tags leaves no trace in the element.
TEST(C4Parser, Elements) {
  using S = c4::C4ElementShape;
  struct Case {
    const char* line;
    c4::C4Element element;
  } cases[] = {
      {"Container(web, WebApp, React, UI)", {"web", "WebApp", "React", "UI", std::nullopt, false, S::Container}},
      {"System(web, WebApp, UI)", {"web", "WebApp", std::nullopt, "UI", std::nullopt, false, S::System}},
      {"Person(p1)", {"p1", "p1", std::nullopt, std::nullopt, std::nullopt, false, S::Person}},
      {"Person()", {"", "", std::nullopt, std::nullopt, std::nullopt, false, S::Person}},
      {"Person(customerA, Customer, A customer, $tags=beta)",
       {"customerA", "Customer", std::nullopt, "A customer", std::nullopt, false, S::Person}},
      {"Person_Ext (x, X)", {"x", "X", std::nullopt, std::nullopt, std::nullopt, true, S::Person}},
      {"SystemDb_Ext(d, D, desc)", {"d", "D", std::nullopt, "desc", std::nullopt, true, S::Database}},
      {"ContainerDb(d, D, SQL, rows)", {"d", "D", "SQL", "rows", std::nullopt, false, S::Database}},
      {"ComponentQueue(q, Q, Kafka)", {"q", "Q", "Kafka", std::nullopt, std::nullopt, false, S::Queue}},
      {"SystemQueue(q, Q)", {"q", "Q", std::nullopt, std::nullopt, std::nullopt, false, S::Queue}},
      {"Component_Ext(c, C)", {"c", "C", std::nullopt, std::nullopt, std::nullopt, true, S::Component}},
  };
  for (const auto& c : cases) {
    auto d = parsed(std::string("C4Context\n") + c.line);
    // Stops the test on a wrong count, because the next line indexes the first element.
    ASSERT_EQ(d.elements.size(), 1u) << c.line;
    EXPECT_EQ(d.elements[0], c.element) << c.line;
  }
  // An unclosed quote and an unknown keyword each drop their line, but the parse still succeeds.
  EXPECT_TRUE(parsed("C4Context\nPerson(\"open)\nSystemX(a)").elements.empty());
}

TEST(C4Parser, BoundariesRelationshipsAndTitle) {
  auto d = parsed(
      "C4Context\ntitle My system\nPerson(u, User)\nSystem_Boundary(b1, Bank) {\n  System(s, Core)\n"
      "  SystemDb(db, Store)\n}\nSystem(x, Outside)\nSystem_Boundary b2\n"
      "Rel(u, s, Uses)\nRel(a, b)\nRel (a, b, x)\nBiRel_Neighbor(s, db, Reads, JDBC)\nRel_Back(a, b, c)\n"
      "title\n");
  // The last title line wins, even when it is empty.
  EXPECT_EQ(d.title, "");
  ASSERT_EQ(d.boundaries.size(), 1u);
  EXPECT_EQ(d.boundaries[0], (c4::C4Boundary{"b1", "Bank"}));
  ASSERT_EQ(d.elements.size(), 4u);
  EXPECT_FALSE(d.elements[0].boundary);
  EXPECT_EQ(d.elements[1].boundary, "b1");
  EXPECT_EQ(d.elements[2].boundary, "b1");
  EXPECT_FALSE(d.elements[3].boundary);
  // Five Rel lines and one BiRel_Neighbor line would be too many to list as kept: Rel(a, b) lacks
  // a label and "Rel (a, b, x)" has a space before the parenthesis, so both are dropped. Elements
  // do allow that space, as Person_Ext (x, X) shows. Rel_Back keeps its ends in written order.
  ASSERT_EQ(d.relationships.size(), 3u);
  EXPECT_EQ(d.relationships[0], (c4::C4Relationship{"u", "s", "Uses", std::nullopt}));
  EXPECT_EQ(d.relationships[1], (c4::C4Relationship{"s", "db", "Reads", "JDBC"}));
  EXPECT_EQ(d.relationships[2], (c4::C4Relationship{"a", "b", "c", std::nullopt}));
  EXPECT_EQ(parsed("C4Context\ntitle  My system \n").title, "My system");
}

TEST(C4Parser, LimitsAnswerWithAnError) {
  std::string many = "C4Context\n";
  // The inclusive bound writes one element more than kMaxElements, the smallest count that must
  // fail.
  for (std::size_t i = 0; i <= c4::kMaxElements; ++i) many += "System(s" + std::to_string(i) + ")\n";
  auto r = c4::parse(many);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind.tag, ErrorTag::Unsupported);
  std::string deep = "C4Context\n";
  // These boundaries are never closed and hold no elements, so the refusal can't come from the
  // element limit.
  for (int i = 0; i < 70; ++i) deep += "Boundary(b" + std::to_string(i) + ")\n";
  auto nested = c4::parse(deep);
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().kind.tag, ErrorTag::Unsupported);
}

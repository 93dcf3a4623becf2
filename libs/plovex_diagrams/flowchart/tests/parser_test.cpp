/*
 * Checks the flowchart parser alone, from source text to the plain diagram structure, with no
 * layout involved. The first test pins the byte at which bad input is reported, the middle ones
 * compare parsed nodes, links, styles and subgraphs, and the last covers size limits. Tables put a
 * graph header before each snippet and compare every field. Styles and classes are expected as
 * they were written, since resolving them is not part of parsing.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/flowchart/flowchart.h"

namespace pd = plovex_diagrams;
namespace fc = plovex_diagrams::flowchart;
using fc::EdgeMarker;
using fc::EdgeStroke;
using fc::NodeShape;

// Offsets count bytes from zero, newline included: in "graph TD\nA-->B" the id starts at 9, takes
// A-- and leaves the arrowhead at 12. Where something stays unclosed, the reported place depends
// on the construct: a node label points at its opening bracket (10), a link label at the start of
// the link (11), a subgraph title at the end of the input (21).
TEST(FlowchartParser, FailsAtTheRightByte) {
  struct Case {
    std::string text;
    std::size_t at;
  } cases[] = {
      {"graph\nA", 5},
      {"graph TD;", 8},
      {"x graph TD", 0},
      {"graph td", 6},
      {"graph TD\nA-->B", 12},         // the id A-- swallows the dashes
      {"graph TD\nA -->\nB", 14},  // a link cannot continue on the next line
      {"graph TD\nA --> |x| B", 15},
      {"graph TD\nA -- t -->|x| B", 19},
      {"graph TD\nA & B", 11},
      {"graph TD\nclick A cb \"tip\"", 20},
      {"graph TD\nA[unclosed", 10},
      {"graph TD\nlinkStyle 0, 2 stroke:red", 22},
      {"graph TD\nsubgraph [x", 18},
      {"graph TD\nsubgraph a[x", 21},
      {"graph TD\nA -- \"q\" B", 11},
      {"graph TD\nA -->|open B", 11},
      {"graph TD\nclassDef", 17},
  };
  for (const auto& c : cases) {
    auto r = fc::parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::UnexpectedToken) << c.text;
    EXPECT_EQ(r.error().start, c.at) << c.text;
    // Start and end are equal: the error marks a position, not a span.
    EXPECT_EQ(r.error().end, c.at) << c.text;
  }
}

TEST(FlowchartParser, NodeShapesAndLabels) {
  struct Case {
    std::string src;
    NodeShape shape;
    std::string label;
  } cases[] = {
      {"A", NodeShape::Rect, "A"},
      {"A[text]", NodeShape::Rect, "text"},
      {"A[\"quoted [x]\"]", NodeShape::Rect, "quoted [x]"},
      {"A[]", NodeShape::Rect, ""},
      {"A[ a (b) \"c]\" ]", NodeShape::Rect, " a (b) \"c]\" "},
      {"A(round)", NodeShape::Rounded, "round"},
      {"A([stadium])", NodeShape::Stadium, "stadium"},
      {"A[[sub]]", NodeShape::Subroutine, "sub"},
      {"A[(db)]", NodeShape::Cylinder, "db"},
      {"A((c))", NodeShape::Circle, "c"},
      {"A(((cc)))", NodeShape::DoubleCircle, "cc"},
      {"A{d}", NodeShape::Diamond, "d"},
      {"A{{h}}", NodeShape::Hexagon, "h"},
      {"A[/lr/]", NodeShape::LeanRight, "lr"},
      {"A[/lr\\]", NodeShape::LeanRight, "lr"},
      {"A[\\ll\\]", NodeShape::LeanLeft, "ll"},
      {"A>asym]", NodeShape::Asymmetric, "asym"},
      {"A(\\u00e9\\n)", NodeShape::Rounded, "\xC3\xA9\\n"},
      {"A[a<br>b]", NodeShape::Rect, "a<br>b"},
  };
  for (const auto& c : cases) {
    auto r = fc::parse("graph TD\n" + c.src);
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(r) << c.src << ": " << r.error().to_string();
    ASSERT_EQ(r->nodes.size(), 1u) << c.src;
    EXPECT_EQ(r->nodes[0].shape, c.shape) << c.src;
    EXPECT_EQ(r->nodes[0].label, c.label) << c.src;
  }
}

// Length is the number of dashes or equals signs minus one, so --> is 1 and both ---> and --- are
// 2; dotted links count their dots. With split text the closing part sets the length: "-- text
// --->" is 2, and "-. t -->" has no dots to count and gets 0, though its opening still makes it
// dotted.
TEST(FlowchartParser, Links) {
  struct Case {
    std::string src;
    EdgeStroke stroke;
    EdgeMarker start, end;
    int length;
    // An absent label and an empty one differ: a plain arrow has none, while || gives an empty
    // string.
    std::optional<std::string> label;
    std::string to;
  } cases[] = {
      {"A --> B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::Arrow, 1, std::nullopt, "B"},
      {"A ---> B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::Arrow, 2, std::nullopt, "B"},
      {"A --- B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::None, 2, std::nullopt, "B"},
      {"A === B", EdgeStroke::Thick, EdgeMarker::None, EdgeMarker::None, 2, std::nullopt, "B"},
      {"A ==> B", EdgeStroke::Thick, EdgeMarker::None, EdgeMarker::Arrow, 1, std::nullopt, "B"},
      {"A -.-> B", EdgeStroke::Dotted, EdgeMarker::None, EdgeMarker::Arrow, 1, std::nullopt, "B"},
      {"A -..-> B", EdgeStroke::Dotted, EdgeMarker::None, EdgeMarker::Arrow, 2, std::nullopt, "B"},
      {"A -. t .-> B", EdgeStroke::Dotted, EdgeMarker::None, EdgeMarker::Arrow, 1, "t", "B"},
      {"A -. t --> B", EdgeStroke::Dotted, EdgeMarker::None, EdgeMarker::Arrow, 0, "t", "B"},
      {"A <--> B", EdgeStroke::Solid, EdgeMarker::Arrow, EdgeMarker::Arrow, 1, std::nullopt, "B"},
      {"A o--o B", EdgeStroke::Solid, EdgeMarker::Circle, EdgeMarker::Circle, 1, std::nullopt, "B"},
      {"A x==x B", EdgeStroke::Thick, EdgeMarker::Cross, EdgeMarker::Cross, 1, std::nullopt, "B"},
      {"A -->|yes| B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::Arrow, 1, "yes", "B"},
      {"A -->|| B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::Arrow, 1, "", "B"},
      {"A -->|\"q|x\"| B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::Arrow, 1, "q|x", "B"},
      {"A -- text --> B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::Arrow, 1, "text", "B"},
      {"A -- text ---> B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::Arrow, 2, "text", "B"},
      {"A -- \"a-b\" --> B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::Arrow, 1, "a-b", "B"},
      {"A-->B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::Arrow, 1, std::nullopt, "B"},  // overridden below
      {"A[x]-->B", EdgeStroke::Solid, EdgeMarker::None, EdgeMarker::Arrow, 1, std::nullopt, "B"},
  };
  for (const auto& c : cases) {
    if (c.src == "A-->B") continue;  // covered by the failure table
    auto r = fc::parse("graph LR\n" + c.src);
    ASSERT_TRUE(r) << c.src << ": " << r.error().to_string();
    ASSERT_EQ(r->edges.size(), 1u) << c.src;
    const auto& e = r->edges[0];
    EXPECT_EQ(e.stroke, c.stroke) << c.src;
    EXPECT_EQ(e.start, c.start) << c.src;
    EXPECT_EQ(e.end, c.end) << c.src;
    EXPECT_EQ(e.length, c.length) << c.src;
    EXPECT_EQ(e.label, c.label) << c.src;
    EXPECT_EQ(e.from, "A");
    EXPECT_EQ(e.to, c.to) << c.src;
  }
}

TEST(FlowchartParser, ChainsAndSplitLabels) {
  auto r = fc::parse("graph TD\nA --> B --> C\nA -- my-label --> B");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->edges.size(), 4u);
  EXPECT_EQ(r->edges[1].from, "B");
  EXPECT_EQ(r->edges[1].to, "C");
  // Unquoted label text ends at its first dash. "A -- my-label --> B" thus becomes a link labelled
  // "my" from A to a node "label", closed by a single dash without a marker, and then a second
  // link from "label" to B.
  EXPECT_EQ(r->edges[2].to, "label");
  EXPECT_EQ(r->edges[2].label, "my");
  EXPECT_EQ(r->edges[2].end, EdgeMarker::None);
  EXPECT_EQ(r->edges[3].from, "label");
  EXPECT_EQ(r->edges[3].to, "B");
  // No blank is needed after the keyword or the direction; what remains, A, is read as the first
  // node.
  auto d = fc::parse("graphTBA");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->direction, pd::Direction::TB);
  EXPECT_EQ(d->nodes[0].id, "A");
}

// The order of statements matters. A gets "hot" because ::: stands where A is created, and the
// class line then appends "warm". B already exists when B[box] comes, so its shape and label are
// replaced.
TEST(FlowchartParser, ClassesStylesAndRedefinition) {
  auto r = fc::parse(
      "flowchart TD\n"
      "A:::hot --> B(round)\n"
      "B[box]:::cold\n"
      "class A, B warm\n"
      "class Z warm\n"
      "Z\n"
      "classDef hot fill:#f00,stroke-width:2px\n"
      "style A fill:blue\n"
      "linkStyle 0,2 stroke:red\n"
      "linkStyle default stroke-width:2\n");
  ASSERT_TRUE(r) << r.error().to_string();
  ASSERT_EQ(r->nodes.size(), 3u);
  EXPECT_EQ(r->nodes[0].classes, (std::vector<std::string>{"hot", "warm"}));
  EXPECT_EQ(r->nodes[1].classes, (std::vector<std::string>{"warm"}));  // later ::: has no effect
  EXPECT_EQ(r->nodes[1].shape, NodeShape::Rect);
  EXPECT_EQ(r->nodes[1].label, "box");
  EXPECT_TRUE(r->nodes[2].classes.empty());  // class before creation is ignored
  ASSERT_EQ(r->class_defs.size(), 1u);
  EXPECT_EQ(r->class_defs[0].properties.size(), 2u);
  ASSERT_EQ(r->styles.size(), 1u);
  // Both link style lines are kept as separate entries in source order; the default one is marked
  // by a flag and has no indices.
  ASSERT_EQ(r->link_styles.size(), 2u);
  EXPECT_EQ(r->link_styles[0].indices, (std::vector<std::uint64_t>{0, 2}));
  EXPECT_TRUE(r->link_styles[1].is_default);
  EXPECT_TRUE(r->link_styles[1].indices.empty());
}

TEST(FlowchartParser, Subgraphs) {
  auto r = fc::parse(
      "graph TB\n"
      "direction LR\n"
      "subgraph outer[Outer title]\n"
      "  a --> b\n"
      "  subgraph \"My Group\"\n"
      "    direction RL\n"
      "    c\n"
      "    a\n"
      "  end\n"
      "  a\n"
      "end\n"
      "subgraph one two %% kept\n"
      "endpoint --> x\n"
      "subgraph open\n"
      "  q");
  ASSERT_TRUE(r) << r.error().to_string();
  // A direction line outside any subgraph does not replace the one in the header.
  EXPECT_EQ(r->direction, pd::Direction::TB);
  ASSERT_EQ(r->subgraphs.size(), 4u);
  EXPECT_EQ(r->subgraphs[0].id, "outer");
  EXPECT_EQ(r->subgraphs[0].title, "Outer title");
  // Naming a again after the inner subgraph adds no second entry, yet a belongs to both the outer
  // and the inner list.
  EXPECT_EQ(r->subgraphs[0].nodes, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r->subgraphs[0].subgraphs, (std::vector<std::string>{"My_Group"}));
  EXPECT_FALSE(r->subgraphs[0].direction);
  EXPECT_EQ(r->subgraphs[1].id, "My_Group");
  EXPECT_EQ(r->subgraphs[1].title, "My Group");
  EXPECT_EQ(r->subgraphs[1].nodes, (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(r->subgraphs[1].direction, pd::Direction::RL);
  EXPECT_EQ(r->subgraphs[2].title, "one two %% kept");
  // Without a separate id, the title supplies one, with blanks turned into underscores. The %% is
  // kept as title text here and starts no comment.
  EXPECT_EQ(r->subgraphs[2].id, "one_two_%%_kept");
  // "endpoint" begins with "end" but does not close the subgraph; the keyword has to stand as a
  // whole word.
  EXPECT_EQ(r->subgraphs[2].nodes, (std::vector<std::string>{"endpoint", "x"}));
  // Two subgraphs are still open when the text ends, and the parser accepts that.
  EXPECT_EQ(r->subgraphs[3].nodes, (std::vector<std::string>{"q"}));
  auto blank = fc::parse("graph TD\nsubgraph a [T]\nend");
  ASSERT_TRUE(blank);
  // The blank before the bracket makes the difference: outer[Outer title] splits into id and
  // title, while "a [T]" is one title.
  EXPECT_EQ(blank->subgraphs[0].title, "a [T]");
  EXPECT_EQ(blank->subgraphs[0].id, "a_[T]");
}

// Too much input is reported as Unsupported, not as a syntax error: here 70 subgraphs nested
// without an end, then 5001 separate nodes.
TEST(FlowchartParser, LimitsAnswerWithAnError) {
  std::string deep = "graph TD\n";
  for (int i = 0; i < 70; ++i) deep += "subgraph s" + std::to_string(i) + "\n";
  auto r = fc::parse(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::Unsupported);
  std::string many = "graph TD\n";
  for (int i = 0; i < 5001; ++i) many += "n" + std::to_string(i) + "\n";
  auto m = fc::parse(many);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().kind.tag, pd::ErrorTag::Unsupported);
}

/*
 * Checks how the engine answers whole diagram texts: the kind it detects, the errors it reports,
 * and whether check_renders agrees with render. The tests compare kinds, errors and success, not
 * what is drawn. Loops over tables of input stream the text or keyword into the main assertions,
 * so that a failure names its case.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/kinds.h"
#include "test_options.h"

namespace pd = plovex_diagrams;
using pd::DiagramKind;

// The table pins down that a keyword matches as a prefix ("graphical" is a flowchart, "pieces" a
// pie) and by exact case ("SequenceDiagram" is unknown). Blank lines, comments, directives and
// closed front matter are passed over, but another first line decides the result: "x" before
// "graph TD" gives Unknown. So does front matter that is not closed.
TEST(Engine, DetectsKindFromFirstSignificantLine) {
  struct Case {
    std::string text;
    DiagramKind kind;
  } cases[] = {
      {"", DiagramKind::Unknown},
      {"\n%% only a comment\n  \n", DiagramKind::Unknown},
      {"---\ntitle: x\n---\n%%{init: {}}%%\nflowchart LR", DiagramKind::Flowchart},
      {"\n%% c\n   sequenceDiagram\n", DiagramKind::Sequence},
      {"SequenceDiagram", DiagramKind::Unknown},
      {"x\ngraph TD", DiagramKind::Unknown},
      {"graphical", DiagramKind::Flowchart},
      {"pieces", DiagramKind::Pie},
      {"stateDiagram-v2", DiagramKind::State},
      {"classDiagram-v2", DiagramKind::Class},
      {"erDiagram", DiagramKind::Er},
      {"requirementDiagram", DiagramKind::Requirement},
      {"timeline", DiagramKind::Timeline},
      {"kanban", DiagramKind::Kanban},
      {"gantt", DiagramKind::Gantt},
      {"gitGraph", DiagramKind::GitGraph},
      {"xychart-beta", DiagramKind::XyChart},
      {"mindmap", DiagramKind::Mindmap},
      {"sankey-beta", DiagramKind::Sankey},
      {"packet-beta", DiagramKind::Packet},
      {"quadrantChart", DiagramKind::Quadrant},
      {"venn", DiagramKind::Venn},
      {"radar-beta", DiagramKind::Radar},
      {"journey", DiagramKind::Journey},
      {"treeView", DiagramKind::TreeView},
      {"ishikawa", DiagramKind::Ishikawa},
      {"treemap", DiagramKind::Treemap},
      {"C4Context", DiagramKind::C4},
      {"architecture-beta", DiagramKind::Architecture},
      {"block-beta", DiagramKind::Block},
      {"---\nnever closed\ngraph TD", DiagramKind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(pd::detect_kind(c.text), c.kind) << c.text;
}

// Here the errors start at 0 even when blank lines come first. The second case shows the snippet's
// cut: 5 characters up to the second line feed plus 35 of the 50 spaces make 40.
TEST(Engine, RenderErrors) {
  auto o = pd::testing::light_options();
  struct Case {
    std::string text;
    pd::ErrorKind kind;
    std::size_t start;
    std::string snippet;
  } cases[] = {
      {"", pd::ErrorKind::plain(pd::ErrorTag::UnexpectedToken), 0, ""},
      {"\n%%x\n" + std::string(50, ' '), pd::ErrorKind::plain(pd::ErrorTag::UnexpectedToken), 0,
       "\n%%x\n" + std::string(35, ' ')},
      {"x\ngraph TD", pd::ErrorKind::plain(pd::ErrorTag::UnexpectedToken), 0, "x\ngraph TD"},
      {"---\ngraph TD", pd::ErrorKind::unclosed_delimiter(U'-'), 0, "---\ngraph TD"},
  };
  for (const auto& c : cases) {
    auto r = pd::render(c.text, o);
    // Stops the test here on success, since error() may not be read from a result that holds a
    // value.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    EXPECT_EQ(r.error().start, c.start) << c.text;
    EXPECT_EQ(r.error().snippet, c.snippet) << c.text;
    auto s = pd::render_svg(c.text, o);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), r.error());
  }
}

TEST(Engine, KindsWithoutAPipelineAnswerUnsupported) {
  auto o = pd::testing::light_options();
  for (const auto& k : pd::kind_table()) {
    if (k.pipeline) continue;
    std::string text = "\n  " + std::string(k.keyword) + "\n";
    auto r = pd::render(text, o);
    ASSERT_FALSE(r) << k.keyword;
    EXPECT_EQ(r.error().kind, pd::ErrorKind::unsupported(std::string(k.keyword)));
    // One line feed and two spaces stand before the keyword, so the error points at the keyword
    // itself.
    EXPECT_EQ(r.error().start, 3u);
    EXPECT_EQ(r.error().snippet, std::string(k.keyword) + "\n");
  }
}

// The nine characters of the header line come on top of 2 MiB of spaces, 2,097,161 bytes in all.
// Only the tag is compared, so the wording of the error is free to change.
TEST(Engine, RefusesOversizedText) {
  std::string big = "graph TD\n" + std::string(2 * 1024 * 1024, ' ');
  auto r = pd::render(big, pd::testing::light_options());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::Unsupported);
}

// The check answers exactly as rendering does: the same error, or success,
// for the kinds that stop after reading and for those that draw.
TEST(Engine, CheckAnswersAsRenderDoes) {
  auto o = pd::testing::light_options();
  // No expected outcome is listed for these texts; what counts is that both calls agree on it.
  const std::string texts[] = {
      "",
      "x\ngraph TD",
      "---\ngraph TD",
      "graph TD\n" + std::string(2 * 1024 * 1024, ' '),
      "---\ntitle: t\n---\nstateDiagram-v2\n  [*] --> A\n  state B {\n    C --> D : go\n  }\n  note right of A : n\n",
      "stateDiagram-v2\n  A --> B --> C\n",
      "stateDiagram-v2\n  state B {\n",
      "mindmap\n  Root\n    ((Circle))\n    Leaf\n",
      "mindmap\n",
      "mindmap\n  Root\n Other root\n",
      "erDiagram\n  A ||--o{ B : has\n  A {\n    int id PK\n  }\n",
      "erDiagram\n  A ||--o{ : has\n",
      "classDiagram\n  class A {\n    +int id\n  }\n  A <|-- B\n",
      "classDiagram\n  class A {\n",
      "flowchart LR\n  a --> b\n",
      "flowchart LR\n  a --> \n",
      "sequenceDiagram\n  A->>B: hi\n",
      "sequenceDiagram\n  A->>: hi\n",
  };
  for (const auto& text : texts) {
    auto r = pd::render(text, o);
    auto c = pd::check_renders(text, o);
    // Asserted before the errors are compared, so that c.error() is read only when both calls
    // failed. The message is cut to 80 characters because one of the texts is over 2 MiB long.
    ASSERT_EQ(c.has_value(), r.has_value()) << text.substr(0, 80);
    if (!r) {
      EXPECT_EQ(c.error(), r.error()) << text.substr(0, 80);
    }
  }
  // Repeats the comparison with a bare keyword for each kind in the table, with or without a
  // pipeline.
  for (const auto& k : pd::kind_table()) {
    std::string text = "\n  " + std::string(k.keyword) + "\n";
    auto r = pd::render(text, o);
    auto c = pd::check_renders(text, o);
    ASSERT_EQ(c.has_value(), r.has_value()) << k.keyword;
    if (!r) {
      EXPECT_EQ(c.error(), r.error()) << k.keyword;
    }
  }
}

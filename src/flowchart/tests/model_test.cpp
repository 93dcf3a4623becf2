/*
 * Tests the parser of the visual flowchart subset: what it refuses and with which message, where
 * the size limits lie, how statements split, which byte ranges and labels the model records, and
 * how a free id is picked. The helper refusal() folds a parse result into one string, and
 * text_of() turns a recorded range back into source text, so expectations read as text instead of
 * offsets.
 */
#include "flowchart/model.h"

#include <gtest/gtest.h>

#include <string>

namespace flowchart {
namespace {

// Ranges are half-open byte offsets into the model's own copy of the source: in "flowchart LR" the
// direction is 10 to 12.
std::string text_of(const FlowchartModel& m, ByteRange r) { return m.source.substr(r.start, r.end - r.start); }

// Success also becomes a string, so one comparison covers both outcomes and a wrongly accepted
// source shows up as "accepted".
std::string refusal(std::string_view source) {
  auto m = parse_visual_flowchart(source);
  return m ? std::string("accepted") : m.error();
}

TEST(VisualFlowchart, RefusalTable) {
  struct Case {
    std::string source;
    std::string starts_with;
  };
  // One node over the limit of 500. The edge case below repeats a single pair 1001 times, so its
  // two nodes can't trip the node limit first.
  std::string many_nodes = "flowchart TD\n";
  for (int i = 0; i < 501; ++i) many_nodes += "    n" + std::to_string(i) + "\n";
  std::string many_edges = "flowchart TD\n";
  for (int i = 0; i < 1001; ++i) many_edges += "    a --> b\n";
  // Only the start of each message is compared, so a longer expected text pins more of the
  // wording.
  const Case cases[] = {
      {"", "Add a flowchart header in Source."},
      {"  \n\t", "Add a flowchart header in Source."},
      {"flowchart", "Visual mode supports flowchart"},
      {"flowchart td", "Visual mode supports flowchart"},
      {"flowchart TD extra", "Visual mode supports flowchart"},
      {"sequenceDiagram", "Visual mode supports flowchart"},
      {"flowchart TD\nA[Label", "Incomplete label or shape. Use Source to finish it."},
      {"flowchart TD\nA]", "Unbalanced node shape. Use Source to correct it."},
      {"flowchart TD\nA[Say (hi)]", "Complex shapes require Source mode."},
      {"flowchart TD\nA((round))", "Complex shapes require Source mode."},
      {"flowchart TD\nA[<b>x</b>]", "HTML labels require Source mode."},
      {"flowchart TD\nA[One]\nA[Two]", "Repeated node definitions require Source mode."},
      {"flowchart TD\n1A --> B", "Visual mode supports ASCII node IDs"},
      {"flowchart TD\n\xc3\xa9 --> B", "Visual mode supports ASCII node IDs"},
      {"flowchart TD\nmy-node --> B", "This block uses syntax outside visual mode"},
      {"flowchart TD\nA --- B", "This block uses syntax outside visual mode"},
      {"flowchart TD\nA --> B --> C", "Chained edges, styling and subgraphs require Source mode."},
      {"flowchart TD\nA & B --> C", "This block uses syntax outside visual mode"},
      {"flowchart TD\nsubgraph one\nA\nend", "This diagram contains subgraphs."},
      {"flowchart TD\nend", "This diagram contains subgraphs."},
      {"flowchart TD\nclassDef x fill:#f00", "This diagram contains styling or directives."},
      {"flowchart TD\nstyle A fill:#f00", "This diagram contains styling or directives."},
      {"flowchart TD\nclick A cb", "This diagram contains styling or directives."},
      {"flowchart TD\nA -->|open", "Incomplete label or shape."},
      {many_nodes, "This graph exceeds the visual editor limit (500 nodes / 1000 edges). Use Source."},
      {many_edges, "This graph exceeds the visual editor limit"},
  };
  for (const auto& c : cases) EXPECT_TRUE(refusal(c.source).starts_with(c.starts_with)) << c.source << "\n-> " << refusal(c.source);
}

// Together with the 501 and 1001 of the refusal table this fixes the boundary from both sides.
TEST(VisualFlowchart, LimitsAreInclusive) {
  std::string nodes = "flowchart TD\n";
  for (int i = 0; i < 500; ++i) nodes += "    n" + std::to_string(i) + "\n";
  EXPECT_EQ(refusal(nodes), "accepted");
  std::string edges = "flowchart TD\n";
  for (int i = 0; i < 1000; ++i) edges += "    a --> b\n";
  EXPECT_EQ(refusal(edges), "accepted");
}

TEST(VisualFlowchart, StatementsSplitOutsideLabelsAndComments) {
  auto st = split_statements("graph LR;A --> B;B --> C");
  ASSERT_TRUE(st.has_value());
  // The header counts as a statement: "graph LR", "A --> B" and "B --> C".
  EXPECT_EQ(st->size(), 3u);
  auto one = split_statements("flowchart TD\nA[\"x;y\"] --> B\nA -->|a;b| C\n%% note; here\nD[a %% b]");
  ASSERT_TRUE(one.has_value());
  // Header, two connections and D. The semicolons in quotes, pipes and the comment split nothing,
  // the comment line yields no statement, and the %% inside brackets stays label text.
  ASSERT_EQ(one->size(), 4u);
  const std::string src = "flowchart TD\nA[\"x;y\"] --> B\nA -->|a;b| C\n%% note; here\nD[a %% b]";
  EXPECT_EQ(src.substr((*one)[3].start, (*one)[3].end - (*one)[3].start), "D[a %% b]");
  // A trailing comment adds nothing; a CR before the line feed is trimmed.
  auto crlf = split_statements("flowchart TD\r\nA --> B\r\n%% end");
  ASSERT_TRUE(crlf.has_value());
  ASSERT_EQ(crlf->size(), 2u);
  // The header takes bytes 0 to 12 and its CR LF 12 to 14, so the seven bytes of "A --> B" end at
  // 21, before the CR.
  EXPECT_EQ((*crlf)[1].end, 21u);
}

TEST(VisualFlowchart, ModelRangesAndLabels) {
  const std::string src = "flowchart LR\n    A[\"Say (hi)\"] -->|\"ok\"| B{Ready?}\n    B --> C(one<br/>two)\n    D\n    D[Later]\n";
  auto m = parse_visual_flowchart(src);
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->direction, "LR");
  EXPECT_EQ(text_of(*m, m->direction_span), "LR");
  // Nodes are listed in order of first appearance: A, B, C, D. The second D fills in the first,
  // bare one; two labelled definitions would be refused.
  ASSERT_EQ(m->nodes.size(), 4u);
  EXPECT_EQ(m->nodes[0].label, "Say (hi)");
  EXPECT_EQ(text_of(*m, *m->nodes[0].definition), "A[\"Say (hi)\"]");
  EXPECT_EQ(m->nodes[1].shape, NodeShape::Decision);
  EXPECT_EQ(m->nodes[2].shape, NodeShape::StartEnd);
  // The label in the model holds a real line break where the source has the br tag.
  EXPECT_EQ(m->nodes[2].label, "one\ntwo");
  EXPECT_EQ(m->nodes[3].label, "Later");  // a bare id followed later by its definition
  ASSERT_EQ(m->edges.size(), 2u);
  const auto& e = m->edges[0];
  EXPECT_EQ(e.label, "ok");
  // The arrow range takes in the piped label and the space before the target, so replacing it
  // rewrites the whole link.
  EXPECT_EQ(text_of(*m, e.arrow), "-->|\"ok\"| ");
  EXPECT_EQ(text_of(*m, e.target_span), "B{Ready?}");
  EXPECT_EQ(text_of(*m, e.source_span), "A[\"Say (hi)\"]");
  EXPECT_EQ(text_of(*m, m->edges[1].statement), "B --> C(one<br/>two)");
  EXPECT_EQ(m->edges[1].label, "");
  // Empty pipes read the same as no label.
  EXPECT_EQ(parse_visual_flowchart("flowchart TD\nA -->||B")->edges[0].label, "");
  // With edges 0 and 1 present, 2 is the first index out of range.
  EXPECT_EQ(m->edge(2).error(), kConnectionGone);
  EXPECT_EQ(node_shape_name(NodeShape::StartEnd), "Start / End");
}

TEST(VisualFlowchart, EngineMustAcceptTheSource) {
  // The visual subset reads «A-->B», which the engine refuses: its ids take dashes.
  const std::string r = refusal("graph TD\nA-->B");
  // Only the prefix is checked, as the rest is the engine's own text. The prefix also shows that
  // the refusal did not come from the visual subset's rules.
  EXPECT_TRUE(r.starts_with("Mermaid could not parse this block: ")) << r;
}

// A candidate is taken if it occurs anywhere in the source as a whole word, even inside a label.
// Numbering starts at 2, and letters or an underscore next to the word make it a different word.
TEST(UniqueId, WordsOfTheSource) {
  EXPECT_EQ(unique_id("flowchart TD", "step"), "step");
  EXPECT_EQ(unique_id("flowchart TD\n    step[\"x\"]", "step"), "step2");
  EXPECT_EQ(unique_id("a[\"step\"] step2", "step"), "step3");
  EXPECT_EQ(unique_id("steps mystep", "step"), "step");
  EXPECT_EQ(unique_id("step_x", "step"), "step");
}

}  // namespace
}  // namespace flowchart

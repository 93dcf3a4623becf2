/*
 * Runs each edit from source text to source text: parse, apply, then mostly compare the whole
 * result byte for byte, so that stray changes outside the edited range fail too. The round-trip
 * test instead rewrites every node and edge with its own values and compares models, since quoting
 * may change the text. The later tests work through run(), which reports refusals as text.
 */
#include "flowchart/operations.h"

#include <gtest/gtest.h>

#include <string>

namespace flowchart {
namespace {

// A refusal comes back as "ERR " plus its message, so results and refusals share one kind of
// check. A source that fails to parse records a test failure and returns a marker instead of
// reaching into an empty result.
std::string run(std::string_view source, FlowchartOperation op) {
  auto m = parse_visual_flowchart(source);
  EXPECT_TRUE(m.has_value()) << source;
  if (!m) return "<unparsed>";
  auto r = apply_flowchart_operation(*m, std::move(op));
  return r ? *r : "ERR " + r.error();
}

// Flowcharts of the diagram engine's own tests that lie in the visual subset,
// and the two flowchart templates.
std::vector<std::string> round_trip_sources() {
  // Covers parallel edges, all three shapes, entity codes, mixed line endings and nodes without a
  // definition.
  std::vector<std::string> out = {
      "graph TD\nA[Start]",
      "graph TD\nA -->|yes| B\nA --> B\nA -->|no| B",
      "flowchart TD\nA[Start] --> B(End)",
      "graph LR\nA --> B",
      "graph RL\nA --> B",
      "flowchart TD\nA[Start] --> B{Ok?}\nB -->|yes| C(Done)\nB -->|no| A",
      "flowchart LR\n    a[\"Quote #quot;x#quot; & <br/> (y)\"] -->|\"c#124;d\"| b{\"q?\"}\r\n    b --> c",
  };
  for (const auto& t : flowchart_templates())
    if (t.id == "flowchart" || t.id == "decision") out.emplace_back(t.source);
  return out;
}

TEST(FlowchartRoundTrip, RewritingEveryNodeAndEdgeKeepsTheModel) {
  for (const auto& source : round_trip_sources()) {
    auto original = parse_visual_flowchart(source);
    ASSERT_TRUE(original.has_value()) << source << ": " << original.error();
    std::string text = source;
    // Walks the original nodes while the text changes. Each pass parses again because the previous
    // edit may have shifted the byte ranges stored in the older model.
    for (const auto& node : original->nodes) {
      auto m = parse_visual_flowchart(text);
      ASSERT_TRUE(m.has_value()) << text;
      auto r = apply_flowchart_operation(*m, SetNode{node.id, node.shape, node.label});
      ASSERT_TRUE(r.has_value()) << text << ": " << r.error();
      text = *r;
    }
    // Edge numbers stay valid across these edits, as setting a label neither adds nor reorders
    // connections.
    for (std::size_t k = 0; k < original->edges.size(); ++k) {
      auto m = parse_visual_flowchart(text);
      ASSERT_TRUE(m.has_value()) << text;
      auto r = apply_flowchart_operation(*m, SetEdgeLabel{k, original->edges[k].label});
      ASSERT_TRUE(r.has_value()) << text << ": " << r.error();
      text = *r;
    }
    auto rewritten = parse_visual_flowchart(text);
    ASSERT_TRUE(rewritten.has_value()) << text;
    // The sizes must match before the loop below indexes both lists. Comparing by position works
    // because a definition appended for a bare node leaves its first mention, and so its place,
    // unchanged.
    ASSERT_EQ(rewritten->nodes.size(), original->nodes.size()) << text;
    for (std::size_t i = 0; i < original->nodes.size(); ++i) {
      EXPECT_EQ(rewritten->nodes[i].id, original->nodes[i].id);
      EXPECT_EQ(rewritten->nodes[i].label, original->nodes[i].label) << text;
      EXPECT_EQ(rewritten->nodes[i].shape, original->nodes[i].shape);
    }
    ASSERT_EQ(rewritten->edges.size(), original->edges.size());
    for (std::size_t k = 0; k < original->edges.size(); ++k) {
      EXPECT_EQ(rewritten->edges[k].source, original->edges[k].source);
      EXPECT_EQ(rewritten->edges[k].target, original->edges[k].target);
      EXPECT_EQ(rewritten->edges[k].label, original->edges[k].label) << text;
    }
  }
}

TEST(FlowchartOperations, AddNodeAppendsIndentedStatements) {
  EXPECT_EQ(run("flowchart TD", AddNode{NodeShape::Process, "Label", {}, ""}),
            "flowchart TD\n    step[\"Label\"]\n");
  // "step" is taken, so the new node is step2. With a starting node, its definition is written
  // inside the connecting statement, not on a line of its own.
  EXPECT_EQ(run("flowchart TD\n    step[\"A\"]\n", AddNode{NodeShape::Decision, "Ok?", "step", "yes"}),
            "flowchart TD\n    step[\"A\"]\n    step -->|yes| step2{\"Ok?\"}\n");
  // No node is called step here, but the word in the label is enough to reserve it.
  EXPECT_EQ(run("flowchart TD\n    a[\"one step\"]", AddNode{NodeShape::StartEnd, "x", {}, ""}),
            "flowchart TD\n    a[\"one step\"]\n    step2(\"x\")\n");
  // The new lines follow the source's CR LF, the missing final line break is added first, and a
  // line break in the label is written as a br tag.
  EXPECT_EQ(run("flowchart TD\r\n    a --> b", AddNode{NodeShape::Process, "l1\nl2", "b", ""}),
            "flowchart TD\r\n    a --> b\r\n    b --> step[\"l1<br/>l2\"]\r\n");
  EXPECT_EQ(run("flowchart TD\n    a", AddNode{NodeShape::Process, "x", "zz", ""}), "ERR Node no longer exists.");
}

TEST(FlowchartOperations, Templates) {
  // The template brings its own direction: TD becomes LR.
  EXPECT_EQ(run("flowchart TD", ApplyTemplate{0}),
            "flowchart LR\n    start[\"Start\"]\n    work[\"Do the work\"]\n    done[\"Done\"]\n"
            "    start --> work\n    work --> done\n");
  // The word "start" in the comment reserves that id, so the template's node is renamed start2
  // while the comment itself survives.
  const std::string decision = run("flowchart LR\n%% start here\n", ApplyTemplate{1});
  EXPECT_TRUE(decision.starts_with("flowchart TD\n%% start here\n    start2[\"Start\"]\n")) << decision;
  EXPECT_NE(decision.find("choice -->|No| fix"), std::string::npos);
  EXPECT_EQ(run("flowchart TD\n    a", ApplyTemplate{0}), "ERR Templates are available for an empty graph.");
  // Index 2 is in the table but is no flowchart; 10 is past its end. Both get the same refusal.
  EXPECT_EQ(run("flowchart TD", ApplyTemplate{2}), "ERR Unknown flowchart template");
  EXPECT_EQ(run("flowchart TD", ApplyTemplate{10}), "ERR Unknown flowchart template");
  ASSERT_EQ(flowchart_templates().size(), 10u);
  EXPECT_EQ(flowchart_templates()[5].title, "Entity relationships");
}

TEST(FlowchartOperations, NodesDirectionAndConnections) {
  // A node with a definition is rewritten in place. The next case has only a bare mention, so the
  // definition is appended and the connection stays as it was.
  EXPECT_EQ(run("flowchart TD\n    a[Old] --> b", SetNode{"a", NodeShape::Decision, "New"}),
            "flowchart TD\n    a{\"New\"} --> b");
  EXPECT_EQ(run("flowchart TD\n    a --> b", SetNode{"b", NodeShape::Process, "B"}),
            "flowchart TD\n    a --> b\n    b[\"B\"]\n");
  EXPECT_EQ(run("graph TD\n    a", SetDirection{"LR"}), "graph LR\n    a");
  // Directions are case-sensitive and must match in full, so neither "td" nor "TBX" passes.
  EXPECT_EQ(run("graph TD\n    a", SetDirection{"td"}), "ERR Unknown direction.");
  EXPECT_EQ(run("graph TD\n    a", SetDirection{"TBX"}), "ERR Unknown direction.");
  // The same ordered pair counts as a duplicate unless parallels are allowed; the reverse
  // direction is a different connection.
  EXPECT_EQ(run("graph TD\n    a --> b", Connect{"a", "b", "", false}),
            "ERR Connection already exists. Choose Add another connection to create a parallel edge.");
  EXPECT_EQ(run("graph TD\n    a --> b", Connect{"a", "b", "", true}), "graph TD\n    a --> b\n    a --> b\n");
  EXPECT_EQ(run("graph TD\n    a --> b", Connect{"b", "a", "back", false}),
            "graph TD\n    a --> b\n    b -->|back| a\n");
  EXPECT_EQ(run("graph TD\n    A -->|x| B", SetEdgeLabel{0, ""}), "graph TD\n    A --> B");
  // The old arrow range held three spaces, and the rewritten arrow ends with one. A pipe in the
  // label is escaped, as it would otherwise close the label early.
  EXPECT_EQ(run("graph TD\n    A -->|x|   B", SetEdgeLabel{0, "y|z"}), "graph TD\n    A -->|y#124;z| B");
  EXPECT_EQ(run("graph TD\n    A --> B", SetEdgeLabel{1, "y"}), "ERR Connection no longer exists.");
}

TEST(FlowchartOperations, Reconnect) {
  const std::string src = "graph TD\n    A --> B[Beta]\n    C";
  // B was defined only inside the replaced target, so its definition is appended to keep the
  // label.
  EXPECT_EQ(run(src, ChangeTarget{0, "C"}), "graph TD\n    A --> C\n    C\n    B[Beta]\n");
  EXPECT_EQ(run(src, ChangeTarget{0, "B"}), src);
  // A has no definition to save and disappears with its only mention.
  EXPECT_EQ(run(src, ChangeSource{0, "C"}), "graph TD\n    C --> B[Beta]\n    C");
  EXPECT_EQ(run("graph TD\n    A --> B\n    C --> B", ChangeSource{0, "C"}),
            "ERR That connection already exists. Use Add another connection to create a parallel edge explicitly.");
  EXPECT_EQ(run(src, ChangeTarget{0, "Z"}), "ERR Node no longer exists.");
}

// The first half keeps the label and the new link has none. B's definition moves along with it
// into the appended statement.
TEST(FlowchartOperations, InsertStepKeepsTheConditionUpstream) {
  EXPECT_EQ(run("graph TD\n    A -->|ok| B[Done]", InsertStep{0, NodeShape::Process, "Check"}),
            "graph TD\n    A -->|ok| step[\"Check\"]\n    step --> B[Done]\n");
}

TEST(FlowchartOperations, Deletions) {
  // The arrow gives way to a line break and the statement's indent, so both ends remain as nodes.
  EXPECT_EQ(run("graph TD\n    A[Alpha] --> B", DeleteConnection{0}), "graph TD\n    A[Alpha]\n    B");
  EXPECT_EQ(run("graph TD\r\n    A --> B", DeleteConnection{0}), "graph TD\r\n    A\r\n    B");
  // A and C would vanish with their connections, so each is left behind as a statement, C with its
  // definition.
  EXPECT_EQ(run("graph TD\n    A --> B\n    B --> C[Gamma]", DeleteNode{"B"}), "graph TD\n    A\n    C[Gamma]");
  // Removed statements leave their indentation and line breaks. A survives because its only
  // mention was in a deleted connection.
  EXPECT_EQ(run("graph TD\n    B[Beta]\n    A --> B\n    B --> B\n    B", DeleteNode{"B"}),
            "graph TD\n    \n    A\n    \n    ");
  // X is defined on its own line, so nothing needs to be kept from the two connections.
  EXPECT_EQ(run("graph TD\n    X[Ex]\n    A --> X\n    X --> A", DeleteNode{"A"}), "graph TD\n    X[Ex]\n    \n    ");
  EXPECT_EQ(run("graph TD\n    A", DeleteNode{"Q"}), "ERR Node no longer exists.");
}

}  // namespace
}  // namespace flowchart

/*
 * Pins down what completion offers at a caret: diagram kinds in a blank text, then directions or
 * statements once a header is present. Most checks go through one helper that reduces the items to
 * their labels, so order and number are compared together. The last two tests exercise the
 * replaced byte range and the prefix match on their own.
 */
#include "mermaid_authoring/completion.h"

#include <gtest/gtest.h>

namespace mermaid_authoring {
namespace {

// Without a caret argument the caret sits at the end of the source, as if the text had just been
// typed.
std::vector<std::string> labels(std::string_view source, std::size_t caret = std::string_view::npos) {
  std::vector<std::string> out;
  for (const auto& c : completion_items(source, caret == std::string_view::npos ? source.size() : caret))
    out.push_back(c.label);
  return out;
}
using L = std::vector<std::string>;

TEST(Completion, DiagramKinds) {
  const auto kinds = diagram_kind_completions();
  ASSERT_EQ(kinds.size(), 25u);
  EXPECT_EQ(kinds[0], (MermaidCompletion{"flowchart-kind", "flowchart", "Nodes connected by directed edges",
                                         "flowchart TD\n    "}));
  // Index 2 is the first row of the help catalogue's template table and index 24 its last, so the
  // 23 templates follow two other kinds.
  EXPECT_EQ(kinds[2].id, "gantt-kind");
  EXPECT_EQ(kinds[24].label, "architecture-beta");
  EXPECT_EQ(labels("").size(), 25u);
  EXPECT_EQ(labels("  \n ").size(), 25u);
  EXPECT_EQ(labels("se"), L{"sequenceDiagram"});
  // "graph" is accepted as a header in the next test but is not offered as a kind. An unmatched
  // word gives an empty list here, unlike in a flowchart body.
  EXPECT_EQ(labels("gra"), L{});
  EXPECT_EQ(labels("C4"), L{"C4Container"});
}

TEST(Completion, Directions) {
  const L all{"TD", "LR", "RL", "BT"};
  EXPECT_EQ(labels("flowchart"), all);
  EXPECT_EQ(labels("flowchart "), all);
  EXPECT_EQ(labels("flowchart l"), L{"LR"});
  EXPECT_EQ(labels("graph TD"), L{"TD"});
  EXPECT_EQ(labels("graph X"), L{});
  EXPECT_EQ(completion_items("flowchart", 9)[0].insert_text, "TD\n    ");
}

// Node ids come first, in order of appearance, followed by the four fixed statements. "step" is
// already taken in this source, so the suggested id becomes "step2", while "choice" is free and
// stays plain.
TEST(Completion, FlowchartBody) {
  const std::string src = "flowchart TD\n    A[Start] --> B{Ok?}\n    step(x)\n    ";
  EXPECT_EQ(labels(src), (L{"A", "B", "step", "id[Label]", "id{Question?}", "-->", "-->|label|"}));
  const auto items = completion_items(src, src.size());
  EXPECT_EQ(items[3].insert_text, "step2[Label]");
  EXPECT_EQ(items[4].insert_text, "choice{Question?}");
  EXPECT_EQ(labels(src + "-->").size(), 7u);        // arrows are trimmed: nothing typed
  EXPECT_EQ(labels(src + "zzz").size(), 7u);        // no match: the whole list
  EXPECT_EQ(labels(src + "st"), L{"step"});
  // A leading comment hides the header: no template, no completions.
  EXPECT_EQ(labels("%% note\nflowchart TD\n    A"), L{});
}

TEST(Completion, SequenceAndTemplates) {
  EXPECT_EQ(labels("sequenceDiagram\n    p"), L{"participant"});
  EXPECT_EQ(labels("sequenceDiagram\n    "), (L{"participant", "->>", "-->>"}));
  EXPECT_EQ(labels("gantt\n    ti"), L{"title"});
  EXPECT_EQ(labels("gantt\n    date"), L{"dateFormat"});
  // Byte 8 is the end of the text: four for "pie" and its line feed, four for the spaces. The id
  // joins the header and the label, quotes included.
  EXPECT_EQ(completion_items("pie\n    ", 8)[1].id, "pie-\"Category\"");
  EXPECT_EQ(labels("stateDiagram\n    "), (L{"[*]", "State", "state"}));
  EXPECT_EQ(labels("classDiagram\n    "), L{});
}

// The token starts at byte 10, after "gantt", a line feed and four spaces. The two-byte é fills 12
// and 13, so caret 13 falls back to 12. A caret past the end is clamped to 20, where the token is
// "more", from 16. The range stops at the caret, leaving the "x" at 14 out.
TEST(Completion, ReplacedRange) {
  const std::string src = "gantt\n    ti\xc3\xa9x more";
  EXPECT_EQ(token_start_before(src, 14), (std::pair<std::size_t, std::size_t>{10, 14}));
  EXPECT_EQ(token_start_before(src, 13), (std::pair<std::size_t, std::size_t>{10, 12}));  // mid-character
  EXPECT_EQ(token_start_before(src, 999), (std::pair<std::size_t, std::size_t>{16, src.size()}));
  EXPECT_EQ(token_start_before("abc", 0), (std::pair<std::size_t, std::size_t>{0, 0}));
}

// Only the label is lower-cased, so the typed text must already be lower case: "dateformat"
// matches and "Date" does not. Letters outside ASCII have to agree exactly.
TEST(CompletionFilter, LabelPrefixTest) {
  const auto c = [](std::string label) { return MermaidCompletion{"", std::move(label), "", ""}; };
  EXPECT_TRUE(completion_matches("date", c("dateFormat")));
  EXPECT_TRUE(completion_matches("dateformat", c("dateFormat")));
  EXPECT_FALSE(completion_matches("tasks", c("Task")));
  EXPECT_FALSE(completion_matches("Date", c("dateFormat")));
  EXPECT_TRUE(completion_matches("\xc3\x89t", c("\xc3\x89tat")));
  EXPECT_FALSE(completion_matches("\xc3\xa9t", c("\xc3\x89tat")));
}

}  // namespace
}  // namespace mermaid_authoring

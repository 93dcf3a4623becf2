/*
 * Parses short diagram sources and checks the resulting items, or the exact message when a source
 * is refused. Items sit in one flat list, and a parent is an index into that list, so adding a
 * line to a source shifts the numbers the assertions use. Source ranges are byte offsets into the
 * original text. The later tests pass a parsed diagram to the choice functions, which address a
 * value by item index and property index.
 */
#include <gtest/gtest.h>

#include "diagram_model/parse.h"

namespace diagram_editing {
namespace {

// Gives an empty string for an accepted source, so comparing with "" checks for success and one
// comparison serves both outcomes.
std::string refusal(std::string_view source) {
  auto r = parse_editable_diagram(source);
  return r ? std::string() : r.error();
}

// Uses CRLF line ends and leaves the last line without one, so the ranges are checked both with
// and without a line ending.
TEST(ParseEditable, LineKindsReadItemsWithRanges) {
  const std::string src = "gantt\r\n    dateFormat YYYY-MM-DD\r\n    title Plan\r\n    section A\r\n"
                          "    Plan :plan, 2026-10-20, 2d\r\n    Build :build, after plan, 3d";
  auto d = parse_editable_diagram(src);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->line_ending, "\r\n");
  // The title, the section and two tasks make four; the dateFormat line yields no item.
  ASSERT_EQ(d->items.size(), 4u);
  const auto& build = d->items[3];
  EXPECT_EQ(build.kind, ItemKind::Task);
  // Task values are name, start date, duration and dependency. "after plan" leaves the start empty
  // and puts "plan" in the last place.
  EXPECT_EQ(build.values, (std::vector<std::string>{"Build", "", "3d", "plan"}));
  EXPECT_EQ(build.id, "build");
  // Index 1 is the section. An optional compares equal to a number only when it holds that number,
  // so a missing parent fails here without being dereferenced.
  EXPECT_EQ(build.parent, 1u);
  // With no line ending to include, the range stops at the end of the source.
  EXPECT_EQ(build.line_end, src.size());
  // The statement range leaves out the indentation, unlike the line range.
  EXPECT_EQ(src.substr(build.statement_start, build.statement_end - build.statement_start),
            "Build :build, after plan, 3d");
  const auto& plan = d->items[2];
  EXPECT_EQ(src.substr(plan.statement_start, plan.statement_end - plan.statement_start), "Plan :plan, 2026-10-20, 2d");
  // line_end is exclusive and lies past the whole CRLF, so the character before it is the newline.
  // Removing this range removes the complete line.
  EXPECT_EQ(src[plan.line_end - 1], '\n');
}

// Parents follow from indentation alone in a mindmap: A1 is deeper than A and becomes its child,
// while B returns to A's depth and so belongs to Root.
TEST(ParseEditable, MindmapAndKanbanParents) {
  auto m = parse_editable_diagram("mindmap\n  Root\n    A\n      A1\n    B\n");
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->items.size(), 4u);
  EXPECT_FALSE(m->items[0].parent);
  EXPECT_EQ(m->items[2].parent, 1u);
  EXPECT_EQ(m->items[3].parent, 0u);

  // A root written with an id before its brackets is drawn as written, and
  // the editor takes it as it is.
  auto garden = parse_editable_diagram("mindmap\n  root((Garden))\n    Roots\n");
  ASSERT_TRUE(garden) << garden.error();
  ASSERT_EQ(garden->items.size(), 2u);
  EXPECT_EQ(garden->items[0].values, std::vector<std::string>{"root((Garden))"});
  EXPECT_EQ(garden->items[1].parent, 0u);

  auto k = parse_editable_diagram("kanban\n  todo[To do]\n    c1[Write]@{ ticket: 7 }\n  done[Done]\n");
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->items[1].kind, ItemKind::Card);
  // The metadata after the card is kept verbatim, with its marker and braces, apart from the
  // card's values.
  EXPECT_EQ(k->items[1].extra, "@{ ticket: 7 }");
  EXPECT_EQ(k->items[1].parent, 0u);
}

// Checks that unsupported sources are refused as a whole with a specific message.
TEST(ParseEditable, Refusals) {
  struct Case {
    std::string source;
    std::string error;
  };
  // Reported line numbers count from 1 and include blank and comment lines: in the pie source with
  // a tab, the header is 1, the blank 2, the comment 3, slice "a" 4 and the tabbed slice 5. The
  // gantt row fails because b is defined after the task that needs it.
  const Case cases[] = {
      {"flowchart TD\n  A-->B\n", "This diagram type uses Source editing."},
      {"pie  showData\n  \"a\" : 1\n",
       "The diagram header contains settings outside the visual subset. Use Source; the original is preserved."},
      {"%%{init: {}}%%\npie\n  \"a\" : 1\n",
       "The diagram header contains settings outside the visual subset. Use Source; the original is preserved."},
      {"pie\n\n%% c\n  \"a\" : 1\n\t\"b\" : 2\n", "Line 5 uses tabs, inline comments or multiple statements. Use Source."},
      {"pie\n  a : 1\n", "Line 2: Use quoted categories with positive numeric values in Source. Original source is preserved."},
      {"mindmap\n  Root\n  Other\n", "Mindmap needs exactly one root topic."},
      {"gantt\n    A :a, after b, 1d\n    B :b, 2026-01-01, 1d\n", "Task dependencies must point to an earlier task."},
      {"kanban\n  todo[To do]\n    c1[A]\n      c2[B]\n", "Kanban cards must be directly inside a column. Use Source."},
      {"kanban\n  todo[To do]\n done[Done]\n", "Kanban columns must use consistent indentation. Use Source."},
      {"timeline\n    title A\n    title B\n", "Multiple titles use Source editing."},
      {"kanban\n  a[A]\n  a[B]\n", "Duplicate item ID a. Use Source."},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.source), c.error) << c.source;
}

// Tests both sides of the limit: exactly 500 periods are accepted, and one more is refused. A
// period with its event on the same line counts as one item.
TEST(ParseEditable, ItemLimit) {
  std::string src = "timeline\n";
  for (int i = 0; i < 500; ++i) src += "    P" + std::to_string(i) + " : E\n";
  EXPECT_EQ(refusal(src), "");
  src += "    last : E\n";
  EXPECT_EQ(refusal(src), "Visual editing supports up to 500 items. Use Source for this larger diagram.");
}

// An entity may appear only as an end of a relationship. It still becomes an item, so that it can
// be listed and chosen.
TEST(ParseEditable, ErBlocksAndImplicitEntities) {
  const std::string src =
      "erDiagram\n    CUSTOMER {\n        string name PK \"the name\"\n        int id PK , FK\n    }\n"
      "    CUSTOMER ||--o{ ORDER : places\n";
  auto d = parse_editable_diagram(src);
  ASSERT_TRUE(d) << d.error();
  // CUSTOMER, its two attributes, the relationship and the implied ORDER, in that order.
  ASSERT_EQ(d->items.size(), 5u);
  EXPECT_EQ(d->items[0].extra, "block");
  // The entity's range covers its body and the closing brace line, ending where the relationship
  // line begins.
  EXPECT_EQ(d->items[0].line_end, src.find("    CUSTOMER ||"));
  EXPECT_EQ(d->items[1].values, (std::vector<std::string>{"string", "name", "PK", "the name"}));
  // Key lists are normalised on reading: "PK , FK" becomes "PK, FK".
  EXPECT_EQ(d->items[2].values[2], "PK, FK");
  // The entity name is part of the attribute id, so two entities can both have a field called id.
  EXPECT_EQ(d->items[2].id, "CUSTOMER::id");
  EXPECT_EQ(d->items[3].values, (std::vector<std::string>{"CUSTOMER", "One", "ORDER", "Zero or more", "places"}));
  EXPECT_EQ(d->items[4].id, "ORDER");
  // ORDER has no line of its own, so its range is empty; code that edits by range must allow for
  // this.
  EXPECT_TRUE(d->items[4].line_range().empty());

  struct Case {
    std::string source;
    std::string error;
  };
  // Cardinality marks depend on their side: "o{" is valid on the right, so "A o{--|| B" is
  // refused. The body left open is noticed only once the input ends.
  const Case cases[] = {
      {"---\ntitle: x\n---\nerDiagram\n", "Use Source for these ER header settings."},
      {"erDiagram\n    A ||--o{ B : \"quoted\"\n",
       "Line 2: Relationship must be nonempty plain text on one line, without Mermaid delimiters."},
      {"erDiagram\n    A o{--|| B : x\n", "Unsupported relationship cardinality."},
      {"erDiagram\n    A {\n        int id\n", "Missing ER header or unclosed entity body. Use Source."},
      {"erDiagram\n    A {\n        int id \"c\" x\n    }\n", "Unexpected text after a field comment."},
      {"erDiagram\n    A\n    A\n", "Duplicate item ID A. Use Source."},
      {"erDiagram\n    A[Alias]\n", "Entity aliases and this ER syntax use Source editing."},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.source), c.error) << c.source;
}

}  // namespace
}  // namespace diagram_editing

#include "diagram_model/choices.h"

namespace diagram_editing {
namespace {

// An empty list means the property has no fixed choices, which differs from a list holding just
// "", where empty is the one value on offer.
TEST(PropertyChoices, ClosedVocabulariesAndNames) {
  const auto gantt = parse_editable_diagram("gantt\n    A :a, 2026-01-01, 1d\n    B :2026-01-02, 1d\n    C :c, after a, 1d\n");
  ASSERT_TRUE(gantt) << gantt.error();
  // The first task has no earlier task to depend on.
  EXPECT_EQ(property_choices(*gantt, 0, 3), (std::vector<std::string>{""}));
  // Task B has no id and cannot be referred to, and a task is not offered itself, so only "a"
  // remains beside the empty choice.
  EXPECT_EQ(property_choices(*gantt, 2, 3), (std::vector<std::string>{"", "a"}));
  EXPECT_TRUE(property_choices(*gantt, 2, 0).empty());
  // An item index past the end gives an empty list, not an error.
  EXPECT_TRUE(property_choices(*gantt, 9, 0).empty());

  const auto er = parse_editable_diagram("erDiagram\n    A {\n        int id FK, PK\n    }\n    B ||--o{ C : has\n");
  ASSERT_TRUE(er) << er.error();
  const auto keys = property_choices(*er, 1, 2);
  EXPECT_EQ(keys.size(), 9u);  // the current "FK, PK" is offered last
  // The current value is added because its order differs from the fixed choices; without it the
  // list could not show what the source holds.
  EXPECT_EQ(keys.back(), "FK, PK");
  // B and C are declared only through the relationship, yet are offered like A.
  EXPECT_EQ(property_choices(*er, 2, 0), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(property_choices(*er, 2, 3).size(), 4u);
}

// A participant's id is what the source writes; the choice shows the name
// the diagram draws, with the id when they differ.
TEST(PropertyChoices, ParticipantChoicesShowTheirNames) {
  const auto d = parse_editable_diagram(
      "sequenceDiagram\n    participant Alice\n    participant participant2 as Carol\n    Alice->>participant2: hi\n"
      "    Note over Alice,participant2: both\n    activate participant2\n");
  ASSERT_TRUE(d) << d.error();
  // The options stay ids, since those are what gets written; the labels are looked up separately
  // below.
  EXPECT_EQ(property_choices(*d, 2, 1), (std::vector<std::string>{"Alice", "participant2"}));
  struct Case {
    std::size_t item, property;
    std::string option, label;
  };
  // Items 2, 3 and 4 are the message, the note and the activation. An arrow name is not a
  // participant and "nobody" is unknown, so both come back unchanged.
  const Case cases[] = {
      {2, 0, "participant2", "Carol (participant2)"}, {2, 1, "participant2", "Carol (participant2)"},
      {2, 1, "Alice", "Alice"},                       {3, 1, "participant2", "Carol (participant2)"},
      {3, 2, "participant2", "Carol (participant2)"}, {4, 0, "participant2", "Carol (participant2)"},
      {2, 2, "Solid arrow", "Solid arrow"},           {2, 1, "nobody", "nobody"},
  };
  for (const Case& c : cases) EXPECT_EQ(choice_option_label(*d, c.item, c.property, c.option), c.label) << c.option;
}

}  // namespace
}  // namespace diagram_editing

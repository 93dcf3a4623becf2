/*
 * Runs canvas edits on small parsed diagrams and compares the new source, the item map or the
 * exact refusal message. Items are addressed by their index in the parsed diagram, so the expected
 * numbers depend on the order of statements in the literals. An item map lists, in the new order,
 * the index that the item had before the edit. The fixtures are const and the edits hand back new
 * text, which is why one parsed diagram can serve several independent calls in a test.
 */
#include "diagram_edit/canvas.h"
#include "diagram_edit/tests/test_util.h"
#include "diagram_model/labels.h"

namespace diagram_editing {
namespace {

using testing::parsed;

// The items are the two participants (0, 1), the message (2), the loop (3), the message inside it
// (4) and the end line (5).
TEST(CanvasGestures, SequenceTextAndEndpoints) {
  const auto d = parsed("sequenceDiagram\n    participant A\n    participant B\n    A->>B: hi\n    loop x\n        B->>A\n    end\n");
  auto text = edit_sequence_item_text(d, 2, "hello");
  // The error is printed through the assertion, which also leaves the test before a failed result
  // is dereferenced.
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->source, "sequenceDiagram\n    participant A\n    participant B\n    A->>B: hello\n    loop x\n        B->>A\n    end\n");
  EXPECT_EQ(text->item_map, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(edit_sequence_item_text(d, 3, "y").error(), "This item uses the property editor or Source.");
  // The flag picks the end to move: false moves the target, so A->>B becomes A->>A, and a message
  // to oneself is accepted. Item 3 in the next call is the loop, so it cannot be an endpoint.
  auto end = move_message_endpoint(d, 2, false, 0);
  ASSERT_TRUE(end) << end.error();
  EXPECT_NE(end->source.find("    A->>A: hi\n"), std::string::npos);
  EXPECT_EQ(move_message_endpoint(d, 2, true, 3).error(), "Choose an existing Sequence participant for the message endpoint.");
  EXPECT_EQ(edit_sequence_item_text(d, 42, "x").error(), "The selected item no longer exists.");
}

TEST(CanvasGestures, TemporalAddAndMove) {
  // Item order is Top 0, section A 1, T1 2, T2 3, section B 4, T3 5. The last line has no newline,
  // so moving T3 up has to supply one.
  const std::string gantt =
      "gantt\n    dateFormat YYYY-MM-DD\n    Top :top, 2026-01-02, 1d\n    section A\n    T1 :t1, 2026-01-03, 2d\n"
      "    T2 :2026-01-04, 1d\n    section B\n    T3 :t3, after t1, 1d";
  const auto d = parsed(gantt);
  auto added = add_temporal_item(d, 2);  // T1 has an id
  ASSERT_TRUE(added) << added.error();
  const auto after = parsed(added->first);
  EXPECT_EQ(after.items[added->second].values, (std::vector<std::string>{"New task", "", "1d", "t1"}));
  EXPECT_EQ(after.items[added->second].parent, 1u);
  auto copied = add_temporal_item(d, 3);  // T2 has no id: its date is copied
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(parsed(copied->first).items[copied->second].values[1], "2026-01-04");
  EXPECT_EQ(add_temporal_item(d, 99).error(), "The selected item no longer exists.");

  // T1 is already in section A. Such a move succeeds and returns the same text instead of an
  // error.
  auto same = move_temporal_item(d, 2, 1);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->source, gantt);
  auto moved = move_temporal_item(d, 5, 1);  // T3 into section A; its line ends the text
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->source,
            "gantt\n    dateFormat YYYY-MM-DD\n    Top :top, 2026-01-02, 1d\n    section A\n    T1 :t1, 2026-01-03, 2d\n"
            "    T2 :2026-01-04, 1d\n    T3 :t3, after t1, 1d\n    section B\n");
  EXPECT_EQ(moved->item_map, (std::vector<std::size_t>{0, 1, 2, 3, 5, 4}));
  // No container means outside the sections. T2 (old index 3) lands after Top and ahead of section
  // A, which gives 0, 3, 1, 2, 4, 5.
  auto out = move_temporal_item(d, 3, std::nullopt);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->item_map, (std::vector<std::size_t>{0, 3, 1, 2, 4, 5}));
  EXPECT_EQ(move_temporal_item(d, 1, std::nullopt).error(), "Choose a Gantt task or Timeline event.");
}

TEST(CanvasGestures, PieAndKanban) {
  const auto pie = parsed("pie\n    \"A\" : 1\n");
  EXPECT_EQ(*add_pie_slice(pie, "Dogs", "25"), "pie\n    \"A\" : 1\n    \"Dogs\" : 25\n");
  EXPECT_EQ(add_pie_slice(pie, "Dogs", "-1").error(), "Value must be a positive decimal number.");
  const auto board = parsed("kanban\n  todo[Todo]\n    a[A]\n    b[B]\n  done[Done]\n");
  // The target decides the placement. On a column (done, 3) the card goes under that header,
  // indented by six spaces instead of four; on a card, as in the next move, it goes directly
  // before that card.
  auto to_done = move_kanban_card(board, 1, 3);
  ASSERT_TRUE(to_done) << to_done.error();
  EXPECT_EQ(to_done->source, "kanban\n  todo[Todo]\n    b[B]\n  done[Done]\n      a[A]\n");
  EXPECT_EQ(to_done->item_map, (std::vector<std::size_t>{0, 2, 3, 1}));
  auto before_a = move_kanban_card(board, 2, 1);
  ASSERT_TRUE(before_a) << before_a.error();
  EXPECT_EQ(before_a->source, "kanban\n  todo[Todo]\n    b[B]\n    a[A]\n  done[Done]\n");
  // The line of b gains two spaces of indentation and nothing else changes length.
  EXPECT_EQ(move_kanban_card(board, 2, 3)->source.size(), board.source.size() + 2);
  EXPECT_EQ(move_kanban_card(board, 0, 3).error(), "Choose a Kanban card.");
}

TEST(CanvasGestures, RelationalNodesFieldsAndConnections) {
  // Items are CUSTOMER 0, its field 1, the relationship 2 and ORDER 3, which exists through the
  // relationship alone.
  const auto er = parsed("erDiagram\n    CUSTOMER {\n        string name\n    }\n    CUSTOMER ||--o{ ORDER : places\n");
  auto node = add_related_node(er, 0);
  ASSERT_TRUE(node) << node.error();
  EXPECT_TRUE(node->diagram.source.ends_with("    CUSTOMER ||--o{ item : relates\n")) << node->diagram.source;
  EXPECT_EQ(node->diagram.items[node->node].id, "item");
  EXPECT_EQ(node->diagram.items[node->connection].kind, ItemKind::Relationship);

  auto renamed = edit_relational_field(er, 0, 0, "CLIENT");
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->item_map, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(edit_relational_field(er, 1, 0, "int").error(), "This field uses the property editor or Source.");

  // The values are passed back unchanged; the last argument sets the line style, and false turns
  // -- into the dotted form.
  auto dotted = apply_item_values(er, 2, er.items[2].values, false);
  ASSERT_TRUE(dotted) << dotted.error();
  EXPECT_TRUE(dotted->ends_with("    CUSTOMER ||..o{ ORDER : places\n"));

  // Entities that are named by relationships alone follow the two relationships in order of first
  // mention: A 2, X 3, C 4, B 5.
  const auto er2 = parsed("erDiagram\n    A ||--o{ X : r\n    C ||--o{ B : s\n");
  auto moved = reconnect_relationship(er2, 0, false, 5);  // A -> X becomes A -> B; X stays declared
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->source, "erDiagram\n    A ||--o{ B : r\n    C ||--o{ B : s\n    A\n    X\n    C\n    B\n");
  const auto er3 = parsed("erDiagram\n    A ||--o{ B : r\n    C ||--o{ B : s\n");
  // Moving the source of C to B onto A would repeat the pair A to B of item 0.
  EXPECT_EQ(reconnect_relationship(er3, 1, true, 2).error(), "A relationship between these nodes already exists.");
  EXPECT_TRUE(reconnect_relationship(er3, 1, false, 2));  // C -> A is another direction

  const auto cls = parsed("classDiagram\n    class A\n    A --> B\n");
  auto related = add_related_node(cls, 0);
  ASSERT_TRUE(related) << related.error();
  EXPECT_TRUE(related->diagram.source.ends_with("    A --> class2 : relates\n")) << related->diagram.source;
  EXPECT_EQ(add_related_node(cls, 1).error(), "Select a class or entity.");
}

TEST(CanvasGestures, LabelsAndBuildingBlocks) {
  EXPECT_EQ(branch_move_order(5, 4, 1, 3), (std::vector<std::size_t>{0, 3, 1, 2, 4}));
  // Numbering starts at 2 and skips taken names. The bare name wins when it is free, even if item2
  // exists, and the comparison is case-sensitive.
  EXPECT_EQ(unique_id(std::vector<std::string>{"item", "item2"}, "item"), "item3");
  EXPECT_EQ(unique_id(std::vector<std::string>{"item2"}, "item"), "item");
  EXPECT_EQ(unique_id(std::vector<std::string>{"Item"}, "item"), "item");
  const auto seq = parsed("sequenceDiagram\n    activate A\n    A->>B\n    alt x\n    else\n    end\n");
  EXPECT_EQ(item_list_label(seq.items[0]), "Activate \u00b7 A");
  // The separator stays when the message has no text.
  EXPECT_EQ(item_list_label(seq.items[1]), "A \u2192 B \u00b7 ");
  EXPECT_EQ(item_list_label(seq.items[4]), "End block");
  // With the diagram's items, participants go by their display names.
  const auto named = parsed(
      "sequenceDiagram\n    participant Alice\n    participant participant2 as Bob\n    activate participant2\n"
      "    Alice->>participant2: Hi\n    participant2->>Carol: Pass\n");
  struct Row {
    std::size_t index;
    std::string label;
  };
  const Row rows[] = {
      {2, "Activate \u00b7 Bob"},
      {3, "Alice \u2192 Bob \u00b7 Hi"},
      {4, "Bob \u2192 Carol \u00b7 Pass"},  // Carol is implicit: her id is her name
  };
  for (const Row& r : rows) EXPECT_EQ(item_list_label(named.items[r.index], named.items), r.label) << r.index;
  // Without the item list there is nothing to look names up in, so the label falls back to the id
  // participant2.
  EXPECT_EQ(item_list_label(named.items[3]), "Alice \u2192 participant2 \u00b7 Hi");
  const auto cls = parsed("classDiagram\n    class Box~T~ <<a>> <<b>>\n");
  // A generic class matches by its drawn form with angle brackets, not by its bare id, and its
  // stereotypes match too.
  EXPECT_TRUE(item_matches_label(cls.items[0], "Box<T>"));
  EXPECT_FALSE(item_matches_label(cls.items[0], "Box"));
  EXPECT_TRUE(item_matches_label(cls.items[0], "<<b>>"));
  const auto st = parsed("stateDiagram-v2\n    state c <<choice>>\n");
  // The id of a choice state does not count as a label.
  EXPECT_FALSE(item_matches_label(st.items[0], "c"));
  const auto mm = parsed("mindmap\n  R\n    A\n");
  const auto edits = reindent_edits(mm, 0, 2, 0);
  EXPECT_EQ(apply_text_edits(mm, edits), mm.source);
}

}  // namespace
}  // namespace diagram_editing

/*
 * Checks edits to Gantt, timeline, pie, Kanban and Mindmap sources by comparing whole output
 * strings, so an edit that shifts one space or disturbs a neighbouring line fails. Table rows hold
 * a name, a source, an operation and the expected source; a refusal leaves that source empty and
 * gives the error text instead. Operations select items by their position among the source's
 * items, and headers, comments and the dateFormat line take no position. The canvas tests call the
 * connected-node and branch-move functions directly, and the last test feeds labels that contain
 * syntax to several diagram kinds.
 */
#include "diagram_edit/tests/test_util.h"

namespace diagram_editing {
namespace {

using testing::EditCase;
using testing::parsed;
using testing::run_edit_cases;

// The items are T0 = 0, section A = 1, T1 = 2, T2 = 3, section B = 4 and T3 = 5, and the rows
// below select by these numbers, so inserting or reordering a statement here shifts them. Rows
// also rely on T0 standing before the sections, on the comment lying inside section A, and on T2
// depending on T1.
const std::string kGantt =
    "gantt\n"
    "    dateFormat YYYY-MM-DD\n"
    "    T0 :t0, 2026-01-01, 1d\n"
    "    section A\n"
    "    T1 :t1, 2026-01-01, 1d\n"
    "    %% keep me\n"
    "    T2 :t2, after t1, 2d\n"
    "    section B\n"
    "    T3 :t3, 2026-01-05, 1d\n";

// The selection decides where a new task lands: with section A (1) it follows T2 at the end of
// that block, with T0 (0) it goes above the first section line. Moving T1 below T2 gives
// well-formed lines, but "after t1" would then point forwards, so only parsing the result exposes
// it. The date 2026-13-01 has the right shape and fails on its month, so matching the digit
// pattern is not enough.
TEST(LineEdits, Gantt) {
  run_edit_cases({
      {"title goes after the header line", "gantt\n    dateFormat YYYY-MM-DD\n", AddItem{std::nullopt, ItemKind::Title},
       "gantt\n    title Diagram title\n    dateFormat YYYY-MM-DD\n"},
      {"second title refused", "gantt\n    title A\n", AddItem{std::nullopt, ItemKind::Title}, "",
       "This diagram already has a title or does not support one."},
      {"task adds the date format line", "gantt\n    section S\n", AddItem{std::nullopt, ItemKind::Task},
       "gantt\n    dateFormat YYYY-MM-DD\n    section S\n    New task :item, 2026-10-20, 1d\n"},
      {"date format with other indentation is kept", "gantt\n  dateFormat YYYY-MM-DD\n",
       AddItem{std::nullopt, ItemKind::Task}, "gantt\n  dateFormat YYYY-MM-DD\n    New task :item, 2026-10-20, 1d\n"},
      {"task with a section selected ends its block", kGantt, AddItem{1, ItemKind::Task},
       "gantt\n    dateFormat YYYY-MM-DD\n    T0 :t0, 2026-01-01, 1d\n    section A\n    T1 :t1, 2026-01-01, 1d\n"
       "    %% keep me\n    T2 :t2, after t1, 2d\n    New task :item, 2026-10-20, 1d\n    section B\n"
       "    T3 :t3, 2026-01-05, 1d\n"},
      {"task with an item before the sections selected", kGantt, AddItem{0, ItemKind::Task},
       "gantt\n    dateFormat YYYY-MM-DD\n    T0 :t0, 2026-01-01, 1d\n    New task :item, 2026-10-20, 1d\n"
       "    section A\n    T1 :t1, 2026-01-01, 1d\n    %% keep me\n    T2 :t2, after t1, 2d\n    section B\n"
       "    T3 :t3, 2026-01-05, 1d\n"},
      {"selection past the list counts as none", "gantt\n    dateFormat YYYY-MM-DD\n", AddItem{42, ItemKind::Section},
       "gantt\n    dateFormat YYYY-MM-DD\n    section New section\n"},
      {"wrong kind refused", kGantt, AddItem{std::nullopt, ItemKind::Topic}, "",
       "This item does not belong to the current diagram type."},
      {"properties rewrite only the statement", kGantt,
       ApplyProperties{{"Renamed", "2026-02-01", "3w", ""}, 2},
       "gantt\n    dateFormat YYYY-MM-DD\n    T0 :t0, 2026-01-01, 1d\n    section A\n"
       "    Renamed :t1, 2026-02-01, 3w\n    %% keep me\n    T2 :t2, after t1, 2d\n    section B\n"
       "    T3 :t3, 2026-01-05, 1d\n"},
      {"unchanged values return the source", kGantt, ApplyProperties{{"T1", "2026-01-01", "1d", ""}, 2}, kGantt},
      {"bad date refused", kGantt, ApplyProperties{{"T1", "2026-13-01", "1d", ""}, 2}, "",
       "Start date must be a valid YYYY-MM-DD date."},
      {"deleting a depended-on task refused", kGantt, DeleteItem{2}, "",
       "Another task depends on this task. Change that dependency before deleting."},
      {"deleting a section takes its tasks, not comments", kGantt, DeleteItem{4},
       "gantt\n    dateFormat YYYY-MM-DD\n    T0 :t0, 2026-01-01, 1d\n    section A\n    T1 :t1, 2026-01-01, 1d\n"
       "    %% keep me\n    T2 :t2, after t1, 2d\n"},
      {"sections swap whole blocks", kGantt, MoveItem{1, true},
       "gantt\n    dateFormat YYYY-MM-DD\n    T0 :t0, 2026-01-01, 1d\n    section B\n    T3 :t3, 2026-01-05, 1d\n"
       "    section A\n    T1 :t1, 2026-01-01, 1d\n    %% keep me\n    T2 :t2, after t1, 2d\n"},
      {"first sibling cannot move earlier", kGantt, MoveItem{2, false}, "", "Already at the end of this group."},
      {"moving the dependency after its user fails the final parse", kGantt, MoveItem{2, true}, "",
       "Task dependencies must point to an earlier task."},
      {"index past the list", kGantt, DeleteItem{99}, "", "The selected item no longer exists."},
  });
}

// In the shared timeline the title is item 0, the section 1 and the events 2 and 3. Swapped events
// trade places around the blank line and comment, which stay between them. When the source lacks a
// final line break, the old last line must gain one first, or two slices would share a line; a
// CRLF source must get CRLF on the added line too.
TEST(LineEdits, TimelineAndPie) {
  const std::string timeline = "timeline\n    title History\n    section Early\n    2001 : A\n    2002 : B\n";
  run_edit_cases({
      {"event joins the selected event's section", timeline, AddItem{2, ItemKind::Event},
       "timeline\n    title History\n    section Early\n    2001 : A\n    2002 : B\n    Next period : New event\n"},
      {"events swap with the gap kept", "timeline\n    2001 : A\n\n    %% c\n    2002 : B\n", MoveItem{0, true},
       "timeline\n    2002 : B\n\n    %% c\n    2001 : A\n"},
      {"title cannot move", timeline, MoveItem{0, true}, "", "This item's position is determined automatically."},
      {"a second event text with a colon is refused", timeline, ApplyProperties{{"2001", "a: b"}, 2}, "",
       "Event must be nonempty plain text on one line, without Mermaid delimiters."},
      {"slice appended at the end without a final break", "pie showData\n    \"Dogs\" : 25",
       AddItem{std::nullopt, ItemKind::Slice}, "pie showData\n    \"Dogs\" : 25\n    \"New category\" : 25\n"},
      {"pie title after the header", "pie\n    \"Dogs\" : 25\n", AddItem{std::nullopt, ItemKind::Title},
       "pie\n    title Diagram title\n    \"Dogs\" : 25\n"},
      {"slice value must be positive", "pie\n    \"Dogs\" : 25\n", ApplyProperties{{"Dogs", "0"}, 0}, "",
       "Value must be a positive decimal number."},
      {"CRLF kept on a new line", "pie\r\n    \"Dogs\" : 25\r\n", AddItem{std::nullopt, ItemKind::Slice},
       "pie\r\n    \"Dogs\" : 25\r\n    \"New category\" : 25\r\n"},
      {"deleting the last slice leaves the header", "pie\r\n    \"Dogs\" : 25\r\n    \"Cats\" : 5\r\n", DeleteItem{1},
       "pie\r\n    \"Dogs\" : 25\r\n"},
  });
}

TEST(LineEdits, Kanban) {
  const std::string board = "kanban\n  todo[To do]\n    c1[Write]@{ ticket: 7 }\n  done[Done]\n    c2[Ship]\n";
  run_edit_cases({
      {"card without columns refused", "kanban\n", AddItem{std::nullopt, ItemKind::Card}, "", "Add a column first."},
      {"card joins the selected card's column", board, AddItem{1, ItemKind::Card},
       "kanban\n  todo[To do]\n    c1[Write]@{ ticket: 7 }\n    item[New card]\n  done[Done]\n    c2[Ship]\n"},
      {"column takes the first column's indentation", board, AddItem{std::nullopt, ItemKind::Column},
       "kanban\n  todo[To do]\n    c1[Write]@{ ticket: 7 }\n  done[Done]\n    c2[Ship]\n  item[New column]\n"},
      {"card moves to the next column with its metadata", board, MoveItem{1, true},
       "kanban\n  todo[To do]\n  done[Done]\n    c2[Ship]\n    c1[Write]@{ ticket: 7 }\n"},
      {"moved card takes the target column's card indentation", "kanban\n  a[A]\n    c1[One]\n  b[B]\n      c2[Two]\n",
       MoveItem{1, true}, "kanban\n  a[A]\n  b[B]\n      c2[Two]\n      c1[One]\n"},
      {"no column in that direction", board, MoveItem{3, true}, "", "No column in that direction."},
      {"card text keeps its metadata", board, ApplyProperties{{"Draft"}, 1},
       "kanban\n  todo[To do]\n    c1[Draft]@{ ticket: 7 }\n  done[Done]\n    c2[Ship]\n"},
      {"label with a bracket refused", board, ApplyProperties{{"a]b"}, 1}, "",
       "Card must be nonempty plain text on one line, without Mermaid delimiters."},
  });
}

// In the shared map Root = 0, A = 1, A1 = 2 and B = 3, indented by 2, 6, 10 and 6 spaces. A new
// topic copies the indentation of existing children, and below a leaf it goes 4 deeper: under B, 6
// + 4 = 10. In the outdent row A1 goes from 6 to 4 spaces and its child from 8 to 6, and both land
// after A2, because staying above it would make A2 a child of A1.
TEST(LineEdits, Mindmap) {
  const std::string map = "mindmap\n  Root\n      A\n          A1\n      B\n";
  run_edit_cases({
      {"new topic uses the siblings' indentation", map, AddItem{std::nullopt, ItemKind::Topic},
       "mindmap\n  Root\n      A\n          A1\n      B\n      New topic\n"},
      {"new child of a leaf", map, AddItem{3, ItemKind::Topic},
       "mindmap\n  Root\n      A\n          A1\n      B\n          New topic\n"},
      {"selection past the list adds under the root", "mindmap\n  Root\n", AddItem{7, ItemKind::Topic},
       "mindmap\n  Root\n      New topic\n"},
      {"indent makes it the preceding sibling's last child", map, IndentItem{3, true},
       "mindmap\n  Root\n      A\n          A1\n          B\n"},
      {"outdent moves the branch after the parent's block", "mindmap\n  Root\n    A\n      A1\n        A1x\n      A2\n    B\n",
       IndentItem{2, false}, "mindmap\n  Root\n    A\n      A2\n    A1\n      A1x\n    B\n"},
      {"outdent at the first level refused", map, IndentItem{1, false}, "", "A topic cannot move outside the root."},
      {"root cannot be indented", map, IndentItem{0, true}, "", "The root topic cannot be indented or outdented."},
      {"no preceding sibling", map, IndentItem{1, true}, "", "A topic needs a preceding sibling to become its child."},
      {"siblings swap with their children", map, MoveItem{1, true},
       "mindmap\n  Root\n      B\n      A\n          A1\n"},
      {"deleting a topic takes its branch", map, DeleteItem{1}, "mindmap\n  Root\n      B\n"},
      {"a shape label is refused", map, ApplyProperties{{"((x))"}, 2}, "",
       "Topic must be nonempty plain text on one line, without Mermaid delimiters."},
  });
}

// The result pairs the new source with the index of the added topic. The topic goes after A1 as
// the last child of A, so its index is 3 and B shifts to 4.
TEST(CanvasEdits, ConnectedTopicAndBranchMoves) {
  const auto map = parsed("mindmap\n  Root\n    A\n      A1\n    B\n");
  auto added = add_connected_node(map, 1);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->first, "mindmap\n  Root\n    A\n      A1\n      New topic\n    B\n");
  EXPECT_EQ(added->second, 3u);

  // The second member maps each new position to the old index, not the reverse. The new order
  // Root, B, A, A1 had the old indices 0, 3, 1, 2. B has no children to copy indentation from, so
  // A goes to 4 + 4 = 8 spaces and A1 keeps its offset of 2, at 10.
  auto moved = move_mindmap_branch(map, 1, 3);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->first, "mindmap\n  Root\n    B\n        A\n          A1\n");
  EXPECT_EQ(moved->second, (std::vector<std::size_t>{0, 3, 1, 2}));

  // Root is already the parent of A, so the move changes nothing: the source comes back as it was,
  // with an identity map, and A is not sent behind B.
  auto same = move_mindmap_branch(map, 1, 0);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->first, map.source);
  EXPECT_EQ(same->second, (std::vector<std::size_t>{0, 1, 2, 3}));

  // Item 2 is A1, a child of the moved topic; accepting it as the target would cut the branch off
  // from the root.
  EXPECT_EQ(move_mindmap_branch(map, 1, 2).error(), "A branch cannot be moved into itself or its descendants.");
  EXPECT_EQ(move_mindmap_branch(map, 0, 3).error(), "The root topic cannot be moved.");

  // A pie has no connections, so even a valid index is refused.
  const auto pie = parsed("pie\n    \"a\" : 1\n");
  EXPECT_EQ(add_connected_node(pie, 0).error(), "Select a State node or a Mindmap topic to add a connected node.");
}

// B already follows A, so the line order stays and only the indentation makes B a child. B goes
// from 4 to 8 spaces and B1 from 6 to 10, although this source itself nests by 2.
TEST(CanvasEdits, BranchMoveToALeafIndentsBelowIt) {
  const auto map = parsed("mindmap\n  Root\n    A\n    B\n      B1\n");
  auto moved = move_mindmap_branch(map, 2, 1);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->first, "mindmap\n  Root\n    A\n        B\n          B1\n");
}

}  // namespace
}  // namespace diagram_editing

namespace diagram_editing {
namespace {

// A label can never smuggle a statement into the source: every hostile
// value is refused before any text is written.
TEST(LineEdits, HostileLabelsAreRefused) {
  // Each index names the item that receives the labels. The header is not an item, so 0 is the
  // first statement below it, while the Mindmap and Kanban entries use 1 to pass over the root and
  // the column.
  const std::vector<std::pair<std::string, std::size_t>> targets = {
      {"mindmap\n  Root\n    A\n", 1},
      {"kanban\n  todo[To do]\n    c1[Write]\n", 1},
      {"timeline\n    2001 : A\n", 0},
      {"pie\n    \"Dogs\" : 25\n", 0},
      {"gantt\n    section S\n", 0},
      {"erDiagram\n    A ||--o{ B : has\n", 0},
  };
  // Each string holds something that can act as syntax in at least one Mermaid diagram: a line
  // break, a comment mark, a statement separator, a quote, a shape bracket or a field colon. In
  // "a\\nb" the label holds a backslash and the letter n, not a real line break.
  const std::string hostile[] = {"x\n    injected", "a %% b", "a]b[c", "say \"x\"", "a;b", "x\r", "(shape)",
                                 "a{b}", "a|b", "a<br>b", "a\\nb", "a#b", "a:b"};
  // The 6 sources and 13 labels make 78 trials. The values are copied from the parsed item for
  // each label, so one label never carries over into the next trial.
  for (const auto& [source, index] : targets) {
    const auto d = testing::parsed(source);
    for (const auto& label : hostile) {
      auto values = d.items[index].values;
      values.back() = label;  // the last property is a label in every kind here
      if (d.items[index].kind == ItemKind::Slice) values.front() = label;
      auto r = apply_operation(d, ApplyProperties{values, index});
      EXPECT_FALSE(r) << source << " accepted " << label << " as\n" << (r ? *r : "");
    }
  }
}

}  // namespace
}  // namespace diagram_editing

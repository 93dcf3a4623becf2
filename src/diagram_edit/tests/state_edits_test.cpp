/*
 * Pins down how state diagrams are read, edited and offered as choices. Most edit tests compare
 * the complete resulting source, so a lost comment, a changed indent or a wrong line ending fails
 * them as surely as a wrong statement. Operations address items by their index in the parsed
 * model: declared items come first in source order, and states that are merely mentioned in
 * transitions follow them. Refused edits are compared by their exact message.
 */
#include "diagram_edit/state_edits.h"
#include "diagram_edit/tests/test_util.h"
#include "diagram_model/choices.h"

namespace diagram_editing {
namespace {

using testing::parsed;
using testing::run_edit_cases;

// Parses into five items: 0 is Idle, 1 is Busy, 2 is Work, 3 is [*] --> Work and 4 is Idle -->
// Busy. The comment line is not an item, yet edits have to keep it. Adding or reordering lines
// here shifts the indices that the tests below rely on.
const std::string kComposite =
    "stateDiagram-v2\n"
    "    state \"Idle\" as Idle\n"
    "    %% keep\n"
    "    state \"Busy\" as Busy {\n"
    "        state \"Work\" as Work\n"
    "        [*] --> Work\n"
    "    }\n"
    "    Idle --> Busy : go\n";

TEST(StateModel, ReadsItemsContainersAndImplicitStates) {
  const auto d = parsed(
      "stateDiagram-v2\r\n    [*] --> A\r\n    state B <<choice>>\r\n    state C {\r\n        X --> [*] : done\r\n"
      "        note left of X\r\n            two\r\n            lines\r\n        end note\r\n    }\r\n");
  // Five items come from statements and two from states that are named without a declaration. The
  // four lines of the note make one item, and its text is joined with a plain newline although the
  // source uses CRLF.
  ASSERT_EQ(d.items.size(), 7u);
  EXPECT_EQ(d.items[0].values, (std::vector<std::string>{"Start / End", "A", "", ""}));
  EXPECT_EQ(d.items[1].values, (std::vector<std::string>{"B", "", "Choice"}));
  EXPECT_EQ(d.items[2].kind, ItemKind::CompositeState);
  EXPECT_EQ(d.source.substr(d.items[2].line_start, d.items[2].line_end - d.items[2].line_start).substr(0, 9), "    state");
  // The range of a composite runs from its opening line through the line ending after its closing
  // brace, so cutting that range takes the whole block.
  EXPECT_TRUE(d.source.substr(0, d.items[2].line_end).ends_with("    }\r\n"));
  EXPECT_EQ(d.items[3].parent, 2u);
  EXPECT_EQ(d.items[4].values, (std::vector<std::string>{"X", "Left", "two\nlines", "C"}));
  // Implicit states in order of mention: A at the top, X inside C.
  EXPECT_EQ(d.items[5].id, "A");
  EXPECT_FALSE(d.items[5].parent);
  EXPECT_EQ(d.items[6].id, "X");
  EXPECT_EQ(d.items[6].parent, 2u);
  // An implicit state has no line of its own: its indent is the one a declaration in its container
  // would have (8 inside C, which stands at 4), and its start is the end of the source.
  EXPECT_EQ(d.items[6].indent, 8u);
  EXPECT_EQ(d.items[6].line_start, d.source.size());
}

TEST(StateModel, Refusals) {
  // Each source breaks one rule, and the message must match exactly. Where a source could seem to
  // break several, the row also fixes which rule is reported.
  struct Case {
    std::string source;
    std::string error;
  } cases[] = {
      {"stateDiagram-v2\n    state A {\n", "Missing State header or unclosed composite state. Use Source."},
      {"%%{init: {}}%%\nstateDiagram-v2\n", "Use Source for these State header settings."},
      {"stateDiagram-v2\n    A --> B; B --> C\n", "Tabs, inline comments and multiple State statements use Source."},
      {"stateDiagram-v2\n    direction LR\n    direction TB\n", "Use one TB/BT/LR/RL direction per State container."},
      {"stateDiagram-v2\n    state A : text\n", "Composite states, notes and stereotypes use Source editing."},
      {"stateDiagram-v2\n    }\n", "Unexpected closing state brace."},
      {"stateDiagram-v2\n    state A <<fork>> {\n    }\n", "Special state kinds require a leaf state declaration."},
      {"stateDiagram-v2\n    state A\n    state C {\n        A --> B\n    }\n",
       "A transition must connect direct states in its own container. Use Source for cross-container references."},
      {"stateDiagram-v2\n    note right of A\n    x\n", "Unclosed State note. Add end note or use Source."},
      {"stateDiagram-v2\n    state \"A\" B\n", "Expected a named state. Use Source."},
  };
  for (const auto& c : cases) {
    // The failing source is streamed into both checks because the loop has no other trace of which
    // row it is on.
    auto r = parse_editable_diagram(c.source);
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(r.error(), c.error) << c.source;
  }
}

// The index in an operation counts parsed items, implicit states included: in "A --> B" the
// transition is 0, A is 1 and B is 2. An AddItem without an index works at the top level. With
// one, the new item joins the selected composite, or the container of the selected item, and lands
// before the closing brace.
TEST(StateEdits, Table) {
  // A state that would vanish with its last mention is declared explicitly. Deleting the
  // transition puts that declaration after the header, while changing the transition's end puts it
  // just before the changed line. A state that moves into a composite takes its [*] transition
  // along and both lines gain four spaces; transitions to sibling states block the move, since a
  // transition may not cross containers. Swapping with an unterminated last line must add the
  // missing line ending, or the two statements would run together.
  run_edit_cases({
      {"state goes after the header", "stateDiagram-v2\n    A --> B\n", AddItem{std::nullopt, ItemKind::State},
       "stateDiagram-v2\n    state \"New state\" as state\n    A --> B\n"},
      {"state inside a selected composite", kComposite, AddItem{1, ItemKind::State},
       "stateDiagram-v2\n    state \"Idle\" as Idle\n    %% keep\n    state \"Busy\" as Busy {\n"
       "        state \"Work\" as Work\n        [*] --> Work\n        state \"New state\" as state2\n    }\n"
       "    Idle --> Busy : go\n"},
      {"composite gets its closing line", "stateDiagram\n", AddItem{std::nullopt, ItemKind::CompositeState},
       "stateDiagram\n    state \"New composite\" as Composite {\n    }\n"},
      {"transition in an empty container goes to a new state", "stateDiagram-v2\n",
       AddItem{std::nullopt, ItemKind::Transition}, "stateDiagram-v2\n    [*] --> state : Event\n"},
      {"note on a selected transition attaches to the first state", kComposite, AddItem{3, ItemKind::StateNote},
       "stateDiagram-v2\n    state \"Idle\" as Idle\n    %% keep\n    state \"Busy\" as Busy {\n"
       "        state \"Work\" as Work\n        [*] --> Work\n        note right of Work : New note\n    }\n"
       "    Idle --> Busy : go\n"},
      {"note without states refused", "stateDiagram-v2\n    [*] --> [*]\n", AddItem{0, ItemKind::StateNote}, "",
       "Add or select a state before adding a note."},
      {"wrong kind refused", kComposite, AddItem{std::nullopt, ItemKind::Topic}, "", "Choose a State diagram item."},
      {"deleting a composite takes its block and transitions", kComposite, DeleteItem{1},
       "stateDiagram-v2\n    state \"Idle\" as Idle\n    %% keep\n"},
      {"deleting the only transition naming an implicit state declares it",
       "stateDiagram-v2\n    state A\n    A --> X\n", DeleteItem{1},
       "stateDiagram-v2\n    state \"X\" as X\n    state A\n"},
      {"move swaps with the neighbour, comment stays", kComposite, MoveItem{0, true},
       "stateDiagram-v2\n    state \"Busy\" as Busy {\n        state \"Work\" as Work\n        [*] --> Work\n    }\n"
       "    %% keep\n    state \"Idle\" as Idle\n    Idle --> Busy : go\n"},
      {"first sibling cannot move earlier", kComposite, MoveItem{0, false}, "", "Already at the end of this group."},
      {"implicit states have automatic order", "stateDiagram-v2\n    A --> B\n", MoveItem{1, false}, "",
       "Implicit states have automatic order. Edit the display name to declare this state first."},
      {"swapping the last line gives both a line ending", "stateDiagram-v2\n    state A\n    state B", MoveItem{1, false},
       "stateDiagram-v2\n    state B\n    state A\n"},
      {"indenting refused", kComposite, IndentItem{0, true}, "",
       "Choose Parent state to move a state between containers."},
      {"renaming an implicit state declares it after the header", "stateDiagram-v2\n    A --> B\n",
       ApplyProperties{{"Bee", "", "Normal"}, 2}, "stateDiagram-v2\n    state \"Bee\" as B\n    A --> B\n"},
      {"changing a transition end keeps the orphan declared", "stateDiagram-v2\r\n    state A\r\n    A --> X\r\n",
       ApplyProperties{{"A", "Start / End", "", ""}, 1},
       "stateDiagram-v2\r\n    state A\r\n    state \"X\" as X\r\n    A --> [*]\r\n"},
      {"moving a state into a composite carries its self transitions", 
       "stateDiagram-v2\n    state C {\n    }\n    state A\n    [*] --> A\n",
       ApplyProperties{{"A", "C", "Normal"}, 1},
       "stateDiagram-v2\n    state C {\n        state \"A\" as A\n        [*] --> A\n    }\n"},
      {"a state with sibling transitions cannot move", kComposite, ApplyProperties{{"Idle", "Busy", "Normal"}, 0}, "",
       "This state has transitions to siblings in its current container. Remove or reconnect those transitions before "
       "moving it."},
      {"a composite cannot go inside itself", kComposite, ApplyProperties{{"Busy", "Busy"}, 1}, "",
       "A state cannot be placed inside itself or its descendants."},
      {"unknown container", kComposite, ApplyProperties{{"Idle", "Nope", "Normal"}, 0}, "",
       "Choose an existing composite state or None."},
      {"hostile display name refused", kComposite, ApplyProperties{{"a\" as B", "", "Normal"}, 0}, "",
       "Use an ASCII state ID and a nonempty display name without Mermaid delimiters."},
      {"note text with end note refused", "stateDiagram-v2\n    state A\n    note right of A : x\n",
       ApplyProperties{{"A", "Right", "a\nend note", ""}, 1}, "",
       "Use nonempty note lines without HTML, backslashes, indentation or 'end note'."},
  });
}

TEST(StateEdits, ConnectedStateAndGroups) {
  const auto d = parsed(kComposite);
  // The new state and the transition to it both go into Busy, the container of the selected Work.
  // The second part of the result is the index of the new state in the new source, which is why
  // that source is parsed again before the index is used.
  auto added = add_connected_node(d, 2);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->first,
            "stateDiagram-v2\n    state \"Idle\" as Idle\n    %% keep\n    state \"Busy\" as Busy {\n"
            "        state \"Work\" as Work\n        [*] --> Work\n        state \"New state\" as state2\n"
            "        Work --> state2\n    }\n    Idle --> Busy : go\n");
  EXPECT_EQ(parsed(added->first).items[added->second].id, "state2");
  EXPECT_EQ(item_group_size(d, 1), 4u);  // Busy, Work, [*] --> Work, Idle --> Busy
  // A transition is a group of one; the states at its ends stay.
  EXPECT_EQ(item_group_size(d, 3), 1u);
}

TEST(StateEdits, ReconnectTransition) {
  // Items 0 to 2 are the states A, B and F, and items 3 to 5 the transitions. The flag picks the
  // end to change, true for the source and false for the target, and the last argument is the
  // index of the state to attach.
  const auto d = parsed("stateDiagram-v2\n    state A\n    state B\n    state F <<fork>>\n    A --> B\n    F --> A\n    B --> A\n");
  // Attaching the end it already has is accepted as an edit without effect: the text stays the
  // same and each item maps to its own index.
  auto same = reconnect_transition(d, 3, false, 1);
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->first, d.source);
  EXPECT_EQ(same->second, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  auto moved = reconnect_transition(d, 3, false, 2);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->first, "stateDiagram-v2\n    state A\n    state B\n    state F <<fork>>\n    A --> F\n    F --> A\n    B --> A\n");
  EXPECT_EQ(reconnect_transition(d, 4, false, 2).error(), "A special state cannot connect to itself.");
  // Changing F --> A to start at B would repeat item 5, B --> A.
  EXPECT_EQ(reconnect_transition(d, 4, true, 1).error(), "A transition between these states already exists.");
  EXPECT_EQ(reconnect_transition(d, 0, true, 2).error(), "Select a State transition.");
  EXPECT_TRUE(reconnect_transition(d, 3, false, 0));  // a normal state may loop to itself
}

TEST(StateChoices, ContainersAndEnds) {
  const auto d = parsed(kComposite);
  // Busy is the only composite and cannot be its own parent, so just the blank choice for the top
  // level remains.
  EXPECT_EQ(property_choices(d, 1, 1), (std::vector<std::string>{""}));
  EXPECT_EQ(property_choices(d, 0, 1), (std::vector<std::string>{"", "Busy"}));
  EXPECT_EQ(property_choices(d, 3, 0), (std::vector<std::string>{"Start / End", "Work"}));
  // Item 4 stands at the top level, but the container typed in the last value is Busy, so the ends
  // offered are the states of Busy.
  EXPECT_EQ(choice_property_options(d, 4, 0, {"Idle", "Busy", "go", "Busy"}),
            (std::vector<std::string>{"Start / End", "Work"}));
  // A container name that matches nothing offers no ends at all, not even "Start / End".
  EXPECT_TRUE(choice_property_options(d, 4, 0, {"Idle", "Busy", "go", "Nope"}).empty());
}

}  // namespace
}  // namespace diagram_editing

/*
 * Covers Sequence diagrams from parsing through edits to the helpers that track items across an
 * edit. Participants that only messages mention become implicit items after all the statements,
 * with no source line of their own. Many expectations follow from that: an edit that could change
 * their order or make one vanish first writes declarations for them, called pinning here. The
 * tables compare exact sources or error texts, while the later tests check the maps from new item
 * positions to old ones and the functions that work on sets of selected indices.
 */
#include "diagram_edit/sequence_edits.h"
#include "diagram_edit/tests/test_util.h"
#include "diagram_model/sequence_items.h"

namespace diagram_editing {
namespace {

using testing::parsed;
using testing::run_edit_cases;

// Items 0 and 1 are the messages, 2 and 3 the implicit A and B, in order of first mention. Rows
// that select 2 or 3 therefore act on participants for which the source has no line.
const std::string kImplicit = "sequenceDiagram\n    A->>B: hi\n    %% keep\n    B-->>A: back\n";
// The items are A = 0, B = 1, loop = 2, ping = 3, its end = 4, alt = 5, yes = 6, else = 7, no = 8
// and the last end = 9. Dividers and end lines take indices too, so adding a line here shifts the
// selections below. Both participants are declared, so edits to this source have nothing to pin.
const std::string kLoop =
    "sequenceDiagram\n"
    "    participant A\n"
    "    participant B\n"
    "    loop Every minute\n"
    "        A->>B: ping\n"
    "    end\n"
    "    alt ok\n"
    "        B->>A: yes\n"
    "    else no\n"
    "        B-xA: no\n"
    "    end\n";

// A divider acts as a parent: the deactivation belongs to option (6), not to critical (4). Block
// ends are exclusive, so critical, whose end line is item 8, gives 9, while the option branch
// stops before that line and gives 8. The "+" in the arrow is read as a separate activation value,
// and a rebuilt statement drops the quotes around an alias.
TEST(SequenceModel, ReadsStatementsBlocksAndImplicitParticipants) {
  const auto d = parsed(
      "sequenceDiagram\n    actor U as \"User One\"\n    autonumber 10 5\n    U->>+S: call\n    Note over U,S: both\n"
      "    critical lock\n        S--)U\n    option late\n        deactivate S\n    end\n");
  // Nine statements below the header plus the implicit S make ten. S is mentioned in item 2 but
  // stored last, so the indices of written statements match their order in the source. The count
  // is asserted first because the lines below index up to 9.
  ASSERT_EQ(d.items.size(), 10u);
  EXPECT_EQ(d.items[0].values, (std::vector<std::string>{"User One", "Actor"}));
  EXPECT_EQ(d.items[1].values, (std::vector<std::string>{"On", "10", "5"}));
  EXPECT_EQ(d.items[2].values, (std::vector<std::string>{"U", "S", "Solid arrow", "call", "Activate target"}));
  EXPECT_EQ(d.items[3].values, (std::vector<std::string>{"Over", "U", "S", "both"}));
  EXPECT_EQ(d.items[5].values, (std::vector<std::string>{"S", "U", "Dashed line", "", "None"}));
  EXPECT_EQ(d.items[5].parent, 4u);
  EXPECT_EQ(d.items[6].extra, "option");
  EXPECT_EQ(d.items[7].parent, 6u);
  EXPECT_EQ(d.items[9].kind, ItemKind::Participant);  // S, implicit
  EXPECT_EQ(d.items[9].id, "S");
  EXPECT_EQ(sequence_block_end(d, 4), 9u);
  EXPECT_EQ(sequence_block_end(d, 6), 8u);
  EXPECT_EQ(item_statement(d.items[2]), "U->>+S: call");
  EXPECT_EQ(item_statement(d.items[0]), "actor U as User One");
}

TEST(SequenceModel, Refusals) {
  struct Case {
    std::string source;
    std::string error;
  } cases[] = {
      {"sequenceDiagram\n    A->>B\n    participant C\n",
       "Declare participants before messages and notes for visual editing. The source is preserved."},
      {"sequenceDiagram\n    loop x\n        A->>B\n    else y\n    end\n", "Loop, opt and break blocks cannot contain branches."},
      {"sequenceDiagram\n    alt x\n        A->>B\n    and y\n    end\n",
       "Use else inside alt, and inside par, and option inside critical."},
      {"sequenceDiagram\n    loop x\n        A->>B\n", "A Sequence block is missing end. Use Source to close it."},
      {"sequenceDiagram\n    end\n", "An end has no matching block."},
      {"sequenceDiagram\n    Note over Z: lost\n",
       "Declare note participants or introduce them in a message first. Use Source to correct the missing participant."},
      {"sequenceDiagram\n    autonumber 4294967295 1\n    A->>B\n",
       "Message numbering exceeds the supported range. Reduce the start or step."},
      {"sequenceDiagram\n    Note left of A,B: two\n    A->>B\n",
       "Line 2: Choose valid Sequence properties: participant IDs, a supported arrow or note position, one-line text and "
       "nonnegative numbering with a positive step. Advanced syntax remains in Source."},
      {"sequenceDiagram\n    A=>B\n", "Line 2: This Sequence statement uses Source editing. Original source is preserved."},
  };
  // ASSERT_FALSE ends the test at the first source that parses, so error() is read only from a
  // failed result.
  for (const auto& c : cases) {
    auto r = parse_editable_diagram(c.source);
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(r.error(), c.error) << c.source;
  }
}

// Pinning explains several rows. A new participant written above the messages would come before
// the implicit A and B, so these are declared first. Swapping the two messages would make B the
// first one mentioned, and deleting the only message to C would lose C. Selecting a block header
// inserts just inside it, while selecting a message inserts after it. Deleting B takes its
// messages but leaves the emptied blocks standing. Changing alt to par must also turn else into
// and, since each block kind accepts only its own divider.
TEST(SequenceEdits, Table) {
  run_edit_cases({
      {"participant pins the implicit ones first", kImplicit, AddItem{std::nullopt, ItemKind::Participant},
       "sequenceDiagram\n    participant A as A\n    participant B as B\n    participant participant as New participant\n"
       "    A->>B: hi\n    %% keep\n    B-->>A: back\n"},
      {"message without participants refused", "sequenceDiagram\n", AddItem{std::nullopt, ItemKind::Message}, "",
       "Add a participant before a message."},
      {"second title refused", "sequenceDiagram\n    title T\n", AddItem{std::nullopt, ItemKind::Title}, "",
       "This diagram already has a title."},
      {"note after a message inside a loop", kLoop, AddItem{3, ItemKind::Note},
       "sequenceDiagram\n    participant A\n    participant B\n    loop Every minute\n        A->>B: ping\n"
       "        Note over A: New note\n    end\n    alt ok\n        B->>A: yes\n    else no\n        B-xA: no\n    end\n"},
      {"note first inside a selected loop", kLoop, AddItem{2, ItemKind::Note},
       "sequenceDiagram\n    participant A\n    participant B\n    loop Every minute\n        Note over A: New note\n"
       "        A->>B: ping\n    end\n    alt ok\n        B->>A: yes\n    else no\n        B-xA: no\n    end\n"},
      {"numbering before the first interaction", kLoop, AddItem{std::nullopt, ItemKind::Numbering},
       "sequenceDiagram\n    participant A\n    participant B\n    autonumber 1 1\n    loop Every minute\n"
       "        A->>B: ping\n    end\n    alt ok\n        B->>A: yes\n    else no\n        B-xA: no\n    end\n"},
      {"branch goes before the block end", kLoop, AddItem{8, ItemKind::Branch},
       "sequenceDiagram\n    participant A\n    participant B\n    loop Every minute\n        A->>B: ping\n    end\n"
       "    alt ok\n        B->>A: yes\n    else no\n        B-xA: no\n    else Condition\n    end\n"},
      {"branch in a loop refused", kLoop, AddItem{3, ItemKind::Branch}, "", "Choose alt, par or critical to add a branch."},
      {"block wraps the selected message", kImplicit, AddItem{1, ItemKind::Block},
       "sequenceDiagram\n    A->>B: hi\n    %% keep\n    alt Condition\n        B-->>A: back\n    end\n"},
      {"deleting the only message of C keeps C declared", "sequenceDiagram\n    A->>B: x\n    A->>C: y\n",
       DeleteItem{1}, "sequenceDiagram\n    participant A as A\n    participant B as B\n    participant C as C\n    A->>B: x\n"},
      {"deleting a participant takes its messages", kLoop, DeleteItem{1},
       "sequenceDiagram\n    participant A\n    loop Every minute\n    end\n    alt ok\n    else no\n    end\n"},
      {"end cannot be deleted", kLoop, DeleteItem{4}, "", "Select the block header to delete the whole block."},
      {"first participant cannot move earlier", kLoop, MoveItem{0, false}, "", "Already first in this group."},
      {"moving an implicit participant declares all", kImplicit, MoveItem{2, true},
       "sequenceDiagram\n    participant B as B\n    participant A as A\n    A->>B: hi\n    %% keep\n    B-->>A: back\n"},
      {"blocks swap whole, pinning nothing when all are declared", kLoop, MoveItem{2, true},
       "sequenceDiagram\n    participant A\n    participant B\n    alt ok\n        B->>A: yes\n    else no\n"
       "        B-xA: no\n    end\n    loop Every minute\n        A->>B: ping\n    end\n"},
      {"a divider does not move", kLoop, MoveItem{7, true}, "",
       "Move messages, notes, activations or whole blocks. Branch dividers stay attached to their block."},
      {"moving a message pins implicit participants", kImplicit, MoveItem{1, false},
       "sequenceDiagram\n    participant A as A\n    participant B as B\n    B-->>A: back\n    %% keep\n    A->>B: hi\n"},
      {"a message goes into the block before it", "sequenceDiagram\n    participant A\n    loop x\n        A->>A\n    end\n    A->>A: in\n",
       IndentItem{4, true}, "sequenceDiagram\n    participant A\n    loop x\n        A->>A\n        A->>A: in\n    end\n"},
      {"out of a nested block lands after its end", kLoop, IndentItem{8, false},
       "sequenceDiagram\n    participant A\n    participant B\n    loop Every minute\n        A->>B: ping\n    end\n"
       "    alt ok\n        B->>A: yes\n    else no\n    end\n    B-xA: no\n"},
      {"already outside", kLoop, IndentItem{2, false}, "", "This item is already outside all blocks."},
      {"previous item must be a block", kImplicit, IndentItem{1, true}, "", "The previous item must be a block."},
      {"alt to par rewrites its dividers", kLoop, ApplyProperties{{"par", "ok"}, 5},
       "sequenceDiagram\n    participant A\n    participant B\n    loop Every minute\n        A->>B: ping\n    end\n"
       "    par ok\n        B->>A: yes\n    and no\n        B-xA: no\n    end\n"},
      {"a block with dividers cannot become a loop", kLoop, ApplyProperties{{"loop", "ok"}, 5}, "",
       "Remove branches before changing this block to loop, opt or break."},
      {"relabelling an implicit participant declares it", kImplicit, ApplyProperties{{"Bob", "Participant"}, 3},
       "sequenceDiagram\n    participant A as A\n    participant B as Bob\n    A->>B: hi\n    %% keep\n    B-->>A: back\n"},
      {"same values return the source", kImplicit, ApplyProperties{{"B", "Participant"}, 3}, kImplicit},
      {"message text with a statement break refused", kImplicit,
       ApplyProperties{{"A", "B", "Solid arrow", "hi; A->>C", "None"}, 0}, "",
       "Choose valid Sequence properties: participant IDs, a supported arrow or note position, one-line text and "
       "nonnegative numbering with a positive step. Advanced syntax remains in Source."},
      {"index past the list", kImplicit, DeleteItem{42}, "", "Select an item first."},
  });
}

// Without a recipient, the call on A (2) adds a participant. A and B are pinned above it, so they
// move from old positions 2 and 3 to 0 and 1. The map is indexed by new position and yields the
// old one, and the added item has no old position, so its entry is empty.
TEST(SequenceEdits, CanvasAdditionsMapItems) {
  const auto d = parsed(kImplicit);
  auto p = add_sequence_item(d, 2, std::nullopt);
  ASSERT_TRUE(p) << p.error();
  const auto np = parsed(p->source);
  EXPECT_EQ(np.items[p->added_index].id, "participant");
  EXPECT_EQ(p->item_map[0], 2u);  // A
  EXPECT_EQ(p->item_map[1], 3u);  // B
  EXPECT_FALSE(p->item_map[p->added_index]);

  // With a recipient, the selected participant is the sender: index 3 is B, so the new line reads
  // B->>A and goes at the end. The recipient is given by id and must exist, and index 0 is refused
  // because it is a message.
  auto m = add_sequence_item(d, 3, "A");
  ASSERT_TRUE(m) << m.error();
  EXPECT_TRUE(m->source.ends_with("    B->>A: New message\n")) << m->source;
  EXPECT_EQ(add_sequence_item(d, 3, "Z").error(), "Choose an existing recipient participant.");
  EXPECT_EQ(add_sequence_item(d, 0, std::nullopt).error(), "Select a Sequence participant first.");

  // The function matches the old items against an edited source and separates two failures. The
  // first source keeps both messages but sends one to C, which counts as changed items; the second
  // drops a message, which counts as items not preserved.
  EXPECT_EQ(map_sequence_items(d.items, "sequenceDiagram\n    A->>C: hi\n    B-->>A: back\n").error(),
            "The Sequence items changed. Reopen the edit.");
  EXPECT_EQ(map_sequence_items(d.items, "sequenceDiagram\n    A->>B: hi\n").error(),
            "The edit must preserve every Sequence item.");
}

// Selections may mix messages and participants. Of {0, 2} only the message has a line, so one
// deletion results. Participants that are declared yield no implicit items. From {1, 2, 3} the
// message is passed over and 3 is excluded by the last argument, which leaves A. The replacement
// is given for index 3 and comes back second, in the place of B. In the cloned message, value 3 is
// the text.
TEST(SequenceEdits, SelectionFunctions) {
  const auto d = parsed(kImplicit);  // two messages, then implicit A and B
  EXPECT_EQ(sequence::line_deletions_for(d, {0, 2}).size(), 1u);
  const auto declared = parsed("sequenceDiagram\n    participant A as Ann\n    participant B\n    A->>B: hi\n    B-->>A: back\n");
  EXPECT_TRUE(sequence::implicit_items_of(declared, declared, {0, 1}).empty());
  const auto items = sequence::implicit_items_of(d, d, {1, 2, 3}, {3});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "A");
  EditableItem renamed = d.items[3];
  renamed.values[0] = "Bee";
  const auto replaced = sequence::implicit_items_at(d, d, {2, 3}, 3, renamed);
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[1].values[0], "Bee");
  EXPECT_EQ(sequence::clone_items_at(d, {1}).front().values[3], "back");
}

}  // namespace
}  // namespace diagram_editing

/*
 * Makes tracked edits in a fake window, then rejects or accepts them and compares blocks, source
 * text, review state and undo history with what they should be. Most tests start from
 * tracking_window, and the broad ones run the shared edit_scripts, with a new window for each
 * script. Reject and accept take a position in state.changes, and that list shrinks as changes are
 * settled, so the loops look at it again on each round. The last tests call the list-level restore
 * and the pruning step directly, without a window.
 */
#include "review/changes.h"

#include <gtest/gtest.h>

#include <functional>

#include "nuv_document/lib.h"
#include "review/list_indent.h"
#include "review/tests/fake_window.h"
#include "review/tracking.h"

namespace review {
namespace {

namespace nd = nuv_document;
using testing::FakeWindow;

// Block texts leave out the Markdown marks: block 1 reads "Alpha one." although its source has
// asterisks. A reject that rebuilt the source from text alone would lose them, and the exact
// scripts would notice.
constexpr std::string_view kDoc =
    "---\ntitle: Notes\n---\n# Title\n\nAlpha *one*.\n\nBeta two.\n\n- item a\n- item b\n\nGamma three.\n";

// Tracking is off by default, so a single toggle turns it on. Edits have to come after this call
// to be recorded as changes.
FakeWindow tracking_window(std::string_view markdown = kDoc) {
  FakeWindow w = FakeWindow::open(std::string(markdown));
  w.name = "Rita";
  toggle_change_tracking(w.review, w);
  return w;
}

nd::BlockData paragraph(std::string text) {
  nd::BlockData b;
  b.text = std::move(text);
  return b;
}

using Script = std::function<void(FakeWindow&)>;

struct ScriptCase {
  std::string name;
  Script edit;
  // Only text edits: rejecting them all gives back the very bytes. (Removing
  // and re-inserting a block may leave other blank lines or list markers
  // between the blocks; the blocks are the same.)
  bool exact = false;
};

// Edits inside and across tracked blocks of kDoc (blocks: 0 heading,
// 1 "Alpha one.", 2 "Beta two.", 3 "item a", 4 "item b", 5 "Gamma three.").
std::vector<ScriptCase> edit_scripts() {
  return {
      {"typing in one block", [](FakeWindow& w) { w.type_text(2, "Beta two and more."); }, true},
      {"typing twice in styled text",
       [](FakeWindow& w) {
         // The second edit hits a block that already has a pending change. Rejecting must still
         // lead back to the text before the first edit, styles included.
         w.type_text(1, "Alpha one!");
         w.type_text(1, "Alpha");
       },
       true},
      {"replacing across three blocks",
       [](FakeWindow& w) {
         w.type_text(1, "A");
         w.type_text(2, "B");
         w.type_text(5, "G");
       },
       true},
      {"deleting a block", [](FakeWindow& w) { w.delete_block(2); }},
      {"deleting the last block", [](FakeWindow& w) { w.delete_block(5); }},
      {"deleting two neighbours",
       [](FakeWindow& w) {
         // The same index twice removes two neighbours, because "Beta two." moves up to 1 once
         // "Alpha one." is gone. Both deletions then wait at the same place.
         w.delete_block(1);
         w.delete_block(1);
       }},
      {"editing then deleting a block",
       [](FakeWindow& w) {
         w.type_text(2, "Beta changed.");
         w.delete_block(2);
       }},
      {"inserting a block", [](FakeWindow& w) { w.insert_block(3, paragraph("Inserted words")); }},
      {"editing a list item", [](FakeWindow& w) { w.type_text(4, "item B"); }, true},
      {"merging two paragraphs", [](FakeWindow& w) { w.merge_into_previous(2); }},
      {"mixed edits",
       [](FakeWindow& w) {
         // The Gamma change starts at block 5, goes to 6 when "Lead" is inserted at 1, and returns
         // to 5 when block 3 is deleted. After the insertion, block 3 is "Beta two.".
         w.type_text(5, "Gamma 3.");
         w.insert_block(1, paragraph("Lead"));
         w.delete_block(3);
         w.type_text(1, "Lead paragraph");
       }},
  };
}

TEST(RejectTrackedChange, RejectingEveryChangeRestoresTheOriginalDocument) {
  const std::vector<nd::BlockData> original = testing::parse_blocks(kDoc);
  for (const ScriptCase& c : edit_scripts()) {
    FakeWindow w = tracking_window();
    c.edit(w);
    ASSERT_FALSE(w.review.state.changes.empty()) << c.name;
    // Settle the newest change first, as a reviewer undoing the edits would.
    while (!w.review.state.changes.empty()) {
      // The size is read again on each round because one reject may settle more than one change.
      // The check below that the list got shorter also keeps a reject that does nothing from
      // looping forever.
      std::size_t before = w.review.state.changes.size();
      reject_tracked_change(w.review, w, before - 1);
      ASSERT_EQ(w.status, kChangeRejected) << c.name;
      ASSERT_LT(w.review.state.changes.size(), before) << c.name;
    }
    EXPECT_EQ(w.blocks, original) << c.name;
    // Parsing the Markdown again proves that the source was restored too, not just the block list
    // in memory.
    EXPECT_EQ(testing::parse_blocks(w.markdown()), original) << c.name;
    if (c.exact) {
      ASSERT_TRUE(w.source) << c.name;
      EXPECT_EQ(*w.source, kDoc) << c.name;
    }
    EXPECT_FALSE(w.review.fields.show_change_cards) << c.name;
    // With nothing pending, the snapshot must match the document, since the next tracked edit
    // takes its original from there.
    EXPECT_EQ(w.review.state.block_snapshot, w.blocks) << c.name;
  }
}

// Order matters where two deletions share a place. With both neighbours waiting at 1, bringing
// back "Alpha one." first must push the other deletion to 2, or "Beta two." would return in front
// of it.
TEST(RejectTrackedChange, RejectingTheOldestChangeFirstAlsoRestoresTheDocument) {
  const std::vector<nd::BlockData> original = testing::parse_blocks(kDoc);
  for (const ScriptCase& c : edit_scripts()) {
    if (c.name == "mixed edits") continue;  // a later insertion moved the earlier edits
    FakeWindow w = tracking_window();
    c.edit(w);
    while (!w.review.state.changes.empty()) reject_tracked_change(w.review, w, 0);
    EXPECT_EQ(w.blocks, original) << c.name;
  }
}

TEST(AcceptTrackedChange, AcceptingEveryChangeKeepsTheTextAndDropsTheEntries) {
  for (const ScriptCase& c : edit_scripts()) {
    FakeWindow w = tracking_window();
    c.edit(w);
    // Copied after the edits and before the first accept, so any block that accepting alters shows
    // up as a difference.
    const std::vector<nd::BlockData> edited = w.blocks;
    std::size_t undo_steps = w.undo_stack.size();
    while (!w.review.state.changes.empty()) {
      accept_tracked_change(w.review, w, 0);
      ASSERT_EQ(w.status, kChangeAccepted) << c.name;
    }
    EXPECT_EQ(w.blocks, edited) << c.name;
    std::string text = w.markdown();
    // Neither kDoc nor the scripts contain this word, so finding it would mean that a change entry
    // was left in the front matter.
    EXPECT_EQ(text.find("revision"), std::string::npos) << c.name;
    EXPECT_EQ(testing::parse_blocks(text), edited) << c.name;
    EXPECT_GT(w.undo_stack.size(), undo_steps) << c.name;
    EXPECT_FALSE(w.review.fields.show_change_cards) << c.name;
  }
}

TEST(AcceptTrackedChange, AcceptingOneLeavesTheOthersPending) {
  FakeWindow w = tracking_window();
  w.type_text(1, "A");
  w.type_text(2, "B");
  // Switched on by hand to show that the cards stay visible while a change is pending. The tests
  // that settle every change expect them to be off at the end.
  w.review.fields.show_change_cards = true;
  // Only the text from the heading on is compared, because the front matter above it holds the
  // change entries and is expected to differ after an accept.
  std::string body_before = w.markdown().substr(w.markdown().find("# Title"));
  accept_tracked_change(w.review, w, 0);
  ASSERT_EQ(w.review.state.changes.size(), 1u);
  EXPECT_EQ(w.review.state.changes[0].block, 2u);
  EXPECT_TRUE(w.review.fields.show_change_cards);
  EXPECT_EQ(w.markdown().substr(w.markdown().find("# Title")), body_before);
  EXPECT_EQ(w.history_current, w.capture());
}

// Each case starts from one pending Modified change on block 2, spoils one condition, and expects
// the given status with no other effect.
TEST(SettlingChanges, RefusalsChangeNothing) {
  struct Case {
    std::string name;
    std::function<void(FakeWindow&)> setup;
    std::function<void(FakeWindow&)> act;
    std::string status;
  };
  const Case cases[] = {
      {"plain document accept", [](FakeWindow& w) { w.path = "doc.md"; },
       [](FakeWindow& w) { accept_tracked_change(w.review, w, 0); }, std::string(kSaveBeforeAccepting)},
      {"plain document reject", [](FakeWindow& w) { w.path = "doc.md"; },
       [](FakeWindow& w) { reject_tracked_change(w.review, w, 0); }, std::string(kSaveBeforeRejecting)},
      {"gate refuses reject", [](FakeWindow& w) { w.gate_open = false; },
       [](FakeWindow& w) { reject_tracked_change(w.review, w, 0); },
       "Rejecting changes is disabled while reading. Unlock beside the filename to edit."},
      {"index out of range", [](FakeWindow&) {}, [](FakeWindow& w) { reject_tracked_change(w.review, w, 5); }, ""},
      {"invalid annotation",
       [](FakeWindow& w) { w.review.state.changes[0].original = "nuv-block:sideways|Beta"; },
       [](FakeWindow& w) { reject_tracked_change(w.review, w, 0); }, std::string(kSnapshotInvalid)},
      {"block of a modified change is missing", [](FakeWindow& w) { w.review.state.changes[0].block = 40; },
       [](FakeWindow& w) { reject_tracked_change(w.review, w, 0); }, std::string(kBlockMissing)},
      {"block of an inserted change is missing",
       [](FakeWindow& w) {
         // kDoc has blocks 0 to 5, so 6 is the first index past the end. An Inserted change there
         // is refused, whereas a Deleted change past the end is appended.
         w.review.state.changes[0].block = 6;
         w.review.state.changes[0].kind = TrackedChangeKind::Inserted;
       },
       [](FakeWindow& w) { reject_tracked_change(w.review, w, 0); }, std::string(kBlockMissing)},
  };
  for (const Case& c : cases) {
    FakeWindow w = tracking_window();
    w.type_text(2, "Beta changed.");
    // Cleared so that the out-of-range case, which expects an empty status, shows that the reject
    // itself wrote none.
    w.status.clear();
    c.setup(w);
    // Captured after the setup, so the spoiled condition belongs to the expected state and only
    // the refused action can cause a difference.
    testing::Snapshot before = w.capture();
    std::size_t undo_steps = w.undo_stack.size();
    c.act(w);
    EXPECT_EQ(w.status, c.status) << c.name;
    EXPECT_EQ(w.capture(), before) << c.name;
    EXPECT_EQ(w.undo_stack.size(), undo_steps) << c.name;
  }
}

// Rejecting an insertion normally removes the block, but here that would leave the document with
// none, so an empty block takes its place.
TEST(RejectTrackedChange, TheOnlyBlockGoesBackToAnEmptyParagraph) {
  FakeWindow w = tracking_window("Solo\n");
  w.type_text(0, "Solo");  // nothing to record
  w.review.state.changes.push_back(
      {nd::write_block_annotation(w.blocks[0]), std::nullopt, 0, TrackedChangeKind::Inserted});
  reject_tracked_change(w.review, w, 0);
  EXPECT_EQ(w.status, kChangeRejected);
  ASSERT_EQ(w.blocks.size(), 1u);
  EXPECT_EQ(w.blocks[0], nd::BlockData{});
  EXPECT_TRUE(w.review.state.changes.empty());
}

TEST(RejectTrackedChange, ADeletionPastTheEndIsAppended) {
  FakeWindow w = tracking_window();
  // Place 99 lies far beyond the six blocks, so the restored block becomes the last one, at index
  // 6, and a blank line separates it from the text before it.
  w.review.state.changes.push_back(
      {nd::write_block_annotation(paragraph("Tail words")), std::nullopt, 99, TrackedChangeKind::Deleted});
  reject_tracked_change(w.review, w, 0);
  ASSERT_EQ(w.blocks.size(), 7u);
  EXPECT_EQ(w.blocks.back().text, "Tail words");
  EXPECT_TRUE(w.source->starts_with(std::string(kDoc) + "\nTail words\n")) << *w.source;
}

TEST(RejectTrackedChange, TwoDeletionsAtOnePlaceComeBackInTheirOrder) {
  FakeWindow w = tracking_window();
  w.delete_block(2);  // "Beta two." (X)
  w.delete_block(2);  // "item a" (Y)
  ASSERT_EQ(w.review.state.changes.size(), 2u);
  // Both deletions wait at place 2. After "item a" returns there, the older one must stay at 2
  // instead of moving to 3, or "Beta two." would come back behind "item a".
  reject_tracked_change(w.review, w, 1);
  EXPECT_EQ(w.blocks[2].text, "item a");
  EXPECT_EQ(w.review.state.changes[0].block, 2u);
  reject_tracked_change(w.review, w, 0);
  EXPECT_EQ(w.blocks[2].text, "Beta two.");
  EXPECT_EQ(w.blocks[3].text, "item a");
  EXPECT_EQ(w.blocks, testing::parse_blocks(kDoc));
  // Only the stretch between the neighbours was rewritten.
  EXPECT_TRUE(w.source->starts_with("---\ntitle: Notes\n---\n# Title\n\nAlpha *one*.\n")) << *w.source;
  EXPECT_TRUE(w.source->ends_with("- item b\n\nGamma three.\n")) << *w.source;
}

// An original without an annotation carries only text. The heading level therefore comes from the
// current block, and the style ranges go because they described the replaced text.
TEST(RejectTrackedChange, APlainTextOriginalKeepsTheBlockTypeAndDropsStyles) {
  FakeWindow w = tracking_window("---\nk: v\n---\n## Heading with *style*\n\nBody\n");
  w.review.state.changes.push_back({"Old heading", std::nullopt, 0, TrackedChangeKind::Modified});
  reject_tracked_change(w.review, w, 0);
  EXPECT_EQ(w.status, kChangeRejected);
  EXPECT_EQ(w.blocks[0].block_type, nd::BlockType::heading(2));
  EXPECT_EQ(w.blocks[0].text, "Old heading");
  EXPECT_TRUE(w.blocks[0].ranges.empty());
  EXPECT_EQ(*w.source, "---\nk: v\n---\n## Old heading\n\nBody\n");
  EXPECT_EQ(w.content_set, std::vector<std::size_t>{0});
}

TEST(RejectTrackedChange, AListItemGetsItsLevelBackBeforeItsText) {
  const std::string doc = "---\nk: v\n---\n- a\n  - b\n- c\n- d\n";
  FakeWindow w = tracking_window(doc);
  w.type_text(2, "c edited");
  // Two indents take c from level 0 to 2, below b. They add no second change, since the block
  // already has one holding its original, so a single reject has to undo both the level and the
  // text.
  w.indent_block(2, true);
  w.indent_block(2, true);
  ASSERT_EQ(w.blocks[2].block_type.indent, 2u);
  ASSERT_EQ(w.review.state.changes.size(), 1u);
  reject_tracked_change(w.review, w, 0);
  EXPECT_EQ(w.status, kChangeRejected);
  EXPECT_EQ(*w.source, doc);
  EXPECT_EQ(w.blocks, testing::parse_blocks(doc));
  EXPECT_EQ(w.blocks[1].text, "b");
  EXPECT_EQ(w.blocks[3].text, "d");
}

TEST(RejectTrackedChange, AChangeThatTheLevelRestoreSettlesIsPruned) {
  const std::string doc = "---\nk: v\n---\n- a\n- b\n  - c\n- d\n";
  FakeWindow w = tracking_window(doc);
  w.indent_block(1, true);  // b and its child c move one level deeper
  ASSERT_EQ(w.review.state.changes.size(), 2u);
  // Lifting b back takes its child c along. That leaves c's own change with nothing to undo, so
  // rejecting index 0 empties the whole list.
  reject_tracked_change(w.review, w, 0);
  EXPECT_TRUE(w.review.state.changes.empty());
  EXPECT_EQ(*w.source, doc);
  EXPECT_EQ(w.type_set, std::vector<std::size_t>{2});
}

TEST(RejectTrackedChange, ASourceThatNoLongerMatchesTheBlocksIsRefused) {
  FakeWindow w = tracking_window("- a\n- b\n");
  w.indent_block(1, true);
  ASSERT_EQ(w.review.state.changes.size(), 1u);
  // The source now has three items while the window still holds two blocks. Moving list lines by
  // block index could then hit the wrong line, so the reject must stop before it changes anything.
  w.source = "- a\n- b\n- extra\n";
  testing::Snapshot before = w.capture();
  reject_tracked_change(w.review, w, 0);
  EXPECT_EQ(w.status, std::string(kRangeUnsafe) + "list blocks no longer match their Markdown source");
  EXPECT_EQ(w.status_kind, StatusKind::Error);
  EXPECT_EQ(w.capture(), before);
}

TEST(RejectTrackedChange, UndoBringsBackTheBlockTheSourceAndTheChange) {
  FakeWindow w = tracking_window();
  w.type_text(2, "Beta changed.");
  testing::Snapshot edited = w.capture();
  // One undo has to bring back all of it: the edited block, its source and the pending change.
  reject_tracked_change(w.review, w, 0);
  ASSERT_EQ(w.blocks[2].text, "Beta two.");
  w.undo();
  EXPECT_EQ(w.capture(), edited);
}

TEST(RestoreListIndentation, NothingToDoUnlessBothAreListItemsAtOtherLevels) {
  std::vector<nd::BlockData> current = testing::parse_blocks("- a\n- b\n\nText\n");
  std::vector<nd::BlockData> working = current;
  EXPECT_TRUE(std::holds_alternative<list_indent::NothingToDo>(
      list_indent::restore_list_indentation("- a\n- b\n\nText\n", current, working, 1, nd::kAlignedMode)));
  // Block 2 is the paragraph "Text" in `current` and a list item only in `working`, so there is no
  // list level to restore from.
  working[2].block_type = nd::BlockType::bullet_list(1);
  EXPECT_TRUE(std::holds_alternative<list_indent::NothingToDo>(
      list_indent::restore_list_indentation("- a\n- b\n\nText\n", current, working, 2, nd::kAlignedMode)));
}

TEST(RestoreListIndentation, RefusesALevelThatCannotBeReached) {
  const std::string doc = "- a\n- b\n";
  std::vector<nd::BlockData> current = testing::parse_blocks(doc);
  std::vector<nd::BlockData> working = current;
  working[0].block_type = nd::BlockType::bullet_list(1);  // the first item has no parent to join
  // Kept to show that a failed restore leaves the caller's working blocks as they were passed in.
  const std::vector<nd::BlockData> asked = working;
  auto outcome = list_indent::restore_list_indentation(doc, current, working, 0, nd::kAlignedMode);
  auto* failure = std::get_if<list_indent::RestoreError>(&outcome);
  ASSERT_NE(failure, nullptr);
  EXPECT_FALSE(failure->message.empty());
  EXPECT_EQ(working, asked);
}

// A change is dropped only if it is Modified, its original is a readable annotation, and the
// reject turned its block from something else into that original. The first entry fits: block 0
// goes from "a" to "a old". The last one stays although block 1 now reads "b old", because its
// original is plain text.
TEST(PruneRestoredChanges, KeepsChangesTheRejectDidNotSettle) {
  nd::BlockData a = paragraph("a");
  nd::BlockData a_old = paragraph("a old");
  nd::BlockData b = paragraph("b");
  nd::BlockData b_old = paragraph("b old");
  std::vector<nd::BlockData> current = {a, b};
  std::vector<nd::BlockData> working = {a_old, b_old};
  std::vector<TrackedChange> changes = {
      {nd::write_block_annotation(a_old), std::nullopt, 0, TrackedChangeKind::Modified},   // settled: goes
      {nd::write_block_annotation(a), std::nullopt, 1, TrackedChangeKind::Modified},       // differs: stays
      {nd::write_block_annotation(a_old), std::nullopt, 0, TrackedChangeKind::Deleted},    // not Modified
      {nd::write_block_annotation(a_old), std::nullopt, 9, TrackedChangeKind::Modified},   // in neither list
      {"b old", std::nullopt, 1, TrackedChangeKind::Modified},                              // plain text: stays
  };
  prune_restored_changes(changes, current, working);
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].block, 1u);
  EXPECT_EQ(changes[1].kind, TrackedChangeKind::Deleted);
  EXPECT_EQ(changes[2].block, 9u);
  EXPECT_EQ(changes[3].original, "b old");

  // A block the reject did not touch keeps its change.
  std::vector<TrackedChange> untouched = {
      {nd::write_block_annotation(b), std::nullopt, 1, TrackedChangeKind::Modified}};
  // Block 1 is "b" before and after, which equals the stored original. The reject did not bring
  // that about, so the change stays.
  std::vector<nd::BlockData> same = {a_old, b};
  prune_restored_changes(untouched, current, same);
  EXPECT_EQ(untouched.size(), 1u);
}

}  // namespace
}  // namespace review

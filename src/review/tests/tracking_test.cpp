/*
 * Drives change tracking through a fake window that acts as the host: a test opens markdown,
 * switches tracking on, edits blocks and then looks at the pending changes, the status text and
 * the written front matter. Recording compares an edited block with the copy of the blocks held in
 * the review state, stores the old version in a change, and then brings the copy up to date. Many
 * tests therefore check that copy against the window's blocks as well, since a stale copy would
 * give the next edit a wrong original. Block indices in the expectations are those after the whole
 * edit script has run.
 */
#include "review/tracking.h"

#include <gtest/gtest.h>

#include <functional>

#include "nuv_document/lib.h"
#include "review/tests/fake_window.h"

namespace review {
namespace {

namespace nd = nuv_document;
using testing::FakeWindow;

// The title gives the document front matter even when an edit script leaves no change pending,
// which the reread in the edit script test relies on.
constexpr std::string_view kDoc = "---\ntitle: Notes\n---\n# Title\n\nAlpha one.\n\nBeta two.\n\nGamma three.\n";

// Tracking starts off and the call here flips it, so a test that toggles again pauses it. With a
// path that is not rich the toggle is refused and the window comes back with tracking off. The
// blanks around the name are there to be trimmed: recorded authors have to read "Rita".
FakeWindow tracking_window(std::string_view markdown = kDoc, std::string path = "doc.nuv.md") {
  FakeWindow w = FakeWindow::open(std::string(markdown), std::move(path));
  w.name = "  Rita ";
  toggle_change_tracking(w.review, w);
  return w;
}

nd::BlockData paragraph(std::string text) {
  nd::BlockData b;
  b.text = std::move(text);
  return b;
}

struct Expected {
  TrackedChangeKind kind;
  std::size_t block;
  std::string label;  // tracked_change_label of the original
};

// Changes are compared in list order, which need not be document order. The size check ends this
// function on a mismatch, before the loop could index past the shorter list, but the calling test
// goes on.
void expect_changes(const FakeWindow& w, const std::vector<Expected>& expected, const std::string& name) {
  ASSERT_EQ(w.review.state.changes.size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TrackedChange& c = w.review.state.changes[i];
    EXPECT_EQ(c.kind, expected[i].kind) << name << " change " << i;
    EXPECT_EQ(c.block, expected[i].block) << name << " change " << i;
    EXPECT_EQ(tracked_change_label(c.original), expected[i].label) << name << " change " << i;
    EXPECT_EQ(c.author, std::optional<std::string>("Rita")) << name;
  }
}

// Edit scripts over the document "# Title / Alpha one. / Beta two. / Gamma
// three." (blocks 0 to 3) and the pending changes they leave.
TEST(ChangeTracking, EditScriptsRecordTheFirstVersionOfEachBlock) {
  struct Case {
    std::string name;
    std::function<void(FakeWindow&)> edit;
    std::vector<Expected> changes;
  };
  const Case cases[] = {
      {"typing three times stores the text before the first keystroke",
       [](FakeWindow& w) {
         // The first text differs from the copy and pushes a Modified change holding "Alpha one.".
         // The next two find that change already there and update just the copy, so the original
         // stays the oldest text.
         w.type_text(1, "Alpha one!");
         w.type_text(1, "Alpha one!!");
         w.type_text(1, "Alpha one!!!");
       },
       {{TrackedChangeKind::Modified, 1, "Alpha one."}}},
      {"an edit back to the snapshot's content records nothing",
       [](FakeWindow& w) { w.type_text(2, "Beta two."); }, {}},
      {"deleting text inside a tracked block keeps its first original",
       [](FakeWindow& w) {
         w.type_text(2, "Beta two. More.");
         w.type_text(2, "Beta");
       },
       {{TrackedChangeKind::Modified, 2, "Beta two."}}},
      {"replacing across blocks records one change per touched block",
       [](FakeWindow& w) {
         w.type_text(1, "Alpha ONE.");
         w.type_text(2, "Beta TWO.");
         // Block 1 already has its Modified change, so this edit adds none and the list keeps the
         // order in which the blocks were first touched.
         w.type_text(1, "Alpha 1.");
       },
       {{TrackedChangeKind::Modified, 1, "Alpha one."}, {TrackedChangeKind::Modified, 2, "Beta two."}}},
      {"an inserted block follows its latest text",
       [](FakeWindow& w) {
         w.insert_block(2, paragraph("New"));
         // An Inserted change has no older version to protect, so its stored annotation is
         // rewritten with the block's present content.
         w.type_text(2, "New words");
       },
       {{TrackedChangeKind::Inserted, 2, "New words"}}},
      {"an inserted and deleted block leaves no trace",
       [](FakeWindow& w) {
         w.insert_block(2, paragraph("Temporary"));
         w.type_text(2, "Temporary text");
         // Dropping the Inserted change is not enough: the removal must also be told of it
         // (dropped_inserted), or it would record a deletion of a block that the original document
         // never had.
         w.delete_block(2);
       },
       {}},
      {"deleting two neighbours records two deletions at one place",
       [](FakeWindow& w) {
         w.delete_block(2);
         // After the first deletion "Gamma three." has moved up to index 2, so the same index
         // removes it. Both deletions end at place 2, and their list order is the document order
         // that restoring them needs.
         w.delete_block(2);
       },
       {{TrackedChangeKind::Deleted, 2, "Beta two."}, {TrackedChangeKind::Deleted, 2, "Gamma three."}}},
      {"an insertion moves later changes along",
       [](FakeWindow& w) {
         w.type_text(3, "Gamma 3.");
         // Existing references shift before the new change is pushed: the edit moves from 3 to 4,
         // while the Inserted change keeps index 1 and is not shifted by its own insertion.
         w.insert_block(1, paragraph("Intro"));
       },
       {{TrackedChangeKind::Modified, 4, "Gamma three."}, {TrackedChangeKind::Inserted, 1, "Intro"}}},
      {"deleting an edited block keeps the version from before the edit",
       [](FakeWindow& w) {
         w.type_text(2, "Beta changed.");
         // The removal takes the Modified change off the list and hands its original to the
         // Deleted one, so a single change remains and restoring it gives the text from before the
         // edit.
         w.delete_block(2);
       },
       {{TrackedChangeKind::Deleted, 2, "Beta two."}}},
      {"deleting the last block keeps its place at the end",
       [](FakeWindow& w) { w.delete_block(3); },
       {{TrackedChangeKind::Deleted, 3, "Gamma three."}}},
      {"splitting records the edit and the new part",
       [](FakeWindow& w) { w.split_block(1, 6); },
       {{TrackedChangeKind::Modified, 1, "Alpha one."}, {TrackedChangeKind::Inserted, 2, "one."}}},
      {"merging records the edit and the deletion",
       [](FakeWindow& w) { w.merge_into_previous(2); },
       {{TrackedChangeKind::Modified, 1, "Alpha one."}, {TrackedChangeKind::Deleted, 2, "Beta two."}}},
      {"merging an added block into its predecessor leaves only the edit",
       [](FakeWindow& w) {
         w.insert_block(2, paragraph("Added"));
         // The surviving block is tracked first, while indices are still those from before the
         // removal; then the added block goes without a deletion of its own.
         w.merge_into_previous(2);
       },
       {{TrackedChangeKind::Modified, 1, "Alpha one."}}},
  };
  // The same whether the window names the blocks each edit replaced (the
  // copy of the blocks then follows just those) or not (it is compared
  // with every block).
  for (const bool named : {false, true})
    for (const Case& c : cases) {
      const std::string name = c.name + (named ? " (stretch named)" : "");
      FakeWindow w = tracking_window();
      w.names_replaced = named;
      c.edit(w);
      expect_changes(w, c.changes, name);
      EXPECT_EQ(w.review.state.block_snapshot, w.blocks) << name;
      // The front matter carries the list that the window holds.
      nd::ParsedDocument reread = nd::parse_markdown(w.markdown(), true);
      ASSERT_TRUE(reread.front_matter) << name;
      EXPECT_EQ(changes_from_front_matter(reread.front_matter->revisions), w.review.state.changes) << name;
      EXPECT_EQ(reread.blocks, w.blocks) << name;
    }
}

// A structural edit that also numbers the items after it anew names them
// with the blocks it replaced: the copy of the blocks takes their numbers,
// as a pass over every block would, so that a later edit of such an item
// stores it as numbered then. A stretch that does not fit the copy is not
// followed: the copy is compared with every block.
TEST(ChangeTracking, TheCopyOfTheBlocksFollowsTheStretchNamed) {
  constexpr std::string_view kList = "---\ntitle: L\n---\n1. one\n2. two\n3. three\n4. four\n";
  using Stretch = ReviewHost::ReplacedBlocks;
  // Takes a zero-based position and gives the item there the number one higher. It writes to the
  // window's blocks directly, so each case has to call the matching after_ function itself for
  // tracking to hear of the edit.
  auto renumber_from = [](FakeWindow& w, std::size_t k) {
    for (; k < w.blocks.size(); ++k) w.blocks[k].block_type.number = k + 1;
  };
  struct Case {
    std::string name;
    std::function<void(FakeWindow&, bool)> edit;
  };
  const Case cases[] = {
      {"Return in the first item counts the later items on",
       [&](FakeWindow& w, bool named) {
         nd::BlockData added = w.blocks[0];
         added.text = "new";
         w.blocks.insert(w.blocks.begin() + 1, added);
         renumber_from(w, 1);
         // The stretch holds the first block, the old count and the new count. Here 4 copied
         // blocks less 4 plus 5 make the 5 the window has, so it fits; it covers the whole list
         // because the later items changed their numbers too.
         if (named) w.replaced = Stretch{0, 4, 5};
         after_block_split(w.review, w, 0, w.blocks[0], w.blocks[1]);
       }},
      {"joining the second item to the first counts the later items back",
       [&](FakeWindow& w, bool named) {
         // Copied before the erase, which moves the next item into this position; the tracking
         // call still needs the block that went.
         const nd::BlockData removed = w.blocks[1];
         w.blocks[0].text.edit() += removed.text;
         w.blocks.erase(w.blocks.begin() + 1);
         renumber_from(w, 1);
         if (named) w.replaced = Stretch{0, 4, 3};
         after_blocks_merged(w.review, w, 1, w.blocks[0], removed, false);
       }},
      {"deleting the third item counts the last one back",
       [&](FakeWindow& w, bool named) {
         const nd::BlockData removed = w.blocks[2];
         w.blocks.erase(w.blocks.begin() + 2);
         renumber_from(w, 2);
         // The stretch starts at the removed item because the two before it keep their numbers:
         // two old blocks give way to one, and 4 - 2 + 1 = 3 matches the window.
         if (named) w.replaced = Stretch{2, 2, 1};
         after_block_removed(w.review, w, 2, removed, false);
       }},
      {"a stretch that does not fit the copy",
       [&](FakeWindow& w, bool named) {
         nd::BlockData added = w.blocks[3];
         added.text = "five";
         w.blocks.push_back(added);
         renumber_from(w, 0);
         // Its bounds lie inside both lists, but 4 - 1 + 1 gives 4 while the window has 5 blocks.
         // The count check turns it down, and the full comparison also picks up the added item.
         if (named) w.replaced = Stretch{1, 1, 1};
         after_block_inserted(w.review, w, 4, w.blocks[4]);
       }},
  };
  for (const Case& c : cases) {
    FakeWindow whole = tracking_window(kList), named = tracking_window(kList);
    c.edit(whole, false);
    c.edit(named, true);
    EXPECT_EQ(named.review.state.block_snapshot, named.blocks) << c.name;
    // The stretch is taken from the host before it is checked, so even one that does not fit is
    // used up and cannot be applied to a later edit.
    EXPECT_FALSE(named.replaced) << c.name;
    // The last item edited after: its original is the item as numbered now.
    for (FakeWindow* w : {&whole, &named}) {
      nd::BlockData last = w->blocks.back();
      last.text.edit() += " more";
      w->edit_block(w->blocks.size() - 1, last);
    }
    // The window that named no stretch is the reference. Had the other copy kept an old number for
    // the last item, the original stored for this edit would differ here.
    EXPECT_EQ(named.review.state.changes, whole.review.state.changes) << c.name;
    EXPECT_EQ(named.review.state.block_snapshot, named.blocks) << c.name;
  }
}

TEST(ChangeTracking, NothingIsRecordedWhileRecordingIsNotAllowed) {
  struct Case {
    std::string name;
    std::function<void(FakeWindow&)> setup;
  };
  const Case cases[] = {
      {"tracking off", [](FakeWindow& w) { toggle_change_tracking(w.review, w); }},
      {"Source mode", [](FakeWindow& w) { w.source_mode = true; }},
  };
  for (const Case& c : cases) {
    FakeWindow w = tracking_window();
    c.setup(w);
    w.type_text(1, "Changed");
    w.insert_block(1, paragraph("New"));
    w.delete_block(3);
    EXPECT_TRUE(w.review.state.changes.empty()) << c.name;
  }
  // In a plain document the switch never turns on.
  FakeWindow plain = tracking_window(kDoc, "notes.md");
  EXPECT_FALSE(plain.review.fields.tracking_enabled);
  plain.type_text(1, "Changed");
  EXPECT_TRUE(plain.review.state.changes.empty());
}

TEST(ChangeTracking, EditsMadeWhileTrackingWasOffBecomeTheOriginals) {
  FakeWindow w = tracking_window();
  toggle_change_tracking(w.review, w);
  w.type_text(1, "Untracked wording.");
  w.insert_block(3, paragraph("Untracked block"));
  // Switching on copies the blocks afresh before a further edit is compared. Without that, block 1
  // would be measured against "Alpha one.", and rejecting the later edit would also undo the
  // untracked wording.
  toggle_change_tracking(w.review, w);
  EXPECT_EQ(w.review.state.block_snapshot, w.blocks);
  w.type_text(1, "Tracked wording.");
  // The block was added while tracking was off, so it has no Inserted change and this edit counts
  // as Modified.
  w.type_text(3, "Tracked block");
  expect_changes(w,
                 {{TrackedChangeKind::Modified, 1, "Untracked wording."},
                  {TrackedChangeKind::Modified, 3, "Untracked block"}},
                 "after tracking resumed");
}

TEST(ChangeTracking, APendingEditOfADeletedBlockNeverMovesToItsNeighbour) {
  FakeWindow w = tracking_window();
  w.type_text(2, "Beta changed.");
  toggle_change_tracking(w.review, w);
  // No deletion is recorded while tracking is off, but the pending edit at this index still has to
  // go, because the index now belongs to the next block.
  w.delete_block(2);
  // Rejecting it would have given "Gamma three." the text of "Beta two.".
  EXPECT_TRUE(w.review.state.changes.empty());
  // The stored list must follow as well: taking the pending edit away refreshes the source even
  // though nothing new was recorded.
  EXPECT_EQ(w.markdown().find("revision"), std::string::npos);
}

TEST(ChangeTracking, AnEmptyReviewerNameRecordsNoAuthor) {
  FakeWindow w = tracking_window();
  w.name = "   ";
  w.type_text(1, "Changed");
  ASSERT_EQ(w.review.state.changes.size(), 1u);
  EXPECT_EQ(w.review.state.changes[0].author, std::nullopt);
  // An entry without an author goes under "revision", although its original is an annotation;
  // entries with an author use "revision_v2".
  EXPECT_NE(w.markdown().find("revision: 1|modified|"), std::string::npos);
}

TEST(ToggleChangeTracking, StatusTextsAndRefusals) {
  FakeWindow w = FakeWindow::open(std::string(kDoc), "doc.NUV.MD");
  toggle_change_tracking(w.review, w);
  EXPECT_TRUE(w.review.fields.tracking_enabled);
  EXPECT_EQ(w.status, kTrackingOn);
  EXPECT_EQ(w.status_kind, StatusKind::Success);
  EXPECT_EQ(w.gate_labels.back(), kChangeTrackingLabel);

  toggle_change_tracking(w.review, w);
  EXPECT_EQ(w.status, "Tracking paused — 0 pending changes kept");
  EXPECT_EQ(w.status_kind, StatusKind::Information);

  w.review.state.changes.push_back({"x", std::nullopt, 0, TrackedChangeKind::Deleted});
  // Set directly because the toggle just before paused tracking; the next one then pauses again,
  // now with one change pending, which needs the singular wording.
  w.review.fields.tracking_enabled = true;
  toggle_change_tracking(w.review, w);
  EXPECT_EQ(w.status, "Tracking paused — 1 pending change kept");

  w.source_mode = true;
  // Tracking was paused, so this switches it on. Source mode does not refuse the switch, but
  // nothing is recorded until the mode is left, hence the warning.
  toggle_change_tracking(w.review, w);
  EXPECT_TRUE(w.review.fields.tracking_enabled);
  EXPECT_EQ(w.status, kTrackingOnInSource);
  EXPECT_EQ(w.status_kind, StatusKind::Warning);

  FakeWindow plain = FakeWindow::open(std::string(kDoc), "doc.md");
  toggle_change_tracking(plain.review, plain);
  EXPECT_FALSE(plain.review.fields.tracking_enabled);
  EXPECT_EQ(plain.status, kSaveBeforeTracking);
  // Pausing needs no rich document.
  plain.review.fields.tracking_enabled = true;
  toggle_change_tracking(plain.review, plain);
  EXPECT_FALSE(plain.review.fields.tracking_enabled);

  FakeWindow locked = FakeWindow::open(std::string(kDoc));
  locked.gate_open = false;
  // Opening may already have redrawn, so the count is compared with its value here. A closed gate
  // returns before the setting, the status or the redraw is reached.
  int redraws = locked.redraws;
  toggle_change_tracking(locked.review, locked);
  EXPECT_FALSE(locked.review.fields.tracking_enabled);
  EXPECT_EQ(locked.redraws, redraws);
}

TEST(ChangeTracking, SourceEditsBecomeTheNewOriginals) {
  FakeWindow w = tracking_window();
  w.source_mode = true;
  // The host's flag is set before the switch is announced, because the tracking code asks the host
  // for its present mode as well as taking the two arguments.
  after_editor_mode_switch(w.review, w, false, true);
  EXPECT_EQ(w.status, kTrackingPausedInSource);
  w.type_text(1, "Edited in Source");
  w.source_mode = false;
  // Nothing was pending on entering Source mode, so there are no references to carry across and
  // none can be lost; the status is the plain resumed text. The copy of the blocks is taken anew
  // here, which makes the Source text the next original.
  after_editor_mode_switch(w.review, w, true, false);
  EXPECT_EQ(w.status, kTrackingResumed);
  w.type_text(1, "Edited in Flow");
  ASSERT_EQ(w.review.state.changes.size(), 1u);
  EXPECT_EQ(tracked_change_label(w.review.state.changes[0].original), "Edited in Source");
}

TEST(ChangeTracking, OpeningADocumentTakesItsListsAndResetsTheForm) {
  std::string doc =
      "---\ncomment: 1|Ann|Check this\nrevision_v2: 2|modified|nuv-block:left\\|Old beta|Bo\n---\nA\n\nB\n\nC\n";
  // The bar inside the annotation is escaped in the file, so it does not end the field and "Bo" is
  // still read as the author.
  FakeWindow w = FakeWindow::open(doc);
  EXPECT_EQ(w.review.state.comments.size(), 1u);
  ASSERT_EQ(w.review.state.changes.size(), 1u);
  EXPECT_EQ(w.review.state.changes[0].author, std::optional<std::string>("Bo"));
  EXPECT_TRUE(w.review.fields.show_comment_cards);
  EXPECT_FALSE(w.review.fields.show_change_cards);
  EXPECT_EQ(w.review.state.block_snapshot, w.blocks);

  // Zero is a real comment index here, so the check below asks whether the optional was emptied,
  // not whether it holds zero.
  w.review.fields.editing_comment = 0;
  w.comment = "draft";
  replace_reviewed_state(w.review, w, {}, {});
  EXPECT_FALSE(w.review.fields.show_comment_cards);
  EXPECT_FALSE(w.review.fields.editing_comment);
  EXPECT_TRUE(w.comment.empty());
}

TEST(ChangeTracking, DropOnlyTouchesInsertedChangesOfRichDocuments) {
  FakeWindow w = tracking_window();
  w.type_text(1, "Edited");
  // Block 1 has a pending change, but a Modified one; the drop looks for Inserted alone and
  // reports false without touching the list.
  EXPECT_FALSE(drop_tracked_change(w.review, w, 1));
  w.insert_block(2, paragraph("New"));
  toggle_change_tracking(w.review, w);  // the switch does not matter
  ASSERT_TRUE(w.source);
  ASSERT_NE(w.source->find("|inserted|"), std::string::npos) << *w.source;
  // Kept as a string of its own, since dropping the change refreshes the source that the split was
  // read from.
  const std::string body(nuv_document::split_front_matter(*w.source).body);
  EXPECT_TRUE(drop_tracked_change(w.review, w, 2));
  // The front matter follows; the body keeps its bytes.
  ASSERT_TRUE(w.source);
  EXPECT_EQ(w.source->find("|inserted|"), std::string::npos) << *w.source;
  EXPECT_EQ(nuv_document::split_front_matter(*w.source).body, body);
  // What remains is the edit of block 1: the drop erases one entry and shifts no indices, which is
  // left to the removal that follows it in an ordinary deletion.
  EXPECT_EQ(w.review.state.changes.size(), 1u);
}

}  // namespace
}  // namespace review

/*
 * Runs the comment operations against an in-memory window and checks what they leave behind: the
 * stored comments, the status text, the form fields, the cached source and the undo stack. The
 * tests set focus and form text first, call submit, edit or resolve, and then read the window.
 * Call order matters in them, because a started edit changes what the next submit does and a
 * resolve moves later comments to lower indices. The last test goes through the window's editing
 * commands and checks that a comment's block index stays with its text.
 */
#include "review/comments.h"

#include <gtest/gtest.h>

#include <functional>

#include "nuv_document/lib.h"
#include "review/tests/fake_window.h"
#include "review/tracking.h"

namespace review {
namespace {

namespace nd = nuv_document;
using testing::FakeWindow;

// Parses to six blocks: the title is block 0, "One." is 1 and "Five." is 5. Index 6 is therefore
// the first one past the end.
constexpr std::string_view kDoc = "# Title\n\nOne.\n\nTwo.\n\nThree.\n\nFour.\n\nFive.\n";

// Name and comment carry blanks on both sides so that tests can tell the raw fields from the
// trimmed values a comment stores.
FakeWindow comment_window(std::string path = "doc.nuv.md") {
  FakeWindow w = FakeWindow::open(std::string(kDoc), std::move(path));
  w.name = " Ann ";
  w.comment = "  Please check  ";
  return w;
}

TEST(SubmitReviewComment, ChoosesTheTargetBlock) {
  struct Case {
    std::string name;
    std::function<void(FakeWindow&)> setup;
    // Empty when the submit must be refused for want of a block.
    std::optional<std::size_t> block;
  };
  const Case cases[] = {
      {"caret in the third block", [](FakeWindow& w) { w.keyboard_focus = 2; }, 2},
      {"selection from block 5 back to block 2",
       [](FakeWindow& w) {
         // The selection runs backwards, from block 5 to block 2, and keyboard focus sits on block
         // 4. Expecting 2 shows that the earlier end of a selection counts and that a selection
         // wins over focus.
         w.selection = CrossBlockSelection{{5, 3}, {2, 1}};
         w.keyboard_focus = 4;
       },
       2},
      {"focused block without keyboard focus", [](FakeWindow& w) { w.focused = 3; }, 3},
      {"target kept from before", [](FakeWindow& w) { w.review.fields.comment_target_block = 1; }, 1},
      {"focus beyond the last block", [](FakeWindow& w) { w.keyboard_focus = 6; }, std::nullopt},
      {"nothing to attach to", [](FakeWindow&) {}, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeWindow w = comment_window();
    c.setup(w);
    submit_review_comment(w.review, w);
    // A refused submit must leave the typed comment in the form, untrimmed, so the user can pick a
    // block and submit again.
    if (!c.block) {
      EXPECT_EQ(w.status, kSelectBlockFirst) << c.name;
      EXPECT_TRUE(w.review.state.comments.empty()) << c.name;
      EXPECT_EQ(w.comment, "  Please check  ") << c.name;
      continue;
    }
    ASSERT_EQ(w.review.state.comments.size(), 1u) << c.name;
    EXPECT_EQ(w.review.state.comments[0], (ReviewComment{"Ann", "Please check", *c.block})) << c.name;
    EXPECT_EQ(w.status, kCommentAdded) << c.name;
    EXPECT_TRUE(w.comment.empty()) << c.name;
    // Trimming applies to the stored author; the name field itself keeps its blanks for the next
    // comment.
    EXPECT_EQ(w.name, " Ann ") << c.name;
  }
}

TEST(SubmitReviewComment, Refusals) {
  struct Case {
    std::string name;
    std::function<void(FakeWindow&)> setup;
    std::string status;
  };
  const Case cases[] = {
      {"blank reviewer name", [](FakeWindow& w) { w.name = "   "; }, std::string(kNameAndCommentRequired)},
      {"blank comment", [](FakeWindow& w) { w.comment = "\n"; }, std::string(kNameAndCommentRequired)},
      {"plain document", [](FakeWindow& w) { w.path = "notes.md"; }, std::string(kSaveBeforeAddingComments)},
      {"gate refuses", [](FakeWindow& w) { w.gate_open = false; },
       "Adding comments is disabled while reading. Unlock beside the filename to edit."},
  };
  for (const Case& c : cases) {
    FakeWindow w = comment_window();
    // With focus on block 1 the submit would succeed, so the one thing a case changes is what
    // causes its refusal.
    w.keyboard_focus = 1;
    c.setup(w);
    std::string source = *w.source;
    submit_review_comment(w.review, w);
    // For the closed gate the text is the label passed by the submit, "Adding comments", followed
    // by the window's own ending.
    EXPECT_EQ(w.status, c.status) << c.name;
    EXPECT_TRUE(w.review.state.comments.empty()) << c.name;
    EXPECT_TRUE(w.undo_stack.empty()) << c.name;
    EXPECT_EQ(*w.source, source) << c.name;
    EXPECT_FALSE(w.comment.empty()) << c.name;
  }
}

TEST(SubmitReviewComment, PlainMarkdownGoesToLocalFeedback) {
  FakeWindow w = comment_window("notes.md");
  // With this flag off, the same path is refused in the test above. With it on, the text is handed
  // over, no review comment is stored and the edit gate is not asked.
  w.local_feedback = true;
  w.keyboard_focus = 1;
  submit_review_comment(w.review, w);
  EXPECT_EQ(w.local_submissions, 1);
  EXPECT_TRUE(w.review.state.comments.empty());
  EXPECT_TRUE(w.gate_labels.empty());
}

TEST(ReviewComments, AddEditResolveWriteTheFrontMatterAndUndo) {
  FakeWindow w = comment_window();
  w.keyboard_focus = 1;
  submit_review_comment(w.review, w);
  // The bar separates the fields of a comment line, so this one has to come out as "\|" in the
  // source.
  w.comment = "Second | with bar";
  w.keyboard_focus = 3;
  submit_review_comment(w.review, w);
  ASSERT_EQ(w.review.state.comments.size(), 2u);
  EXPECT_TRUE(w.source->starts_with("---\ncomment: 1|Ann|Please check\ncomment: 3|Ann|Second \\| with bar\n---\n"))
      << *w.source;
  EXPECT_TRUE(w.source->ends_with(kDoc));

  // Editing keeps the comment's place and may move it to another block.
  edit_review_comment(w.review, w, 0);
  EXPECT_EQ(w.review.fields.editing_comment, std::optional<std::size_t>(0));
  EXPECT_EQ(w.review.fields.comment_target_block, std::optional<std::size_t>(1));
  // The form is filled from the stored comment, so the trimmed "Ann" replaces " Ann ".
  EXPECT_EQ(w.name, "Ann");
  EXPECT_EQ(w.comment, "Please check");
  EXPECT_TRUE(w.comment_focused);
  w.comment = "Reworded";
  w.keyboard_focus = 4;  // ignored while editing: the target stays
  submit_review_comment(w.review, w);
  EXPECT_EQ(w.status, kCommentUpdated);
  EXPECT_EQ(w.review.state.comments[0], (ReviewComment{"Ann", "Reworded", 1}));
  EXPECT_FALSE(w.review.fields.editing_comment);

  // The higher index goes first. Resolving 0 first would move the second comment down to 0, and
  // index 1 would then name nothing.
  resolve_review_comment(w.review, w, 1);
  resolve_review_comment(w.review, w, 0);
  EXPECT_EQ(w.status, kCommentResolved);
  EXPECT_TRUE(w.review.state.comments.empty());
  EXPECT_FALSE(w.review.fields.show_comment_cards);
  EXPECT_EQ(w.source->find("comment:"), std::string::npos);
  EXPECT_TRUE(w.source->ends_with(kDoc));

  // One undo takes back the second resolve alone, so the reworded comment returns and the one
  // resolved before it stays gone.
  w.undo();
  ASSERT_EQ(w.review.state.comments.size(), 1u);
  EXPECT_EQ(w.review.state.comments[0].body, "Reworded");
}

TEST(ReviewComments, AResolveEndsAnEditSoTheFormAddsANewComment) {
  FakeWindow w = comment_window();
  w.keyboard_focus = 1;
  submit_review_comment(w.review, w);
  w.comment = "Other";
  w.keyboard_focus = 2;
  submit_review_comment(w.review, w);
  edit_review_comment(w.review, w, 1);
  // Removing comment 0 moves the edited comment from index 1 to 0. An edit still holding index 1
  // would point past the end, so the submit below must add "Fresh" and leave "Other" as it is.
  resolve_review_comment(w.review, w, 0);
  w.comment = "Fresh";
  submit_review_comment(w.review, w);
  EXPECT_EQ(w.status, kCommentAdded);
  ASSERT_EQ(w.review.state.comments.size(), 2u);
  EXPECT_EQ(w.review.state.comments[1].body, "Fresh");
}

TEST(ReviewComments, EditAndResolveRefuseOnPlainDocumentsAndIgnoreBadIndices) {
  FakeWindow w = comment_window("doc.md");
  // The list is empty, so index 0 is bad as well; the status shows that the kind of document is
  // checked first.
  edit_review_comment(w.review, w, 0);
  EXPECT_EQ(w.status, kSaveBeforeEditingComments);
  resolve_review_comment(w.review, w, 0);
  EXPECT_EQ(w.status, kSaveBeforeResolvingComments);

  FakeWindow rich = comment_window();
  rich.status.clear();
  edit_review_comment(rich.review, rich, 3);
  resolve_review_comment(rich.review, rich, 3);
  EXPECT_EQ(rich.status, "");
  EXPECT_FALSE(rich.review.fields.editing_comment);
  EXPECT_TRUE(rich.undo_stack.empty());
}

TEST(ReviewComments, CommentsFollowTheirBlockAcrossEdits) {
  FakeWindow w = comment_window();
  w.keyboard_focus = 3;  // "Three."
  submit_review_comment(w.review, w);
  w.focused.reset();
  w.keyboard_focus.reset();
  nd::BlockData lead;
  lead.text = "Lead";
  w.insert_block(1, lead);
  // The insertion at 1 pushes "Three." from 3 to 4. Labels count from one, hence "Block 5", and
  // with seven blocks index 7 is the first missing one.
  EXPECT_EQ(w.review.state.comments[0].block, 4u);
  EXPECT_EQ(review_block_label(w, 4), "Block 5 · Three.");
  EXPECT_EQ(review_block_label(w, 7), "Missing block");
  w.delete_block(2);  // "One."
  w.type_text(3, "Three, edited.");
  EXPECT_EQ(w.review.state.comments[0].block, 3u);
  EXPECT_EQ(w.blocks[3].text, "Three, edited.");
  // Deleting the commented block leaves the comment on its successor.
  w.delete_block(3);
  EXPECT_EQ(w.review.state.comments[0].block, 3u);
  EXPECT_EQ(w.blocks[3].text, "Four.");
  // Reading the saved text back shows that the front matter followed the index changes too, not
  // just the list in memory.
  nd::ParsedDocument reread = nd::parse_markdown(w.markdown(), true);
  ASSERT_TRUE(reread.front_matter);
  EXPECT_EQ(comments_from_front_matter(reread.front_matter->comments), w.review.state.comments);
}

}  // namespace
}  // namespace review

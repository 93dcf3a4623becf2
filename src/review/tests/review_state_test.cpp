/*
 * Checks the review helpers that need no window: recognising paths, labelling blocks and changes,
 * shifting block indices, and converting comments and changes to and from front matter lists.
 * Labels and stored lists share the annotation text that nuv_document writes, so the label tests
 * read such annotations and the round trip has to bring them back unchanged. Two of the
 * ReviewState tests are chains: each step works on the lists the step before it left, so steps
 * cannot be reordered or removed without working out the later expectations again.
 */
#include "review/review_state.h"

#include <gtest/gtest.h>

#include <functional>

#include "nuv_document/lib.h"

namespace review {
namespace {

namespace nd = nuv_document;

// The bare name "nuv.md" is not rich although it ends in ".md": the part before it has to be an
// extension of its own, as in "notes.nuv.md".
TEST(RichDocument, RecognisesRichNamesInAnyCaseAfterTrimming) {
  struct Row {
    std::string path;
    bool rich;
  };
  const Row rows[] = {
      {"notes.nuv.md", true},     {"C:\\Docs\\NOTES.NUV.MD", true}, {"  /a/report.nuvpack \n", true},
      {"old.MDPACK", true},       {"plain.md", false},              {"plain.markdown", false},
      {"nuv.md", false},          {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(is_rich_document(row.path), row.rich) << row.path;
}

// The index passed in counts from zero and the label from one, so index 0 reads "Block 1". The
// ellipsis stands after the 72 kept characters and is not counted among them.
TEST(BlockLabel, NumbersFromOneAndCutsAfter72Characters) {
  nd::BlockData paragraph;
  paragraph.text = std::string(100, 'x');
  EXPECT_EQ(review_block_label(0, &paragraph), "Block 1 · " + std::string(72, 'x') + "…");

  // Characters, not bytes: 72 two-byte letters stay whole.
  paragraph.text.clear();
  // This text sits exactly at the limit, so no ellipsis follows. A count of its 144 bytes would
  // have cut it after 36 letters.
  for (int i = 0; i < 72; ++i) paragraph.text.edit() += "é";
  EXPECT_EQ(review_block_label(4, &paragraph), "Block 5 · " + std::string(paragraph.text));

  nd::BlockData table;
  table.block_type = nd::BlockType::table({"a"}, {{"1"}}, {nd::BlockAlignment::Left});
  EXPECT_EQ(review_block_label(2, &table), "Block 3 · Table");
  // A null block gives a label without a number; the overload that takes a host passes null when
  // the index is past its last block.
  EXPECT_EQ(review_block_label(7, nullptr), "Missing block");
}

TEST(BlockLabel, EmptyBlocksAreNamedByTheirKind) {
  struct Row {
    nd::BlockType type;
    std::string label;
  };
  const Row rows[] = {
      {nd::BlockType::horizontal_rule(), "Divider"},
      {nd::BlockType::image("pics/cat.png", std::nullopt), "pics/cat.png"},
      {nd::BlockType::paragraph(), "Empty block"},
      {nd::BlockType::heading(2), "Empty block"},
  };
  for (const Row& row : rows) {
    nd::BlockData block;
    block.block_type = row.type;
    // Spaces and a tab count as no text, so the label has to come from the block type: an image
    // gives its path, while a heading falls back to the same words as a paragraph.
    block.text = " \t ";
    EXPECT_EQ(block_content_label(block), row.label);
  }
}

TEST(TrackedChangeLabel, ReadsTheAnnotationOrKeepsPlainText) {
  nd::BlockData heading;
  heading.block_type = nd::BlockType::heading(2);
  heading.text = "  Results  ";
  EXPECT_EQ(tracked_change_label(nd::write_block_annotation(heading)), "Results");
  nd::BlockData rule;
  rule.block_type = nd::BlockType::horizontal_rule();
  EXPECT_EQ(tracked_change_label(nd::write_block_annotation(rule)), "Divider");
  EXPECT_EQ(tracked_change_label("old plain text"), "old plain text");
  // The prefix alone does not make an annotation: text that starts like one but cannot be read as
  // one is shown unchanged, as any plain text is.
  EXPECT_EQ(tracked_change_label("nuv-block:sideways|x"), "nuv-block:sideways|x");
}

TEST(ReviewState, ShiftsIndicesAroundInsertionsAndRemovals) {
  ReviewState state;
  state.comments = {{"A", "on 0", 0}, {"A", "on 2", 2}, {"A", "on 3", 3}};
  state.changes = {{"x", std::nullopt, 2, TrackedChangeKind::Modified},
                   {"y", std::nullopt, 3, TrackedChangeKind::Deleted},
                   {"z", std::nullopt, 3, TrackedChangeKind::Modified}};
  // Inserting at 2 moves references at 2 or later up by one and leaves earlier ones: the comments
  // go from 0, 2, 3 to 0, 3, 4 and the changes from 2, 3, 3 to 3, 4, 4.
  state.shift_block_refs_after_insertion(2);
  EXPECT_EQ(state.comments[0].block, 0u);
  EXPECT_EQ(state.comments[1].block, 3u);
  EXPECT_EQ(state.changes[1].block, 4u);

  // Four blocks remain after block 3 of five went: 3 stays 3 (the new last).
  state.shift_block_refs_after_removal(3, 4);
  EXPECT_EQ(state.comments[1].block, 3u);
  EXPECT_EQ(state.comments[2].block, 3u);
  EXPECT_EQ(state.changes[0].block, 3u);
  EXPECT_EQ(state.changes[1].block, 3u);

  // The last block goes: references to it move to the new last block, but
  // a deletion keeps its place at the end.
  state.shift_block_refs_after_removal(3, 3);
  EXPECT_EQ(state.comments[2].block, 2u);
  EXPECT_EQ(state.changes[0].block, 2u);
  EXPECT_EQ(state.changes[1].block, 3u);

  // With no blocks left there is no last block to move to; the reference stays at 0 and must not
  // wrap below it.
  state.shift_block_refs_after_removal(0, 0);
  EXPECT_EQ(state.comments[0].block, 0u);
}

TEST(ReviewState, ListsRoundTripThroughTheFrontMatter) {
  ReviewState state;
  // The line break, the bar and the backslash would all clash with a one-line entry whose fields
  // are split by bars, so they come back equal only if writing and reading agree on the escapes.
  state.comments = {{"Ann", "Line one\nwith | bar and \\ slash", 1}};
  nd::BlockData item;
  item.block_type = nd::BlockType::bullet_list(2);
  item.text = "nested";
  state.changes = {{nd::write_block_annotation(item), "Bo", 3, TrackedChangeKind::Modified},
                   {"plain original", std::nullopt, 0, TrackedChangeKind::Deleted}};
  nd::FrontMatter fm;
  fm.fields.push_back({"title", "Doc"});
  store_review_lists(fm, state);
  std::string text = nd::document_to_markdown(fm, std::vector<nd::BlockData>{}, true);
  EXPECT_NE(text.find("revision_v2: 3|modified|"), std::string::npos) << text;
  EXPECT_NE(text.find("revision: 0|deleted|plain original"), std::string::npos) << text;

  nd::FrontMatterSplit split = nd::split_front_matter(text);
  ASSERT_TRUE(split.front_matter);
  EXPECT_EQ(comments_from_front_matter(split.front_matter->comments), state.comments);
  EXPECT_EQ(changes_from_front_matter(split.front_matter->revisions), state.changes);
}

// The stored lists are updated entry by entry; after every action they are
// what converting the whole lists gives.
TEST(ReviewState, StoredListsFollowEveryActionAsAWholeConversion) {
  ReviewState state;
  // The same front matter is reused for the whole run, so an entry left behind by an earlier
  // action shows up in a later comparison.
  nd::FrontMatter fm;
  auto change = [](std::size_t block, std::string original, std::optional<std::string> author = std::nullopt,
                   TrackedChangeKind kind = TrackedChangeKind::Modified) {
    return TrackedChange{.original = std::move(original), .author = std::move(author), .block = block, .kind = kind};
  };
  const std::vector<std::function<void()>> actions = {
      [&] {
        for (std::size_t i = 0; i < 6; ++i) state.changes.push_back(change(i, "o" + std::to_string(i)));
      },
      [&] { state.changes.erase(state.changes.begin()); },
      [&] { state.changes.pop_back(); },
      [&] { state.changes.erase(state.changes.begin() + 1); },
      [&] { state.changes[0].author = "Ann"; },
      [&] { state.changes[1].kind = TrackedChangeKind::Deleted; },
      [&] { state.shift_block_refs_after_insertion(0); },
      // Same text, other entries around it.
      [&] { state.changes.insert(state.changes.begin() + 1, change(9, "o2")); },
      [&] { state.comments.push_back({"Bo", "look", 1}); },
      [&] { state.comments.insert(state.comments.begin(), {"Cy", "first", 0}); },
      [&] { state.comments[1].body = "looked"; },
      [&] { state.changes.clear(); },
      [&] { state.comments.clear(); },
  };
  // The index names the failing action. Each action needs the lists as they are by then: after the
  // first four, the changes are o1, o3 and o4, so the kind set at position 1 belongs to o3.
  for (std::size_t i = 0; i < actions.size(); ++i) {
    actions[i]();
    store_review_lists(fm, state);
    ASSERT_EQ(fm.comments, front_matter_comments(state.comments)) << "action " << i;
    ASSERT_EQ(fm.revisions, front_matter_revisions(state.changes)) << "action " << i;
  }
}

// The stored words end up in front matter lines such as "3|modified|", so they are part of the
// file format, unlike the card titles.
TEST(TrackedChangeKind, WordsAndTitles) {
  EXPECT_EQ(stored_kind_word(TrackedChangeKind::Inserted), "inserted");
  EXPECT_EQ(stored_kind_word(TrackedChangeKind::Deleted), "deleted");
  EXPECT_EQ(stored_kind_word(TrackedChangeKind::Modified), "modified");
  EXPECT_EQ(kind_card_title(TrackedChangeKind::Inserted), "ADDED");
  EXPECT_EQ(kind_card_title(TrackedChangeKind::Deleted), "DELETED");
  EXPECT_EQ(kind_card_title(TrackedChangeKind::Modified), "EDITED");
}

}  // namespace
}  // namespace review

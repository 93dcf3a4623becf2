/*
 * Checks how review data follows its blocks when a whole list of blocks is replaced by an edited
 * one. The first test pins the index mapping that carry_blocks computes from the two lists, and
 * the second checks carry_review_across on a full ReviewState, including its count of lost entries
 * and the message made from such a count.
 */
#include "review/carry.h"

#include <gtest/gtest.h>

namespace review {
namespace {

namespace nd = nuv_document;

// The blocks differ in nothing but their text, so a match in these tests rests on text and
// position unless a row changes the type.
std::vector<BlockData> paragraphs(std::initializer_list<const char*> texts) {
  std::vector<BlockData> out;
  for (const char* t : texts) {
    BlockData b;
    b.text = std::string(t);
    out.push_back(std::move(b));
  }
  return out;
}

TEST(CarryBlocks, EachBlockFollowsItsContentAndAGoneBlockTakesNoOther) {
  using Opt = std::optional<std::size_t>;
  struct Row {
    std::string name;
    std::vector<BlockData> before, after;
    std::vector<Opt> blocks;
    std::vector<std::size_t> places;
  };
  // `blocks` gives each old block's new index, or nothing if it is gone. `places` gives where each
  // old position now lies and has one entry more, for the end. Deleting B from A, B, C sends B's
  // place to 1, in front of C, and the end from 3 to 2.
  const std::vector<Row> rows = {
      {"a block deleted", paragraphs({"A", "B", "C"}), paragraphs({"A", "C"}), {0, {}, 1}, {0, 1, 1, 2}},
      {"a block added", paragraphs({"A", "B"}), paragraphs({"A", "X", "B"}), {0, 2}, {0, 2, 3}},
      {"a block edited in place", paragraphs({"A", "Bee", "C"}), paragraphs({"A", "Bee more", "C"}), {0, 1, 2},
       {0, 1, 2, 3}},
      {"an edited block beside a deleted one",
       paragraphs({"A", "Second one", "Third paragraph", "D"}),
       paragraphs({"A", "Third paragraph, edited", "D"}),
       {0, {}, 1, 2},
       {0, 1, 1, 2, 3}},
      {"a block replaced by an unlike one and another", paragraphs({"A", "Gone", "C"}),
       paragraphs({"A", "Something else", "Entirely", "C"}), {0, {}, 3}, {0, 3, 3, 4}},
      {"a block added above a block that took in the next one", paragraphs({"A", "Ship the notes today", "Tag", "D"}),
       paragraphs({"A", "Write", "Ship the notes today Tag", "D"}), {0, 2, {}, 3}, {0, 2, 3, 3, 4}},
      {"a block of another kind in the place of an unlike one", paragraphs({"A", "Gone", "C"}),
       [] {
         std::vector<BlockData> after = paragraphs({"A", "New", "C"});
         after[1].block_type = nd::BlockType::heading(1);
         return after;
       }(),
       {0, {}, 2},
       {0, 2, 2, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const BlockCarry carry = carry_blocks(row.before, row.after);
    EXPECT_EQ(carry.blocks, row.blocks);
    EXPECT_EQ(carry.places, row.places);
  }
}

TEST(CarryReview, CommentsAndChangesMoveWithTheirBlocksAndTheLostAreCounted) {
  ReviewState state;
  state.comments = {{"Ann", "on C", 2}, {"Ann", "on B", 1}};
  state.changes = {{"nuv-block:left|C0\n", std::nullopt, 2, TrackedChangeKind::Modified},
                   {"nuv-block:left|X\n", std::nullopt, 1, TrackedChangeKind::Deleted},
                   {"nuv-block:left|B\n", std::nullopt, 1, TrackedChangeKind::Inserted}};
  const std::vector<BlockData> before = paragraphs({"A", "B", "C"}), after = paragraphs({"New", "A", "C"});
  // The two lost are the comment on B and the Inserted change of B; both go to 3, one past the
  // last block. The Deleted change also sat at 1 but names a place, not a block, so it moves to 2
  // and is not counted.
  EXPECT_EQ(carry_review_across(state, before, after), 2u);
  EXPECT_EQ(state.comments[0].block, 2u);
  EXPECT_EQ(state.comments[1].block, 3u) << "past the last block";
  EXPECT_EQ(state.changes[0].block, 2u);
  EXPECT_EQ(state.changes[1].block, 2u) << "the place in front of C";
  EXPECT_EQ(state.changes[2].block, 3u);
  EXPECT_EQ(lost_blocks_text(1), "1 comment or change lost its block and shows as \"Missing block\"");
  EXPECT_EQ(lost_blocks_text(2), "2 comments or changes lost their blocks and show as \"Missing block\"");
}

}  // namespace
}  // namespace review

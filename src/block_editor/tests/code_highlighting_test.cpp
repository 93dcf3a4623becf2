// Code highlighting requests of a block: only the newest request's answer is
// applied, a changed text shows plain text until its own answer arrives, and
// a block that stops being code drops its spans.
#include <gtest/gtest.h>

#include "host.h"

namespace block_editor::testing {
namespace {

class CodeHighlighting : public BlockFixture, public ::testing::Test {};

nd::BlockData rust(std::string code) {
  return nd::BlockData{nd::BlockType::fenced_code_block("rust"), std::move(code), {}, nd::BlockAlignment::Left};
}

TEST_F(CodeHighlighting, AnswersOfOlderRequestsAreDropped) {
  open(rust("fn stale_one() {}"));
  focus();
  app.run_until_parked();
  ASSERT_FALSE(block().highlight_spans.empty());
  const uint64_t first = block().highlight_generation;
  // A new text starts a new request and shows plain text meanwhile.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.text = "let newer_text = 1;";
    cx.notify();
  });
  focus();
  const uint64_t second = block().highlight_generation;
  EXPECT_GT(second, first);
  // The old request's answer arrives late: dropped.
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.apply_highlight_result(first, {{0, 2, 0}}, cx); });
  EXPECT_NE(block().highlight_spans, (std::vector<HighlightSpan>{{0, 2, 0}}));
  // The newest one is applied.
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.apply_highlight_result(second, {{0, 3, 0}}, cx); });
  EXPECT_EQ(block().highlight_spans, (std::vector<HighlightSpan>{{0, 3, 0}}));
}

TEST_F(CodeHighlighting, ABlockThatStopsBeingCodeDropsItsSpans) {
  open(rust("fn main() {}"));
  focus();
  app.run_until_parked();
  focus();
  ASSERT_FALSE(block().highlight_spans.empty());
  const uint64_t generation = block().highlight_generation;
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_block_kind(nd::BlockType::paragraph(), cx); });
  focus();
  EXPECT_TRUE(block().highlight_spans.empty());
  EXPECT_FALSE(block().highlight_request);
  EXPECT_GT(block().highlight_generation, generation);
  // Back to the same code: coloured at once from the cache.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_block_kind(nd::BlockType::fenced_code_block("rust"), cx); });
  focus();
  EXPECT_FALSE(block().highlight_spans.empty());
  EXPECT_FALSE(block().highlight_task);
}

}  // namespace
}  // namespace block_editor::testing

// Code highlighting requests of a block: only the newest request's answer is
// applied, a changed text shows plain text until its own answer arrives, and
// a block that stops being code drops its spans; a part of a block split
// over pages shows the whole block's spans within its bytes.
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
  ASSERT_FALSE(block().highlight_spans().empty());
  const uint64_t first = block().highlighting().highlight_generation;
  // A new text starts a new request and shows plain text meanwhile.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.text = "let newer_text = 1;";
    cx.notify();
  });
  focus();
  const uint64_t second = block().highlighting().highlight_generation;
  EXPECT_GT(second, first);
  // The old request's answer arrives late: dropped.
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.apply_highlight_result(first, {{0, 2, 0}}, cx); });
  EXPECT_NE(block().highlight_spans(), (std::vector<HighlightSpan>{{0, 2, 0}}));
  // The newest one is applied.
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.apply_highlight_result(second, {{0, 3, 0}}, cx); });
  EXPECT_EQ(block().highlight_spans(), (std::vector<HighlightSpan>{{0, 3, 0}}));
}

// Once its answer is shown, a request keeps no task (whose frame holds a
// copy of the code).
TEST_F(CodeHighlighting, AnAnsweredRequestIsLetGo) {
  open(rust("fn answered_in_the_background() {}"));
  focus();
  app.run_until_parked();
  focus();
  EXPECT_FALSE(block().highlight_spans().empty());
  EXPECT_FALSE(block().highlighting().highlight_task);
  // Drawn again with the same code: nothing asked anew.
  const uint64_t generation = block().highlighting().highlight_generation;
  focus();
  EXPECT_EQ(block().highlighting().highlight_generation, generation);
}

TEST_F(CodeHighlighting, ABlockThatStopsBeingCodeDropsItsSpans) {
  open(rust("fn main() {}"));
  focus();
  app.run_until_parked();
  focus();
  ASSERT_FALSE(block().highlight_spans().empty());
  const uint64_t generation = block().highlighting().highlight_generation;
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_block_kind(nd::BlockType::paragraph(), cx); });
  focus();
  EXPECT_TRUE(block().highlight_spans().empty());
  EXPECT_FALSE(block().highlighting().highlight_request);
  EXPECT_GT(block().highlighting().highlight_generation, generation);
  // Back to the same code: coloured at once from the cache.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_block_kind(nd::BlockType::fenced_code_block("rust"), cx); });
  focus();
  EXPECT_FALSE(block().highlight_spans().empty());
  EXPECT_FALSE(block().highlighting().highlight_task);
}

TEST(ClipHighlightSpans, KeepsTheOverlapShiftedToTheSliceStart) {
  const std::vector<HighlightSpan> spans = {{0, 2, 0}, {3, 10, 1}, {12, 14, 3}};
  struct Case {
    size_t start, end;
    std::vector<HighlightSpan> expected;
  } cases[] = {
      {0, 5, {{0, 2, 0}, {3, 5, 1}}},
      {5, 13, {{0, 5, 1}, {7, 8, 3}}},  // a span across either edge is cut there
      {10, 12, {}},                      // between two spans
      {14, 20, {}},                      // after the last
      {4, 4, {}},                        // an empty slice
  };
  for (const Case& c : cases)
    EXPECT_EQ(clip_highlight_spans(spans, c.start, c.end), c.expected) << c.start << ".." << c.end;
}

TEST_F(CodeHighlighting, APartOfASplitBlockBorrowsTheWholeBlocksSpans) {
  const std::string code = "fn main() {\n    let x = 1;\n}";
  open(rust(code));
  focus();
  app.run_until_parked();
  focus();
  ASSERT_FALSE(block().highlight_spans().empty());
  const Entity<BlockEditor> whole = win->root_entity().read(app).editor;
  const size_t start = code.find('\n') + 1, end = code.rfind('\n');
  auto part = [&](std::string text, size_t from, size_t to) {
    Entity<BlockEditor> slice = app.app().new_entity<BlockEditor>([&](Context<BlockEditor>& c) {
      BlockEditor b(c, nd::BlockType::fenced_code_block("rust"), std::move(text), {}, false, PageMargins{},
                    nd::BlockAlignment::Left, 16, "System", PaperSize{});
      b.set_highlight_source(BlockEditor::HighlightSource{whole, from, to, std::nullopt});
      return b;
    });
    slice.update(app.app(), [](BlockEditor& e, Context<BlockEditor>& c) { e.highlight_code_block(c); });
    return slice;
  };
  const Entity<BlockEditor> second_line = part(code.substr(start, end - start), start, end);
  const BlockEditor& shown = second_line.read(app.app());
  EXPECT_EQ(shown.highlight_spans(), clip_highlight_spans(block().highlight_spans(), start, end));
  EXPECT_FALSE(shown.highlight_spans().empty());
  EXPECT_FALSE(shown.highlighting().highlight_request);  // never asks the highlighter itself
  // A part whose text no longer matches its bytes in the block is plain.
  EXPECT_TRUE(part("something else", start, start + 14).read(app.app()).highlight_spans().empty());
}

}  // namespace
}  // namespace block_editor::testing

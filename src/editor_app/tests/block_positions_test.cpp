// Blocks and screen positions: the large-document test, keyboard moves that
// keep the caret's block in view and pointer drags across blocks.
#include <gtest/gtest.h>

#include "window.h"
#include "editor_app/reveal.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;

std::string paragraphs(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "Paragraph " + std::to_string(i) + "\n\n";
  return text;
}

std::string table_of(std::size_t cells) {
  std::string text = "| a |\n| - |\n";
  for (std::size_t i = 1; i < cells; ++i) text += "| " + std::to_string(i) + " |\n";
  return text;
}

TEST(LargeDocument, BlockAndCellThresholds) {
  struct Case {
    std::string text;
    ViewMode mode;
    bool large;
  };
  const Case cases[] = {
      {paragraphs(256), ViewMode::Pages, false},
      {paragraphs(257), ViewMode::Pages, true},
      {paragraphs(257), ViewMode::Flow, true},
      {paragraphs(257), ViewMode::Source, false},
      {table_of(256), ViewMode::Pages, false},
      {table_of(257), ViewMode::Pages, true},
  };
  for (const Case& c : cases) {
    WindowFixture f;
    f.open(c.text);
    f.win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = c.mode; });
    EXPECT_EQ(f.w().is_large_document(), c.large) << f.block_count() << " blocks, mode " << static_cast<int>(c.mode);
  }
}

class PositionsTest : public ::testing::Test {
 protected:
  // Blocks 0..4 painted 40 px apart (30 px tall) in a 100 px viewport at y 0
  // that can scroll 500 px; everything in one update, so no frame repaints.
  template <class F>
  void with_layout(F check) {
    f.win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      for (std::size_t i = 0; i < e.block_editors.size(); ++i)
        e.block_editors[i].update(cx.app(), [&](block_editor::BlockEditor& b, Context<block_editor::BlockEditor>&) {
          b.store_layout(b.laid_out_lines(), Bounds{{0, 40.0f * static_cast<float>(i)}, {200, 30}}, false);
        });
      auto& s = e.canvas_scroll_handle.state();
      s.bounds = Bounds{{0, 0}, {300, 100}};
      s.max_offset = {0, 500};
      check(e, window, cx);
    });
  }
  WindowFixture f;
};

// A small document leaves the scrolling to the page views: the block is
// queued for them to bring its caret into view after the next layout, in
// either direction, and a second ask for the same block keeps the first.
TEST_F(PositionsTest, KeyboardMovesQueueARevealInSmallDocuments) {
  f.open(paragraphs(5));
  with_layout([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    auto& request = pending_reveal(cx.app(), e.window_id);
    request.reset();
    e.canvas_scroll_handle.state().offset = {0, -60};
    e.scroll_block_into_view(0, window, cx);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->block, 0u);
    EXPECT_FALSE(request->to_top);
    // Nothing scrolls before the views have laid the block out.
    EXPECT_EQ(e.canvas_scroll_handle.offset().y, -60);
    request->to_top = true;
    e.scroll_block_into_view(0, window, cx);
    EXPECT_TRUE(request->to_top);
    e.scroll_block_into_view(3, window, cx);
    EXPECT_EQ(request->block, 3u);
    EXPECT_FALSE(request->to_top);
  });
}

TEST_F(PositionsTest, TypewriterTargetIsLeftToTheTypewriter) {
  f.open(paragraphs(5));
  with_layout([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    auto& request = pending_reveal(cx.app(), e.window_id);
    request.reset();
    e.view_mode = ViewMode::Pages;
    e.focus_mode = true;
    e.editing_enabled = true;
    e.typewriter_request = TypewriterRequest{e.block_editors[4].entity_id(), 0.5f, true};
    e.scroll_block_into_view(4, window, cx);
    EXPECT_FALSE(request);
    e.typewriter_request.reset();
    e.scroll_block_into_view(4, window, cx);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->block, 4u);
  });
}

TEST_F(PositionsTest, DragTargetsAndEdgeScrolling) {
  f.open(paragraphs(5));
  struct Case {
    Point point;
    std::size_t target;
    float offset_after;  // from -100
  };
  const Case cases[] = {
      {{10, 45}, 1, -100},   // inside block 1
      {{10, 70}, 1, -128},   // on its bottom edge, within 36 px of the viewport's bottom
      {{10, 75}, 1, -128},   // in the gap, nearer block 1
      {{10, -20}, 0, -72},   // above everything: the first block, and near the top
      {{10, 500}, 4, -128},  // far below: the last block
  };
  for (const Case& c : cases) {
    with_layout([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      e.cross_block_selection = CrossBlockSelection{0, 0, 0, 0, true};
      e.canvas_scroll_handle.state().offset = {0, -100};
      e.extend_drag_selection(c.point.x, c.point.y, window, cx);
      ASSERT_TRUE(e.cross_block_selection);
      EXPECT_EQ(e.cross_block_selection->head_block, c.target) << c.point.y;
      EXPECT_EQ(e.cross_block_selection->anchor_block, 0u);
      EXPECT_EQ(e.canvas_scroll_handle.offset().y, c.offset_after) << c.point.y;
    });
  }
  // Without a drag in progress nothing happens.
  with_layout([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    e.cross_block_selection = CrossBlockSelection{0, 0, 0, 0, false};
    e.extend_drag_selection(10, 150, window, cx);
    EXPECT_EQ(e.cross_block_selection->head_block, 0u);
  });
}

}  // namespace

#include "editor_app_views/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace editor_app_views {
namespace {

nd::BlockData table_with_cells(std::size_t columns, std::size_t rows) {
  nd::BlockData b;
  b.block_type = nd::BlockType::of(nd::BlockType::Kind::Table);
  b.block_type.set_headers(std::vector<std::string>(columns, "h"));
  b.block_type.set_rows(std::vector<std::vector<std::string>>(rows, std::vector<std::string>(columns, "c")));
  return b;
}

TEST(LargeDocument, BlockAndCellLimits) {
  struct Case {
    std::size_t paragraphs, columns, rows;
    bool large;
  };
  const Case cases[] = {
      {256, 0, 0, false},  // the limit itself
      {257, 0, 0, true},   // one block more
      {3, 16, 15, false},  // 16 + 240 = 256 cells
      {3, 1, 256, true},   // 1 + 256 = 257 cells
  };
  for (const Case& c : cases) {
    std::vector<nd::BlockData> blocks(c.paragraphs);
    if (c.columns) blocks.push_back(table_with_cells(c.columns, c.rows));
    EXPECT_EQ(is_large_document(blocks), c.large) << c.paragraphs << " " << c.columns << "x" << c.rows;
  }
}

TEST(PageGeometry, HeightsMarginsAndColumns) {
  EXPECT_FLOAT_EQ(page_height(0, 720), 720 * (297.0f / 210.0f));
  EXPECT_NEAR(page_height(3, 720 * (297.0f / 210.0f)), 720, 0.001);
  EXPECT_FLOAT_EQ(page_height(6, 500), 500 * (297.0f / 210.0f));  // custom paper: A4 proportions
  EXPECT_EQ(preset_margins(0, {}), (std::pair<float, float>{40, 40}));
  EXPECT_EQ(preset_margins(2, {}), (std::pair<float, float>{120, 120}));
  EXPECT_EQ(preset_margins(3, {30, 50}), (std::pair<float, float>{30, 50}));
  EXPECT_FLOAT_EQ(text_column_width(1, 500, 120, 120), 260);
  EXPECT_FLOAT_EQ(text_column_width(1, 400, 120, 120), 240);  // clamped
  EXPECT_FLOAT_EQ(text_column_width(1.5f, 720, 80, 80), 840);
}

TEST(RulerMargins, DragLimitsAndRounding) {
  struct Case {
    const char* name;
    MarginHandle handle;
    float start_margin, delta, zoom;
    std::pair<float, float> current;
    bool custom;
    std::pair<float, float> expected;
  };
  const Case cases[] = {
      {"left far right stops at page - other - 240", MarginHandle::Left, 80, 5000, 1, {80, 80}, false, {400, 80}},
      {"left past the edge stops at 24", MarginHandle::Left, 80, -5000, 1, {80, 80}, false, {24, 80}},
      {"200 % zoom: 100 px adds 50", MarginHandle::Left, 160, 100, 2, {80, 80}, false, {130, 80}},
      {"right handle: moving right shrinks it", MarginHandle::Right, 80, 30, 1, {80, 80}, false, {80, 50}},
      {"preset side keeps its value", MarginHandle::Right, 120, -10, 1, {120, 120}, false, {120, 130}},
      {"custom side is rounded", MarginHandle::Left, 60, 0.4f, 1, {60, 70.6f}, true, {60, 71}},
      {"narrow page keeps 24", MarginHandle::Left, 30, 100, 1, {30, 200}, true, {24, 200}},
  };
  for (const Case& c : cases) {
    const auto got = margins_from_ruler(c.handle, c.start_margin, c.delta, c.zoom, c.handle == MarginHandle::Left &&
                                                                                     c.current.second == 200
                                                                                 ? 300
                                                                                 : 720,
                                        c.current, c.custom);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.expected) << c.name;
  }
  EXPECT_FALSE(margins_from_ruler(MarginHandle::None, 80, 10, 1, 720, {80, 80}, false));
  EXPECT_EQ(margins_status({400, 80}), "Page margins: L 400 px / R 80 px");
}

TEST(PreviewSync, SourceMapAndDepth) {
  const std::string md = "---\ntitle: x\n---\n# Head\n\nPara one\n\n- item\n";
  const auto map = source_block_map(md);
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(md.substr(map[0].start, 6), "# Head");
  EXPECT_EQ(map[2].block, 2u);
  // Offsets: inside the front matter there is no block; then the last block starting at or before.
  EXPECT_FALSE(block_at_source_offset(map, 3));
  EXPECT_EQ(block_at_source_offset(map, map[0].start), std::optional<std::size_t>(0));
  EXPECT_EQ(block_at_source_offset(map, map[1].start + 2), std::optional<std::size_t>(1));
  EXPECT_EQ(block_at_source_offset(map, md.size()), std::optional<std::size_t>(2));

  struct Case {
    float y, y0;
    std::optional<float> y1;
    float depth;
  };
  const Case cases[] = {
      {10, 0, 16, 0.5f},      // a 16 px block counts as 20 px
      {30, 0, 100, 0.3f},     // plain fraction
      {-5, 0, 100, 0.0f},     // clamped below
      {150, 0, 100, 1.0f},    // clamped above
      {5, 0, std::nullopt, 0.25f},  // end line unknown: 20 px
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(source_depth(c.y, c.y0, c.y1), c.depth) << c.y;

  // The preview point (block top + depth x height) comes to the viewport top.
  EXPECT_FLOAT_EQ(preview_scroll_offset(0, 400, 100, 0.5f, 100, 1000), -350);
  EXPECT_FLOAT_EQ(preview_scroll_offset(-350, 50, 100, 0.5f, 100, 1000), -350);
  EXPECT_FLOAT_EQ(preview_scroll_offset(0, 5000, 100, 0, 0, 1000), -1000);  // clamped to the range
  EXPECT_FLOAT_EQ(preview_scroll_offset(-20, -200, 100, 0, 0, 1000), 0);
}

TEST(Typewriter, MovesAndEasing) {
  using Kind = TypewriterMove::Kind;
  struct Case {
    float caret_top, fraction;
    bool animate;
    TypewriterMove expected;
  };
  // Viewport 0..400, caret 20 px high: its centre is caret_top + 10.
  const Case cases[] = {
      {200, 0.5f, true, {Kind::Animate, 10}},   // 20 px below the line after a new line... 10 from centre
      {400, 0.5f, true, {Kind::Jump, 210}},     // too far to animate
      {150, 0.5f, true, {Kind::Jump, -40}},     // upwards: at once
      {190.3f, 0.5f, true, {Kind::None, 0}},    // within 0.5 px
      {220, 0.5f, false, {Kind::Jump, 30}},     // animation not allowed
      {390, 1.0f, true, {Kind::None, 0}},       // Pages: the line is the bottom
  };
  for (const Case& c : cases) {
    const TypewriterMove m = typewriter_move(c.caret_top, 20, 0, 400, c.fraction, c.animate);
    EXPECT_EQ(m.kind, c.expected.kind) << c.caret_top;
    EXPECT_NEAR(m.distance, c.expected.distance, 0.01) << c.caret_top;
  }
  EXPECT_FLOAT_EQ(typewriter_progress(0, 100), 0);
  EXPECT_NEAR(typewriter_progress(0.05f, 100), 87.5, 0.01);
  EXPECT_FLOAT_EQ(typewriter_progress(0.1f, 100), 100);
  EXPECT_FLOAT_EQ(typewriter_progress(1, 100), 100);
}

TEST(SidewaysReveal, ScrollsJustEnoughToShowTheCaret) {
  struct Case {
    float caret_left, offset, expected;
  } cases[] = {
      {300, -100, -100},  // already shown: no change
      {980, 0, -106},     // past the right edge: scrolls left, margin kept
      {2000, -50, -400},  // beyond the sheet: clamped to the furthest offset
      {10, -200, -186},   // past the left edge: scrolls back right
      {-500, -200, 0},    // back before the start: clamped to the left edge
  };
  // Viewport [0, 900], margin 24, caret 2 px wide, sheet 400 px wider.
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(sideways_reveal_offset(c.caret_left, c.caret_left + 2, 0, 900, c.offset, 400, 24), c.expected)
        << c.caret_left;
}

TEST(ScrollingCanvas, WidthRowsAndFirstVisibleBlock) {
  struct Case {
    CanvasWidthInput in;
    float width;
  };
  const Case cases[] = {
      {{1000, 0, false, true, true, false, 0.5f}, 440},
      {{900, 0, false, true, true, false, 0.5f}, 620},  // right panel floats below 920
      {{1000, 1, false, true, true, false, 0.5f}, 440},
      {{1000, 2, false, true, true, false, 0.5f}, 720},  // Source never subtracts the right panel
      {{1000, 2, false, false, false, true, 0.5f}, 493},
      {{500, 0, false, true, true, false, 0.5f}, 320},  // Pages minimum
      {{1000, 1, true, true, true, false, 0.5f}, 1000},  // focus mode: the whole viewport
      {{10, 2, false, false, false, true, 0.5f}, 1},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(canvas_width(c.in), c.width) << c.in.viewport_width << " " << +c.in.mode;

  struct RowsCase {
    std::size_t blocks;
    std::vector<std::size_t> hidden;
    std::vector<std::size_t> flow_blocks, block_to_row;
  };
  const RowsCase rows_cases[] = {
      {5, {2, 3}, {0, 1, 4}, {1, 2, 0, 0, 3}},
      {4, {}, {0, 1, 2, 3}, {1, 2, 3, 4}},
      {3, {5, 9}, {0, 1, 2}, {1, 2, 3}},  // hidden blocks past the end hide nothing
      {3, {0}, {1, 2}, {0, 1, 2}},
      {2, {0, 1}, {}, {0, 0}},
      {0, {}, {}, {}},
  };
  for (const RowsCase& c : rows_cases) {
    const FlowRows rows = flow_rows(c.blocks, c.hidden);
    EXPECT_EQ(rows.flow_blocks, c.flow_blocks) << c.blocks << " blocks, " << c.hidden.size() << " hidden";
    EXPECT_EQ(rows.block_to_row, c.block_to_row) << c.blocks << " blocks, " << c.hidden.size() << " hidden";
  }
  // Writing one row of a count keeps the others as they were.
  IndexList counted = IndexList::counting(4, 1);
  counted.set(2, 0);
  EXPECT_EQ(counted, (std::vector<std::size_t>{1, 2, 0, 4}));
  EXPECT_EQ(counted.size(), 4u);

  const ui::Bounds viewport{{0, 100}, {500, 400}};
  const PaintedBlock painted[] = {
      {0, {{0, -50}, {500, 100}}},   // ends above the viewport
      {3, {{0, 180}, {500, 20}}},
      {2, {{0, 80}, {500, 40}}},     // the topmost that meets it
      {5, {{0, 80}, {500, 40}}},     // a tie keeps the earlier
  };
  const auto first = first_visible_block(painted, viewport);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, 2u);
  EXPECT_FLOAT_EQ(first->second, -20);
  EXPECT_FALSE(first_visible_block({}, viewport));

  EXPECT_FLOAT_EQ(focus_padding(false, true, 1, 800, 1, 1), 0);
  EXPECT_FLOAT_EQ(focus_padding(true, true, 1, 800, 1, 1), 376);
  EXPECT_FLOAT_EQ(focus_padding(true, true, 0, 800, 1, 1), 776);
  EXPECT_FLOAT_EQ(focus_padding(true, false, 1, 800, 1, 2), 104);
}

}  // namespace
}  // namespace editor_app_views

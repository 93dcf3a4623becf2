/*
 * Pins the frame rules with literal numbers, so a changed constant or comparison in the header's
 * functions shows up here as a failed expectation. The functions are called as plain calculations
 * on small structs, with no window, and no state passes from one test to another. The first test
 * chains two of them as a frame does: the available width goes into the column layout. The others
 * probe thresholds from both sides and the order in which rules win.
 */
#include "window_frame/frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace window_frame {
namespace {

// Each side panel takes 280 px: 1400 - 2 * 280 = 840, and Flow then takes off its 64 px inset,
// giving 776. Widths have floors: 400 - 280 = 120 is raised to 320 in Pages, and a negative rest
// becomes 1 in Flow. In Pages the column comes from the sheet, 720 - 80 - 80 = 560, however little
// is available. Source counts one panel: half of 720 less the 7 px gap is 353, and the inset
// leaves 289.
TEST(WindowFrame, AvailableWidthAndColumnPerView) {
  struct Row {
    const char* name;
    // Rows fill this by position, so reordering the fields of FrameLayout would silently change
    // what they mean.
    FrameLayout f;
    float available;
    ColumnLayout column;
  };
  const float a4 = 297.0f / 210.0f;
  // Pages: page sheet 720 px, normal margins (80 per side).
  const Row rows[] = {
      {"Pages wide, both panels", {1400, View::Pages, false, true, true}, 840, {560, 720 * a4 - 112}},
      {"Pages narrow: the inspector floats", {900, View::Pages, false, true, true}, 620, {560, 720 * a4 - 112}},
      {"Pages in focus mode", {900, View::Pages, true, true, true}, 900, {560, 720 * a4 - 112}},
      {"Pages very narrow", {400, View::Pages, false, true, false}, 320, {560, 720 * a4 - 112}},
      {"Flow, both panels", {1400, View::Flow, false, true, true}, 840, {776, std::nullopt}},
      {"Flow tiny", {100, View::Flow, false, true, true}, 1, {1, std::nullopt}},
      {"Source with preview", {1000, View::Source, false, true, true, true, 0.5f}, 353, {289, std::nullopt}},
  };
  for (const auto& r : rows) {
    const float a = available_width(r.f);
    EXPECT_FLOAT_EQ(a, r.available) << r.name;
    const ColumnLayout c = column_layout(r.f, a, 720, 80, 80, Paper::A4);
    EXPECT_FLOAT_EQ(c.width, r.column.width) << r.name;
    EXPECT_EQ(c.page_height.has_value(), r.column.page_height.has_value()) << r.name;
    // A failed EXPECT does not stop the test, so both optionals are checked before they are
    // dereferenced.
    if (c.page_height && r.column.page_height) {
      EXPECT_FLOAT_EQ(*c.page_height, *r.column.page_height) << r.name;
    }
  }
}

TEST(WindowFrame, ScaleAndSmallColumns) {
  FrameLayout pages{1400, View::Pages};
  pages.page_base_scale = 1.5f;
  pages.screen_size_correction = 0.8f;
  pages.zoom = 0.5f;
  // 1.5 * 0.8 * 0.5 = 0.6, which makes the 640 px between the margins 384 px wide below.
  EXPECT_FLOAT_EQ(block_scale(pages), 0.6f);
  // Narrow margins at a small scale: the column is laid out at 240 px.
  EXPECT_FLOAT_EQ(column_layout(pages, 1000, 720, 40, 40, Paper::A4).width, 384);
  // The scale drops to 0.36, and 640 * 0.36 = 230.4 falls under the 240 minimum.
  pages.zoom = 0.3f;
  EXPECT_FLOAT_EQ(column_layout(pages, 1000, 720, 40, 40, Paper::A4).width, 240);
  // Only Pages uses the page scale.
  FrameLayout flow = pages;
  flow.view = View::Flow;
  EXPECT_FLOAT_EQ(block_scale(flow), 0.3f);
  // Source without the preview lays out no blocks.
  EXPECT_FALSE(pushes_layout_metrics({1000, View::Source}));
  EXPECT_TRUE(pushes_layout_metrics({1000, View::Source, false, false, false, true}));
  // A custom paper is proportioned like A4; landscapes turn the ratio over.
  EXPECT_FLOAT_EQ(paper_ratio(Paper::Custom), paper_ratio(Paper::A4));
  EXPECT_FLOAT_EQ(paper_ratio(Paper::LetterLandscape) * paper_ratio(Paper::Letter), 1.0f);
}

TEST(WindowFrame, ReadingWidthKeepsWideBlocksWhole) {
  EXPECT_FLOAT_EQ(reading_block_width(false, 760, 1.0f, 1200), 760);
  EXPECT_FLOAT_EQ(reading_block_width(false, 760, 1.0f, 500), 500);
  EXPECT_FLOAT_EQ(reading_block_width(true, 760, 1.0f, 1200), 1200);
}

TEST(WindowFrame, ListScrollSourceForLargeDocuments) {
  const std::vector<size_t> small_tables{4, 256};
  // The limit is exclusive for blocks and cells alike: 256 stays below it, and a single table of
  // 257 cells is enough in a document of three blocks.
  const std::vector<size_t> big_table{257};
  EXPECT_FALSE(uses_list_scroll_source(256, small_tables));
  EXPECT_TRUE(uses_list_scroll_source(257, {}));
  EXPECT_TRUE(uses_list_scroll_source(3, big_table));
}

TEST(WindowFrame, InspectorStatusBarAndNotice) {
  // The narrow limit of 920 is exclusive and matters in Pages only; Flow keeps the column even at
  // 600.
  EXPECT_EQ(inspector_placement(View::Pages, 919, true, false, false), InspectorPlacement::Floating);
  EXPECT_EQ(inspector_placement(View::Pages, 920, true, false, false), InspectorPlacement::Column);
  EXPECT_EQ(inspector_placement(View::Flow, 600, true, false, false), InspectorPlacement::Column);
  EXPECT_EQ(inspector_placement(View::Source, 1400, true, false, false), InspectorPlacement::Hidden);
  EXPECT_EQ(inspector_placement(View::Pages, 1400, true, true, false), InspectorPlacement::Hidden);
  EXPECT_EQ(inspector_placement(View::Pages, 1400, true, false, true), InspectorPlacement::Hidden);

  EXPECT_TRUE(status_bar_shown(false, false, false, ""));
  EXPECT_FALSE(status_bar_shown(true, false, true, "x"));
  EXPECT_FALSE(status_bar_shown(false, true, false, "Ready"));
  // A message of blanks counts as empty, even when its kind is one to keep.
  EXPECT_FALSE(status_bar_shown(false, true, true, "  "));
  EXPECT_TRUE(status_bar_shown(false, true, true, "Settings were not saved: disk full"));

  EXPECT_EQ(read_only_notice_text(false), "Read-only. Click the lock beside the filename to edit.");
  EXPECT_EQ(read_only_notice_text(true), "Read-only. Press Esc, then click the status-bar filename and lock to edit.");
  EXPECT_FLOAT_EQ(read_only_notice_top(false), 48);
  EXPECT_FLOAT_EQ(read_only_notice_top(true), 12);
}

TEST(WindowFrame, TitleText) {
  EXPECT_EQ(title_text(std::nullopt, false), "untitled.md");
  EXPECT_EQ(title_text(std::nullopt, true), "untitled.md *");
  EXPECT_EQ(title_text("/home/a/notes.md", false), "notes.md");
  // A path ending in a separator has no file name, so the title falls back to the untitled one.
  EXPECT_EQ(title_text("/home/a/", true), "untitled.md *");
  // Backslashes separate folders too, and just the folders are cut: both extensions stay.
  EXPECT_EQ(title_text("C:\\docs\\plan.nuv.md", true), "plan.nuv.md *");
}

TEST(WindowFrame, OneOverlayInPriorityOrder) {
  // The default insert_dialog is 3, since 0 already means the link dialog.
  OverlayState s;
  EXPECT_EQ(overlay_to_draw(s), Overlay::None);
  EXPECT_FALSE(needs_overlay_layer(s));
  s.contents_dialog = true;
  s.open_link_dialog = true;
  EXPECT_EQ(overlay_to_draw(s), Overlay::OpenLinkDialog);
  s.open_link_dialog = false;  // closing it shows the contents dialog next
  EXPECT_EQ(overlay_to_draw(s), Overlay::ContentsDialog);
  OverlayState menu;
  // The menu needs the layer without being an overlay, so neither function can be derived from the
  // other.
  menu.window_menu_open = true;
  EXPECT_TRUE(needs_overlay_layer(menu));
  EXPECT_EQ(overlay_to_draw(menu), Overlay::None);
  OverlayState gallery;
  gallery.insert_dialog = 2;  // a diagram from the gallery: no dialog, no layer
  EXPECT_FALSE(needs_overlay_layer(gallery));
  EXPECT_EQ(overlay_to_draw(gallery), Overlay::InsertDialog);
  OverlayState reading;
  reading.reading_actions = reading.local_feedback = true;
  EXPECT_EQ(overlay_to_draw(reading), Overlay::LocalFeedback);
}

}  // namespace
}  // namespace window_frame

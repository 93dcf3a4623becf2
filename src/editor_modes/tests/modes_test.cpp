/*
 * Checks the mode rules as plain functions, without a window. Most cases are tables of inputs and
 * expected results that one loop runs through, so a new case is usually a new row. The splitter
 * test also feeds a computed pane width into the drag ratio, which ties the two geometry functions
 * together.
 */
#include "editor_modes/modes.h"

#include <gtest/gtest.h>

namespace editor_modes {
namespace {

TEST(EditorModes, NamesAndSettingsValues) {
  struct Row {
    EditorMode mode;
    std::string_view name, value;
  };
  // One table drives both directions, so a stored value that is written but not read back as the
  // same mode fails here.
  const Row rows[] = {{EditorMode::Pages, "Pages", "text"},
                      {EditorMode::Flow, "Flow", "meta"},
                      {EditorMode::Source, "Source", "markup"}};
  for (const auto& r : rows) {
    EXPECT_EQ(display_name(r.mode), r.name);
    EXPECT_EQ(settings_value(r.mode), r.value);
    EXPECT_EQ(mode_from_settings(r.value), r.mode);
  }
  // A label is not a stored value, and an empty value selects no mode.
  EXPECT_EQ(mode_from_settings("Pages"), std::nullopt);
  EXPECT_EQ(mode_from_settings(""), std::nullopt);
}

TEST(EditorModes, ViewFlagsPerModeAndLock) {
  struct Row {
    EditorMode mode;
    bool preview, preparing, unlocked;
    ViewFlags flags;
  };
  const auto N = LayoutKind::Normal;
  const auto S = LayoutKind::SourceOnly;
  // The flags are listed as layout, rendered, read_only. The last row shows that a lock changes
  // only read_only: Source without the preview keeps its SourceOnly layout.
  const Row rows[] = {
      {EditorMode::Pages, false, false, true, {N, true, false}},
      {EditorMode::Flow, true, false, true, {N, true, false}},  // the preview only counts in Source
      {EditorMode::Source, false, false, true, {S, false, false}},
      {EditorMode::Source, true, false, true, {N, true, true}},  // the preview is not editable
      {EditorMode::Pages, false, false, false, {N, true, true}},  // locked for reading
      {EditorMode::Flow, false, true, true, {N, true, true}},     // preparing an update
      {EditorMode::Source, false, true, false, {S, false, true}},
  };
  for (const auto& r : rows)
    EXPECT_EQ(view_flags(r.mode, r.preview, r.preparing, r.unlocked), r.flags)
        << display_name(r.mode) << " preview " << r.preview << " preparing " << r.preparing << " unlocked "
        << r.unlocked;
}

TEST(EditorModes, FocusToggleKeepsOnlyStatusesTheBarKeeps) {
  EXPECT_TRUE(focus_toggle_clears_status(StatusClass::Plain));
  EXPECT_TRUE(focus_toggle_clears_status(StatusClass::Information));
  EXPECT_TRUE(focus_toggle_clears_status(StatusClass::Prompt));
  EXPECT_FALSE(focus_toggle_clears_status(StatusClass::Warning));
  EXPECT_FALSE(focus_toggle_clears_status(StatusClass::Success));
  EXPECT_FALSE(focus_toggle_clears_status(StatusClass::Notice));
}

TEST(EditorModes, EscapeTakesTheFirstCaseThatApplies) {
  // Each call drops the leading condition of the one before, so the order of the checks is tested
  // and not just each condition alone.
  EXPECT_EQ(escape_effect(true, true, true), EscapeEffect::CloseWindowMenu);
  EXPECT_EQ(escape_effect(false, true, true), EscapeEffect::CloseReadingPanels);
  EXPECT_EQ(escape_effect(false, false, true), EscapeEffect::LeaveFocusMode);
  EXPECT_EQ(escape_effect(false, false, false), EscapeEffect::Nothing);
}

TEST(EditorModes, SplitterPaneWidthAndRatioLimits) {
  PaneLayout l{.content_width = 1000, .mode = EditorMode::Source, .focus_mode = false, .show_left_sidebar = true,
               .show_right_sidebar = true, .preview_visible = true};
  const float w = splitter_pane_width(l);
  EXPECT_FLOAT_EQ(w, 720);  // only the left panel counts in Source
  // The margin is about 0.222, below the 0.45 cap, so here the 160 px rule sets the limits.
  const float m = 160.0f / 720.0f;
  // Unclamped, this is 0.5 - 1400/720, about -1.44, and the next one is 0.5 + 4600/720, about
  // 6.89; both land on a limit.
  EXPECT_FLOAT_EQ(dragged_split_ratio(0.5f, 400, -1000, w), m);
  EXPECT_FLOAT_EQ(dragged_split_ratio(0.5f, 400, 5000, w), 1 - m);
  // A move of 72 px is a tenth of the 720 px pane, well inside the limits, so the ratio passes
  // through unclamped.
  EXPECT_FLOAT_EQ(dragged_split_ratio(0.5f, 400, 472, w), 0.6f);

  struct Row {
    PaneLayout layout;
    float width;
  };
  // The initializers are positional: after the mode come focus mode, left panel, right panel and
  // preview, so reordering those bools in PaneLayout would silently change the cases. The floors
  // replace negative widths: 400 - 560 gives 320 in Pages, and 200 - 560 gives 1 in Flow. The last
  // row is Source without the preview, where 200 - 280 is raised to 320.
  const Row rows[] = {
      {{900, EditorMode::Pages, false, true, true, false}, 620},   // narrow Pages: the inspector floats
      {{1200, EditorMode::Pages, false, true, true, false}, 640},  // both panels
      {{1200, EditorMode::Flow, true, true, true, false}, 1200},   // focus mode hides the panels
      {{400, EditorMode::Pages, false, true, true, false}, 320},   // at least 320 px
      {{200, EditorMode::Flow, false, true, true, false}, 1},      // Flow: at least 1 px
      {{200, EditorMode::Source, false, true, false, false}, 320},
  };
  for (const auto& r : rows) EXPECT_FLOAT_EQ(splitter_pane_width(r.layout), r.width) << r.layout.content_width;
  // A tiny pane keeps the divider within 45 % of the middle.
  EXPECT_FLOAT_EQ(dragged_split_ratio(0.5f, 0, -50, 100), 0.45f);
}

}  // namespace
}  // namespace editor_modes

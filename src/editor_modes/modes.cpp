/*
 * Maps each mode to its label and stored value, and turns window state into view flags, an Escape
 * effect and divider geometry. Each function computes its result from its arguments alone, so they
 * share no state and need no call order. The width from splitter_pane_width can serve as the
 * pane_width of dragged_split_ratio.
 */
#include "editor_modes/modes.h"

#include <algorithm>

namespace editor_modes {

std::string_view display_name(EditorMode mode) {
  switch (mode) {
    case EditorMode::Pages: return "Pages";
    case EditorMode::Flow: return "Flow";
    case EditorMode::Source: return "Source";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "Pages";
}

std::string_view settings_value(EditorMode mode) {
  switch (mode) {
    case EditorMode::Pages: return "text";
    case EditorMode::Flow: return "meta";
    case EditorMode::Source: return "markup";
  }
  return "text";
}

// The match is exact and takes stored values, not labels: "Pages" gives nullopt, which leaves the
// default to the caller.
std::optional<EditorMode> mode_from_settings(std::string_view value) {
  if (value == "text") return EditorMode::Pages;
  if (value == "meta") return EditorMode::Flow;
  if (value == "markup") return EditorMode::Source;
  return std::nullopt;
}

ViewFlags view_flags(EditorMode mode, bool preview_visible, bool preparing_update, bool editing_unlocked) {
  const bool source_only = mode == EditorMode::Source && !preview_visible;
  ViewFlags flags;
  flags.layout = source_only ? LayoutKind::SourceOnly : LayoutKind::Normal;
  flags.rendered = !source_only;
  flags.read_only = preparing_update || !editing_unlocked || (mode == EditorMode::Source && preview_visible);
  return flags;
}

bool focus_toggle_clears_status(StatusClass kind) {
  return kind != StatusClass::Warning && kind != StatusClass::Success && kind != StatusClass::Notice;
}

EscapeEffect escape_effect(bool window_menu_open, bool reading_panel_open, bool focus_mode) {
  if (window_menu_open) return EscapeEffect::CloseWindowMenu;
  if (reading_panel_open) return EscapeEffect::CloseReadingPanels;
  if (focus_mode) return EscapeEffect::LeaveFocusMode;
  return EscapeEffect::Nothing;
}

float splitter_pane_width(const PaneLayout& l) {
  float w = l.content_width;
  if (!l.focus_mode) {
    if (l.show_left_sidebar) w -= kSidePanelWidth;
    // In Pages a 900 px window loses only the left panel (620), while a 1200 px one loses both
    // (640).
    const bool right_counts = l.show_right_sidebar && l.mode != EditorMode::Source &&
                              !(l.mode == EditorMode::Pages && l.content_width < kNarrowPagesWidth);
    if (right_counts) w -= kSidePanelWidth;
  }
  const bool fluid = l.mode == EditorMode::Flow || (l.mode == EditorMode::Source && l.preview_visible);
  return std::max(w, fluid ? 1.0f : 320.0f);
}

float dragged_split_ratio(float start_ratio, float start_x, float pointer_x, float pane_width) {
  // The 0.45 cap keeps the lower bound below the upper one, as std::clamp requires: a 100 px pane
  // would otherwise give 1.6.
  const float margin = std::min(160.0f / std::max(pane_width, 1.0f), 0.45f);
  // Measured from the start of the drag, so successive moves don't accumulate error.
  const float ratio = start_ratio + (pointer_x - start_x) / pane_width;
  return std::clamp(ratio, margin, 1.0f - margin);
}

}  // namespace editor_modes

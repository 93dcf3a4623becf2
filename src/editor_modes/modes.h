// The three views of a main window (Pages, Flow, Source), the Source
// preview beside the Source editor and focus mode: the values and rules that
// the mode switches of the window apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace editor_modes {

enum class EditorMode : uint8_t { Pages = 0, Flow = 1, Source = 2 };

// "Pages", "Flow", "Source".
std::string_view display_name(EditorMode mode);
// The settings.conf value: "text", "meta", "markup".
std::string_view settings_value(EditorMode mode);
std::optional<EditorMode> mode_from_settings(std::string_view value);

inline constexpr std::string_view kPreviewOpened = "Source preview opened";
inline constexpr std::string_view kPreviewClosed = "Source preview closed";

// How a block editor lays out its text.
enum class LayoutKind : uint8_t { Normal, SourceOnly };

// What every block editor of a window shows and allows in the current view.
struct ViewFlags {
  LayoutKind layout = LayoutKind::Normal;
  bool rendered = true;
  bool read_only = false;
  friend bool operator==(const ViewFlags&, const ViewFlags&) = default;
};

// Source without the preview shows no rendered blocks; the preview is not
// editable, nor is a locked document or one frozen for an update.
ViewFlags view_flags(EditorMode mode, bool preview_visible, bool preparing_update, bool editing_unlocked);

// Kinds the status bar keeps on display survive a focus-mode toggle.
enum class StatusClass : uint8_t { Plain, Information, Prompt, Warning, Success, Notice };
bool focus_toggle_clears_status(StatusClass kind);

// What Escape does in a window, the first case that applies.
enum class EscapeEffect : uint8_t { CloseWindowMenu, CloseReadingPanels, LeaveFocusMode, Nothing };
EscapeEffect escape_effect(bool window_menu_open, bool reading_panel_open, bool focus_mode);

// Each shown side panel takes this much of the window's width.
inline constexpr float kSidePanelWidth = 280;
inline constexpr float kNarrowPagesWidth = 920;

// The width of the pane that the Source editor and its preview share.
struct PaneLayout {
  float content_width = 0;
  EditorMode mode = EditorMode::Pages;
  bool focus_mode = false;
  bool show_left_sidebar = false, show_right_sidebar = false;
  bool preview_visible = false;
};
float splitter_pane_width(const PaneLayout& layout);

// The divider's new ratio for a pointer at `pointer_x` during a drag that
// started at `start_x` with `start_ratio`, kept 160 px (at most 45 %) away
// from both edges of a pane `pane_width` wide.
float dragged_split_ratio(float start_ratio, float start_x, float pointer_x, float pane_width);

}  // namespace editor_modes

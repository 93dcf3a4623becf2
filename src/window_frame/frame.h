// The rules the main window's frame follows on every redraw: the width the
// blocks are laid out at in each view, when the layout metrics must be pushed
// again, which panels, bars and notices are shown where, the title text and
// which one overlay is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace window_frame {

enum class View : uint8_t { Pages = 0, Flow = 1, Source = 2 };

inline constexpr float kSidePanelWidth = 280;
inline constexpr float kNarrowWindowWidth = 920;
inline constexpr float kPagesMinWidth = 320;
inline constexpr float kPagesMinColumn = 240;
inline constexpr float kFlowColumnInset = 64;
inline constexpr float kSplitterGap = 7;
inline constexpr float kPageChrome = 112;  // page height lost to the page's header and footer
inline constexpr size_t kListScrollThreshold = 256;

// Paper of a page sheet: A4, Letter, Legal, their landscapes, or a custom width.
enum class Paper : uint8_t { A4 = 0, Letter, Legal, A4Landscape, LetterLandscape, LegalLandscape, Custom };
// Height over width of the paper (a custom paper is proportioned like A4).
float paper_ratio(Paper paper);

struct FrameLayout {
  float viewport_width = 0;
  View view = View::Pages;
  bool focus_mode = false;
  bool show_left_sidebar = false, show_right_sidebar = false;
  bool preview_visible = false;
  float split_ratio = 0.5f;
  float page_base_scale = 1, screen_size_correction = 1, zoom = 1;
};

// False in Source without the preview: no block is laid out then.
bool pushes_layout_metrics(const FrameLayout& f);
// The block scale u: the Pages scale (base scale x screen correction) or 1,
// times the zoom.
float block_scale(const FrameLayout& f);
// The width available to the document beside the shown side panels.
float available_width(const FrameLayout& f);

// What a block is laid out at: the column width and, in Pages, the page's
// text height.
struct ColumnLayout {
  float width = 0;
  std::optional<float> page_height;
  friend bool operator==(const ColumnLayout&, const ColumnLayout&) = default;
};
// `page_width` and the margins are page-sheet pixels (Pages only).
ColumnLayout column_layout(const FrameLayout& f, float available, float page_width, float left_margin,
                           float right_margin, Paper paper);

// The key under which the last push of layout metrics is remembered.
struct LayoutMetricsKey {
  uint64_t layout_revision = 0;
  float available = 0, scale = 0;
  View view = View::Pages;
  bool focus_mode = false;
  friend bool operator==(const LayoutMetricsKey&, const LayoutMetricsKey&) = default;
};

// Reading in Flow: text blocks keep to the reading width (times the zoom);
// code, diagrams, images and tables use the whole column.
float reading_block_width(bool full_width_kind, float reading_width, float zoom, float column);

// Large documents scroll through the virtual list's state.
bool uses_list_scroll_source(size_t block_count, std::span<const size_t> table_cell_counts);

// Where the inspector panel goes.
enum class InspectorPlacement : uint8_t { Hidden, Column, Floating };
InspectorPlacement inspector_placement(View view, float viewport_width, bool wanted, bool focus_mode,
                                       bool version_compare);

// The status line in focus mode shows only messages the user must see.
bool status_bar_shown(bool diagram_editor_open, bool focus_mode, bool keeps_status_kind, std::string_view message);

inline constexpr std::string_view kReadOnlyNotice = "Read-only. Click the lock beside the filename to edit.";
inline constexpr std::string_view kReadOnlyNoticeFocusMode =
    "Read-only. Press Esc, then click the status-bar filename and lock to edit.";
std::string_view read_only_notice_text(bool focus_mode);
float read_only_notice_top(bool focus_mode);

// The title bar's text: the saved file's name, else "untitled.md", and " *"
// while there are unsaved changes.
std::string title_text(std::optional<std::string_view> saved_path, bool unsaved);

// The one overlay drawn above the window, in priority order.
enum class Overlay : uint8_t {
  None,
  OpenLinkDialog,
  DiagramExportDialog,
  ContentsDialog,
  ReviewedChanges,
  LocalFeedback,
  ReadingActions,
  InsertDialog
};
struct OverlayState {
  bool open_link_dialog = false, diagram_export_dialog = false, contents_dialog = false, reviewed_changes = false,
       local_feedback = false, reading_actions = false;
  uint8_t insert_dialog = 3;  // 0 link, 1 image, 2 diagram from the gallery, 3 none
  bool window_menu_open = false;
};
Overlay overlay_to_draw(const OverlayState& s);
// Whether the frame wraps the root in a full-window layer.
bool needs_overlay_layer(const OverlayState& s);

}  // namespace window_frame

/*
 * Works out the frame's sizes, visibility and texts from plain values, without touching a window
 * or keeping state. For the document, available_width gives the room left beside the panels and
 * column_layout turns it, or the scaled page, into a column.
 */
#include "window_frame/frame.h"

#include <algorithm>

namespace window_frame {

// Height divided by width, so A4 gives about 1.414 and landscape sheets less than 1. Custom uses
// the A4 ratio, as does a value outside the enum.
float paper_ratio(Paper paper) {
  switch (paper) {
    case Paper::A4: return 297.0f / 210.0f;
    case Paper::Letter: return 279.4f / 215.9f;
    case Paper::Legal: return 355.6f / 215.9f;
    case Paper::A4Landscape: return 210.0f / 297.0f;
    case Paper::LetterLandscape: return 215.9f / 279.4f;
    case Paper::LegalLandscape: return 215.9f / 355.6f;
    case Paper::Custom: return 297.0f / 210.0f;
  }
  return 297.0f / 210.0f;
}

bool pushes_layout_metrics(const FrameLayout& f) { return !(f.view == View::Source && !f.preview_visible); }

// Page scale and screen correction count only in Pages: 1.5 * 1.0 at zoom 2 gives 3, while other
// views give 2.
float block_scale(const FrameLayout& f) {
  const float s = f.view == View::Pages ? f.page_base_scale * f.screen_size_correction : 1.0f;
  return s * f.zoom;
}

float available_width(const FrameLayout& f) {
  float a = f.viewport_width;
  if (!f.focus_mode) {
    if (f.show_left_sidebar) a -= kSidePanelWidth;
    if (f.show_right_sidebar) {
      // Source never gives up width to the right panel, and Pages does so only in a wide enough
      // window. The limit matches inspector_placement, where a narrower window gets a floating
      // panel.
      const bool beside = f.view == View::Flow || (f.view == View::Pages && f.viewport_width >= kNarrowWindowWidth);
      if (beside) a -= kSidePanelWidth;
    }
  }
  // The floor comes before the split, so the preview share is never taken from a negative width.
  // With 1000 left and a ratio of 0.6, the preview gets 400 less the splitter gap.
  a = std::max(a, f.view == View::Pages ? kPagesMinWidth : 1.0f);
  if (f.view == View::Source && f.preview_visible) a = std::max(a * (1.0f - f.split_ratio) - kSplitterGap, 1.0f);
  return a;
}

ColumnLayout column_layout(const FrameLayout& f, float available, float page_width, float left_margin,
                           float right_margin, Paper paper) {
  const float u = block_scale(f);
  // Outside Pages the column follows the window and has no height.
  if (f.view != View::Pages) return ColumnLayout{std::max(available - kFlowColumnInset, 1.0f), std::nullopt};
  const float width = std::max(u * (page_width - left_margin - right_margin), kPagesMinColumn);
  const float height = u * std::max(page_width * paper_ratio(paper) - kPageChrome, 1.0f);
  return ColumnLayout{width, height};
}

// A reading width of 600 at zoom 1.5 asks for 900 but gets 800 in an 800 column.
float reading_block_width(bool full_width_kind, float reading_width, float zoom, float column) {
  if (full_width_kind) return column;
  return std::min(reading_width * zoom, column);
}

// Both tests are strict, so a count equal to the threshold is not enough. Tables are judged one by
// one; their cells are not added up.
bool uses_list_scroll_source(size_t block_count, std::span<const size_t> table_cell_counts) {
  if (block_count > kListScrollThreshold) return true;
  return std::any_of(table_cell_counts.begin(), table_cell_counts.end(),
                     [](size_t cells) { return cells > kListScrollThreshold; });
}

InspectorPlacement inspector_placement(View view, float viewport_width, bool wanted, bool focus_mode,
                                       bool version_compare) {
  if (!wanted || focus_mode || version_compare || view == View::Source) return InspectorPlacement::Hidden;
  if (view == View::Flow || viewport_width >= kNarrowWindowWidth) return InspectorPlacement::Column;
  return InspectorPlacement::Floating;
}

namespace {
// An empty string counts as blank, since all_of is true for an empty range.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}
}  // namespace

// The order matters: an open diagram editor hides the bar even outside focus mode, where it
// otherwise shows without regard to the message.
bool status_bar_shown(bool diagram_editor_open, bool focus_mode, bool keeps_status_kind, std::string_view message) {
  if (diagram_editor_open) return false;
  if (!focus_mode) return true;
  return keeps_status_kind && !blank(message);
}

std::string_view read_only_notice_text(bool focus_mode) {
  return focus_mode ? kReadOnlyNoticeFocusMode : kReadOnlyNotice;
}

float read_only_notice_top(bool focus_mode) { return focus_mode ? 12.0f : 48.0f; }

std::string title_text(std::optional<std::string_view> saved_path, bool unsaved) {
  std::string name;
  if (saved_path) {
    std::string_view p = *saved_path;
    // Accepts both separators on every platform. A path ending in one leaves an empty name, which
    // then becomes untitled.md.
    size_t slash = p.find_last_of("/\\");
    name = std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
  }
  if (name.empty()) name = "untitled.md";
  if (unsaved) name += " *";
  return name;
}

// The order of the tests is the priority when several flags are set. An insert_dialog of 3 means
// there is none to draw.
Overlay overlay_to_draw(const OverlayState& s) {
  if (s.open_link_dialog) return Overlay::OpenLinkDialog;
  if (s.diagram_export_dialog) return Overlay::DiagramExportDialog;
  if (s.contents_dialog) return Overlay::ContentsDialog;
  if (s.reviewed_changes) return Overlay::ReviewedChanges;
  if (s.local_feedback) return Overlay::LocalFeedback;
  if (s.reading_actions) return Overlay::ReadingActions;
  if (s.insert_dialog != 3) return Overlay::InsertDialog;
  return Overlay::None;
}

// Not interchangeable with overlay_to_draw: an open window menu needs the layer even though that
// function has no overlay for it.
bool needs_overlay_layer(const OverlayState& s) {
  return s.open_link_dialog || s.diagram_export_dialog || s.contents_dialog || s.reviewed_changes ||
         s.local_feedback || s.reading_actions || s.insert_dialog == 0 || s.insert_dialog == 1 ||
         s.window_menu_open;
}

}  // namespace window_frame

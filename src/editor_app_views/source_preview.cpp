// The Source preview follows the source: after each frame the rendered pane
// is scrolled so that the block whose Markdown is at the top of the source
// view is at its top, at the same relative depth.
#include <cmath>

#include "editor_app_views/views.h"
#include "nuv_editor/source_editor.h"

namespace editor_app_views::source_preview {

namespace {

namespace ea = nuv::editor_app;
constexpr float kTolerance = 0.5f;
constexpr float kMissingSpan = 20;

}  // namespace

// The early returns for a missing layout (no canvas, line position or block bounds) leave the memo
// unset, so a later call tries again with the same inputs.
void sync_preview_to_source(EditorApp& e, ui::Window& window, ui::App& app) {
  if (e.view_mode != ea::ViewMode::Source || !e.source_preview_visible) return;
  const auto& editor = e.source_editor.read(app);
  const auto top = editor.top_visible_offset();
  if (!top) return;
  const auto [offset, position] = *top;
  ViewState& s = view_state(app, e.window_id);
  // A new revision also clears the memo, because the same offset may now fall in another block.
  if (!s.source_map || s.source_map->first != editor.revision) {
    s.source_map = std::pair{editor.revision, source_block_map(editor.text())};
    s.preview_memo = {};
  }
  const bool large = large_document(e, app);
  if (large && !s.canvas) return;
  const ui::Bounds preview_viewport = large ? s.canvas->list.viewport_bounds() : e.preview_scroll_handle.bounds();
  const ui::Bounds source_viewport = s.source_scroll.bounds();
  const float scale = e.zoom;
  const PreviewSyncMemo& m = s.preview_memo;
  // Only the inputs are compared, not where the preview stands. A reader who scrolls the preview
  // alone is therefore not pulled back until the source position, a viewport or the zoom changes.
  if (m.valid && m.source_offset == offset && m.source_position == position && m.source_viewport == source_viewport &&
      m.preview_viewport == preview_viewport && m.scale == scale)
    return;
  const PreviewSyncMemo memo{true, offset, position, source_viewport, preview_viewport, scale};

  const auto& map = s.source_map->second;
  const auto entry = block_at_source_offset(map, offset);
  // No block starts at or before the offset, as inside front matter, so the preview goes to its
  // very top.
  if (!entry) {
    s.preview_memo = memo;
    if (large) {
      if (!(s.canvas->list.logical_scroll_top() == ui::ListOffset{})) {
        s.canvas->list.scroll_to({});
        window.refresh();
      }
    } else if (e.preview_scroll_handle.offset().y != 0) {
      ui::ScrollHandle h = e.preview_scroll_handle;
      h.set_offset({h.offset().x, 0});
      window.refresh();
    }
    return;
  }
  const SourceBlock& block = map[*entry];
  const auto y0 = editor.y_for_offset(block.start);
  if (!y0) return;
  std::optional<float> y1 = editor.y_for_offset(block.end);
  // With the end line unknown, a top 5 px below the block's start gives depth 5 / 20 = 0.25.
  if (!y1) y1 = *y0 + kMissingSpan;
  const float depth = source_depth(position, *y0, y1);

  if (large) {
    if (block.block >= s.canvas->block_to_row.size()) return;
    const std::size_t row = s.canvas->block_to_row[block.block];
    const auto height = s.canvas->list.item_height(row);
    // Depth needs the row's height. Scrolling to the row's start brings it into view to be
    // measured, and the unset memo lets the next call apply the depth.
    if (!height) {
      s.canvas->list.scroll_to({row, 0});
      window.refresh();
      return;
    }
    s.preview_memo = memo;
    const ui::ListOffset target{row, depth * *height};
    const ui::ListOffset now = s.canvas->list.logical_scroll_top();
    if (now.item_ix != target.item_ix || std::fabs(now.offset_in_item - target.offset_in_item) > kTolerance) {
      s.canvas->list.scroll_to(target);
      window.refresh();
    }
    return;
  }
  const auto& bounds = *s.preview_block_bounds;
  if (block.block >= bounds.size() || !bounds[block.block]) return;
  const ui::Bounds b = *bounds[block.block];
  ui::ScrollHandle h = e.preview_scroll_handle;
  const float current = h.offset().y;
  // The block's bounds were taken at the current scroll, so the current offset goes in too.
  // Offsets run from 0 down to minus the maximum: from 0, a block at 400, 100 high, at depth 0.5
  // under a viewport top of 100 gives -350.
  const float next = preview_scroll_offset(current, b.top(), b.size.height, depth, preview_viewport.top(),
                                           h.max_offset().y);
  s.preview_memo = memo;
  if (std::fabs(next - current) > kTolerance) {
    h.set_offset({h.offset().x, next});
    window.refresh();
  }
}

}  // namespace editor_app_views::source_preview

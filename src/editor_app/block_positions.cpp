// Blocks and screen positions: the large-document test, keeping the caret's
// block in view after keyboard moves, and extending a pointer drag across
// blocks with scrolling at the viewport's edges.
#include <algorithm>
#include <cmath>
#include <map>

#include "editor_app/editor_app.h"
#include "editor_app/reveal.h"

namespace nuv::editor_app {

namespace be = block_editor;
using K = nd::BlockType::Kind;

namespace {

// Headers count towards this limit too. A table with exactly 256 cells is still small; the 257th
// makes the document large.
constexpr std::size_t kLargeTableCells = 256;
// Depth of the band inside the viewport's top and bottom edges where a drag starts to scroll.
// kEdgeStep is the distance moved per call of extend_drag_selection, not per second.
constexpr float kEdgeZone = 36;
constexpr float kEdgeStep = 28;

const EditorAppHooks* hooks_of(ui::App& app) { return app.try_global<EditorAppHooks>(); }

// Scroll offsets run from 0 at the top down to -max_y at the end. With max_y 500, -528 becomes
// -500 and 12 becomes 0. The inner max keeps the lower bound from rising above 0, which std::clamp
// requires.
float clamp_offset(float y, float max_y) { return std::clamp(y, -std::max(max_y, 0.0f), 0.0f); }

}  // namespace

bool has_large_content(std::span<const nd::BlockData> blocks) {
  if (blocks.size() > kLargeDocumentBlocks) return true;
  // Cells are counted per table, not summed across the document, so two tables of 200 cells each
  // do not make it large.
  for (const nd::BlockData& b : blocks) {
    if (b.block_type.kind != K::Table) continue;
    std::size_t cells = b.block_type.headers().size();
    for (const auto& row : b.block_type.rows()) cells += row.size();
    if (cells > kLargeTableCells) return true;
  }
  return false;
}

namespace {

struct WindowReveals {
  std::optional<RevealRequest> pending;
  std::uint64_t asked = 0;
};

struct RevealRequests {
  std::map<ui::WindowId, WindowReveals> by_window;
};

// Creates the global and the window's entry on first use, so a new window starts with no request
// and a count of zero. The reference stays valid when other windows are added, because std::map
// does not move its nodes.
WindowReveals& reveals(ui::App& app, ui::WindowId window) {
  if (!app.has_global<RevealRequests>()) app.set_global(RevealRequests{});
  return app.global<RevealRequests>().by_window[window];
}

}  // namespace

std::optional<RevealRequest>& pending_reveal(ui::App& app, ui::WindowId window) { return reveals(app, window).pending; }

std::uint64_t reveal_count(ui::App& app, ui::WindowId window) { return reveals(app, window).asked; }

void count_reveal(ui::App& app, ui::WindowId window) { ++reveals(app, window).asked; }

// The request is stored after reveal_block, so it replaces any request that call leaves pending
// for the window. An index out of range changes nothing.
void reveal_block_at_top(EditorApp& e, std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (index >= e.block_editors.size()) return;
  e.reveal_block(index, window, cx);
  pending_reveal(cx.app(), e.window_id) = RevealRequest{index, true};
}

// Source view is never treated as large, whatever the block count.
bool EditorApp::is_large_document() const { return view_mode != ViewMode::Source && has_large_content(blocks_.all()); }

const ui::ScrollHandle& EditorApp::block_scroll_handle() const {
  return view_mode == ViewMode::Source && source_preview_visible ? preview_scroll_handle : canvas_scroll_handle;
}

void EditorApp::scroll_block_into_view(std::size_t index, ui::Window&, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  const bool valid = index < block_editors.size();
  const bool typewriter =
      focus_mode && view_mode != ViewMode::Source && !preparing_update && editing_enabled && valid;
  // Both typewriter checks return before count_reveal, so a block that is already the typewriter
  // target adds nothing to the count. They index block_editors, which is why typewriter includes
  // valid.
  if (typewriter && typewriter_request && typewriter_request->block == block_editors[index].entity_id()) return;
  const EditorAppHooks* hooks = hooks_of(app);
  if (typewriter && hooks && hooks->typewriter_target_block &&
      hooks->typewriter_target_block(*this, app) == std::optional<ui::EntityId>(block_editors[index].entity_id()))
    return;
  if (!valid) return;
  count_reveal(app, window_id);
  const std::optional<ui::Bounds> block = block_editors[index].read(app).text_bounds();

  if (is_large_document()) {
    const bool in_view = hooks && hooks->is_block_row_measured && hooks->is_block_row_measured(*this, index, app);
    if (!(typewriter && in_view) && hooks && hooks->ensure_block_laid_out) hooks->ensure_block_laid_out(*this, index, app);
    const std::optional<ui::Bounds> viewport =
        hooks && hooks->list_viewport ? hooks->list_viewport(*this, app) : std::nullopt;
    // A viewport can only come from a hook, so hooks is non-null here. Positive amounts scroll
    // towards the end: with a viewport from 100 to 700, a block at 690 to 740 scrolls by 40, and
    // one at 60 to 90 by -40. The bottom edge is tested first, so it decides for a block that
    // overflows both.
    if (viewport && block && hooks->scroll_list_by) {
      if (block->bottom() > viewport->bottom()) hooks->scroll_list_by(*this, block->bottom() - viewport->bottom(), app);
      else if (block->top() < viewport->top()) hooks->scroll_list_by(*this, block->top() - viewport->top(), app);
    }
    cx.notify();
    return;
  }
  // Small documents: the page views bring the block's caret into view after
  // the next layout, upwards as well as downwards.
  std::optional<RevealRequest>& request = pending_reveal(app, window_id);
  // A pending request for the same block is kept, so one made by reveal_block_at_top does not lose
  // its true flag.
  if (!request || request->block != index) request = RevealRequest{index, false};
  cx.notify();
}

std::optional<std::size_t> EditorApp::drag_target_block(ui::Point point, ui::App& app) const {
  const EditorAppHooks* hooks = hooks_of(app);
  const bool large = is_large_document();
  // In a large document, rows the hook reports as unmeasured are skipped. Without that hook, every
  // block is considered.
  auto visible = [&](std::size_t i) {
    return !large || !hooks || !hooks->is_block_row_measured || hooks->is_block_row_measured(*this, i, app);
  };
  std::optional<std::size_t> nearest;
  float best = 0;
  for (std::size_t i = 0; i < block_editors.size(); ++i) {
    if (!visible(i)) continue;
    const std::optional<ui::Bounds> b = block_editors[i].read(app).text_bounds();
    if (!b) continue;
    if (point.x >= b->left() && point.x <= b->right() && point.y >= b->top() && point.y <= b->bottom()) return i;
    // Only vertical distance counts, so a pointer beside a block still picks it. For blocks at 0
    // to 40 and 60 to 100, y = 52 gives 12 and 8, and the second wins. On a tie the earlier block
    // stays.
    const float distance = point.y < b->top() ? b->top() - point.y : point.y > b->bottom() ? point.y - b->bottom() : 0;
    if (!nearest || distance < best) {
      nearest = i;
      best = distance;
    }
  }
  return nearest;
}

void EditorApp::extend_drag_selection(float x, float y, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (!cross_block_selection || !cross_block_selection->dragging) return;
  ui::App& app = cx.app();
  const ui::Point point{x, y};
  const std::optional<std::size_t> target = drag_target_block(point, app);
  if (!target) return;
  const be::BlockEditor& editor = block_editors[*target].read(app);
  // Only the head follows the pointer; the selection's other end is left alone. Both head fields
  // must be set before push_block_selection, which is handed this editor.
  cross_block_selection->head_block = *target;
  cross_block_selection->head_offset = editor.offset_for_point(point);
  const EditorAppHooks* hooks = hooks_of(app);
  if (hooks && hooks->push_block_selection) hooks->push_block_selection(*this, app);
  editor.focus_handle.focus(window);

  const std::optional<ui::Bounds> list =
      is_large_document() && hooks && hooks->list_viewport ? hooks->list_viewport(*this, app) : std::nullopt;
  // The signs differ between the branches: the list hook takes a positive step to move down, while
  // a scroll handle's offset decreases. Small documents, and large ones lacking either list hook,
  // use the handle.
  if (list && hooks->scroll_list_by) {
    if (y < list->top() + kEdgeZone) hooks->scroll_list_by(*this, -kEdgeStep, app);
    else if (y > list->bottom() - kEdgeZone) hooks->scroll_list_by(*this, kEdgeStep, app);
  } else {
    const ui::ScrollHandle& handle = block_scroll_handle();
    const ui::Bounds viewport = handle.bounds();
    const ui::Point offset = handle.offset();
    float moved = offset.y;
    if (y < viewport.top() + kEdgeZone) moved = offset.y + kEdgeStep;
    else if (y > viewport.bottom() - kEdgeZone) moved = offset.y - kEdgeStep;
    if (moved != offset.y) handle.state().offset = {offset.x, clamp_offset(moved, handle.max_offset().y)};
  }
  cx.notify();
}

}  // namespace nuv::editor_app

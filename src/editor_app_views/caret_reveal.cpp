// Keeping the caret in view in Pages and Flow: after each layout, a caret
// that moved (arrow keys, Page Up and Down, typing, a find result) or a
// block the window asked to reveal is scrolled into the visible part of the
// page area, no further than needed; a heading followed from the outline
// comes to the top.
#include <algorithm>
#include <cmath>

#include "editor_app/reveal.h"
#include "editor_app_views/views.h"
#include "text_layout/block_text.h"

namespace editor_app_views::caret_reveal {

namespace {

namespace ea = nuv::editor_app;
namespace be = block_editor;

// Room kept between a revealed caret line and the edge of the view.
constexpr float kEdgeRoom = 12;
// A heading brought to the top stands this far below the view's top.
constexpr float kTopRoom = 16;
// How much of the foot of a diagram's block shows its source editor.
constexpr float kSourceBoxReveal = 280;
// Frames a reveal waits for its block to be laid out before it is dropped.
constexpr int kMaxWaits = 8;

// The block editor that holds the keyboard focus, looked for first where it
// was last; in a large document only there.
std::optional<std::size_t> focused_block(const EditorApp& e, ViewState& s, bool large, ui::Window& window,
                                         ui::App& app) {
  auto focused = [&](std::size_t i) {
    return i < e.block_editors.size() && e.block_editors[i].read(app).focus_handle.is_focused(window);
  };
  for (std::optional<std::size_t> hint : {e.focused_block, std::optional(s.caret_block)})
    if (hint && focused(*hint)) return hint;
  if (large || !window.focused()) return std::nullopt;
  for (std::size_t i = 0; i < e.block_editors.size(); ++i)
    if (focused(i)) return i;
  return std::nullopt;
}

// What has to come into view of block `index`, in window coordinates: the
// caret (or the selection's moving end) of a text block, the source editor
// at the foot of a diagram's block, else the block's row; none while the
// block has not been laid out this frame.
std::optional<ui::Bounds> target_rect(const EditorApp& e, const ViewState& s, std::size_t index, bool to_top,
                                      ui::App& app) {
  std::optional<ui::Bounds> row;
  for (const PaintedBlock& p : *s.painted_rows)
    if (p.block == index) {
      row = p.bounds;
      break;
    }
  if (!row) return std::nullopt;
  const be::BlockEditor& b = e.block_editors[index].read(app);
  if (to_top) return b.text_bounds() ? b.text_bounds() : row;
  // The source editor stands at the foot of the diagram's block.
  if (b.has_source_editor() && b.mermaid().source_editing && !b.mermaid().source_section_elsewhere) {
    const float h = std::min(row->size.height, kSourceBoxReveal);
    return ui::Bounds{{row->left(), row->bottom() - h}, {row->size.width, h}};
  }
  if (!ea::is_text_block(b.block_type) || !b.text_bounds()) return row;
  if (auto caret = text_layout::caret_bounds(b, b.head())) return caret;
  return b.text_bounds();
}

// How far to scroll (positive: towards the end) to bring `rect` into `view`.
float reveal_distance(ui::Bounds rect, ui::Bounds view, bool to_top) {
  if (to_top) return rect.top() - view.top() - kTopRoom;
  const float room = std::min(kEdgeRoom, view.size.height / 4);
  const bool overlaps = rect.bottom() > view.top() && rect.top() < view.bottom();
  // A block taller than the view that already shows in part stays.
  if (rect.size.height + 2 * room > view.size.height) return overlaps ? 0 : rect.top() - view.top() - room;
  if (rect.top() < view.top() + room) return rect.top() - view.top() - room;
  if (rect.bottom() > view.bottom() - room) return rect.bottom() - view.bottom() + room;
  return 0;
}

void follow(EditorApp& e, ui::Window& window, ui::App& app) {
  ViewState& s = view_state(app, e.window_id);
  const bool large = large_document(e, app);
  // Focus mode's typewriter places the caret itself.
  const bool typewriter = e.focus_mode && e.view_mode != ea::ViewMode::Source && e.editing_enabled &&
                          !e.preparing_update;
  const bool dragging = e.cross_block_selection && e.cross_block_selection->dragging;

  ViewState::CaretSeen now{e.document_epoch, static_cast<std::uint8_t>(e.view_mode), 0, 0, 0, 0};
  const std::optional<std::size_t> caret = focused_block(e, s, large, window, app);
  if (caret) {
    const be::BlockEditor& b = e.block_editors[*caret].read(app);
    now.block = e.block_editors[*caret].entity_id();
    now.anchor = b.anchor();
    now.head = b.head();
    now.length = b.text.size();
    s.caret_block = *caret;
  }
  // A caret seen for the first time in this document and view (a load, a
  // view switch) is where the reading position put the view: it stays.
  const bool same_view = s.caret_seen && s.caret_seen->epoch == now.epoch && s.caret_seen->mode == now.mode;
  const bool moved = same_view && caret && now != *s.caret_seen && !dragging;
  // Focus away from the blocks (a menu, the find field) keeps the caret last
  // seen, so that coming back to it does not move the view.
  if (caret || !same_view) s.caret_seen = now;

  std::optional<ea::RevealRequest>& pending = ea::pending_reveal(app, e.window_id);
  std::optional<ea::RevealRequest> request = pending;
  if (!request && moved) request = ea::RevealRequest{*caret, false};
  if (!request || typewriter) {
    pending.reset();
    s.reveal_waits = 0;
    return;
  }
  if (request->block >= e.block_editors.size()) {
    pending.reset();
    return;
  }

  std::optional<ui::Bounds> view;
  if (large) {
    // The block's row must be laid out now, or its bounds are a frame old.
    const bool laid_out = s.canvas && request->block < s.canvas->block_to_row.size() &&
                          s.canvas->list.bounds_for_item(s.canvas->block_to_row[request->block]);
    if (laid_out) view = s.canvas->list.viewport_bounds();
    else if (s.canvas && request->block < s.canvas->block_to_row.size())
      s.canvas->list.scroll_to({s.canvas->block_to_row[request->block], 0});
  } else {
    view = e.canvas_scroll_handle.bounds();
  }
  const std::optional<ui::Bounds> rect =
      view && !view->empty() ? target_rect(e, s, request->block, request->to_top, app) : std::nullopt;
  if (!rect) {
    // Wait for the block to be laid out, a few frames at most.
    if (++s.reveal_waits > kMaxWaits) {
      pending.reset();
      s.reveal_waits = 0;
      return;
    }
    pending = request;
    window.refresh();
    return;
  }
  pending.reset();
  s.reveal_waits = 0;
  const float d = reveal_distance(*rect, *view, request->to_top);
  if (std::abs(d) < 0.5f) return;
  // Going up to the first block goes to the very top, where the page's
  // header (and the front matter) stand above it.
  const bool to_start = request->block == 0 && d < 0;
  if (large) {
    if (to_start) s.canvas->list.scroll_to({0, 0});
    else s.canvas->list.scroll_by(d);
  } else {
    ui::ScrollHandle h = e.canvas_scroll_handle;
    const ui::Point at = h.offset();
    const float y = to_start ? 0.0f : std::clamp(at.y - d, -std::max(h.max_offset().y, 0.0f), 0.0f);
    if (y == at.y) return;
    h.set_offset({at.x, y});
  }
  window.refresh();
}

}  // namespace

ui::AnyElement keep_caret_in_view(ui::WeakEntity<EditorApp> weak) {
  return ui::canvas<int>([](ui::Bounds, ui::Window&, ui::App&) { return 0; },
                         [weak](ui::Bounds, int&, ui::Window& w, ui::App& a) {
                           (void)weak.update(a, [&](EditorApp& ed, ui::Context<EditorApp>&) { follow(ed, w, a); });
                         })
      .absolute()
      .size(ui::px(0));
}

}  // namespace editor_app_views::caret_reveal

// The scrolling canvas: the view of a large document that builds only the
// rows in view (plus 400 px), keeps the reader's place across rebuilds and
// serves the window's requests to scroll to a block.
#include <algorithm>
#include <cmath>
#include <set>
#include <type_traits>
#include <variant>

#include "editor_app/hooks.h"
#include "editor_app_views/views.h"
#include "window_frame/canvas.h"

namespace editor_app_views {

namespace ea = nuv::editor_app;

PageSlot page_slot(const ea::PageItem& item) {
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ea::PageItem::Block>) {
          return PageSlot{.block = v.block_index};
        } else if constexpr (std::is_same_v<T, ea::PageItem::CodeLines>) {
          return PageSlot{.kind = PageSlot::Kind::CodePiece, .block = v.block_index, .piece = v.chunk_index,
                          .start = v.start, .end = v.end, .text = v.text, .last = v.last};
        } else if constexpr (std::is_same_v<T, ea::PageItem::TableRows>) {
          return PageSlot{.kind = PageSlot::Kind::TablePart, .block = v.block_index, .piece = v.fragment_index,
                          .first_row = v.first_row, .end_row = v.end_row};
        } else {
          return PageSlot{.kind = PageSlot::Kind::ClippedTablePart, .block = v.block_index,
                          .piece = v.fragment_index, .first_row = v.first_row, .end_row = v.end_row,
                          .first_line = v.first_line, .end_line = v.end_line};
        }
      },
      item.value);
}

std::vector<PageSlot> page_slots_of(const ea::Page& page) {
  std::vector<PageSlot> slots;
  slots.reserve(page.size());
  // Pieces are read where the page holds them: a code piece's slot shows the page's own text.
  for (std::size_t k = 0; k < page.size(); ++k) {
    const ea::PageItem* piece = page.piece(k);
    slots.push_back(piece ? page_slot(*piece) : PageSlot{.block = page.first_block() + k});
  }
  return slots;
}

}  // namespace editor_app_views

namespace editor_app_views::virtual_canvas {

namespace {

namespace ea = nuv::editor_app;
using theme::Slot;
using K = nd::BlockType::Kind;

constexpr float kOverdraw = 400;
// Page rows are sheets of a fixed height, each holding a page of blocks:
// past the view they are drawn only as far as the next page's first lines
// reach (below a page's last text lie its footer, the gap between sheets
// and the next sheet's header), so that a caret moving on to the next or
// the last page finds its block drawn.
constexpr float kPageOverdraw = 200;
constexpr float kPageRowPadding = 40;
constexpr float kFlowRowPadding = 24;
constexpr float kTrailingExtra = 64;
constexpr float kFocusSheetPadding = 52;
constexpr float kTolerance = 0.5f;

// What the list's row callback draws from: replaced every frame (the pages
// are shared from one frame to the next while the canvas stays).
struct RowSource {
  std::shared_ptr<const FrameValues> frame = std::make_shared<const FrameValues>();
  std::shared_ptr<const ea::PageList> pages = std::make_shared<const ea::PageList>();
  std::shared_ptr<const IndexList> flow_blocks = std::make_shared<const IndexList>();
  bool page_rows = false;
  bool pages_focus = false;
  float focus_padding = 0;
  float page_scale = 1;
  std::shared_ptr<const std::vector<std::size_t>> page_words = std::make_shared<const std::vector<std::size_t>>();
  std::optional<std::size_t> total_words;  // none while it is being counted
};

struct RowSources {
  std::map<ui::WindowId, std::shared_ptr<RowSource>> by_window;
};

std::shared_ptr<RowSource>& row_source(ui::App& app, ui::WindowId window) {
  if (!app.has_global<RowSources>()) app.set_global(RowSources{});
  auto& slot = app.global<RowSources>().by_window[window];
  if (!slot) slot = std::make_shared<RowSource>();
  return slot;
}

// Notes page row `row` for each block the page begins.
// The page rows of blocks: the page each of `blocks` blocks begins on (0
// for a block on no page), found from the pages when asked for.
IndexList page_rows_of(std::shared_ptr<const ea::PageList> pages, std::size_t blocks) {
  return IndexList::looked_up(blocks, [pages = std::move(pages)](std::size_t b) -> std::size_t {
    // The last page that begins at the block or before it.
    std::size_t lo = 0, hi = pages->size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if ((*pages)[mid].first_block() <= b) lo = mid + 1;
      else hi = mid;
    }
    // Back over the pages that hold the block's later pieces.
    for (std::size_t p = lo; p-- > 0;) {
      const ea::Page& page = (*pages)[p];
      if (page.empty() || b < page.first_block() || b >= page.end_block()) return 0;
      const ea::PageItem* piece = page.piece(b - page.first_block());
      if (!piece || page_slot(*piece).begins_block()) return p;
    }
    return 0;
  });
}

bool row_in_view(const VirtualCanvasState& c, std::size_t block) {
  if (block >= c.block_to_row.size()) return false;
  const auto bounds = c.list.bounds_for_item(c.block_to_row[block]);
  if (!bounds) return false;
  const ui::Bounds v = c.list.viewport_bounds();
  return bounds->top() < v.bottom() && bounds->bottom() > v.top() && bounds->left() < v.right() &&
         bounds->right() > v.left();
}

// Where list row `row` starts below the viewport's top: by its bounds when
// it was laid out in the last frame, else (a row spliced in since, or the
// rows after it) by the heights measured from the top row down, an
// unmeasured row counted at the mean of those measured on the way, as far
// as `reach` below the top. None for a row above the top row, one further
// than `reach`, and in a list not yet laid out (it has no viewport).
std::optional<float> row_top_below_view_top(const ui::ListState& list, std::size_t row, float reach) {
  const ui::Bounds v = list.viewport_bounds();
  if (auto bounds = list.bounds_for_item(row)) return bounds->top() - v.top();
  if (v.size.height <= 0 || row >= list.item_count()) return std::nullopt;
  const ui::ListOffset top = list.logical_scroll_top();
  if (row < top.item_ix) return std::nullopt;
  constexpr float kUnmeasuredRow = 24;
  float y = -top.offset_in_item, measured = 0;
  std::size_t count = 0;
  for (std::size_t k = top.item_ix; k < row; ++k) {
    const std::optional<float> h = list.item_height(k);
    if (h) {
      measured += *h;
      ++count;
    }
    y += h ? *h : count ? measured / static_cast<float>(count) : kUnmeasuredRow;
    if (y >= reach) return std::nullopt;
  }
  return y;
}

// Whether list row `row` overlaps the viewport (as far as it is known).
bool row_shows(const ui::ListState& list, std::size_t row) {
  const float height = list.viewport_bounds().size.height;
  const std::optional<float> y = row_top_below_view_top(list, row, height);
  if (!y || *y >= height) return false;
  const std::optional<ui::Bounds> bounds = list.bounds_for_item(row);
  const std::optional<float> h = bounds ? std::optional(bounds->size.height) : list.item_height(row);
  return !h || *y + *h > 0;
}

// Brings list row `row` into view: a row that shows in part stays where it
// is, one just below the view comes up to its bottom, any other to its top.
void reveal_row(ui::ListState& list, std::size_t row) {
  if (row_shows(list, row)) return;
  const float height = list.viewport_bounds().size.height;
  const std::optional<float> y = row_top_below_view_top(list, row, 2 * height);
  if (y && *y >= height) list.scroll_to_reveal_item(row);
  else list.scroll_to({row, 0});
}

ui::AnyElement render_row(std::size_t ix, const RowSource& src, const EditorApp& e, ui::Window& window, ui::App& app) {
  const FrameValues& f = *src.frame;
  const float k = f.scale;
  if (src.page_rows) {
    const ea::PageList& pages = *src.pages;
    if (ix >= pages.size()) return ui::div();
    ui::Div row = ui::div().w_full().flex_col().items_center();
    if (ix == 0) {
      row = std::move(row).pt(ui::px(kPageRowPadding));
      // The page ruler sits above the first sheet, as in the plain page view.
      if (auto* hooks = app.try_global<ea::EditorAppHooks>(); hooks && hooks->render_page_ruler) {
        std::optional<ui::AnyElement> ruler;
        (void)f.weak.update(app, [&](EditorApp& ed, ui::Context<EditorApp>& cx) {
          ruler = hooks->render_page_ruler(ed, window, cx);
        });
        if (ruler) row = std::move(row).child(std::move(*ruler));
      }
    }
    if (ix + 1 == pages.size()) row = std::move(row).pb(ui::px(kPageRowPadding));
    const std::vector<std::size_t>& words = *src.page_words;
    const std::optional<std::size_t> total = src.total_words;
    // The page's slots are made as it is drawn: only pages in view have them.
    const std::vector<PageSlot> slots = page_slots_of(pages[ix]);
    return std::move(row).child(render_page_sheet::render_page(e, ix, slots, pages.size(),
                                                                ix < words.size() ? words[ix] : 0, total, src.frame, window,
                                                                app));
  }
  const std::size_t blocks = src.flow_blocks->size();
  if (ix == 0) {
    ui::Div row = ui::div().w_full().flex_col().pt(ui::px(kFlowRowPadding));
    if (!src.pages_focus)
      if (auto panel = render_canvas::render_front_matter_panel(e, f.palette, f.weak, window, app))
        row = std::move(row).child(std::move(*panel));
    const float spacer = src.pages_focus ? kFocusSheetPadding * src.page_scale * e.zoom : src.focus_padding;
    return std::move(row).child(ui::div().w_full().h(ui::px(spacer)));
  }
  if (ix == blocks + 1) {
    ui::Div row = ui::div().id("flow-trailing-space").w_full().h(ui::px(src.focus_padding + kTrailingExtra));
    if (!f.preview && !src.pages_focus) {
      auto weak = f.weak;
      row = std::move(row).cursor(ui::CursorStyle::IBeam).on_mouse_down(
          ui::MouseButton::Left, [weak](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            (void)weak.update(a, [&](EditorApp& ed, ui::Context<EditorApp>& cx) { add_paragraph_at_end(ed, w, cx); });
            a.stop_propagation();
          });
    }
    return row;
  }
  if (ix > blocks + 1) return ui::div();
  const std::size_t block = (*src.flow_blocks)[ix - 1];
  if (block >= e.block_editors.size()) return ui::div();
  ui::AnyElement body = render_page_sheet::render_block_row(PageSlot{.block = block}, e, f, window, app);
  if (src.pages_focus) {
    const float s = src.page_scale * e.zoom;
    return ui::div().w_full().flex_row().justify_center().child(ui::div()
                                                                    .flex_col()
                                                                    .flex_none()
                                                                    .w(ui::px(f.page_width * s))
                                                                    .pl(ui::px(f.margins.first * s))
                                                                    .pr(ui::px(f.margins.second * s))
                                                                    .border_l(1)
                                                                    .border_r(1)
                                                                    .border_color(f.palette[Slot::page_bg])
                                                                    .bg(f.palette[Slot::page_bg])
                                                                    .child(std::move(body)));
  }
  (void)k;
  // Flow draws its text in a centred column, locked or not, so unlocking does not reflow the page.
  if (f.mode == 1 && block < e.blocks().size() && keeps_reading_width(e.blocks()[block].block_type))
    return ui::div().w_full().flex_row().justify_center().child(std::move(body));
  return body;
}

// How far the list has scrolled (towards the end) since it stood at `from`,
// by the heights of the rows in between; none when one of them is not
// measured.
std::optional<float> scrolled_since(const ui::ListState& list, ui::ListOffset from) {
  const ui::ListOffset to = list.logical_scroll_top();
  float d = to.offset_in_item - from.offset_in_item;
  const bool down = from.item_ix <= to.item_ix;
  for (std::size_t k = std::min(from.item_ix, to.item_ix); k < std::max(from.item_ix, to.item_ix); ++k) {
    const std::optional<float> h = list.item_height(k);
    if (!h) return std::nullopt;
    d += down ? *h : -*h;
  }
  return d;
}

// The first block the view shows now and its top below the view's top, by
// the blocks the last frame painted: the list may have scrolled since (a
// place restored, a correction), and the painted rows are seen where the
// view now stands. None when that is not known.
std::optional<std::pair<std::size_t, float>> first_block_shown(const VirtualCanvasState& c) {
  const std::optional<float> since = scrolled_since(c.list, c.block_bounds->last_frame_top);
  if (!since) return std::nullopt;
  ui::Bounds view = c.list.viewport_bounds();
  view.origin.y += *since;
  return first_visible_block(c.block_bounds->last_frame, view);
}

// Keeps the reader's place when the canvas is rebuilt.
void keep_place(VirtualCanvasState& next, const VirtualCanvasState& old, const EditorApp& e) {
  const ui::ListOffset top = old.list.logical_scroll_top();
  const CanvasKey& key = next.key;
  // New pages of the same content (blocks measured since): the block at the
  // top stays where it was in the view.
  if (old.key.focus_mode == key.focus_mode && old.key.generation == key.generation && old.key.pages != key.pages &&
      !(top.item_ix == 0 && top.offset_in_item == 0.0f)) {
    const auto first = first_block_shown(old);
    if (first && first->first < next.block_to_row.size()) {
      next.anchor = first;
      next.list.scroll_to({next.block_to_row[first->first], 0});
      if (old.focus_return.kind != FocusReturn::Kind::None && old.focus_return.generation == key.generation)
        next.focus_return = old.focus_return;
      return;
    }
  }
  if (old.key.focus_mode == key.focus_mode) {
    next.list.scroll_to(top);
    if (old.focus_return.kind != FocusReturn::Kind::None && old.focus_return.generation == key.generation)
      next.focus_return = old.focus_return;
    return;
  }
  if (key.mode != 0 || old.key.generation != key.generation) {
    next.focus_return = {};
    return;
  }
  const FocusReturn& fr = old.focus_return;
  const CanvasKey& saved = fr.pages_key;
  const bool unchanged = fr.kind == FocusReturn::Kind::Recorded && fr.generation == key.generation &&
                         saved.width == key.width && saved.scale == key.scale && saved.mode == key.mode &&
                         saved.focus_mode == key.focus_mode && saved.comments_shown == key.comments_shown &&
                         saved.changes_shown == key.changes_shown && top.item_ix == fr.recorded.item_ix &&
                         std::fabs(top.offset_in_item - fr.recorded.offset_in_item) < kTolerance;
  if (unchanged) {
    next.list.scroll_to(fr.pages_position);
  } else if (!(top.item_ix == 0 && top.offset_in_item == 0.0f)) {
    const auto first = first_block_shown(old);
    if (first && first->first < e.block_editors.size() && first->first < next.block_to_row.size()) {
      next.anchor = first;
      next.list.scroll_to({next.block_to_row[first->first], 0});
    } else {
      for (std::size_t b = 0; b < old.block_to_row.size() && b < next.block_to_row.size(); ++b)
        if (old.block_to_row[b] == top.item_ix) {
          next.list.scroll_to({next.block_to_row[b], 0});
          break;
        }
    }
  }
  if (key.focus_mode) {
    next.focus_return = FocusReturn{FocusReturn::Kind::Pending, {}, old.key.generation, old.key, top};
  } else {
    next.focus_return = {};
  }
}

void correct_canvas_anchor(EditorApp& e, const CanvasKey& key, ui::Window& window, ui::App& app) {
  ViewState& s = view_state(app, e.window_id);
  if (!s.canvas || !(s.canvas->key == key)) return;
  if (e.layout_revision != key.generation || static_cast<std::uint8_t>(e.view_mode) != key.mode ||
      e.focus_mode != key.focus_mode)
    return;
  VirtualCanvasState& c = *s.canvas;
  if (auto anchor = std::exchange(c.anchor, std::nullopt)) {
    for (const PaintedBlock& p : c.block_bounds->last_frame) {
      if (p.block != anchor->first) continue;
      const float drift = p.bounds.top() - c.list.viewport_bounds().top() - anchor->second;
      if (std::fabs(drift) > kTolerance) {
        const ui::ListOffset top = c.list.logical_scroll_top();
        c.list.scroll_to({top.item_ix, top.offset_in_item + drift});
        window.refresh();
        return;
      }
      break;
    }
  }
  if (c.focus_return.kind == FocusReturn::Kind::Pending) {
    c.focus_return.recorded = c.list.logical_scroll_top();
    c.focus_return.kind = FocusReturn::Kind::Recorded;
  }
}

// The focus ids of the listed blocks' editors, in order. The editors of a
// long document lie far apart in memory: each is fetched a few blocks ahead
// of its reading (first its cell, then the editor's handle).
void append_focus_ids(const EditorApp& e, const IndexList& blocks, ui::App& app,
                      std::vector<ui::FocusId>& out) {
  constexpr std::size_t kAhead = 8;
  const auto& editors = e.block_editors;
  const std::size_t n = blocks.size();
  for (std::size_t k = 0; k < std::min(n, 2 * kAhead); ++k) __builtin_prefetch(editors[blocks[k]].cell().get());
  for (std::size_t k = 0; k < n; ++k) {
    if (k + 2 * kAhead < n) __builtin_prefetch(editors[blocks[k + 2 * kAhead]].cell().get());
    if (k + kAhead < n) __builtin_prefetch(&editors[blocks[k + kAhead]].read(app).focus_handle);
    out.push_back(editors[blocks[k]].read(app).focus_handle.id());
  }
}

// Whether two keys differ in nothing but the layout revision (and the
// pagination that came with it) and the width.
bool same_view(const CanvasKey& a, const CanvasKey& b) {
  CanvasKey c = a;
  c.generation = b.generation;
  c.pages = b.pages;
  c.width = b.width;
  return c == b;
}

// Flow rows, one a block with none hidden, follow blocks that came or went:
// the rows of the stretch the edits changed are spliced, taking their
// editors' focus ids; the others keep their measured heights.
bool follow_flow_rows(VirtualCanvasState& c, std::span<const ea::BlockEdit> edits, const EditorApp& e,
                      const std::vector<std::size_t>* hidden, ui::App& app) {
  const std::size_t before = c.block_to_row.size(), now = e.block_editors.size();
  if (c.page_rows || (hidden && !hidden->empty()) || !c.flow_blocks->counts() || !c.block_to_row.counts() ||
      c.flow_blocks->size() != before)
    return false;
  const std::optional<ea::BlockEditsDone> done = ea::block_edits_done(edits, before, now);
  if (!done) return false;
  // The items at the stretch's end that took another number alone keep
  // their rows: their editors stay, and a marker is as wide for any number,
  // so their heights stand. (Those blocks stood where the blocks after the
  // stretch did, moved alike.)
  std::size_t to = done->to;
  if (!done->numbered.empty() && done->numbered.back().second == to)
    to = std::max(done->from, done->numbered.back().first);
  std::vector<ui::FocusId> ids;
  ids.reserve(to - done->from);
  append_focus_ids(e, IndexList::counting(to - done->from, done->from), app, ids);
  const std::size_t old_to = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(to) - done->shift);
  // The row at the top stays scrolled as it was when it is the first one
  // spliced: the block there keeps its start.
  const ui::ListOffset top = c.list.logical_scroll_top();
  c.list.splice_with_focus_ids(done->from + 1, old_to + 1, to - done->from, std::move(ids));
  if (top.item_ix == done->from + 1 && to > done->from) c.list.scroll_to(top);
  c.block_to_row = IndexList::counting(now, 1);
  c.flow_blocks = std::make_shared<const IndexList>(IndexList::counting(now, 0));
  return true;
}

// Keeps the canvas over edits that changed only what blocks hold, their
// number, editors and hidden rows as they were, or, in Flow, over blocks
// that came or went (follow_flow_rows): the rows are drawn and measured anew
// when shown, and a page row keeps its place in the list. Of the page rows,
// only the pages the pagination made anew can hold blocks that moved to
// another page. False, changing nothing, otherwise.
// Page rows follow pages that came or went since `old_pages`: the rows
// after the first page that changed come or go (each row draws the page
// of its place, so the rows past it show the pages they showed before,
// moved), and the blocks' rows are found from the new pages.
bool follow_page_rows(VirtualCanvasState& c, const ea::PageList& old_pages,
                      const std::shared_ptr<const ea::PageList>& pages, const EditorApp& e, ui::App& app) {
  const std::size_t before = old_pages.size(), now = pages->size();
  if (c.rows.size() != before || c.list.item_count() != before) return false;
  if (now != before) {
    const std::size_t at = std::min(pages->first_page_not_in(old_pages) + 1, std::min(before, now));
    const auto row = c.rows.begin() + static_cast<std::ptrdiff_t>(at);
    if (now > before) {
      std::vector<ui::FocusId> ids;
      ids.reserve(now - before);
      std::vector<std::optional<ui::FocusHandle>> added;
      added.reserve(now - before);
      for (std::size_t k = before; k < now; ++k) {
        added.emplace_back(app.focus_handle());
        ids.push_back(added.back()->id());
      }
      c.rows.insert(row, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
      c.list.splice_with_focus_ids(at, at, now - before, std::move(ids));
    } else {
      c.rows.erase(row, row + static_cast<std::ptrdiff_t>(before - now));
      c.list.splice_with_focus_ids(at, at + (before - now), 0, {});
    }
  }
  c.block_to_row = page_rows_of(pages, e.block_editors.size());
  c.page_count = now;
  return true;
}

// Flow rows of blocks edited in place, one a block, take their editors'
// focus ids where an editor was made anew (an undo or a redo builds the
// editors of the blocks it changes): those rows are made anew where they
// stand, the others keep their ids and heights.
bool follow_replaced_editors(VirtualCanvasState& c, std::span<const ea::BlockEdit> edits, const EditorApp& e,
                             ui::App& app) {
  if (!c.flow_blocks->counts() || !c.block_to_row.counts()) return false;
  const std::size_t blocks = e.block_editors.size();
  // The row at the top stays scrolled as it was: the block there keeps its start.
  const ui::ListOffset top = c.list.logical_scroll_top();
  bool top_made_anew = false;
  for (const ea::BlockEdit& d : edits)
    for (std::size_t b = d.first; b < d.first + d.new_count && b < blocks; ++b) {
      const ui::FocusId id = e.block_editors[b].read(app).focus_handle.id();
      if (c.list.item_focus_id(b + 1) == id) continue;
      c.list.splice_with_focus_ids(b + 1, b + 2, 1, {id});
      top_made_anew = top_made_anew || top.item_ix == b + 1;
    }
  if (top_made_anew) c.list.scroll_to(top);
  return true;
}

// Keeps the canvas over edits that changed only what blocks hold, their
// number and hidden rows as they were (rows whose editor was made anew take
// its focus id), or, in Flow, over blocks that came or went
// (follow_flow_rows): the rows are drawn and measured anew when shown, and a
// page row keeps its place in the list. Page rows follow the pages whatever
// the edit (follow_page_rows). Flow rows stay over a new width as well (the
// list measures its rows again at a new width); page rows are made anew.
// False, changing nothing, otherwise.
bool keep_over_block_edits(VirtualCanvasState& c, const CanvasKey& key, const EditorApp& e,
                           const ea::PageList* old_pages, const std::shared_ptr<const ea::PageList>& pages,
                           const std::vector<std::size_t>* hidden, ui::App& app) {
  const bool new_width = c.key.width != key.width;
  if (new_width && c.page_rows) return false;
  if (c.key.generation != key.generation) {
    const auto edits = e.blocks_edited_since_layout(c.key.generation);
    if (!edits) return false;
    if (c.page_rows) {
      if (!old_pages || !follow_page_rows(c, *old_pages, pages, e, app)) return false;
    } else if (ea::blocks_came_or_went(*edits)) {
      if (!follow_flow_rows(c, *edits, e, hidden, app)) return false;
    } else if (c.block_to_row.size() != e.block_editors.size() || (hidden && !hidden->empty()) ||
               c.flow_blocks->size() != e.block_editors.size() || !follow_replaced_editors(c, *edits, e, app)) {
      return false;
    }
  } else if (!new_width) {
    return false;
  }
  c.key = key;
  c.anchor.reset();
  if (c.focus_return.generation != key.generation) c.focus_return = {};
  return true;
}

}  // namespace

namespace {

// One empty page, for a window without pages.
const std::shared_ptr<const ea::PageList>& one_empty_page() {
  static const std::shared_ptr<const ea::PageList> pages = [] {
    ea::PageList list;
    list.push_back(ea::Page{});
    return std::make_shared<const ea::PageList>(std::move(list));
  }();
  return pages;
}

}  // namespace

PagedSlots page_slots(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  const ea::PageLayout layout = e.paginate_pages(window, cx, false);
  PagedSlots out;
  if (layout.pages && !layout.pages->empty()) {
    ui::App& app = cx.app();
    out.pages = layout.pages;
    // Editors of table and code parts that are no longer shown go: those the
    // view holds are looked for among the parts of the pages that hold any.
    ViewState& state = view_state(app, e.window_id);
    std::set<std::pair<ui::EntityId, std::size_t>> parts, pieces;
    if (!state.table_parts.empty() || !state.code_pieces.empty())
      for (std::size_t p : layout.pages->pages_with_pieces())
        for (const ea::PageItem& item : (*layout.pages)[p].pieces()) {
          const PageSlot slot = page_slot(item);
          if (slot.block >= e.block_editors.size()) continue;
          const bool table = slot.kind != PageSlot::Kind::CodePiece;
          const auto key = std::pair{e.block_editors[slot.block].entity_id(), slot.piece};
          if (table && state.table_parts.contains(key)) parts.insert(key);
          if (!table && state.code_pieces.contains(key)) pieces.insert(key);
        }
    std::erase_if(state.table_parts, [&](const auto& kv) { return !parts.contains(kv.first); });
    std::erase_if(state.code_pieces, [&](const auto& kv) { return !pieces.contains(kv.first); });
  }
  if (!out.pages) out.pages = one_empty_page();
  if (layout.page_word_counts && layout.page_word_counts->size() == out.pages->size()) {
    out.page_words = layout.page_word_counts;
  } else {
    std::vector<std::size_t> words = layout.page_word_counts ? *layout.page_word_counts : std::vector<std::size_t>{};
    words.resize(out.pages->size(), 0);
    out.page_words = std::make_shared<const std::vector<std::size_t>>(std::move(words));
  }
  return out;
}

ui::AnyElement render_scroll_canvas(EditorApp& e, const FrameValues& f, ui::Window& window,
                                    ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  ViewState& s = view_state(app, e.window_id);
  const bool page_rows = f.mode == 0 && !f.focus_mode;
  const bool pages_focus = f.mode == 0 && f.focus_mode;
  const CanvasWidthInput width_input{window.viewport_size().width, f.mode, f.focus_mode, e.show_left_sidebar,
                                     window_frame::right_panel_drawn(e, app), f.preview,
                                     e.source_preview_split_ratio};
  // The pagination first: the key names the pages it made.
  if (page_rows) (void)e.paginate_pages(window, cx, false);
  const CanvasKey key{e.layout_revision,
                      canvas_width(width_input),
                      f.scale,
                      f.mode,
                      f.focus_mode,
                      e.review_state.comments_visible,
                      e.review_state.tracked_changes_visible,
                      page_rows ? e.pages_generation : 0};

  std::shared_ptr<RowSource>& src = row_source(app, e.window_id);
  auto next_src = std::make_shared<RowSource>();
  next_src->frame = std::make_shared<const FrameValues>(f);
  next_src->page_rows = page_rows;
  next_src->pages_focus = pages_focus;
  next_src->page_scale = f.mode == 0 ? e.physical_page_scale * e.page_scale_adjustment : 1.0f;
  next_src->focus_padding =
      focus_padding(f.focus_mode, f.editable, f.mode, window.viewport_size().height, next_src->page_scale, e.zoom);
  if (page_rows) {
    if (s.canvas && s.canvas->key == key && src) {
      next_src->pages = src->pages;
      next_src->page_words = src->page_words;
    } else {
      PagedSlots paged = page_slots(e, window, cx);
      next_src->pages = std::move(paged.pages);
      next_src->page_words = std::move(paged.page_words);
    }
  }
  // The folded-away blocks matter only when the canvas is kept or made anew.
  const std::vector<std::size_t>* hidden = nullptr;
  if (!page_rows && !(s.canvas && s.canvas->key == key))
    if (auto* hooks = app.try_global<ea::EditorAppHooks>(); hooks && hooks->flow_hidden_blocks)
      hidden = hooks->flow_hidden_blocks(e, app);
  if (s.canvas && !(s.canvas->key == key) && same_view(s.canvas->key, key))
    (void)keep_over_block_edits(*s.canvas, key, e, src && src->page_rows ? src->pages.get() : nullptr,
                                next_src->pages, hidden, app);

  if (!s.canvas || !(s.canvas->key == key)) {
    std::vector<std::optional<ui::FocusHandle>> rows;
    std::vector<ui::FocusId> focus_ids;
    IndexList block_to_row, flow_blocks;
    if (page_rows) {
      block_to_row = page_rows_of(next_src->pages, e.block_editors.size());
      rows.reserve(next_src->pages->size());
      for (std::size_t p = 0; p < next_src->pages->size(); ++p) {
        const bool reuse = s.canvas && s.canvas->key.mode == key.mode && s.canvas->page_rows && p < s.canvas->rows.size();
        rows.push_back(reuse ? s.canvas->rows[p] : std::optional<ui::FocusHandle>(cx.focus_handle()));
      }
    } else {
      FlowRows fr = hidden ? flow_rows(e.block_editors.size(), *hidden) : flow_rows(e.block_editors.size(), {});
      // The block rows' focus ids go straight to the list (only page rows
      // keep their handles across rebuilds).
      focus_ids.reserve(fr.flow_blocks.size() + 2);
      focus_ids.push_back(0);
      append_focus_ids(e, fr.flow_blocks, app, focus_ids);
      focus_ids.push_back(0);
      block_to_row = std::move(fr.block_to_row);
      flow_blocks = std::move(fr.flow_blocks);
    }
    if (page_rows) {
      focus_ids.reserve(rows.size());
      for (const auto& h : rows) focus_ids.push_back(h ? h->id() : 0);
    }
    const std::size_t row_count = focus_ids.size();
    const ui::WindowId id = e.window_id;
    auto weak = f.weak;
    ui::ListState list(0, ui::ListAlignment::Top, page_rows ? kPageOverdraw : kOverdraw,
                       [weak, id](std::size_t ix, ui::Window& w, ui::App& a) -> ui::AnyElement {
                         auto strong = weak.upgrade();
                         if (!strong) return ui::div();
                         std::shared_ptr<RowSource> source = row_source(a, id);
                         return render_row(ix, *source, strong->read(a), w, a);
                       });
    list.splice_with_focus_ids(0, 0, row_count, std::move(focus_ids));
    list.scroll_to({});  // rows spliced in above the top would otherwise carry it to the end
    VirtualCanvasState next{.anchor = std::nullopt,
                            .focus_return = {},
                            .block_to_row = std::move(block_to_row),
                            .rows = std::move(rows),
                            .flow_blocks = std::make_shared<const IndexList>(std::move(flow_blocks)),
                            .key = key,
                            .list = std::move(list),
                            .block_bounds = std::make_shared<BlockBoundsRecord>(),
                            .page_rows = page_rows,
                            .page_count = next_src->pages->size()};
    // A block to reveal whose row showed before (the block a Return made
    // on the page being read) keeps the place: the caret follower brings
    // its caret into view, no further than needed.
    const bool same_mode = s.canvas && s.canvas->key.mode == key.mode;
    if (same_mode && s.pending_scroll_block && *s.pending_scroll_block < next.block_to_row.size() &&
        row_shows(s.canvas->list, next.block_to_row[*s.pending_scroll_block]))
      s.pending_scroll_block.reset();
    if (same_mode && !s.pending_scroll_block) keep_place(next, *s.canvas, e);
    s.canvas = std::move(next);
  }
  VirtualCanvasState& c = *s.canvas;
  next_src->flow_blocks = c.flow_blocks;
  src = next_src;

  // Page footers: the word counts of the pages shown.
  if (page_rows) next_src->total_words = document_word_count_between_frames(e, cx);

  if (auto block = std::exchange(s.pending_scroll_block, std::nullopt); block && *block < c.block_to_row.size())
    reveal_row(c.list, c.block_to_row[*block]);
  if (f.mode == 1)
    if (auto block = std::exchange(s.flow_scroll_request, std::nullopt); block && *block < c.block_to_row.size())
      c.list.scroll_to({c.block_to_row[*block], 0});

  ui::Div container = ui::div()
                          .id(f.preview ? "source-preview-rendered-scroll" : "editor-scroll-container")
                          .flex_col()
                          .flex_1()
                          .min_h(ui::px(0))
                          .w_full()
                          .overflow_hidden()
                          .px_(ui::px(f.mode == 0 ? 20 : 32))
                          .bg(page_rows ? f.palette[Slot::bg] : f.palette[Slot::page_bg]);
  ui::List list = ui::list(c.list).w_full().flex_1();
  // Page rows are never narrower than a sheet: a sheet wider than the area
  // scrolls sideways (the list itself scrolls vertically) instead of being cut.
  if (page_rows) {
    container = std::move(container).overflow_x_scroll().track_scroll(s.canvas_x_scroll);
    list = std::move(list).min_w(ui::px(f.page_width * f.scale));
  }
  container = std::move(container).child(std::move(list));
  if (!f.preview)
    container = std::move(container)
                    .on_mouse_down(ui::MouseButton::Left, render_page_sheet::page_margin_listener(f.weak))
                    .child(caret_reveal::keep_caret_in_view(f.weak));
  if (page_rows)
    container = std::move(container).child(render_page_sheet::keep_caret_in_view_sideways(f.weak, s.canvas_x_scroll));
  if (f.mode == 0) {
    auto record = c.block_bounds;
    auto weak = f.weak;
    const bool wants_correction = c.anchor.has_value() || c.focus_return.kind == FocusReturn::Kind::Pending;
    container = std::move(container).child(
        ui::canvas<int>([](ui::Bounds, ui::Window&, ui::App&) { return 0; },
                        [record, weak, key, wants_correction, list = c.list](ui::Bounds, int&, ui::Window& w, ui::App&) {
                          std::swap(record->last_frame, record->current_frame);
                          record->current_frame.clear();
                          record->last_frame_top = list.logical_scroll_top();
                          if (!wants_correction) return;
                          w.on_next_frame([weak, key](ui::Window& ww, ui::App& a) {
                            (void)weak.update(a, [&](EditorApp& ed, ui::Context<EditorApp>&) {
                              correct_canvas_anchor(ed, key, ww, a);
                            });
                          });
                        })
            .absolute()
            .size(ui::px(0)));
  }
  return container;
}

std::optional<std::size_t> first_shown_page_block(const EditorApp& e, ui::App& app) {
  const ViewState& s = view_state(app, e.window_id);
  if (s.pending_scroll_block) return s.pending_scroll_block;
  if (!s.canvas || !s.canvas->page_rows) return std::nullopt;
  const std::size_t row = s.canvas->list.logical_scroll_top().item_ix;
  const std::shared_ptr<RowSource>* src = nullptr;
  if (app.has_global<RowSources>()) {
    auto& by_window = app.global<RowSources>().by_window;
    if (auto it = by_window.find(e.window_id); it != by_window.end()) src = &it->second;
  }
  if (!src || !*src || row >= (*src)->pages->size()) return std::nullopt;
  const ea::Page& page = (**src).pages->at(row);
  if (!page.empty()) return page.first_block();
  return std::nullopt;
}

bool is_block_row_measured(const EditorApp& e, std::size_t block, ui::App& app) {
  if (!large_document(e, app) || e.view_mode == ea::ViewMode::Source) return true;
  ViewState& s = view_state(app, e.window_id);
  return s.canvas && row_in_view(*s.canvas, block);
}

bool ensure_block_laid_out(EditorApp& e, std::size_t block, ui::App& app) {
  if (!large_document(e, app) || e.view_mode == ea::ViewMode::Source) return false;
  ViewState& s = view_state(app, e.window_id);
  s.pending_scroll_block = block;
  if (!s.canvas) return true;
  if (block >= s.canvas->block_to_row.size()) return false;
  reveal_row(s.canvas->list, s.canvas->block_to_row[block]);
  return true;
}

}  // namespace editor_app_views::virtual_canvas

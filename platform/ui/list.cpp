/*
 * Two kinds of virtual list that build just the rows near the viewport. The uniform list measures
 * row 0, multiplies to get every position and keeps one pixel offset, which its prepaint clamps
 * before rendering the range in view. The measured list anchors its scroll position to a row and
 * an offset inside it, and learns heights as rows are built. For both, prepaint settles the scroll
 * position and places rows, and paint then draws those same rows and installs the wheel handler.
 * Scroll state lives outside the elements, so handlers and views change it between frames and the
 * next prepaint takes it up.
 */
#include "platform/ui/list.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_map>

#include "platform/base/vector_room.h"
#include "platform/ui/elements.h"

namespace platform::ui {

// ---- uniform_list ----

LayoutId UniformList::request_layout(Window& window, App& app) {
  window.push_element_id(id_);
  if (handle_) state_ = std::shared_ptr<UniformListScrollHandle::State>(std::shared_ptr<void>(), &handle_->state());
  else state_ = window.element_state<UniformListScrollHandle::State>(window.current_global_id());
  // Stays 0 when there are no rows or the renderer returns none; prepaint then renders nothing
  // instead of dividing by it.
  item_height_ = 0;
  float item_width = 0;
  if (count_ > 0) {
    // Row 0 is built here for its size alone and dropped again. Prepaint asks the renderer anew
    // for the range it shows, so row 0 may be rendered twice in a frame.
    auto first = render_(0, 1, window, app);
    if (!first.empty()) {
      Size s = window.layout_as_root(first[0], window.viewport_size());
      item_height_ = s.height;
      item_width = s.width;
    }
  }
  float content = static_cast<float>(count_) * item_height_;
  // The measure ignores the sizes it is offered and reports the height of all rows, so it is the
  // style or the surrounding layout that must make the viewport smaller than the content.
  LayoutId l = window.request_measured_layout(
      style_, [content, item_width](std::optional<float>, std::optional<float>, AvailableSpace, AvailableSpace) {
        return Size{item_width, content};
      });
  window.pop_element_id();
  return l;
}

void UniformList::prepaint(Bounds bounds, Window& window, App& app) {
  window.push_element_id(id_);
  hitbox_ = window.insert_hitbox(bounds, false, window.current_global_id());
  window.record_element(bounds);
  auto& st = *state_;
  float h = item_height_;
  st.item_height = h;
  st.viewport = bounds;
  // The farthest the content can move up: 100 rows of 20 in a viewport of 300 give 2000 - 300 =
  // 1700, so the offset lies in [-1700, 0]. Content shorter than the viewport gives 0 and cannot
  // scroll.
  float max = std::max(0.f, static_cast<float>(count_) * h - bounds.size.height);
  // A request for a row past the end is ignored, and dropped below with the others.
  if (st.pending && st.pending->first < count_) {
    float top = static_cast<float>(st.pending->first) * h;
    switch (st.pending->second) {
      case ScrollStrategy::Nearest:
        // Moves no further than needed. Row 20 of height 20 has its top at 400; at offset 0 in a
        // viewport of 300 its bottom, 420, is below the edge, so the offset becomes 300 - 400 - 20
        // = -120.
        if (top + st.offset < 0) st.offset = -top;
        else if (top + h + st.offset > bounds.size.height) st.offset = bounds.size.height - top - h;
        break;
      case ScrollStrategy::Top: st.offset = -top; break;
      // With the same numbers the row's top should stand at (300 - 20) / 2 = 140, so the offset is
      // -(400 - 140) = -260.
      case ScrollStrategy::Center: st.offset = -(top - (bounds.size.height - h) / 2); break;
    }
  }
  st.pending.reset();
  // Clamping comes after the strategies, which may aim past either end, and also corrects an
  // offset left over from a longer list or a taller viewport.
  st.offset = std::clamp(st.offset, -max, 0.f);
  size_t first = 0, last = 0;
  if (h > 0 && count_ > 0) {
    // Rounds outwards so that partly visible rows count: offset -50, rows of 20 and a viewport of
    // 300 give floor(2.5) = 2 and ceil(17.5) = 18, the range [2, 18).
    first = std::min(count_, static_cast<size_t>(std::floor(-st.offset / h)));
    last = std::min(count_, static_cast<size_t>(std::ceil((-st.offset + bounds.size.height) / h)));
  }
  items_ = first < last ? render_(first, last, window, app) : std::vector<AnyElement>{};
  window.push_content_mask(bounds);
  for (size_t k = 0; k < items_.size(); ++k) {
    LayoutId id = items_[k].request_layout(window, app);
    window.layout_engine().compute_layout(id, {bounds.size.width, h});
    // The position comes from the row's index alone, which is why a row taller than row 0 would
    // overlap the next one rather than push it down.
    items_[k].prepaint({bounds.left(), bounds.top() + st.offset + static_cast<float>(first + k) * h}, window, app);
  }
  window.pop_content_mask();
  // Counts the rows actually returned, which may be fewer than were asked for.
  st.visible = {first, first + items_.size()};
  window.pop_element_id();
}

void UniformList::paint(Bounds bounds, Window& window, App& app) {
  window.push_element_id(id_);
  window.push_content_mask(bounds);
  for (auto& item : items_) item.paint(window, app);
  window.pop_content_mask();
  auto st = state_;
  float max = std::max(0.f, static_cast<float>(count_) * item_height_ - bounds.size.height);
  window.on_mouse<ScrollWheelEvent>([hb = hitbox_, st, max](const ScrollWheelEvent& e, DispatchPhase ph, Window& w, App& a) {
    if (ph != DispatchPhase::Bubble || !hb.is_hovered(w)) return;
    float next = std::clamp(st->offset + e.pixel_delta().y, -max, 0.f);
    // The event is consumed only when the offset moves; at either end it goes on to other
    // handlers, such as an enclosing scroller.
    if (next != st->offset) {
      st->offset = next;
      w.refresh();
      a.stop_propagation();
    }
  });
  window.pop_element_id();
}

// ---- list ----

struct ListState::State {
  // `heights` has exactly this many entries after each change; `focus` may have fewer, so indexing
  // it needs its own bound.
  size_t count = 0;
  std::vector<float> heights;  // < 0: not measured
  // The focus id of each row from the first (0: none); rows past its end
  // have none, so a list without focusable rows holds nothing here.
  std::vector<FocusId> focus;
  // The scroll position is a row and an offset inside it, not a distance from the start, so rows
  // above can be measured or change height without moving what is in view.
  ListOffset top;
  RenderItem render;
  float overdraw = 0;
  ListAlignment alignment = ListAlignment::Top;
  Bounds viewport;
  // In the order rows were placed, not by index: rows above the first visible one are added from
  // the nearest upwards. Look rows up by searching.
  std::vector<std::pair<size_t, Bounds>> laid_out;
  // No real width equals -1, so the first prepaint counts as a width change.
  float width = -1;
  std::optional<size_t> reveal;

  // Sum and count of the measured heights (kept as rows are measured and
  // forgotten), for the estimate of unmeasured rows.
  double measured_sum = 0;
  size_t measured = 0;

  // The mean of the known heights: rows of 20, 30 and 40 give 30. Before any row is measured, 24
  // stands in.
  float estimate() const { return measured ? static_cast<float>(measured_sum / static_cast<double>(measured)) : 24.f; }
  void set_height(size_t ix, float h) {
    // Takes out the row's earlier height first; without this, measuring a row twice would count it
    // twice in the mean.
    forget_height(ix);
    heights[ix] = h;
    measured_sum += h;
    ++measured;
  }
  void forget_height(size_t ix) {
    if (heights[ix] < 0) return;
    measured_sum -= heights[ix];
    --measured;
    heights[ix] = -1.f;
  }
  void forget_all() {
    std::fill(heights.begin(), heights.end(), -1.f);
    measured_sum = 0;
    measured = 0;
  }
  float height_or_estimate(size_t ix) const { return heights[ix] >= 0 ? heights[ix] : estimate(); }

  // Where the focus ids of the focused path were last found among the rows
  // (none: in no row), kept up to date by splices, so that a frame does not
  // look through every row of a long list for them.
  std::unordered_map<FocusId, std::optional<size_t>> focus_rows;
  // The row whose focus id is `id`, if any.
  std::optional<size_t> row_with_focus(FocusId id) {
    const size_t rows = std::min(count, focus.size());
    if (auto it = focus_rows.find(id); it != focus_rows.end()) {
      // "In no row" is remembered too and believed without a scan, so any change to `focus` must
      // go through splice_focus_rows or clear this map.
      if (!it->second) return std::nullopt;
      if (*it->second < rows && focus[*it->second] == id) return it->second;
    }
    // The map is a cache, so emptying it costs only new scans and keeps it from growing with each
    // id ever focused.
    if (focus_rows.size() >= kMaxFocusRows) focus_rows.clear();
    auto found = std::find(focus.begin(), focus.begin() + static_cast<ptrdiff_t>(rows), id);
    std::optional<size_t> row;
    if (found != focus.begin() + static_cast<ptrdiff_t>(rows)) row = static_cast<size_t>(found - focus.begin());
    focus_rows[id] = row;
    return row;
  }
  // Rows [start, end) became `count` rows with these focus ids.
  void splice_focus_rows(size_t start, size_t end, size_t count, const std::vector<FocusId>& ids) {
    for (auto& [id, row] : focus_rows) {
      // New ids are checked first, so an id that was in a removed row, or in none, is found at its
      // new place. Otherwise entries shift with their rows: replacing [2, 5) by one row moves row
      // 7 to 7 - 3 + 1 = 5, and an entry for row 3 becomes empty.
      if (auto given = std::find(ids.begin(), ids.end(), id); given != ids.end()) {
        row = start + static_cast<size_t>(given - ids.begin());
      } else if (row && *row >= end) {
        *row = *row - (end - start) + count;
      } else if (row && *row >= start) {
        row.reset();
      }
    }
  }
  static constexpr size_t kMaxFocusRows = 64;
};

ListState::ListState(size_t count, ListAlignment alignment, float overdraw, RenderItem render)
    : s_(std::make_shared<State>()) {
  s_->count = count;
  s_->heights.assign(count, -1.f);
  s_->alignment = alignment;
  s_->overdraw = overdraw;
  s_->render = std::move(render);
  // Starts at the last row; prepaint then pulls the content down until that row ends at the
  // viewport's bottom. The count is checked because count - 1 would wrap around at 0.
  if (alignment == ListAlignment::Bottom && count) s_->top = {count - 1, 0};
}

size_t ListState::item_count() const { return s_->count; }

void ListState::reset(size_t count) {
  s_->count = count;
  s_->heights.assign(count, -1.f);
  s_->measured_sum = 0;
  s_->measured = 0;
  s_->focus.clear();
  s_->focus_rows.clear();
  s_->top = {};
  s_->laid_out.clear();
}

void ListState::splice(size_t start, size_t end, size_t count, std::vector<FocusHandle> focus_handles) {
  std::vector<FocusId> ids;
  ids.reserve(focus_handles.size());
  for (const FocusHandle& h : focus_handles) ids.push_back(h.id());
  splice_with_focus_ids(start, end, count, std::move(ids));
}

void ListState::splice_with_focus_ids(size_t start, size_t end, size_t count, std::vector<FocusId> focus_ids) {
  auto& s = *s_;
  // Clamping `end` first and `start` to it gives start <= end <= count. With 10 rows, a splice of
  // [12, 15) becomes [10, 10), an append.
  end = std::min(end, s.count);
  start = std::min(start, end);
  // Must come before the heights are erased, since their sum can only be corrected while they are
  // still known.
  for (size_t ix = start; ix < end; ++ix) s.forget_height(ix);
  // As many rows as before: they are made anew where they stand, and the
  // rows after them (all of a long list's) stay where they are.
  if (end - start == count && end <= s.focus.size()) {
    focus_ids.resize(std::min(focus_ids.size(), count));
    s.splice_focus_rows(start, end, count, focus_ids);
    std::copy(focus_ids.begin(), focus_ids.end(), s.focus.begin() + static_cast<ptrdiff_t>(start));
    // New rows without an id get 0, or they would keep the ids of the rows they replace.
    std::fill(s.focus.begin() + static_cast<ptrdiff_t>(start + focus_ids.size()),
              s.focus.begin() + static_cast<ptrdiff_t>(end), FocusId{0});
    if (s.top.item_ix >= start && s.top.item_ix < end) s.top = {start, 0};
    // The recorded bounds belong to the old rows; until the next layout bounds_for_item finds
    // none.
    s.laid_out.clear();
    return;
  }
  // Grown, the rows' arrays keep room for the rows a long list gains later.
  using platform::base::reserve_with_room;
  s.heights.erase(s.heights.begin() + static_cast<ptrdiff_t>(start), s.heights.begin() + static_cast<ptrdiff_t>(end));
  reserve_with_room(s.heights, s.heights.size() + count);
  s.heights.insert(s.heights.begin() + static_cast<ptrdiff_t>(start), count, -1.f);
  // Rows past the end of the ids have none.
  focus_ids.resize(std::min(focus_ids.size(), count));
  s.splice_focus_rows(start, end, count, focus_ids);
  if (start < s.focus.size())
    s.focus.erase(s.focus.begin() + static_cast<ptrdiff_t>(start),
                  s.focus.begin() + static_cast<ptrdiff_t>(std::min(end, s.focus.size())));
  // Only the given ids are stored; the rows after them have no entry, which reads as no focus id.
  if (s.focus.empty() && start == 0) {
    s.focus = std::move(focus_ids);
    reserve_with_room(s.focus, s.focus.size() + 1);
  } else if (start < s.focus.size() || !focus_ids.empty()) {
    // Pads the gap before `start`, and then the ids to one per new row, so that each entry's index
    // stays its row's index.
    if (s.focus.size() < start) s.focus.resize(start, 0);
    focus_ids.resize(count, 0);
    reserve_with_room(s.focus, s.focus.size() + count);
    s.focus.insert(s.focus.begin() + static_cast<ptrdiff_t>(start), focus_ids.begin(), focus_ids.end());
  }
  s.count = s.count - (end - start) + count;
  // Keep the first visible row where it is in the content.
  if (s.top.item_ix >= end) {
    // With row 50 on top, replacing [10, 20) by 3 rows makes it row 43 with the same offset.
    s.top.item_ix = s.top.item_ix - (end - start) + count;
  } else if (s.top.item_ix >= start) {
    s.top = {start, 0};
  }
  if (s.top.item_ix >= s.count) s.top = {s.count ? s.count - 1 : 0, 0};
  s.laid_out.clear();
}

ListOffset ListState::logical_scroll_top() const { return s_->top; }

void ListState::scroll_to(ListOffset offset) {
  s_->top = offset;
  if (s_->top.item_ix >= s_->count) s_->top = {s_->count ? s_->count - 1 : 0, 0};
}

void ListState::scroll_by(float distance) {
  auto& s = *s_;
  if (!s.count) return;
  s.top.offset_in_item += distance;
  // Walks back row by row, using estimates for unmeasured ones. From row 5 at offset 10, with rows
  // of 20, a distance of -35 gives -25, then -5 in row 4, then 15 in row 3.
  while (s.top.offset_in_item < 0) {
    if (s.top.item_ix == 0) {
      s.top.offset_in_item = 0;
      break;
    }
    --s.top.item_ix;
    s.top.offset_in_item += s.height_or_estimate(s.top.item_ix);
  }
  // Stops at a row of unknown height and leaves the rest in the offset; layout_rows measures on
  // from there.
  while (s.top.item_ix + 1 < s.count && s.heights[s.top.item_ix] >= 0 &&
         s.top.offset_in_item >= s.heights[s.top.item_ix]) {
    s.top.offset_in_item -= s.heights[s.top.item_ix];
    ++s.top.item_ix;
  }
}

void ListState::scroll_to_reveal_item(size_t ix) { s_->reveal = ix; }

std::optional<Bounds> ListState::bounds_for_item(size_t ix) const {
  for (auto& [i, b] : s_->laid_out)
    if (i == ix) return b;
  return std::nullopt;
}

Bounds ListState::viewport_bounds() const { return s_->viewport; }
float ListState::overdraw() const { return s_->overdraw; }

std::optional<float> ListState::item_height(size_t ix) const {
  if (ix >= s_->count || s_->heights[ix] < 0) return std::nullopt;
  return s_->heights[ix];
}

FocusId ListState::item_focus_id(size_t ix) const {
  return ix < std::min(s_->count, s_->focus.size()) ? s_->focus[ix] : FocusId{0};
}

// The list has no children in the layout tree, so its rows do not affect its size; they are laid
// out as separate roots during prepaint.
LayoutId List::request_layout(Window& window, App&) { return window.request_layout(style_, {}); }

namespace {
// Renders row `ix` filling `width` and measures its height.
AnyElement make_row(ListState::State& s, size_t ix, float width, Window& window, App& app) {
  AnyElement row(div().flex_col().w(px(width)).child(s.render(ix, window, app)));
  Size size = window.layout_as_root(row, {width, window.viewport_size().height});
  s.set_height(ix, size.height);
  return row;
}
}  // namespace

void List::layout_rows(Bounds bounds, Window& window, App& app) {
  auto& s = state_.state();
  rows_.clear();
  s.laid_out.clear();
  if (!s.count) return;
  float width = bounds.size.width;
  // The first visible row: skip rows scrolled entirely out of view.
  std::optional<AnyElement> first;
  for (;;) {
    // Kept and reused below, so the first visible row is not built twice. With rows of 20, row 0
    // at offset 50 ends as row 2 at offset 10.
    first.emplace(make_row(s, s.top.item_ix, width, window, app));
    float h = s.heights[s.top.item_ix];
    if (s.top.offset_in_item < h || s.top.item_ix + 1 >= s.count) break;
    s.top.offset_in_item -= h;
    ++s.top.item_ix;
  }
  s.top.offset_in_item = std::min(s.top.offset_in_item, std::max(0.f, s.heights[s.top.item_ix]));
  float top_y = bounds.top() - s.top.offset_in_item;
  // Overdraw above.
  float y = top_y;
  for (size_t ix = s.top.item_ix; ix-- > 0 && y > bounds.top() - s.overdraw;) {
    AnyElement row = make_row(s, ix, width, window, app);
    // make_row has just stored this height; the row's top is known only after it is measured.
    y -= s.heights[ix];
    row.prepaint({bounds.left(), y}, window, app);
    s.laid_out.emplace_back(ix, Bounds{{bounds.left(), y}, {width, s.heights[ix]}});
    rows_.push_back(std::move(row));
  }
  // Visible rows and overdraw below.
  y = top_y;
  size_t ix = s.top.item_ix;
  for (; ix < s.count && y < bounds.bottom() + s.overdraw; ++ix) {
    AnyElement row = ix == s.top.item_ix ? std::move(*first) : make_row(s, ix, width, window, app);
    row.prepaint({bounds.left(), y}, window, app);
    s.laid_out.emplace_back(ix, Bounds{{bounds.left(), y}, {width, s.heights[ix]}});
    y += s.heights[ix];
    rows_.push_back(std::move(row));
  }
  // A focused row stays laid out (off screen) so that keys still reach it.
  std::vector<size_t> focused_rows;
  for (FocusId id : window.focused_path())
    if (id)
      if (std::optional<size_t> f = s.row_with_focus(id); f && !bounds_for(*f)) focused_rows.push_back(*f);
  std::sort(focused_rows.begin(), focused_rows.end());
  focused_rows.erase(std::unique(focused_rows.begin(), focused_rows.end()), focused_rows.end());
  for (size_t f : focused_rows) {
    AnyElement row = make_row(s, f, width, window, app);
    // Beyond the overdraw on the side where the row belongs, and so outside the content mask.
    float fy = f < s.top.item_ix ? bounds.top() - s.overdraw - s.heights[f] : bounds.bottom() + s.overdraw;
    row.prepaint({bounds.left(), fy}, window, app);
    s.laid_out.emplace_back(f, Bounds{{bounds.left(), fy}, {width, s.heights[f]}});
    rows_.push_back(std::move(row));
  }
}

std::optional<Bounds> List::bounds_for(size_t ix) const { return state_.bounds_for_item(ix); }

void List::prepaint(Bounds bounds, Window& window, App& app) {
  auto& s = state_.state();
  // Heights depend on the width, for example through wrapped text, so a new width makes them all
  // unknown.
  if (s.width != bounds.size.width) {
    s.forget_all();
    s.width = bounds.size.width;
  }
  s.viewport = bounds;
  hitbox_ = window.insert_hitbox(bounds, false, 0);
  window.push_content_mask(bounds);
  if (s.reveal && *s.reveal < s.count) {
    size_t ix = *s.reveal;
    const float height = bounds.size.height;
    if (ix < s.top.item_ix || (ix == s.top.item_ix && s.top.offset_in_item > 0)) {
      s.top = {ix, 0};
    } else {
      // Measure from the top only while within the viewport: a row further
      // down is placed at the bottom with the rows above it that show; the
      // rows in between are never measured (the scroll position past them
      // is what their estimate says).
      float y = -s.top.offset_in_item;
      size_t k = s.top.item_ix;
      // Rows of 20, a viewport of 300 and row 0 on top: for row 15 the loop ends with y = 320 and
      // scrolls by 20. For row 20 it stops after row 15, short of the target, and the other branch
      // places it.
      for (; k <= ix && y <= height; ++k) {
        if (s.heights[k] < 0) make_row(s, k, bounds.size.width, window, app);
        y += s.heights[k];
      }
      if (k > ix) {
        if (y > height) state_.scroll_by(y - height);
      } else {
        if (s.heights[ix] < 0) make_row(s, ix, bounds.size.width, window, app);
        float above = s.heights[ix];
        size_t j = ix;
        while (j > 0 && above < height) {
          --j;
          if (s.heights[j] < 0) make_row(s, j, bounds.size.width, window, app);
          above += s.heights[j];
        }
        // What the collected rows exceed the viewport by is hidden at the top: eight rows of 40
        // make 320, so a viewport of 300 starts 20 into the first.
        s.top = {j, std::max(0.f, above - height)};
      }
    }
  }
  s.reveal.reset();
  // Taken before the first layout, so that a second one can replace what the first added to the
  // window instead of adding to it.
  PrepaintCheckpoint checkpoint = window.prepaint_index();
  layout_rows(bounds, window, app);
  // Past the end: pull the content down so the last row ends at the bottom.
  if (!s.laid_out.empty()) {
    float bottom = -1e30f;
    bool has_last = false;
    for (auto& [ix, b] : s.laid_out)
      if (ix + 1 == s.count) {
        has_last = true;
        bottom = b.bottom();
      }
    // A short list already at its start has nothing above to pull down and stays at the top.
    bool scrolled = s.top.item_ix > 0 || s.top.offset_in_item > 0;
    if (has_last && scrolled && bottom < bounds.bottom()) {
      state_.scroll_by(bottom - bounds.bottom());
      window.rewind_prepaint(checkpoint);
      layout_rows(bounds, window, app);
    }
  }
  window.pop_content_mask();
}

void List::paint(Bounds bounds, Window& window, App& app) {
  window.push_content_mask(bounds);
  for (auto& r : rows_) r.paint(window, app);
  window.pop_content_mask();
  window.on_mouse<ScrollWheelEvent>([hb = hitbox_, shared = state_](const ScrollWheelEvent& e, DispatchPhase ph, Window& w, App& a) {
    if (ph != DispatchPhase::Bubble || !hb.is_hovered(w)) return;
    // Captures are const inside the handler, so it works on a copy, which shares the same state.
    ListState st = shared;
    ListOffset before = st.logical_scroll_top();
    // Negated because scroll_by counts towards the end, while a positive wheel delta moves the
    // content down.
    st.scroll_by(-e.pixel_delta().y);
    if (st.logical_scroll_top() != before) {
      w.refresh();
      a.stop_propagation();
    }
  });
}

}  // namespace platform::ui

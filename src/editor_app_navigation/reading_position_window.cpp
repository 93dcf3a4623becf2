// Reading positions of the main window: capturing the place at the top of the
// view, remembering it in the shared store, and bringing the view back to a
// stored place after a load, a history step or a heading jump.
#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>

#include "editor_app/reveal.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "editor_app_navigation/navigation.h"
#include "editor_app_views/view_state.h"
#include "editor_app_navigation/reading_actions.h"
#include "editor_app_navigation/source_offsets.h"

namespace nuv::editor_app_navigation {

namespace ea = editor_app;
namespace nd = nuv_document;
namespace be = block_editor;
using reading_anchor::StoredAnchor;

namespace {

constexpr auto kRememberInterval = std::chrono::seconds(1);
constexpr auto kMinWriteInterval = std::chrono::seconds(1);
constexpr int kScrollAttempts = 8;
// A place within half a pixel of the top of the view is at the top: a
// restore corrects no less, and a capture does not take a row that shows
// by no more than that (the one above a place just restored).
constexpr float kPlaceSlack = 0.5f;

// The window's blocks: every edit keeps its list in step with the block
// editors (typing reads the edited block back), so the list serves while it
// holds a block for each editor; reading every editor again would walk a
// long document each time.
const std::vector<nd::BlockData>& blocks_in_step(EditorApp& e, ui::App& app) {
  return e.blocks().size() == e.block_editors.size() ? e.blocks() : e.collect_block_contents(app);
}

// One store per process: every window records into it, and it is written by
// one writer at most once a second.
struct PositionsStore {
  bool loaded = false;
  PositionMap positions;
  std::optional<std::string> file;
  std::optional<std::string> problem;
  bool problem_shown = false;
  bool dirty = false;
  bool write_scheduled = false;
  std::optional<ui::TimePoint> last_write;
};

std::mutex& write_mutex() {
  static std::mutex m;
  return m;
}

PositionsStore& store(ui::App& app) {
  if (!app.has_global<PositionsStore>()) app.set_global(PositionsStore{});
  PositionsStore& s = app.global<PositionsStore>();
  if (!s.loaded) {
    s.loaded = true;
    s.file = positions_file_path();
    LoadedPositions loaded = load_positions(s.file);
    s.positions = std::move(loaded.positions);
    s.problem = std::move(loaded.problem);
  }
  return s;
}

void schedule_write(ui::App& app);

ui::Task<void> run_write(ui::AsyncApp async) {
  auto wait = async.update([](ui::App& a) -> ui::Duration {
    PositionsStore& s = store(a);
    if (!s.last_write) return ui::Duration::zero();
    ui::Duration elapsed = a.now() - *s.last_write;
    return elapsed >= kMinWriteInterval ? ui::Duration::zero() : ui::Duration(kMinWriteInterval) - elapsed;
  });
  if (!wait) co_return;
  if (*wait > ui::Duration::zero()) co_await async.timer(*wait);
  auto job = async.update([](ui::App& a) -> std::optional<std::pair<std::string, PositionMap>> {
    PositionsStore& s = store(a);
    s.dirty = false;
    s.last_write = a.now();
    if (!s.file) return std::nullopt;
    return std::pair(*s.file, s.positions);
  });
  if (!job) co_return;
  if (*job) {
    auto write = async.background().spawn([file = (*job)->first, positions = std::move((*job)->second)] {
      std::lock_guard lock(write_mutex());
      // A failed write leaves the previous file; positions are a cache.
      (void)save_positions(file, positions);
    });
    co_await std::move(write);
  }
  (void)async.update([](ui::App& a) {
    PositionsStore& s = store(a);
    s.write_scheduled = false;
    if (s.dirty) schedule_write(a);
  });
}

void schedule_write(ui::App& app) {
  PositionsStore& s = store(app);
  s.dirty = true;
  if (s.write_scheduled || !s.file) return;
  s.write_scheduled = true;
  app.spawn([](ui::AsyncApp async) { return run_write(std::move(async)); }).detach();
}

void record(ui::App& app, const std::string& path, const StoredAnchor& anchor) {
  PositionsStore& s = store(app);
  if (record_position(s.positions, position_key(path), anchor)) schedule_write(app);
}

std::optional<ui::Bounds> visible_rect(EditorApp& e, ui::App& app) {
  if (e.is_large_document()) {
    auto* hooks = app.try_global<ea::EditorAppHooks>();
    return hooks && hooks->list_viewport ? hooks->list_viewport(e, app) : std::nullopt;
  }
  ui::Bounds b = e.block_scroll_handle().bounds();
  if (b.empty()) return std::nullopt;
  return b;
}

// The block rows the last frame drew in the window's current view, or none
// when no frame has been drawn in it yet. A block editor keeps the bounds of
// the last time it was drawn, which may be another view's or a place scrolled
// away long ago: only the rows of the last frame tell where blocks are.
const std::vector<editor_app_views::PaintedBlock>* painted_rows(const EditorApp& e, ui::App& app) {
  const editor_app_views::ViewState& vs = editor_app_views::view_state(app, e.window_id);
  if (vs.painted_mode != static_cast<std::uint8_t>(e.view_mode)) return nullptr;
  return vs.painted_rows.get();
}

std::optional<ui::Bounds> painted_row(const EditorApp& e, std::size_t block, ui::App& app) {
  const auto* rows = painted_rows(e, app);
  if (!rows) return std::nullopt;
  for (const auto& p : *rows)
    if (p.block == block) return p.bounds;
  return std::nullopt;
}

// The block's text bounds when they were laid out in the row drawn last
// (a block split over pages draws its first part through another editor).
std::optional<ui::Bounds> fresh_text_bounds(const be::BlockEditor& editor, ui::Bounds row) {
  const auto& b = editor.text_bounds();
  if (!b || b->top() < row.top() - 0.5f || b->top() > row.bottom()) return std::nullopt;
  return b;
}

std::size_t floor_boundary(std::string_view s, std::size_t i) {
  i = std::min(i, s.size());
  while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

// Brings the line of the pending place to the top of the view once its block
// row has been drawn in the current view; tries again on the next frames
// while it has not.
void apply_pending_scroll(ui::WeakEntity<EditorApp> weak, ui::Window& window, int attempts_left) {
  window.on_next_frame([weak, attempts_left](ui::Window& w, ui::App& app) {
    bool again = false;
    (void)weak.update(app, [&](EditorApp& e, Ctx& cx) {
      NavigationState& st = navigation_state(app, e.window_id);
      if (!st.pending_scroll) return;
      if (ea::reveal_count(app, e.window_id) != st.reveals_at_pending) {
        st.pending_scroll.reset();
        return;
      }
      std::size_t block = st.pending_scroll->block;
      if (block >= e.block_editors.size()) {
        st.pending_scroll.reset();
        return;
      }
      auto* hooks = app.try_global<ea::EditorAppHooks>();
      const bool large = e.is_large_document();
      if (large && hooks && hooks->ensure_block_laid_out) hooks->ensure_block_laid_out(e, block, app);
      const be::BlockEditor& editor = e.block_editors[block].read(app);
      std::optional<ui::Bounds> rect = visible_rect(e, app);
      // Without the views (a bare window) the editor's own bounds are all there is.
      std::optional<ui::Bounds> row = painted_rows(e, app) ? painted_row(e, block, app) : editor.text_bounds();
      if (!row || !rect) {
        if (attempts_left > 0) again = true;
        else st.pending_scroll.reset();
        cx.notify();
        return;
      }
      // The start of the document is the very top of the view: the page's
      // header and the ruler show above the first block.
      const bool at_start = block == 0 && st.pending_scroll->offset == 0;
      const std::size_t offset = st.pending_scroll->offset;
      st.pending_scroll.reset();
      float top = row->top();
      if (auto text = fresh_text_bounds(editor, *row)) {
        top = text->top();
        if (offset > 0)
          if (auto caret = editor.caret_position(floor_boundary(editor.text, offset)))
            top += std::clamp(caret->y, 0.0f, text->size.height);
      }
      float dy = top - rect->top();
      if (at_start && !large) dy = -std::numeric_limits<float>::infinity();
      if (std::abs(dy) <= kPlaceSlack) return;
      if (large) {
        if (hooks && hooks->scroll_list_by) hooks->scroll_list_by(e, dy, app);
      } else {
        const ui::ScrollHandle& handle = e.block_scroll_handle();
        ui::Point at = handle.offset();
        float max_y = std::max(handle.max_offset().y, 0.0f);
        handle.state().offset = {at.x, at_start ? 0.0f : std::clamp(at.y - dy, -max_y, 0.0f)};
      }
      cx.notify();
    });
    if (again) {
      w.refresh();
      apply_pending_scroll(weak, w, attempts_left - 1);
    }
  });
  window.refresh();
}

// The blocks of the Source editor's text and their source ranges. While the
// editor holds the window's source, the window's own blocks and the ranges
// of its parse describe it, and nothing is parsed; otherwise a parse of the
// text, made again only when the text changed.
struct SourceBlocks {
  std::span<const nd::BlockData> blocks;
  std::span<const nd::BlockSourceRange> ranges;
  std::shared_ptr<const nd::ParsedDocument> held;
};

SourceBlocks source_blocks(EditorApp& e, ui::App& app) {
  NavigationState& st = navigation_state(app, e.window_id);
  if (e.markdown_source && e.markdown_source->mode() == e.parse_mode() && e.source_editor_holds_source(app)) {
    const std::vector<nd::BlockSourceRange>& ranges = e.markdown_source->block_sources();
    const std::vector<nd::BlockData>& blocks = e.blocks_as_held(app);
    if (ranges.size() == blocks.size()) {
      st.source_parse.reset();
      return {blocks, ranges, nullptr};
    }
  }
  const source_editor::MarkupEditor& s = e.source_editor.read(app);
  if (!st.source_parse || st.source_parse->first != s.revision)
    st.source_parse = std::pair(s.revision, std::make_shared<const nd::ParsedDocument>(
                                                nd::parse_markdown_with_mode(e.source_editor_text(app), e.parse_mode())));
  const std::shared_ptr<const nd::ParsedDocument>& parsed = st.source_parse->second;
  return {parsed->blocks, parsed->block_sources, parsed};
}

}  // namespace

const PositionMap& reading_positions(ui::App& app) { return store(app).positions; }

void record_reading_position(ui::App& app, const std::string& path, const StoredAnchor& anchor) {
  record(app, path, anchor);
}

void flush_reading_positions(ui::App& app) {
  PositionsStore& s = store(app);
  if (!s.file || !s.dirty) return;
  std::lock_guard lock(write_mutex());
  (void)save_positions(*s.file, s.positions);
  s.dirty = false;
  s.last_write = app.now();
}

void move_reading_positions(ui::App& app, const std::string& old_path, const std::string& new_path) {
  PositionsStore& s = store(app);
  (void)move_document_entries(s.positions, position_key(old_path), new_path);
  if (old_path != position_key(old_path)) (void)move_document_entries(s.positions, old_path, new_path);
  schedule_write(app);
}

std::optional<StoredAnchor> capture_anchor(EditorApp& e, ui::Window& window, ui::App& app) {
  (void)window;
  NavigationState& st = navigation_state(app, e.window_id);
  if (e.view_mode == ea::ViewMode::Source) {
    const source_editor::MarkupEditor& s = e.source_editor.read(app);
    std::size_t top = s.cursor_offset();
    if (auto visible = s.top_visible_offset()) top = visible->first;
    const SourceBlocks parsed = source_blocks(e, app);
    const std::string& text = e.source_editor_text(app);
    const std::size_t count = std::min(parsed.ranges.size(), parsed.blocks.size());
    // The last block that starts at or above the top line.
    auto after = std::upper_bound(parsed.ranges.begin(), parsed.ranges.begin() + count, top,
                                  [](std::size_t at, const nd::BlockSourceRange& r) { return at < r.start; });
    if (after == parsed.ranges.begin()) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(after - parsed.ranges.begin()) - 1;
    const nd::BlockSourceRange& range = parsed.ranges[index];
    std::string_view slice = std::string_view(text).substr(range.start, range.end - range.start);
    std::size_t offset = source_offsets::source_to_text(slice, parsed.blocks[index].text, top - range.start);
    return reading_anchor::anchor_for_block(parsed.blocks, index, offset);
  }
  const std::vector<nd::BlockData>& blocks = blocks_in_step(e, app);
  if (blocks.empty()) return std::nullopt;
  std::optional<std::size_t> chosen;
  std::optional<ui::Bounds> chosen_row;
  std::optional<ui::Bounds> rect = visible_rect(e, app);
  if (rect) {
    auto consider = [&](std::size_t i, const ui::Bounds& b) {
      if (i >= e.block_editors.size() || !(b.left() < rect->right() && b.right() > rect->left() &&
                                           b.top() < rect->bottom() - kPlaceSlack &&
                                           b.bottom() > rect->top() + kPlaceSlack))
        return;
      // A row whose text lies above the view, only the room below it
      // showing, holds no line the reader sees.
      if (auto text = fresh_text_bounds(e.block_editors[i].read(app), b);
          text && text->bottom() <= rect->top() + kPlaceSlack)
        return;
      if (!chosen_row || b.top() < chosen_row->top()) {
        chosen = i;
        chosen_row = b;
      }
    };
    if (const auto* rows = painted_rows(e, app)) {
      for (const auto& p : *rows) consider(p.block, p.bounds);
    } else {
      for (std::size_t i = 0; i < e.block_editors.size(); ++i)
        if (const auto& b = e.block_editors[i].read(app).text_bounds()) consider(i, *b);
    }
  }
  std::size_t offset = 0;
  if (chosen) {
    const be::BlockEditor& editor = e.block_editors[*chosen].read(app);
    if (auto text = fresh_text_bounds(editor, *chosen_row); text && text->top() < rect->top())
      offset = editor.offset_for_point({text->left() + 1, rect->top()});
  } else {
    chosen = st.last_focused_block ? st.last_focused_block : e.focused_block;
    if (!chosen) return std::nullopt;
    chosen = std::min(*chosen, blocks.size() - 1);
    offset = e.block_editors[*chosen].read(app).selection.start;
  }
  return reading_anchor::anchor_for_block(blocks, *chosen, floor_boundary(blocks[*chosen].text, offset));
}

void remember_reading_position(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  NavigationState& st = navigation_state(app, e.window_id);
  if (st.pending_anchor || st.pending_scroll) return;
  std::optional<StoredAnchor> anchor = capture_anchor(e, window, app);
  if (!anchor) return;
  if (auto path = file_permissions::saved_document_path(e, app)) record(app, *path, *anchor);
  st.pending_anchor = std::move(anchor);
  st.reveals_at_pending = ea::reveal_count(app, e.window_id);
  // The view takes the place before its first frame, so that no frame shows
  // the start of the document meanwhile (a press landing on that frame would
  // move the caret there): the row list of a long document in Pages and Flow
  // is built at the place's row (the line is set once the row is drawn), and
  // the Source editor scrolls to the place's line as it is laid out. The
  // single scroll area of a short document waits for its first frame: how
  // far it scrolls is known only then.
  cx.defer([weak = cx.weak_entity(), id = window.id()](ui::App& a) {
    ui::Window* w = a.window(id);
    if (!w) return;
    (void)weak.update(a, [&](EditorApp& ed, Ctx& c) {
      NavigationState& state = navigation_state(a, ed.window_id);
      if (!state.pending_anchor || !(ed.is_large_document() || ed.view_mode == ea::ViewMode::Source) ||
          ea::reveal_count(a, ed.window_id) != state.reveals_at_pending)
        return;
      if (ed.view_mode == ea::ViewMode::Source) {
        restore_anchor(ed, *w, c);
        return;
      }
      // Rows are built at the place's block; the anchor stays pending, so
      // the frame's own restore sets the line once the rows there are
      // measured (pages standing estimated move when they are).
      auto* hooks = a.try_global<ea::EditorAppHooks>();
      if (!hooks || !hooks->ensure_block_laid_out) return;
      if (auto pos = reading_anchor::resolve_anchor(*state.pending_anchor, blocks_in_step(ed, a)))
        hooks->ensure_block_laid_out(ed, pos->block, a);
    });
  });
  // The re-layout that usually follows brings the view back to this place,
  // unless a block was brought into view meanwhile.
  window.on_next_frame([weak = cx.weak_entity()](ui::Window& w, ui::App& a) {
    (void)weak.update(a, [&](EditorApp& ed, Ctx& c) {
      NavigationState& state = navigation_state(a, ed.window_id);
      if (ea::reveal_count(a, ed.window_id) != state.reveals_at_pending) state.pending_anchor.reset();
      restore_anchor(ed, w, c);
    });
  });
  window.refresh();
}

void restore_anchor(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  NavigationState& st = navigation_state(app, e.window_id);
  if (!st.pending_anchor) return;
  StoredAnchor anchor = std::move(*st.pending_anchor);
  st.pending_anchor.reset();
  if (e.view_mode == ea::ViewMode::Source) {
    const SourceBlocks parsed = source_blocks(e, app);
    const std::string& text = e.source_editor_text(app);
    auto pos = reading_anchor::resolve_anchor(anchor, parsed.blocks);
    if (!pos || pos->block >= parsed.ranges.size()) return;
    st.last_focused_block = pos->block;
    std::size_t target = 0;
    if (pos->block != 0 || pos->offset != 0) {
      const nd::BlockSourceRange& range = parsed.ranges[pos->block];
      std::string_view slice = std::string_view(text).substr(range.start, range.end - range.start);
      target = range.start + source_offsets::text_to_source(slice, parsed.blocks[pos->block].text, pos->offset);
      target = floor_boundary(text, std::min({target, std::size_t{range.end}, text.size()}));
    }
    e.source_editor.update(app, [&](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>& c) {
      m.request_scroll_to_offset(target);
      c.notify();
    });
    cx.notify();
    return;
  }
  auto pos = reading_anchor::resolve_anchor(anchor, e.collect_block_contents(app));
  if (!pos) return;
  (void)reveal_folded_block(e, pos->block, app);
  st.last_focused_block = pos->block;
  st.pending_scroll = PendingScroll{pos->block, pos->offset};
  st.reveals_at_pending = ea::reveal_count(app, e.window_id);
  if (auto* hooks = app.try_global<ea::EditorAppHooks>(); hooks && hooks->ensure_block_laid_out && e.is_large_document())
    hooks->ensure_block_laid_out(e, pos->block, app);
  apply_pending_scroll(cx.weak_entity(), window, kScrollAttempts);
  cx.notify();
}

void start_remember_loop(EditorApp& e, Ctx& cx) {
  ui::App& app = cx.app();
  NavigationState& st = navigation_state(app, e.window_id);
  if (st.remember_loop_started) return;
  st.remember_loop_started = true;
  PositionsStore& s = store(app);
  if (s.problem && !s.problem_shown) {
    s.problem_shown = true;
    e.set_status(std::string(kPositionsDamaged) + *s.problem, ea::StatusKind::Warning);
    cx.notify();
  }
  cx.spawn([id = e.window_id](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) -> ui::Task<void> {
      for (;;) {
        co_await async.timer(kRememberInterval);
        auto alive = weak.update(async, [&](EditorApp& w, Ctx& c) {
          ui::App& a = c.app();
          ui::Window* window = a.window(id);
          if (!window || window->closed()) return;
          NavigationState& state = navigation_state(a, w.window_id);
          if (state.pending_anchor || state.pending_scroll) return;
          auto path = file_permissions::saved_document_path(w, a);
          if (!path) return;
          // Only a view that moved or changed is captured again.
          const source_editor::MarkupEditor& source = w.source_editor.read(a);
          std::size_t source_top = source.cursor_offset();
          if (auto top = source.top_visible_offset()) source_top = top->first;
          ui::ListOffset list_top;
          if (const auto& canvas = editor_app_views::view_state(a, w.window_id).canvas)
            list_top = canvas->list.logical_scroll_top();
          auto view = std::tuple(w.content_revision, w.layout_revision, w.block_scroll_handle().offset().y,
                                 static_cast<std::uint8_t>(w.view_mode), source_top, list_top.item_ix,
                                 list_top.offset_in_item);
          if (state.remembered_view == view) return;
          // A view still moving (typing, scrolling) is captured once it held
          // still for a whole interval: a capture reads the document up to
          // the place, which keystrokes in a long document must not wait for.
          if (state.moving_view != view) {
            state.moving_view = view;
            return;
          }
          state.remembered_view = view;
          if (auto anchor = capture_anchor(w, *window, a)) record(a, *path, *anchor);
        });
        if (!alive) co_return;
      }
    }).detach();
}

}  // namespace nuv::editor_app_navigation

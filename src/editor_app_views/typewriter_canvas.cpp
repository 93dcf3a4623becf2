// Focus mode's typewriter canvas: keeps the caret line at a fixed height of
// the viewport by scrolling the page area, in the same frame as the edit.
#include <cassert>
#include <chrono>
#include <cmath>

#include "editor_app_views/views.h"

namespace editor_app_views::typewriter_canvas {

namespace {

namespace ea = nuv::editor_app;
namespace be = block_editor;

// The scroll the page area shows: the canvas list of a large document, else
// the page view's scroll handle.
struct Viewport {
  ui::Bounds bounds;
  bool list = false;
};

// Empty when a large document's canvas has not been built yet; the caller then drops its scroll.
// The choice between list and scroll handle must match scroll_page_area, or a distance measured
// against one area would be applied to the other.
std::optional<Viewport> page_viewport(const EditorApp& e, ui::App& app) {
  if (large_document(e, app)) {
    ViewState& s = view_state(app, e.window_id);
    if (!s.canvas) return std::nullopt;
    return Viewport{s.canvas->list.viewport_bounds(), true};
  }
  return Viewport{e.canvas_scroll_handle.bounds(), false};
}

// A positive distance moves further down the document. The handle's offset is 0 at the top and
// negative below it, so the distance is subtracted: offset -100 and distance 30 give -130, while
// distance -150 gives 50, held at 0.
void scroll_page_area(const EditorApp& e, float distance, ui::App& app) {
  if (large_document(e, app)) {
    ViewState& s = view_state(app, e.window_id);
    if (s.canvas) s.canvas->list.scroll_by(distance);
    return;
  }
  ui::ScrollHandle h = e.canvas_scroll_handle;
  ui::Point off = h.offset();
  // The inner max keeps the lower bound at or below 0; std::clamp is undefined when its bounds are
  // reversed.
  off.y = std::clamp(off.y - distance, -std::max(h.max_offset().y, 0.0f), 0.0f);
  h.set_offset(off);
}

bool editable(const EditorApp& e) { return e.editing_enabled && !e.preparing_update; }

// A cross-block selection whose two ends coincide counts as a plain caret, so it does not stop
// typewriter scrolling.
bool selecting_across_blocks(const EditorApp& e) {
  const auto& sel = e.cross_block_selection;
  return sel && (sel->anchor_block != sel->head_block || sel->anchor_offset != sel->head_offset);
}

// Searches the blocks in order and gives null once the block has gone. The pointer leads into
// `block_editors`, so it must not be kept across a change of that vector.
const ea::BlockEditorHandle* find_block(const EditorApp& e, ui::EntityId id) {
  for (const auto& b : e.block_editors)
    if (b.entity_id() == id) return &b;
  return nullptr;
}

// Element around the page area that can draw it twice in one frame: the caret's place is read
// after the area's first prepaint, and a scroll that results is shown by building the area again
// before paint.
class TypewriterCanvas : public ui::Element {
 public:
  TypewriterCanvas(ui::AnyElement area, ui::WeakEntity<EditorApp> weak) : area_(std::move(area)), weak_(std::move(weak)) {}

  ui::LayoutId request_layout(ui::Window& window, ui::App& app) override {
    assert(!laid_out_ && "typewriter canvas lays out once");
    laid_out_ = true;
    // The same id is pushed in layout, prepaint and paint, so that the elements below have the
    // same id path in each phase. Each push needs its pop.
    window.push_element_id("flow-typewriter-canvas");
    const ui::LayoutId child = area_.request_layout(window, app);
    window.pop_element_id();
    ui::Style style;
    style.display = ui::Display::Flex;
    style.direction = ui::FlexDirection::Column;
    // With a zero basis and zero minimum height the element takes the height its parent has left,
    // not the height of the document inside it.
    style.grow = 1;
    style.shrink = 1;
    style.basis = ui::px(0);
    style.width = ui::percent(100);
    style.min_height = ui::px(0);
    const ui::LayoutId ids[] = {child};
    return window.request_layout(style, ids);
  }

  // The running animation moves first, so that the prepaint below already uses the new scroll
  // position. The request is looked at only after that prepaint.
  void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override {
    (void)weak_.update(app, [&](EditorApp& e, ui::Context<EditorApp>&) { step_typewriter_animation(e, window, app); });
    window.push_element_id("flow-typewriter-canvas");
    // Marks the state before the area's first prepaint; rewinding to it discards what that pass
    // registered, so the rebuilt area is not registered on top of it.
    const ui::PrepaintCheckpoint checkpoint = window.prepaint_index();
    area_.prepaint(bounds.origin, window, app);
    bool scrolled = false;
    (void)weak_.update(app, [&](EditorApp& e, ui::Context<EditorApp>&) {
      scrolled = typewriter_scroll_target(e, window, app);
    });
    // Runs at most once per frame: the request has already been consumed and is not looked at
    // again after the rebuild.
    if (scrolled) {
      window.rewind_prepaint(checkpoint);
      ui::AnyElement again;
      auto rendered = weak_.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) {
        return render_page_sheet::render_source_preview_split(e, window, cx);
      });
      if (rendered) again = std::move(*rendered);
      else again = ui::div();
      // The new area is laid out as a root, without the parent that sized the first one, so it is
      // given the exact size of these bounds.
      area_ = ui::AnyElement(ui::div()
                                 .flex_col()
                                 .w(ui::px(bounds.size.width))
                                 .h(ui::px(bounds.size.height))
                                 .child(std::move(again)));
      window.layout_as_root(area_, bounds.size);
      area_.prepaint_at(bounds, window, app);
    }
    window.pop_element_id();
  }

  void paint(ui::Bounds, ui::Window& window, ui::App& app) override {
    window.push_element_id("flow-typewriter-canvas");
    // Paints whichever area prepaint left here, the first one or its replacement.
    area_.paint(window, app);
    window.pop_element_id();
  }

 private:
  ui::AnyElement area_;
  ui::WeakEntity<EditorApp> weak_;
  bool laid_out_ = false;
};

}  // namespace

ui::AnyElement wrap(ui::AnyElement page_area, EditorApp& e, ui::Context<EditorApp>& cx) {
  (void)e;
  return ui::AnyElement(std::make_unique<TypewriterCanvas>(std::move(page_area), cx.weak_entity()));
}

bool typewriter_scroll_target(EditorApp& e, ui::Window& window, ui::App& app) {
  // The request is taken before any check, so one that cannot be served now is dropped and not
  // tried again in a later frame.
  auto request = std::exchange(e.typewriter_request, std::nullopt);
  if (!request) return false;
  if (!e.focus_mode || e.view_mode == ea::ViewMode::Source || !editable(e) || selecting_across_blocks(e)) return false;
  const ea::BlockEditorHandle* handle = find_block(e, request->block);
  if (!handle) return false;
  const be::BlockEditor& block = handle->read(app);
  // Only a focused block with a bare caret is followed, and the caret must have bounds to measure
  // from.
  if (!block.focus_handle.is_focused(window) || !block.selection.empty() || !block.caret_bounds()) return false;
  const auto viewport = page_viewport(e, app);
  if (!viewport) return false;
  const TypewriterMove move =
      typewriter_move(block.caret_bounds()->top(), block.caret_bounds()->size.height, viewport->bounds.top(),
                      viewport->bounds.size.height, request->anchor, request->animate);
  ViewState& s = view_state(app, e.window_id);
  switch (move.kind) {
    case TypewriterMove::Kind::None: return false;
    case TypewriterMove::Kind::Animate:
      // Replaces any earlier animation. The caret offset is kept so that a later step can tell
      // that the caret has moved; nothing is scrolled until that step.
      s.typewriter = TypewriterAnimation{app.now(), request->block, block.selection.end, move.distance, 0};
      window.request_animation_frame();
      return true;
    case TypewriterMove::Kind::Jump:
      scroll_page_area(e, move.distance, app);
      return true;
  }
  return false;
}

// Moves by the difference between the eased position now and the one reached before: if the
// positions are 30 and then 50, the second step scrolls 20. Time comes from the start point, so
// slow frames do not lengthen the animation.
void step_typewriter_animation(EditorApp& e, ui::Window& window, ui::App& app) {
  ViewState& s = view_state(app, e.window_id);
  if (!s.typewriter) return;
  TypewriterAnimation& a = *s.typewriter;
  const ea::BlockEditorHandle* handle = find_block(e, a.block);
  // A new request also ends the running animation; its own distance is then measured in the same
  // prepaint, from wherever the scroll has got to.
  bool go_on = !e.typewriter_request && e.focus_mode && e.view_mode != ea::ViewMode::Source && editable(e) &&
               !selecting_across_blocks(e) && handle;
  if (go_on) {
    const be::BlockEditor& block = handle->read(app);
    go_on = block.focus_handle.is_focused(window) && block.selection.empty() && block.selection.end == a.caret;
  }
  if (!go_on) {
    finish_typewriter_animation(e, app);
    return;
  }
  const float elapsed = std::chrono::duration<float>(app.now() - a.start).count();
  const float position = typewriter_progress(elapsed, a.distance);
  const float step = position - a.scrolled;
  a.scrolled = position;
  scroll_page_area(e, step, app);
  if (elapsed >= kTypewriterAnimationSeconds) finish_typewriter_animation(e, app);
  else window.request_animation_frame();
}

// Clears the animation without scrolling the rest of its distance, then has the block redrawn if
// it still exists. Calling it with no animation does nothing.
void finish_typewriter_animation(EditorApp& e, ui::App& app) {
  ViewState& s = view_state(app, e.window_id);
  auto animation = std::exchange(s.typewriter, std::nullopt);
  if (!animation) return;
  if (const ea::BlockEditorHandle* handle = find_block(e, animation->block))
    handle->update(app, [](be::BlockEditor&, ui::Context<be::BlockEditor>& c) { c.notify(); });
}

}  // namespace editor_app_views::typewriter_canvas

/*
 * Boxes, text, images and overlays go through three passes per frame: request_layout builds layout
 * nodes from the children up, prepaint takes the solved bounds and settles scrolling, hitboxes and
 * final line shaping, and paint emits primitives and registers input listeners. Each pass leaves
 * its results in the element for the next, so the order is fixed. Pressed, hover, tooltip and
 * scroll state outlives the element tree in window state keyed by the global id. Whatever a pass
 * pushes on the window (ids, text style, groups, masks, dispatch nodes) it pops in reverse order
 * before returning.
 */
#include "platform/ui/elements.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace text_ns = platform::text;

// Found again by global id in request_layout. A box without a global id has none, and paint then
// registers no click, hover, drag source or tooltip listener for it.
struct Div::InteractiveState {
  bool pressed = false;
  // The press that may still become a click or a drag. Starting a drag empties it, so the release
  // that follows fires no click listener.
  std::optional<MouseDownEvent> pending_click;
  bool hovered = false;
  // Kept apart from `hovered` because the tooltip also treats a mouse press as leaving the box,
  // while on_hover_ follows only moves and exits.
  bool tooltip_hover = false;
  bool tooltip_visible = false;
  Point tooltip_at;
  Task<void> tooltip_task;
  Task<void> autoscroll_task;
};

Div Div::child(std::string s) && {
  children_.push_back(AnyElement(Text(std::move(s))));
  return std::move(*this);
}

// Decides whether prepaint inserts a hitbox. Hover and active styles need no entry here: they work
// only with a global id, which comes from id_ or group_, and both are tested. Key and action
// listeners are left out because they do not consult the hitbox.
bool Div::interactive() const {
  return id_ || focus_ || occlude_ || group_ || !mouse_down_.empty() || !R().mouse_up_.empty() ||
         !capture_down_.empty() || !R().down_out_.empty() || !R().up_out_.empty() || !mouse_move_.empty() ||
         !R().drag_move_.empty() || R().on_hover_ || !click_.empty() || !R().wheel_.empty() || !R().drop_.empty() || R().tooltip_ ||
         R().drag_source_ || R().file_drag_source_ || !R().typed_drop_.empty() || !R().typed_drag_over_.empty() ||
         R().control_ || style_.cursor || style_.overflow_x == Overflow::Scroll || style_.overflow_y == Overflow::Scroll;
}

// Applies the state styles on top of the base style in a fixed order, so a later one wins: a
// background set by both hover_ and active_ ends as the active one while pressed. Hover is asked
// by id, since this frame's hitbox is inserted only in prepaint.
Style Div::computed_style(Window& window, GlobalElementId gid) {
  Style s = style_;
  // A cached view lays out again when a state its styles read changes.
  if (gid && (R().hover_ || R().active_ || R().drag_over_ || !R().typed_drag_over_.empty())) window.note_style_dependency(gid);
  if (R().hover_ && gid && window.is_id_hovered(gid)) R().hover_(s);
  if (R().active_ && state_ && state_->pressed) R().active_(s);
  if (R().drag_over_ && gid && window.is_file_dragging() && window.is_id_hovered(gid)) R().drag_over_(s);
  if (const ActiveDrag* drag = window.active_drag(); drag && gid && window.is_id_hovered(gid))
    for (auto& t : R().typed_drag_over_)
      if (t.type == drag->payload.type()) t.fn(s);
  if (focus_ && R().focus_style_ && focus_.is_focused(window)) R().focus_style_(s);
  if (focus_ && R().in_focus_ && focus_.contains_focused(window)) R().in_focus_(s);
  if (R().group_hover_) {
    auto g = window.group_id(R().group_hover_->first);
    // Noted even when the group is not hovered now, so that entering it later makes a cached view
    // lay out again.
    if (g) window.note_style_dependency(*g);
    if (g && window.is_id_hovered(*g)) R().group_hover_->second(s);
  }
  if (R().group_active_) {
    if (auto g = window.group_id(R().group_active_->first)) {
      window.note_style_dependency(*g);
      // Reads the group box's own state through its id; the `pressed` flag there is set by the
      // press listener that box registers in paint.
      auto st = window.element_state<InteractiveState>(*g);
      if (st->pressed) R().group_active_->second(s);
    }
  }
  return s;
}

LayoutId Div::request_layout(Window& window, App& app) {
  if (id_) window.push_element_id(*id_);
  gid_ = id_ ? window.current_global_id() : 0;
  // A group without an id still needs a key for its state and hover, so one is mixed from the
  // enclosing id and the group name. The low bit is forced on because 0 means "no id".
  if (!gid_ && group_) gid_ = (window.current_global_id() ^ ElementId(*group_).hash()) | 1;
  // Must come before computed_style, which reads the pressed flag from it.
  if (gid_) state_ = window.element_state<InteractiveState>(gid_);
  // Most elements have no state styles: they are drawn with their own style, not a copy.
  const Rare& r = R();
  if (r.hover_ || r.active_ || r.drag_over_ || !r.typed_drag_over_.empty() || r.focus_style_ || r.in_focus_ ||
      r.group_hover_ || r.group_active_)
    restyled_ = std::make_unique<Style>(computed_style(window, gid_));
  else
    restyled_.reset();
  // Pushed after this box's own style is computed, so a group_hover_ naming the same group looks
  // at an enclosing one, not at this box.
  if (group_) window.push_group(*group_, gid_);
  window.push_text_style(computed().text);
  // Up to eight child ids stay on the stack and a ninth moves them all to the vector. Both buffers
  // are declared out here because `ids` only views them and must stay valid until
  // window.request_layout below.
  LayoutId small[8];
  std::vector<LayoutId> big;
  std::span<const LayoutId> ids;
  if (children_.size() <= 8) {
    for (size_t i = 0; i < children_.size(); ++i) small[i] = children_[i].request_layout(window, app);
    ids = std::span<const LayoutId>(small, children_.size());
  } else {
    big.reserve(children_.size());
    for (auto& c : children_) big.push_back(c.request_layout(window, app));
    ids = big;
  }
  LayoutId l = window.request_layout(computed(), ids);
  layout_id_ = l;
  window.pop_text_style();
  if (group_) window.pop_group();
  if (id_) window.pop_element_id();
  return l;
}

void Div::prepaint(Bounds bounds, Window& window, App& app) {
  if (id_) {
    window.push_element_id(*id_);
    window.record_element(bounds);
  }
  if (group_) window.push_group(*group_, gid_);
  // Inserted before the children prepaint, so their hitboxes follow this one, and before this
  // box's own content mask is pushed.
  if (interactive()) hitbox_ = window.insert_hitbox(bounds, occlude_, gid_);
  bool sx = computed().overflow_x == Overflow::Scroll, sy = computed().overflow_y == Overflow::Scroll;
  scroll_offset_ = {};
  if (sx || sy) {
    // The pointer is built over an empty owner, so it refers to the handle's state without keeping
    // it alive; the handle held by this element has to do that. With neither a handle nor a global
    // id the state is new on each prepaint and the offset starts from zero.
    if (R().scroll_) scroll_state_ = std::shared_ptr<ScrollHandle::State>(std::shared_ptr<void>(), &R().scroll_->state());
    else if (gid_) scroll_state_ = window.element_state<ScrollHandle::State>(gid_);
    else scroll_state_ = std::make_shared<ScrollHandle::State>();
    auto& st = *scroll_state_;
    std::vector<Bounds> rel;
    rel.reserve(children_.size());
    for (auto& c : children_) rel.push_back(window.layout_bounds(c.layout_id()));
    Size extent = window.layout_engine().scrollable_extent(layout_id_);
    float right = extent.width, bottom = extent.height;
    // Offsets run from -max_offset to 0. Content 500 high in a box 200 high gives 300, so offset.y
    // lies between -300 and 0; content that fits gives 0 and cannot move.
    st.max_offset = {sx ? std::max(0.f, right - bounds.size.width) : 0.f,
                     sy ? std::max(0.f, bottom - bounds.size.height) : 0.f};
    st.bounds = bounds;
    // Moves by the least amount that brings the item into view. In a box 200 high at offset 0, an
    // item from 250 to 290 sets the offset to 200 - 290 = -90; an item whose top is at 40 then
    // sets it to -40. An index past the last child is ignored.
    if (st.pending_item && *st.pending_item < rel.size()) {
      Bounds b = rel[*st.pending_item];
      if (sy) {
        if (b.top() + st.offset.y < 0) st.offset.y = -b.top();
        else if (b.bottom() + st.offset.y > bounds.size.height) st.offset.y = bounds.size.height - b.bottom();
      }
      if (sx) {
        if (b.left() + st.offset.x < 0) st.offset.x = -b.left();
        else if (b.right() + st.offset.x > bounds.size.width) st.offset.x = bounds.size.width - b.right();
      }
    }
    // A request counts once; kept, it would pull the view back each time the user scrolled away.
    st.pending_item.reset();
    // Dragging near an edge scrolls towards it, a step per frame, and asks
    // for the next frame while the pointer stays there.
    if (window.active_drag()) {
      Point d = autoscroll_delta(bounds, window.mouse_position());
      Point next{sx ? std::clamp(st.offset.x + d.x, -st.max_offset.x, 0.f) : 0.f,
                 sy ? std::clamp(st.offset.y + d.y, -st.max_offset.y, 0.f) : 0.f};
      // At the end of the range the clamp leaves the offset as it was, so no further timer starts
      // and the autoscroll comes to rest.
      if (next != st.offset) {
        st.offset = next;
        if (state_) {
          // The state owns the task, so a strong reference inside the task would form a cycle. The
          // window is likewise looked up by id after the wait, as it may have closed meanwhile.
          std::weak_ptr<InteractiveState> weak = state_;
          WindowId wid = window.id();
          state_->autoscroll_task = app.spawn([weak, wid](AsyncApp cx) -> Task<void> {
            co_await cx.timer(kAutoscrollInterval);
            if (!weak.lock()) co_return;
            if (App* a = cx.app())
              if (Window* win = a->window(wid)) win->refresh();
          });
        }
      }
    }
    // Clamped again on each prepaint, since the offset may date from a frame with longer content
    // or a smaller box. An axis that does not scroll is held at 0.
    st.offset.x = sx ? std::clamp(st.offset.x, -st.max_offset.x, 0.f) : 0.f;
    st.offset.y = sy ? std::clamp(st.offset.y, -st.max_offset.y, 0.f) : 0.f;
    scroll_offset_ = st.offset;
  }
  bool clip = computed().overflow_x != Overflow::Visible || computed().overflow_y != Overflow::Visible;
  if (clip) window.push_content_mask(bounds);
  if (R().access_) {
    AccessNode node = *R().access_;
    node.bounds = bounds;
    // Actions are announced only when there is a handler to carry them out. The id passed below is
    // 0 for a box whose gid_ was derived from its group alone.
    node.actions = R().access_handler_ ? R().access_kinds_ : std::vector<AccessActionKind>{};
    window.push_access_node(std::move(node), R().access_handler_, id_ ? gid_ : 0, focus_.id());
  }
  // The scroll offset is zero or negative, so adding it moves the children up and left.
  Point origin = bounds.origin + scroll_offset_;
  // Children read the inherited text style while prepainting, as in layout and paint.
  window.push_text_style(computed().text);
  for (auto& c : children_) c.prepaint(origin, window, app);
  window.pop_text_style();
  // Filled only now because a child's bounds are known once it has prepainted; they already
  // include the scroll offset.
  if (scroll_state_) {
    scroll_state_->child_bounds.clear();
    for (auto& c : children_) scroll_state_->child_bounds.push_back(c.bounds());
  }
  if (R().access_) window.pop_access_node();
  if (clip) window.pop_content_mask();
  // The timer started in paint only sets the flag and refreshes; the tip itself is built afresh
  // here on each frame while visible. It is laid out at once but drawn deferred, outside this
  // box's clip, starting 16 units below the recorded pointer position.
  if (R().tooltip_ && state_ && state_->tooltip_visible) {
    AnyElement tip(anchored().position(state_->tooltip_at).offset({0, 16}).child(R().tooltip_(window, app)));
    tip.request_layout(window, app);
    window.defer_draw(std::move(tip), {0, 0}, 1000);
  }
  if (group_) window.pop_group();
  if (id_) window.pop_element_id();
}

void Div::paint(Bounds bounds, Window& window, App& app) {
  if (id_) window.push_element_id(*id_);
  // Pushed before the shadows and popped after the children, so the whole box fades together.
  bool fade = computed().opacity != 1;
  if (fade) window.push_opacity(computed().opacity);
  if (!computed().shadows.empty()) window.paint_shadows(bounds, computed().corner_radii, computed().shadows);
  const Edges& bw = computed().border_widths;
  // One side with a width is enough, but a fully transparent colour counts as no border, and
  // without a visible background the quad is then skipped.
  bool border = (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) && computed().border_color.a > 0;
  if ((computed().background && computed().background->a > 0) || border)
    window.paint_quad({bounds, computed().background, computed().border_color, bw, computed().corner_radii});
  window.push_text_style(computed().text);
  bool clip = computed().overflow_x != Overflow::Visible || computed().overflow_y != Overflow::Visible;
  // Content is cut to the inside of the border, rounded like it.
  if (clip) window.push_content_mask(bounds, padding_shape(bounds, bw, computed().corner_radii));

  bool dispatch = key_context_ || focus_ || !key_down_.empty() || !R().key_up_.empty() || !actions_.empty() ||
                  focus_scope_ != FocusScope::None;
  // The listeners reach this element through a pointer rather than copies of
  // its functions: the frame holds the element tree it was painted from, and
  // the element keeps the hitbox, state and listeners of the frame it was
  // last painted in, the only frame whose listeners run. A listener so needs
  // no allocation of its own, and a kept element costs no copies per frame.
  const Div* self = this;
  // The node stays open until the children have painted, so their dispatch nodes nest inside it.
  if (dispatch) {
    window.push_dispatch_node();
    if (focus_scope_ != FocusScope::None) window.set_focus_scope(focus_scope_, gid_);
    if (key_context_) window.set_key_context(*key_context_);
    if (focus_) window.set_focus_handle(focus_, hitbox_);
    for (size_t i = 0; i < key_down_.size(); ++i)
      window.on_key_event([self, i](const InputEvent& e, DispatchPhase ph, Window& w, App& a) {
        const auto& k = self->key_down_[i];
        if (ph != k.phase) return;
        if (auto* kd = std::get_if<KeyDownEvent>(&e)) k.fn(*kd, w, a);
      });
    for (size_t i = 0; i < R().key_up_.size(); ++i)
      window.on_key_event([self, i](const InputEvent& e, DispatchPhase ph, Window& w, App& a) {
        const auto& k = self->R().key_up_[i];
        if (ph != k.phase) return;
        if (auto* ku = std::get_if<KeyUpEvent>(&e)) k.fn(*ku, w, a);
      });
    for (size_t i = 0; i < actions_.size(); ++i)
      window.on_action(actions_[i].type, [self, i](const Action& a, DispatchPhase ph, Window& w, App& app) {
        const auto& act = self->actions_[i];
        // Being called in the other phase must not use up the action, so it is sent on to the
        // remaining listeners.
        if (ph != act.phase) {
          app.propagate();
          return;
        }
        act.fn(a, w, app);
      });
  }

  Hitbox hb = hitbox_;
  for (size_t i = 0; i < mouse_down_.size(); ++i)
    window.on_mouse<MouseDownEvent>([self, i](const MouseDownEvent& e, DispatchPhase ph, Window& w, App& a) {
      const auto& l = self->mouse_down_[i];
      if (ph == DispatchPhase::Bubble && e.button == l.button && self->hitbox_.is_hovered(w)) l.fn(e, w, a);
    });
  for (size_t i = 0; i < capture_down_.size(); ++i)
    window.on_mouse<MouseDownEvent>([self, i](const MouseDownEvent& e, DispatchPhase ph, Window& w, App& a) {
      const auto& l = self->capture_down_[i];
      if (ph == DispatchPhase::Capture && e.button == l.button && self->hitbox_.is_hovered(w)) l.fn(e, w, a);
    });
  for (size_t i = 0; i < R().down_out_.size(); ++i)
    window.on_mouse<MouseDownEvent>([self, i](const MouseDownEvent& e, DispatchPhase ph, Window& w, App& a) {
      // Runs for any button and in the capture phase, so it hears a press elsewhere before bubble
      // listeners can stop it.
      if (ph == DispatchPhase::Capture && !self->hitbox_.is_hovered(w)) self->R().down_out_[i](e, w, a);
    });
  for (size_t i = 0; i < R().mouse_up_.size(); ++i)
    window.on_mouse<MouseUpEvent>([self, i](const MouseUpEvent& e, DispatchPhase ph, Window& w, App& a) {
      const auto& l = self->R().mouse_up_[i];
      if (ph == DispatchPhase::Bubble && e.button == l.button && self->hitbox_.is_hovered(w)) l.fn(e, w, a);
    });
  for (size_t i = 0; i < R().up_out_.size(); ++i)
    window.on_mouse<MouseUpEvent>([self, i](const MouseUpEvent& e, DispatchPhase ph, Window& w, App& a) {
      const auto& l = self->R().up_out_[i];
      if (ph == DispatchPhase::Capture && e.button == l.button && !self->hitbox_.is_hovered(w)) l.fn(e, w, a);
    });
  for (size_t i = 0; i < mouse_move_.size(); ++i)
    window.on_mouse<MouseMoveEvent>([self, i](const MouseMoveEvent& e, DispatchPhase ph, Window& w, App& a) {
      if (ph == DispatchPhase::Bubble && self->hitbox_.is_hovered(w)) self->mouse_move_[i](e, w, a);
    });
  std::shared_ptr<InteractiveState> st = state_;
  for (size_t i = 0; i < R().drag_move_.size(); ++i)
    window.on_mouse<MouseMoveEvent>([self, i](const MouseMoveEvent& e, DispatchPhase ph, Window& w, App& a) {
      // The hitbox is deliberately not tested: once the press began on this box, moves keep
      // arriving after the pointer has left it. Without state there is no press to check, and any
      // held button will do.
      if (ph == DispatchPhase::Bubble && e.pressed_button && (!self->state_ || self->state_->pressed))
        self->R().drag_move_[i](e, w, a);
    });
  if (R().on_hover_ && st) {
    // Compares with the stored flag so that the listener runs only on entering and leaving. Exit
    // events are included because a pointer that leaves the window sends no further move over
    // another element.
    window.on_mouse_event([self](const MouseEvent& e, DispatchPhase ph, Window& w, App& a) {
      if (ph != DispatchPhase::Capture) return;
      if (!std::holds_alternative<MouseMoveEvent>(e) && !std::holds_alternative<MouseExitEvent>(e)) return;
      bool now = self->hitbox_.is_hovered(w);
      InteractiveState& state = *self->state_;
      if (now != state.hovered) {
        state.hovered = now;
        self->R().on_hover_(now, w, a);
      }
    });
  }
  bool drag_source = static_cast<bool>(R().drag_source_) || static_cast<bool>(R().file_drag_source_);
  if (st && R().file_drag_source_) {
    window.on_mouse<MouseMoveEvent>([st, files = R().file_drag_source_](const MouseMoveEvent& e, DispatchPhase ph,
                                                                     Window& w, App& a) {
      if (ph != DispatchPhase::Capture || !st->pressed || !st->pending_click || w.active_drag()) return;
      if (e.pressed_button != MouseButton::Left) return;
      Point from = st->pending_click->position;
      float dx = e.position.x - from.x, dy = e.position.y - from.y;
      // Compares squared distances, which avoids a root. With a threshold of 4, a move of (3, 2)
      // gives 13 < 16 and waits, while (3, 3) gives 18 and starts the drag.
      if (dx * dx + dy * dy < kDragThreshold * kDragThreshold) return;
      // The system drag takes the pointer: this press is over.
      st->pending_click.reset();
      st->pressed = false;
      w.drag_files_out(files(w, a));
    });
  }
  if (st && R().drag_source_) {
    window.on_mouse<MouseMoveEvent>([st, origin = bounds.origin, source = R().drag_source_](
                                        const MouseMoveEvent& e, DispatchPhase ph, Window& w, App&) {
      if (ph != DispatchPhase::Capture || !st->pressed || !st->pending_click || w.active_drag()) return;
      if (e.pressed_button != MouseButton::Left) return;
      Point from = st->pending_click->position;
      float dx = e.position.x - from.x, dy = e.position.y - from.y;
      if (dx * dx + dy * dy < kDragThreshold * kDragThreshold) return;
      // Cancels the click but leaves `pressed` set until the release, unlike the file drag above,
      // so the up listener still clears the pressed style.
      st->pending_click.reset();
      ActiveDrag drag = source();
      // Measured from where the press happened, not from the pointer now, so the preview keeps the
      // grabbed point under the pointer despite the threshold distance.
      drag.grab = from - origin;
      w.start_drag(std::move(drag));
    });
  }
  if (!R().typed_drop_.empty()) {
    window.on_mouse<MouseUpEvent>([self](const MouseUpEvent& e, DispatchPhase ph, Window& w, App& a) {
      const ActiveDrag* drag = w.active_drag();
      if (ph != DispatchPhase::Bubble || e.button != MouseButton::Left || !drag || !self->hitbox_.is_hovered(w)) return;
      // The first listener of the matching type takes the drop, and stopping propagation keeps
      // enclosing targets from receiving it too.
      for (auto& d : self->R().typed_drop_)
        if (d.type == drag->payload.type()) {
          DragPayload payload = drag->payload;  // the listener may end the drag
          d.fn(payload, w, a);
          a.stop_propagation();
          return;
        }
    });
  }
  if (st && (R().active_ || !click_.empty() || !R().drag_move_.empty() || drag_source)) {
    // A pressed style of its own, or of elements in its group.
    bool restyle = static_cast<bool>(R().active_) || group_.has_value();
    window.on_mouse<MouseDownEvent>([self, restyle](const MouseDownEvent& e, DispatchPhase ph, Window& w, App&) {
      if (ph != DispatchPhase::Bubble || e.button != MouseButton::Left || !self->hitbox_.is_hovered(w)) return;
      self->state_->pressed = true;
      self->state_->pending_click = e;
      if (restyle) w.restyle(self->gid_);
    });
    // Handles a release in one of two phases. Off the box it acts in capture, so the pressed state
    // is cleared even if a bubble listener elsewhere stops the event, and no click fires. Over the
    // box it waits for bubble, which lets inner elements stop the event first, and clicks only if
    // the press is still pending.
    window.on_mouse<MouseUpEvent>([self, restyle](const MouseUpEvent& e, DispatchPhase ph, Window& w, App& a) {
      InteractiveState& state = *self->state_;
      if (e.button != MouseButton::Left || !state.pressed) return;
      bool over = self->hitbox_.is_hovered(w);
      if (ph == DispatchPhase::Capture && over) return;
      // The state is cleared before the click listeners run, so they already see the press as
      // over.
      auto pending = std::exchange(state.pending_click, std::nullopt);
      state.pressed = false;
      if (restyle) w.restyle(self->gid_);
      if (ph == DispatchPhase::Bubble && over && pending) {
        ClickEvent click{*pending, e};
        for (auto& fn : self->click_) fn(click, w, a);
      }
    });
  }
  if (!R().wheel_.empty() || scroll_state_) {
    window.on_mouse<ScrollWheelEvent>([self](const ScrollWheelEvent& e, DispatchPhase ph, Window& w, App& a) {
      if (ph != DispatchPhase::Bubble || !self->hitbox_.is_hovered(w)) return;
      for (auto& fn : self->R().wheel_) fn(e, w, a);
      ScrollHandle::State* ss = self->scroll_state_.get();
      // The box's own wheel listeners go first and can prevent the scrolling by stopping
      // propagation.
      if (!ss || !a.propagating()) return;
      Point d = e.pixel_delta();
      Point next{std::clamp(ss->offset.x + d.x, -ss->max_offset.x, 0.f),
                 std::clamp(ss->offset.y + d.y, -ss->max_offset.y, 0.f)};
      // At the end of its range the offset does not change and the event is not stopped, so an
      // enclosing scroll box can take over.
      if (next != ss->offset) {
        ss->offset = next;
        w.refresh();
        a.stop_propagation();
      }
    });
  }
  for (size_t i = 0; i < R().drop_.size(); ++i)
    window.on_mouse<FileDropEvent>([self, i](const FileDropEvent& e, DispatchPhase ph, Window& w, App& a) {
      const DropListener& d = self->R().drop_[i];
      if (ph != DispatchPhase::Bubble || !self->hitbox_.is_hovered(w) || !d.accept(e.paths)) return;
      d.fn(e.paths, w, a);
      a.stop_propagation();
    });
  if (R().tooltip_ && st) {
    WindowId wid = window.id();
    window.on_mouse_event([hb, st, wid](const MouseEvent& e, DispatchPhase ph, Window& w, App& a) {
      if (ph != DispatchPhase::Capture) return;
      // A press counts as leaving, which hides the tip; the next move over the box starts the
      // delay anew.
      bool over = hb.is_hovered(w) && !std::holds_alternative<MouseDownEvent>(e);
      if (over && !st->tooltip_hover) {
        st->tooltip_hover = true;
        // Recorded only on entry, so the tip appears where the pointer came in and does not follow
        // it.
        if (auto* m = std::get_if<MouseMoveEvent>(&e)) st->tooltip_at = m->position;
        std::weak_ptr<InteractiveState> weak = st;
        st->tooltip_task = a.spawn([weak, wid](AsyncApp cx) -> Task<void> {
          co_await cx.timer(kTooltipDelay);
          auto s = weak.lock();
          if (!s) co_return;
          s->tooltip_visible = true;
          if (App* app = cx.app())
            if (Window* win = app->window(wid)) win->refresh();
        });
      } else if (!over && st->tooltip_hover) {
        st->tooltip_hover = false;
        // Gives up the running delay, so that a pointer passing quickly over the box shows no tip.
        st->tooltip_task = Task<void>();
        if (st->tooltip_visible) {
          st->tooltip_visible = false;
          w.refresh();
        }
      }
    });
  }
  if (computed().cursor) window.set_cursor_style(*computed().cursor, hb);
  if (R().control_) window.set_window_control(hb, *R().control_);

  // Painted after the background and after this box's listeners are registered, but still inside
  // its mask, text style, opacity and dispatch node.
  for (auto& c : children_) c.paint(window, app);

  if (dispatch) window.pop_dispatch_node();
  if (clip) window.pop_content_mask();
  window.pop_text_style();
  if (fade) window.pop_opacity();
  if (id_) window.pop_element_id();
}

// ---- Text ----

struct Text::Shaped {
  std::string text;
  std::vector<text_ns::TextRun> runs;
  float font_size = 16;
  float line_height = 20;
  bool nowrap = false;
  bool ellipsis = false;
  TextAlign align = TextAlign::Left;
  text_ns::TextSystem* system = nullptr;
  std::vector<text_ns::Line> lines;
  // The width `lines` was shaped for; empty means unwrapped. `shaped` is needed beside it to tell
  // "not shaped yet" from "shaped without a width".
  std::optional<float> wrap;
  bool shaped = false;

  // Layout may measure the same text several times, so an unchanged width returns at once. If
  // shaping fails there are no lines: the text measures zero and paints nothing.
  void shape(std::optional<float> w) {
    if (shaped && wrap == w) return;
    shaped = true;
    wrap = w;
    auto r = system->shape(text, font_size, runs, w);
    lines = r ? std::move(*r) : std::vector<text_ns::Line>{};
  }
  // A line that wraps counts once per row: lines of 1 and 3 rows at a line height of 20 give a
  // height of 80.
  Size size() const {
    float width = 0, height = 0;
    for (auto& l : lines) {
      width = std::max(width, l->width);
      height += static_cast<float>(l->row_count()) * line_height;
    }
    return {width, height};
  }
  // The widest piece wrapping cannot break: the same line-break
  // opportunities as wrapping (between ideographs, after a path's slashes).
  float min_content_width() {
    float widest = 0;
    // Shapes into a local result, leaving `lines` and the width they were shaped for untouched.
    if (auto r = system->shape(text, font_size, runs, std::nullopt))
      for (auto& l : *r) widest = std::max(widest, l->min_content_width);
    return widest;
  }
};

LayoutId Text::request_layout(Window& window, App& app) {
  TextStyle ts = window.text_style();
  ts.refine(style_.text);
  // Shared with the measure callback below, which layout calls after this method has returned;
  // prepaint and paint then use the same object.
  auto sh = std::make_shared<Shaped>();
  sh->text = text_;
  sh->font_size = ts.font_size;
  sh->line_height = ts.line_height_px(window.rem_size());
  sh->nowrap = ts.white_space == WhiteSpace::NoWrap;
  sh->ellipsis = ts.ellipsis;
  sh->align = ts.align;
  sh->system = &app.text_system();
  // Explicit runs bring their own fonts and colours, so only size, line height, wrapping and
  // alignment come from the text style. Otherwise one run covers the whole text, its length
  // counted in bytes.
  if (runs_) {
    sh->runs = *runs_;
  } else {
    text_ns::TextRun run;
    run.len = text_.size();
    run.font = {ts.font_family, ts.font_weight, ts.italic};
    run.color = ts.color;
    if (ts.underline) run.underline = text_ns::Underline{ts.color, 1, false};
    if (ts.strikethrough) run.strike = text_ns::Strike{ts.color, 1};
    sh->runs.push_back(run);
  }
  shaped_ = sh;
  // Aligned text takes the room it is given, so that alignment shows.
  Style layout_style = style_;
  // An explicit grow value is kept.
  if (ts.align != TextAlign::Left && layout_style.grow == 0) layout_style.grow = 1;
  return window.request_measured_layout(
      layout_style, [sh](std::optional<float> kw, std::optional<float>, AvailableSpace aw, AvailableSpace) -> Size {
        // A known width wins, then a definite available width, then the widest unbreakable piece
        // for min-content. In the remaining case, and for nowrap text, it stays empty and the text
        // is shaped unwrapped.
        std::optional<float> wrap;
        if (!sh->nowrap) {
          if (kw) wrap = *kw;
          else if (aw.is_definite()) wrap = aw.value;
          else if (aw.kind == AvailableSpace::Kind::MinContent) wrap = sh->min_content_width();
        }
        sh->shape(wrap);
        Size s = sh->size();
        // Text that ends in an ellipsis can shrink to nothing.
        if (sh->nowrap && sh->ellipsis && aw.kind == AvailableSpace::Kind::MinContent) s.width = 0;
        // Comes last, so a width fixed by layout also overrides the zero set for ellipsis text.
        if (kw) s.width = *kw;
        return s;
      });
}

void Text::prepaint(Bounds bounds, Window&, App&) {
  Shaped& sh = *shaped_;
  if (!sh.nowrap) {
    // The last measurement may have been for another width, so the text is shaped for the final
    // one. The small slack keeps rounding from wrapping a line that was measured at exactly this
    // width.
    sh.shape(bounds.size.width + 0.01f);
    return;
  }
  sh.shape(std::nullopt);
  // A single line too wide for its box ends in an ellipsis.
  float width = bounds.size.width + 0.01f;
  if (!sh.ellipsis || sh.lines.size() != 1 || sh.lines[0]->width <= width || sh.runs.empty()) return;
  static constexpr std::string_view kEllipsis = "\u2026";
  const text_ns::WrappedLine& line = *sh.lines[0];
  // Shapes the first `end` bytes plus the ellipsis and returns the result, or nothing if it is too
  // wide. Runs are cut to match the text: runs of 5 and 7 bytes with `end` 8 become 5 and 3,
  // followed by one for the ellipsis.
  auto fits = [&](size_t end) {
    std::vector<text_ns::TextRun> runs;
    size_t pos = 0;
    for (auto& r : sh.runs) {
      if (pos >= end) break;
      auto clipped = r;
      clipped.len = std::min(r.len, end - pos);
      runs.push_back(clipped);
      pos += r.len;
    }
    // The ellipsis takes the style of the last run kept, or of the first run when no text is kept.
    text_ns::TextRun tail = runs.empty() ? sh.runs.front() : runs.back();
    tail.len = kEllipsis.size();
    runs.push_back(tail);
    std::string shortened = sh.text.substr(0, end);
    while (!shortened.empty() && shortened.back() == ' ') shortened.pop_back();
    runs.back().len = kEllipsis.size();
    // Trailing spaces removed above belong to the last clipped run.
    size_t removed = end - shortened.size();
    // The decrement in the condition skips the last run, which is the ellipsis. For "ab " cut at
    // 3, one space was removed and the run before the ellipsis shrinks from 3 to 2; further spaces
    // carry over into earlier runs. The lengths must add up to the shortened text.
    for (size_t i = runs.size() - 1; removed > 0 && i-- > 0;) {
      size_t take = std::min(removed, runs[i].len);
      runs[i].len -= take;
      removed -= take;
    }
    std::erase_if(runs, [](auto& r) { return r.len == 0; });
    shortened += kEllipsis;
    auto r = sh.system->shape(shortened, sh.font_size, runs, std::nullopt);
    if (!r || r->empty() || (*r)[0]->width > width) return std::optional<std::vector<text_ns::Line>>();
    return std::optional(std::move(*r));
  };
  // Cluster starts, searched for the longest prefix that fits.
  std::vector<size_t> cuts;
  // Glyph indexes serve as cut positions, so a cut does not fall inside a cluster. Index 0 is left
  // out because fits(0) covers the empty prefix.
  for (const auto& g : line.glyphs)
    if (g.index > 0 && (cuts.empty() || cuts.back() < g.index)) cuts.push_back(g.index);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // The ellipsis alone is the fallback when no prefix fits. If even that is too wide, `best` stays
  // empty and the full line is kept.
  std::optional<std::vector<text_ns::Line>> best = fits(0);
  size_t lo = 0, hi = cuts.size();
  // Cuts before `lo` are taken to fit and those from `hi` on not to. With five cuts of which the
  // first three fit, the probes are 2 (fits), 4 and 3 (too wide), and `best` keeps cut 2.
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (auto r = fits(cuts[mid])) {
      best = std::move(r);
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (best) sh.lines = std::move(*best);
}

void Text::paint(Bounds bounds, Window& window, App&) {
  float y = bounds.top();
  float lh = shaped_->line_height;
  for (auto& line : shaped_->lines) {
    TextPrimitive t;
    t.origin = {bounds.left(), y};
    t.line_height = lh;
    t.line = line;
    size_t rows = line->row_count();
    text_ns::RowAlign align = shaped_->align == TextAlign::Center  ? text_ns::RowAlign::Center
                              : shaped_->align == TextAlign::Right ? text_ns::RowAlign::Right
                                                                   : text_ns::RowAlign::Left;
    // Alignment is worked out per row against the box's width, not the width of the text, which is
    // why request_layout lets aligned text grow.
    t.row_offsets = text_ns::row_offsets(*line, align, bounds.size.width);
    y += static_cast<float>(rows) * lh;
    window.paint_text(std::move(t));
  }
}

// ---- Svg and images ----

LayoutId Svg::request_layout(Window& window, App&) {
  color_ = window.text_style().color;
  // The element's own text colour wins over the inherited one; the choice is kept for paint.
  if (style_.text.color) color_ = *style_.text.color;
  return window.request_layout(style_, {});
}

void Svg::paint(Bounds bounds, Window& window, App&) { window.paint_svg({bounds, asset_, color_}); }

LayoutId Img::request_layout(Window& window, App& app) {
  child_ = AnyElement();
  // Only looks at what is already known, because the size to load for is not settled until
  // prepaint. A failed image picks the fallback; one still loading picks the placeholder only if a
  // loader exists and there is no stale bitmap to show instead.
  const ImageState* known = app.peek_image(source_);
  std::function<AnyElement()>* pick = nullptr;
  if (known && known->status == ImageState::Status::Failed && fallback_) pick = &fallback_;
  else if ((!known || known->status == ImageState::Status::Loading) && loading_ && app.platform().image_loader() &&
           !app.stale_image(source_))
    pick = &loading_;
  if (!pick) return window.request_layout(style_, {});
  // Positioned absolutely at full size, so the placeholder covers the image's box without
  // influencing how large that box becomes.
  child_ = AnyElement(div().absolute().top(px(0)).left(px(0)).size_full().child((*pick)()));
  LayoutId child = child_.request_layout(window, app);
  return window.request_layout(style_, std::span<const LayoutId>(&child, 1));
}

void Img::prepaint(Bounds bounds, Window& window, App& app) {
  float scale = window.scale_factor();
  // Asks for the size in device pixels: a box of 100 by 50 at scale factor 2 requests 200 by 100.
  state_ = app.image(source_, {bounds.size.width * scale, bounds.size.height * scale});
  // Cleared on each prepaint so that an old bitmap is painted only while its replacement is
  // loading.
  stale_ = nullptr;
  if (state_ && state_->status == ImageState::Status::Loading)
    if (const ImageState* last = app.stale_image(source_)) stale_ = last->bitmap;
  if (child_) child_.prepaint(bounds.origin, window, app);
}

void Img::paint(Bounds bounds, Window& window, App& app) {
  // Without any state the source itself goes to the window. A failed image, or one loading with no
  // stale bitmap, paints nothing here and leaves the box to the placeholder child.
  if (!state_) {
    window.paint_image({bounds, source_, style_.corner_radii, grayscale_});
  } else if (state_->status == ImageState::Status::Ready && state_->bitmap) {
    window.paint_image({bounds, ImageSource::from_bitmap(state_->bitmap), style_.corner_radii, grayscale_});
  } else if (stale_) {
    window.paint_image({bounds, ImageSource::from_bitmap(stale_), style_.corner_radii, grayscale_});
  }
  if (child_) child_.paint(window, app);
}

// Each inner radius is the outer one less the thicker of the two borders meeting there, but not
// below 0: radius 8 with left 2 and top 3 gives 5, and radius 2 gives a square corner. Borders
// wider than the box leave an empty size rather than a negative one.
RoundedRect padding_shape(const Bounds& b, const Edges& w, const Corners& r) {
  Bounds inner{{b.left() + w.left, b.top() + w.top},
               {std::max(0.f, b.size.width - w.left - w.right), std::max(0.f, b.size.height - w.top - w.bottom)}};
  return {inner,
          {std::max(0.f, r.top_left - std::max(w.left, w.top)), std::max(0.f, r.top_right - std::max(w.right, w.top)),
           std::max(0.f, r.bottom_right - std::max(w.right, w.bottom)),
           std::max(0.f, r.bottom_left - std::max(w.left, w.bottom))}};
}

std::string ImageSource::cache_key() const {
  // The prefix keeps sources of different kinds apart even when their text is equal. An SVG's text
  // is hashed to keep the key short.
  switch (kind) {
    case Kind::Path: return "path:" + text;
    case Kind::Uri: return "uri:" + text;
    case Kind::Asset: return "asset:" + text;
    case Kind::Svg: return "svg:" + std::to_string(std::hash<std::string>{}(text));
    // Identified by address, not content, so two buffers holding equal bytes have different keys.
    case Kind::Bytes: return "bytes:" + std::to_string(reinterpret_cast<uintptr_t>(bytes.get()));
    case Kind::Bitmap: return "bitmap:" + std::to_string(reinterpret_cast<uintptr_t>(bitmap.get()));
  }
  return {};
}

// ---- Overlays ----

LayoutId Anchored::request_layout(Window& window, App& app) {
  // The child's node is not passed to this element's own node, which is absolute and empty. The
  // overlay so takes no room among its siblings, and prepaint has to solve the child's layout
  // itself.
  child_layout_ = child_ ? child_.request_layout(window, app) : 0;
  Style s;
  s.position = Position::Absolute;
  return window.request_layout(s, {});
}

void Anchored::prepaint(Bounds bounds, Window& window, App& app) {
  if (!child_) return;
  Size viewport = window.viewport_size();
  // Solved against the viewport instead of the parent, as the child's size must be known before it
  // can be placed.
  window.layout_engine().compute_layout(child_layout_, viewport, true);
  Size size = window.layout_bounds(child_layout_).size;
  if (anchor_) {
    Bounds placed = place_popover(anchor_->offset(offset_), size, viewport, side_, gap_).bounds;
    child_.prepaint_at(placed, window, app);
    return;
  }
  Point p = (position_ ? *position_ : bounds.origin) + offset_;
  // Shifts the child back inside: at x 700 with width 200 in a viewport 800 wide it moves to 600.
  // The limit to 0 comes after, so a child larger than the viewport keeps its left and top edges
  // visible.
  if (p.x + size.width > viewport.width) p.x = viewport.width - size.width;
  if (p.y + size.height > viewport.height) p.y = viewport.height - size.height;
  p.x = std::max(0.f, p.x);
  p.y = std::max(0.f, p.y);
  child_.prepaint_at({p, size}, window, app);
}

void Anchored::paint(Bounds, Window& window, App& app) {
  if (child_) child_.paint(window, app);
}

// Hands on the child's own node, so the child takes its usual room in the layout; only its
// prepaint and paint are put off.
LayoutId Deferred::request_layout(Window& window, App& app) { return child_->request_layout(window, app); }

void Deferred::prepaint(Bounds bounds, Window& window, App&) {
  // This element and its child share one layout node, so subtracting the node's relative origin
  // from the placed bounds gives back the parent's origin: bounds at (120, 80) with a layout
  // origin of (20, 30) give (100, 50).
  Point parent_origin = bounds.origin - window.layout_bounds(child_->layout_id()).origin;
  window.defer_draw(child_, parent_origin, priority_);
}

}  // namespace platform::ui

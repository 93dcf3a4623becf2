/*
 * Draws one window's view tree and routes input through what was drawn. draw lays out, prepaints
 * and paints into next_, swaps it with rendered_, and events, hover, focus and accessibility then
 * read rendered_ until the next draw. Context travels down the tree on stacks (ids, text styles,
 * masks, layers, opacities, dispatch nodes, layout engines), so a push needs its pop. Element
 * states and cached views outlive a frame by a frame stamp and go when a draw leaves them
 * unstamped. Changes end in refresh, which asks the platform for a frame once, and drawing_ holds
 * off draws while event handlers run.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <unordered_set>

#include "platform/text/text_system.h"
#include "platform/ui/elements.h"

namespace platform::ui {

Element::~Element() = default;
PlatformWindow::~PlatformWindow() = default;

namespace {
// Nodes of elements without an id get numbers from here up, the others their
// element id below it.
constexpr AccessNodeId kSyntheticAccessId = AccessNodeId{1} << 63;

uint64_t mix(uint64_t a, uint64_t b) {
  a ^= b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2);
  return a * 0xff51afd7ed558ccdULL;
}
}  // namespace

std::string ElementId::to_string() const {
  return index ? name + "#" + std::to_string(*index) : name;
}

uint64_t ElementId::hash() const {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return index ? mix(h, *index + 1) : h;
}

// The layout id is kept for prepaint, which looks up the bounds, and paint reuses those. The three
// phases must run in this order on the same element.
LayoutId AnyElement::request_layout(Window& window, App& app) {
  layout_ = el_->request_layout(window, app);
  return layout_;
}

void AnyElement::prepaint(Point parent_origin, Window& window, App& app) {
  prepaint_at(window.layout_bounds(layout_).offset(parent_origin), window, app);
}

void AnyElement::prepaint_at(Bounds bounds, Window& window, App& app) {
  bounds_ = bounds;
  el_->prepaint(bounds, window, app);
}

void AnyElement::paint(Window& window, App& app) { el_->paint(bounds_, window, app); }

// What one draw records. Hitbox ids and dispatch parents are indices into the vectors here, so
// entries are appended and only cut from the end, never moved.
struct Window::Frame {
  // The elements the frame was painted from, which its listeners reach
  // (declared first, so that they go last).
  std::optional<AnyElement> tree;
  Scene scene;
  struct HitboxEntry {
    Bounds bounds;
    bool occlude;
    GlobalElementId gid;
  };
  std::vector<HitboxEntry> hitboxes;
  std::vector<MouseListener> mouse_listeners;
  // One element in the key and action tree. Parents are pushed before their children, so a
  // parent's index is lower than its child's and a walk up by `parent` ends at -1.
  struct DispatchNode {
    int parent = -1;
    std::vector<std::string> contexts;
    FocusHandle focus;
    FocusScope scope = FocusScope::None;
    GlobalElementId scope_gid = 0;
    std::vector<KeyListener> key_listeners;
    std::vector<std::pair<ActionTypeId, ActionListener>> action_listeners;
  };
  std::vector<DispatchNode> dispatch;
  std::vector<std::pair<FocusId, HitboxId>> focusables;
  std::vector<std::pair<HitboxId, CursorStyle>> cursors;
  std::vector<std::pair<HitboxId, WindowControlArea>> controls;
  std::vector<RecordedElement> recorded;
  struct Deferred {
    std::shared_ptr<AnyElement> element;
    Point origin;
    int priority;
    LayoutEngine* engine;  // where the element was laid out
  };
  std::vector<Deferred> deferred;
  FocusId input_focus = 0;
  // The focus while the views rendered this frame.
  FocusId rendered_focus = 0;
  std::unique_ptr<InputHandler> input_handler;
  AccessNode access_root;
  struct AccessEntry {
    std::vector<AccessActionKind> actions;
    AccessActionHandler handler;
  };
  std::unordered_map<AccessNodeId, AccessEntry> access_actions;
  std::unordered_set<AccessNodeId> access_ids;
  AccessNodeId next_access_id = kSyntheticAccessId;
  // Nodes of elements tracking a focus handle, and the last node pushed
  // focused (the deepest: nodes are pushed parents first).
  std::unordered_map<AccessNodeId, FocusId> access_focus;
  AccessNodeId focused_access = 0;
  std::vector<EntityId> rendered_views;
};

Window::Window(App& app, WindowId id, std::unique_ptr<PlatformWindow> native, const WindowOptions& options)
    : app_(app),
      id_(id),
      parent_(options.parent),
      modal_(options.modal),
      native_(std::move(native)),
      rendered_(std::make_unique<Frame>()),
      next_(std::make_unique<Frame>()),
      layout_(std::make_unique<LayoutEngine>()) {
  engine_ = layout_.get();
  text_styles_.emplace_back();
}

// Defined here because Frame is a complete type only in this file, and the owning pointers to it
// need that to delete it.
Window::~Window() = default;

Size Window::viewport_size() const { return native_->viewport_size(); }
float Window::scale_factor() const { return native_->scale_factor(); }
Appearance Window::appearance() const { return native_->appearance(); }

void Window::set_rem_size(float px) {
  rem_size_ = px;
  refresh();
}

void Window::set_title(std::string_view title) { native_->set_title(title); }

void Window::request_close() {
  WindowId id = id_;
  app_.defer([id](App& app) { app.request_close(id); });
}

void Window::on_should_close(std::function<bool(Window&, App&)> f) { should_close_ = std::move(f); }

bool Window::should_close() { return should_close_ ? should_close_(*this, app_) : true; }

// Many changes share one frame: the native request goes out only on the turn from clean to dirty.
// draw clears dirty_ at its start, so a refresh made while drawing asks for one more frame.
void Window::refresh() {
  if (closed_) return;
  if (!dirty_) {
    dirty_ = true;
    native_->request_frame();
  }
}

void Window::on_next_frame(std::function<void(Window&, App&)> f) {
  next_frame_.push_back(std::move(f));
  refresh();
}

void Window::mark_view_rendered(EntityId id) { next_->rendered_views.push_back(id); }

bool Window::rendered_view(EntityId id) const {
  auto& v = rendered_->rendered_views;
  return std::find(v.begin(), v.end(), id) != v.end();
}

// Marks a cached view stale after a notify. If cached_render already rendered the view with that
// notify queued, rendered_pending is set, and the exchange swallows this one notify but lets a
// later one through.
void Window::invalidate_for(EntityId id) {
  if (auto it = view_cache_.find(id); it != view_cache_.end()) {
    // Drawn anew after the notify already, in the frame it came in.
    if (std::exchange(it->second.rendered_pending, false)) return;
    it->second.valid = false;
    invalidate_view_layout(id);
  }
  if (rendered_view(id)) refresh();
}

bool Window::holds_view(EntityId id) const {
  if (view_cache_.contains(id) || rendered_view(id)) return true;
  if (!drawing_) return false;
  const auto& drawn = next_->rendered_views;
  return std::find(drawn.begin(), drawn.end(), id) != drawn.end();
}

// Clears the mark so that the next invalidate_for for this view is not swallowed.
void Window::note_notify(EntityId id) {
  if (auto it = view_cache_.find(id); it != view_cache_.end()) it->second.rendered_pending = false;
}

// The view and the cached views around it request their layout again.
void Window::invalidate_view_layout(EntityId id) {
  // Outer views embed the layout of inner ones, so staleness climbs the parent links. It stops at
  // parent 0, at a view without a cache entry, or after 256 steps, which bounds the walk if the
  // links form a ring.
  for (int depth = 0; id && depth < 256; ++depth) {
    auto it = view_cache_.find(id);
    if (it == view_cache_.end()) return;
    it->second.layout_valid = false;
    id = it->second.parent;
  }
}

void Window::invalidate_view_layouts() {
  for (auto& [id, c] : view_cache_) c.layout_valid = false;
  refresh();
}

// Only layout_valid is dropped: the rendered element is kept, and its layout request runs again
// with the new style.
void Window::restyle(GlobalElementId gid) {
  for (auto& [id, c] : view_cache_)
    if (c.layout_valid && std::find(c.deps.begin(), c.deps.end(), gid) != c.deps.end()) invalidate_view_layout(id);
  refresh();
}

// Null when `element` is not the cached one, as for the second place of a view in one frame: that
// copy was laid out in the engine around it, and no engine must be pushed for it.
LayoutEngine* Window::cached_view_engine(EntityId id, const std::shared_ptr<AnyElement>& element) const {
  auto it = view_cache_.find(id);
  if (it == view_cache_.end() || it->second.element != element) return nullptr;
  return it->second.engine.get();
}

void Window::note_plain_view() {
  // A plain placement records no parent link through which invalidate_view_layout could reach the
  // cached views around it. Those views are marked instead, so that they request their layout
  // again and do not reuse it.
  for (ViewCache* c : layout_views_) c->holds_plain_views = true;
}

void Window::push_layout_engine(LayoutEngine* engine) {
  engine_stack_.push_back(engine_);
  engine_ = engine;
}

void Window::pop_layout_engine() {
  engine_ = engine_stack_.back();
  engine_stack_.pop_back();
}

// A view whose kept layout is used again: what it requested last time stays
// (its element states, the cached views inside it, their notifications).
void Window::keep_view_alive(ViewCache& cache) {
  // The stamp saves a state from the sweep at the end of draw, which drops what this frame did not
  // touch.
  for (GlobalElementId gid : cache.states)
    if (auto it = states_.find(gid); it != states_.end()) it->second.frame = frame_index_;
  for (EntityId nested : cache.nested) {
    auto it = view_cache_.find(nested);
    if (it == view_cache_.end() || it->second.frame == frame_index_) continue;
    it->second.frame = frame_index_;
    mark_view_rendered(nested);
    keep_view_alive(it->second);
  }
}

LayoutId Window::request_cached_view_layout(EntityId id, const std::function<AnyElement()>& render,
                                            std::shared_ptr<AnyElement>& element) {
  // A view placed twice in one frame renders again for its second place,
  // laid out with the tree around it.
  if (auto it = view_cache_.find(id); it != view_cache_.end() && it->second.frame == frame_index_ && it->second.element) {
    element = cached_render(id, render);
    return element->request_layout(*this, app_);
  }
  // The element is taken before cached_render can replace it. Comparing the pointers afterwards
  // tells whether the view rendered again.
  std::shared_ptr<AnyElement> before;
  if (auto it = view_cache_.find(id); it != view_cache_.end()) before = it->second.element;
  element = cached_render(id, render);
  // `c` is held, and its address put on layout_views_, while nested views add entries to
  // view_cache_, so that map must keep references valid when it grows.
  ViewCache& c = view_cache_[id];
  ViewCache* outer = layout_views_.empty() ? nullptr : layout_views_.back();
  // Two links are kept: nested goes down, to keep inner views alive on reuse, and parent goes up,
  // to spread layout staleness.
  if (outer) outer->nested.push_back(id);
  c.parent = outer ? outer->self : 0;
  c.self = id;
  // Besides the view's own state, the layout depends on what it inherits. A changed text style, id
  // path or rem size arrives without a notify, so each is compared with what the last request saw.
  const bool reuse = c.engine && c.layout_valid && element == before && !c.holds_plain_views &&
                     c.text_style == text_style() && c.placed_under == current_global_id() &&
                     c.engine->rem_size() == rem_size_;
  if (reuse) {
    // Nodes added after the request, such as by layout_as_root during prepaint, are cut off so
    // that they do not pile up over the frames.
    c.engine->truncate(c.kept);
    keep_view_alive(c);
  } else {
    if (!c.engine) c.engine = std::make_unique<LayoutEngine>();
    c.engine->clear();
    c.engine->set_rem_size(rem_size_);
    c.states.clear();
    c.deps.clear();
    c.nested.clear();
    c.holds_plain_views = false;
    c.text_style = text_style();
    c.placed_under = current_global_id();
    layout_views_.push_back(&c);
    push_layout_engine(c.engine.get());
    c.root = element->request_layout(*this, app_);
    pop_layout_engine();
    layout_views_.pop_back();
    c.kept = c.engine->checkpoint();
    c.layout_valid = true;
  }
  return engine_->request_embedded_layout(*c.engine, c.root);
}

// Raising the generation makes the elements in view_cache_ outdated at once; they render again
// when next reached, without a walk over the entries.
void Window::invalidate_views() {
  ++view_generation_;
  refresh();
}

// Returns the kept element while it is valid and of the current generation, else renders and
// stores a new one. The pointer stays the same on reuse, which request_cached_view_layout relies
// on. A copy rendered for a second place is not stored, so the first one stays cached.
std::shared_ptr<AnyElement> Window::cached_render(EntityId id, const std::function<AnyElement()>& render) {
  ViewCache& c = view_cache_[id];
  // A view placed twice in one frame renders again for its second place.
  if (c.frame == frame_index_ && c.element) return std::make_shared<AnyElement>(render());
  c.frame = frame_index_;
  // An update earlier in this frame notified it: its effects run after the
  // frame, so the queued notify is seen here, and the view renders now
  // rather than showing the old elements for a frame.
  const bool pending = app_.notify_pending(id);
  if (pending && c.valid) {
    c.valid = false;
    invalidate_view_layout(id);
  }
  if (c.element && c.valid && c.generation == view_generation_) {
    ++view_reuses_;
    return c.element;
  }
  // Valid from before the render: a notify while it renders undoes it.
  c.valid = true;
  // Remembers that this render already covers the queued notify, so invalidate_for skips it when
  // it arrives.
  c.rendered_pending = pending;
  c.generation = view_generation_;
  ++view_renders_;
  auto element = std::make_shared<AnyElement>(render());
  ViewCache& after = view_cache_[id];
  after.element = element;
  return element;
}

const Scene& Window::scene() const { return rendered_->scene; }

// Runs layout, prepaint and paint, then publishes the frame. It does nothing while drawing_ is
// set, which event dispatch also sets, so a frame is not swapped out under a listener that is
// running from it.
void Window::draw() {
  if (closed_ || drawing_ || !root_.entity) return;
  drawing_ = true;
  dirty_ = false;
  ++frame_index_;
  next_ = std::make_unique<Frame>();
  next_->rendered_focus = focused_;
  layout_->clear();
  engine_ = layout_.get();
  engine_stack_.clear();
  layout_views_.clear();
  layout_->set_rem_size(rem_size_);
  Size viewport = viewport_size();
  ViewInputs inputs{viewport, scale_factor(), appearance(), rem_size_};
  // A new size, scale or appearance (and the first frame) repaints it all.
  const bool inputs_changed = inputs != view_inputs_;
  if (inputs_changed) {
    view_inputs_ = inputs;
    ++view_generation_;
  }
  text_styles_.assign(1, TextStyle{});
  reset_masks(viewport);
  opacities_.assign(1, 1.f);
  id_stack_.assign(1, 0);
  id_depth_ = 0;
  path_stack_.assign(1, std::string());
  paths_built_ = 1;
  groups_.clear();
  dispatch_stack_.clear();
  access_stack_.assign(1, &next_->access_root);
  next_->access_root = AccessNode{"window", "", std::nullopt, Bounds{{0, 0}, viewport}, {}};

  ViewElement root_view(root_);
  AnyElement root(std::move(root_view));
  LayoutId id = root.request_layout(*this, app_);
  layout_->compute_layout(id, viewport);
  root.prepaint({0, 0}, *this, app_);
  // The preview is placed so that the grabbed point stays under the pointer: pointer (100, 50) and
  // grab (8, 4) give position (92, 46). After the pointer has left, x is -1 and no preview is
  // drawn.
  if (drag_ && drag_->preview && mouse_position_.x >= 0) {
    AnyElement preview(anchored().position(drag_->position - drag_->grab).child(drag_->preview(*this, app_)));
    preview.request_layout(*this, app_);
    defer_draw(std::move(preview), {0, 0}, 2000);
  }
  // Deferred elements: prepainted after the tree, by priority (stable).
  std::vector<size_t> order;
  size_t prepainted = 0;
  // Prepainting a deferred element may defer more, so this runs in batches until none are new.
  // Priorities 5 and 1 in the first batch go as 1, 5; an element of priority 0 deferred by one of
  // them comes in the next batch, after both.
  while (prepainted < next_->deferred.size()) {
    size_t begin = prepainted;
    prepainted = next_->deferred.size();
    std::vector<size_t> batch;
    for (size_t i = begin; i < prepainted; ++i) batch.push_back(i);
    std::stable_sort(batch.begin(), batch.end(), [&](size_t a, size_t b) {
      return next_->deferred[a].priority < next_->deferred[b].priority;
    });
    for (size_t i : batch) {
      reset_masks(viewport);
      auto& d = next_->deferred[i];
      engine_ = d.engine;
      d.element->prepaint(d.origin, *this, app_);
      engine_ = layout_.get();
      order.push_back(i);
    }
  }
  // Node 0 wraps the window, so listeners have a node to attach to, and dispatch_path looks for
  // the root view's outermost node at index 1.
  push_dispatch_node();
  root.paint(*this, app_);
  // Painting follows the prepaint order, so what is painted on top also has the later hitboxes and
  // wins the hit test.
  for (size_t i : order) {
    reset_masks(viewport);
    engine_ = next_->deferred[i].engine;
    next_->deferred[i].element->paint(*this, app_);
    engine_ = layout_.get();
  }
  pop_dispatch_node();
  next_->tree.emplace(std::move(root));

  std::swap(rendered_, next_);
  ++rendered_serial_;
  std::unique_ptr<Frame> previous = std::exchange(next_, std::make_unique<Frame>());
  // Entries whose stamp is older than this frame were not reached by it, so their element or view
  // is gone from the tree.
  std::erase_if(states_, [&](auto& kv) { return kv.second.frame < frame_index_; });
  std::erase_if(view_cache_, [&](auto& kv) { return kv.second.frame < frame_index_; });
  drawing_ = false;
  update_focus_traps();
  update_hover();
  if (auto c = cursor_at(mouse_position_)) native_->set_cursor(static_cast<uint8_t>(*c));
  native_->present(inputs_changed ? Damage::everything() : scene_damage(previous->scene, rendered_->scene, viewport));
  update_input_method_after_frame();
  update_access_after_frame(*previous);
  previous.reset();
  app_.text_system().end_frame();
  // The list is taken out first, so a callback that calls on_next_frame again is run by the
  // following draw, not in this loop.
  auto callbacks = std::move(next_frame_);
  next_frame_.clear();
  for (auto& f : callbacks) f(*this, app_);
}

// ---- Element ids and state ----

void Window::push_element_id(const ElementId& id) {
  id_stack_.push_back(mix(id_stack_.back(), id.hash()));
  // The id path is worked out only when an element records its bounds.
  if (id_depth_ < id_names_.size()) id_names_[id_depth_] = id;
  else id_names_.push_back(id);
  ++id_depth_;
  // paths_built_ counts the path_stack_ entries that are still right. The entry at the new depth
  // may hold a former sibling's path, so the count is cut to leave it out.
  paths_built_ = std::min(paths_built_, id_depth_);
}

void Window::pop_element_id() {
  id_stack_.pop_back();
  --id_depth_;
  paths_built_ = std::min(paths_built_, id_depth_ + 1);
}

GlobalElementId Window::current_global_id() const { return id_stack_.empty() ? 0 : id_stack_.back(); }

// `fresh` tells the caller that the slot holds no value of this type. A value of another type may
// still be in it, so it must be replaced, not read.
std::shared_ptr<void>& Window::element_state_slot(GlobalElementId gid, const void* type, bool& fresh) {
  auto& slot = states_[gid];
  fresh = !slot.value || slot.type != type;
  if (fresh) slot.type = type;
  // Outside a draw the stamp is the next frame's index, so the state survives the next sweep even
  // if that draw does not reach its element. Touched after frame 7, it gets 8, and the sweep at 8
  // drops only stamps below 8.
  slot.frame = frame_index_ + (drawing_ ? 0 : 1);
  if (!layout_views_.empty()) layout_views_.back()->states.push_back(gid);
  return slot.value;
}

size_t Window::element_state_count() const { return states_.size(); }

void Window::push_text_style(const TextStyleRefinement& r) {
  TextStyle s = text_styles_.back();
  s.refine(r);
  text_styles_.push_back(std::move(s));
}

void Window::pop_text_style() { text_styles_.pop_back(); }

// ---- Layout ----

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children) {
  return engine_->request_layout(style, children);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFn measure) {
  return engine_->request_measured_layout(style, std::move(measure));
}

Bounds Window::layout_bounds(LayoutId id) const { return engine_->layout_bounds(id); }

Size Window::layout_as_root(AnyElement& element, Size available) {
  LayoutId id = element.request_layout(*this, app_);
  engine_->compute_layout(id, available, true);
  return engine_->layout_bounds(id).size;
}

PrepaintCheckpoint Window::prepaint_index() const {
  return {next_->hitboxes.size(), next_->deferred.size(), next_->recorded.size()};
}

// Undoes what was recorded since the checkpoint. Hitbox ids handed out after it are reissued to
// later hitboxes, so they must not be kept. The min keeps resize from growing a list that is
// already shorter.
void Window::rewind_prepaint(PrepaintCheckpoint c) {
  next_->hitboxes.resize(std::min(next_->hitboxes.size(), c.hitboxes));
  while (next_->deferred.size() > c.deferred) next_->deferred.pop_back();
  next_->recorded.resize(std::min(next_->recorded.size(), c.recorded));
}

// ---- Prepaint ----

Hitbox Window::insert_hitbox(Bounds bounds, bool occlude, GlobalElementId gid) {
  // Clipping to the mask keeps parts scrolled out of sight from taking the pointer. The id is the
  // index in hitboxes, and later ones lie on top.
  Bounds clipped = bounds.intersect(content_mask());
  next_->hitboxes.push_back({clipped, occlude, gid});
  return Hitbox{static_cast<HitboxId>(next_->hitboxes.size() - 1), clipped};
}

// Deferred elements start from the whole viewport, so a popup is not clipped by the element that
// opened it.
void Window::reset_masks(Size viewport) {
  masks_.assign(1, Bounds{{0, 0}, viewport});
  mask_layers_.assign(1, false);
  layers_.assign(1, 0);
}

void Window::push_layer(Layer layer) {
  layer.parent = layers_.back();
  next_->scene.layers.push_back(std::move(layer));
  // The id is the index plus one, because 0 stands for no layer: the first layer pushed gets 1.
  layers_.push_back(static_cast<uint32_t>(next_->scene.layers.size()));
}

void Window::push_content_mask(Bounds bounds) {
  masks_.push_back(bounds.intersect(masks_.back()));
  mask_layers_.push_back(false);
}

void Window::push_content_mask(Bounds bounds, const RoundedRect& shape) {
  const Corners& r = shape.corner_radii;
  // A rectangle is enough for square corners; a rounded shape needs a layer as well. mask_layers_
  // remembers which kind was pushed, so that pop_content_mask takes the layer off only where there
  // is one.
  bool rounded = r.top_left > 0 || r.top_right > 0 || r.bottom_right > 0 || r.bottom_left > 0;
  masks_.push_back(bounds.intersect(masks_.back()));
  mask_layers_.push_back(rounded);
  if (rounded) push_layer(Layer{0, 1, shape});
}

void Window::pop_content_mask() {
  if (mask_layers_.back()) layers_.pop_back();
  mask_layers_.pop_back();
  masks_.pop_back();
}

// The current engine is stored with the element, since by the time it is prepainted another may be
// current. Its layout must have been requested in that engine before this call.
void Window::defer_draw(AnyElement element, Point parent_origin, int priority) {
  next_->deferred.push_back({std::make_shared<AnyElement>(std::move(element)), parent_origin, priority, engine_});
}

void Window::defer_draw(std::shared_ptr<AnyElement> element, Point parent_origin, int priority) {
  next_->deferred.push_back({std::move(element), parent_origin, priority, engine_});
}

void Window::record_element(Bounds bounds) {
  next_->recorded.push_back({current_path(), bounds, kNoHitbox});
}

// The ids from the root to the current element, "/" separated; paths of
// enclosing elements are kept for the elements inside them.
const std::string& Window::current_path() {
  // Level n is level n - 1 plus a slash and the name at n - 1, so ids `list` and `row` at depth 2
  // give `/list/row`. Levels that are still right are not built again.
  if (path_stack_.size() < id_depth_ + 1) path_stack_.resize(id_depth_ + 1);
  for (; paths_built_ <= id_depth_; ++paths_built_) {
    std::string& path = path_stack_[paths_built_];
    path = path_stack_[paths_built_ - 1];
    path += '/';
    path += id_names_[paths_built_ - 1].to_string();
  }
  return path_stack_[id_depth_];
}

void Window::push_group(const std::string& name, GlobalElementId gid) { groups_.emplace_back(name, gid); }
void Window::pop_group() { groups_.pop_back(); }

std::optional<GlobalElementId> Window::group_id(const std::string& name) const {
  for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

bool Window::is_id_hovered(GlobalElementId gid) const {
  return gid != 0 && std::find(hovered_ids_.begin(), hovered_ids_.end(), gid) != hovered_ids_.end();
}

void Window::push_access_node(AccessNode node, AccessActionHandler handler, GlobalElementId gid, FocusId focus) {
  Frame& f = *next_;
  // The top bit is cut off to keep element ids apart from synthetic ones. An id that is 0 or
  // already used in this frame gets a synthetic number, so ids stay unique.
  AccessNodeId id = gid & (kSyntheticAccessId - 1);
  if (id == 0 || f.access_ids.contains(id)) id = f.next_access_id++;
  f.access_ids.insert(id);
  node.id = id;
  if (focus) {
    node.focusable = true;
    if (focus == focused_) node.focused = true;
    f.access_focus[id] = focus;
  }
  if (node.focused) f.focused_access = id;
  // Actions without a handler are cleared, so the tree does not offer what perform_access_action
  // would refuse.
  if (handler && !node.actions.empty()) f.access_actions[id] = {node.actions, std::move(handler)};
  else node.actions.clear();
  auto& kids = access_stack_.back()->children;
  kids.push_back(std::move(node));
  // The pointer holds while the node is on the stack: its siblings are added after it is popped,
  // so the vector around it does not grow before then.
  access_stack_.push_back(&kids.back());
}

// Accepts an action only if the node in the last drawn frame offered that kind; an id not in that
// frame gives false. drawing_ is set so that no draw replaces the frame while the handler runs.
bool Window::perform_access_action(AccessNodeId id, const AccessAction& action) {
  if (closed_) return false;
  auto it = rendered_->access_actions.find(id);
  if (it == rendered_->access_actions.end()) return false;
  const auto& offered = it->second.actions;
  if (std::find(offered.begin(), offered.end(), action.kind) == offered.end()) return false;
  // A copy: the handler may lead to a new frame that drops this one.
  AccessActionHandler handler = it->second.handler;
  app_.update([&](App&) {
    drawing_ = true;
    handler(action, *this, app_);
    drawing_ = false;
  });
  return true;
}

void Window::pop_access_node() { access_stack_.pop_back(); }

const AccessNode& Window::access_tree() const { return rendered_->access_root; }

namespace {

const AccessNode* find_access(const AccessNode& n, AccessNodeId id) {
  if (n.id == id) return &n;
  for (const AccessNode& c : n.children)
    if (const AccessNode* hit = find_access(c, id)) return hit;
  return nullptr;
}

void index_access(const AccessNode& n, std::unordered_map<AccessNodeId, const AccessNode*>& out) {
  out.emplace(n.id, &n);
  for (const AccessNode& c : n.children) index_access(c, out);
}

bool same_state(const AccessNode& a, const AccessNode& b) {
  return a.disabled == b.disabled && a.busy == b.busy && a.read_only == b.read_only && a.toggled == b.toggled &&
         a.expanded == b.expanded;
}

// The text last handed out for each node whose view keeps its value, with
// its revision.
using AccessTexts = std::unordered_map<AccessNodeId, std::pair<uint64_t, std::string>>;

// What changed from `before` to `after`: focus first, then per node in tree
// order its value, name, state, caret and selection. A value its view keeps
// (`value_text`) is compared by revision, and told with the text last handed
// out (from `texts`; `next_texts` gets the texts of this frame).
void access_changes(const AccessNode& n, const std::unordered_map<AccessNodeId, const AccessNode*>& before,
                    AccessTexts& texts, AccessTexts& next_texts, std::vector<AccessEvent>& out) {
  std::optional<std::string> kept_before;
  // A revision other than 0 means the view keeps the text. At an equal revision the last text is
  // carried over without calling value_text; when it goes from 4 to 5, the text of 4 becomes the
  // old value to report and the text of 5 is fetched.
  if (n.value_text && n.value_revision != 0) {
    auto& slot = next_texts[n.id];
    if (auto k = texts.find(n.id); k != texts.end()) {
      if (k->second.first != n.value_revision) kept_before = std::move(k->second.second);
      else slot = std::move(k->second);
    }
    if (slot.first != n.value_revision) slot = {n.value_revision, n.value_text()};
  }
  if (auto it = before.find(n.id); it != before.end()) {
    const AccessNode& old = *it->second;
    const bool kept = (old.value_text && old.value_revision != 0) || (n.value_text && n.value_revision != 0);
    const bool value_changed = kept ? old.value_revision != n.value_revision || old.value != n.value
                                    : old.value != n.value;
    if (value_changed || old.numeric_value != n.numeric_value)
      out.push_back({AccessEventKind::ValueChanged, n.id, kept_before ? std::move(kept_before) : old.value, 0});
    if (old.name != n.name) out.push_back({AccessEventKind::NameChanged, n.id, std::nullopt, 0});
    if (!same_state(old, n)) out.push_back({AccessEventKind::StateChanged, n.id, std::nullopt, 0});
    // The caret and the selection are told apart. Going from 3..3 to 4..4 moves only the caret;
    // extending 3..3 to 3..5 with the caret at 5 gives both events.
    if (n.text_selection && old.text_selection != n.text_selection) {
      const auto& was = old.text_selection;
      if (!was || was->focus != n.text_selection->focus)
        out.push_back({AccessEventKind::CaretMoved, n.id, std::nullopt, n.text_selection->focus});
      bool had = was && was->start() != was->end();
      bool has = n.text_selection->start() != n.text_selection->end();
      if ((had || has) && (!was || was->start() != n.text_selection->start() || was->end() != n.text_selection->end()))
        out.push_back({AccessEventKind::SelectionChanged, n.id, std::nullopt, 0});
    }
  }
  for (const AccessNode& c : n.children) access_changes(c, before, texts, next_texts, out);
}

AccessNode* find_access_mut(AccessNode& n, AccessNodeId id) {
  return const_cast<AccessNode*>(find_access(n, id));
}

}  // namespace

const AccessNode* Window::access_node(AccessNodeId id) const {
  if (closed_) return nullptr;
  return find_access(rendered_->access_root, id);
}

const AccessNode* Window::focused_access_node() const {
  if (closed_ || !rendered_->focused_access) return nullptr;
  return find_access(rendered_->access_root, rendered_->focused_access);
}

// The input handler of the element behind `id`, when that element takes
// the text input now.
InputHandler* Window::access_input_handler(AccessNodeId id) {
  InputHandler* h = input_handler();
  if (!h) return nullptr;
  auto it = rendered_->access_focus.find(id);
  return it != rendered_->access_focus.end() && it->second == rendered_->input_focus ? h : nullptr;
}

std::optional<Bounds> Window::access_character_bounds(AccessNodeId id, size_t offset) {
  InputHandler* h = access_input_handler(id);
  if (!h) return std::nullopt;
  return h->bounds_for_range({offset, offset + 1}, Bounds{{0, 0}, viewport_size()});
}

std::optional<size_t> Window::access_offset_at(AccessNodeId id, Point p) {
  InputHandler* h = access_input_handler(id);
  if (!h) return std::nullopt;
  auto i = h->character_index_for_point(p);
  return i ? std::optional<size_t>(*i) : std::nullopt;
}

// After a frame: the focused text node gets its caret and selection from
// its input handler; then, while assistive technology listens, it is told
// what changed since the frame before.
void Window::update_access_after_frame(const Frame& previous) {
  Frame& f = *rendered_;
  if (f.focused_access) {
    AccessNode* n = find_access_mut(f.access_root, f.focused_access);
    if (n && n->has_text_value() && !n->text_selection)
      if (InputHandler* h = access_input_handler(n->id))
        if (auto sel = h->selected_text_range(false)) {
          const U16Range& r = sel->first;
          // The flag means the selection runs backwards, with the caret at its start. A range 2..6
          // gives {2, 6} forwards and {6, 2} backwards, the caret second.
          n->text_selection = sel->second ? AccessTextSelection{r.end, r.start} : AccessTextSelection{r.start, r.end};
        }
  }
  if (closed_ || !native_->accessibility_active()) {
    access_texts_.clear();
    return;
  }
  std::vector<AccessEvent> events;
  if (f.focused_access && f.focused_access != previous.focused_access)
    events.push_back({AccessEventKind::Focus, f.focused_access, std::nullopt, 0});
  std::unordered_map<AccessNodeId, const AccessNode*> before;
  index_access(previous.access_root, before);
  AccessTexts next_texts;
  access_changes(f.access_root, before, access_texts_, next_texts, events);
  access_texts_ = std::move(next_texts);
  if (!events.empty()) native_->accessibility_events(events);
}

void Window::set_window_control(const Hitbox& hitbox, WindowControlArea area) {
  next_->controls.emplace_back(hitbox.id, area);
}

std::optional<WindowControlArea> Window::window_control_at(Point p) const {
  for (auto it = rendered_->controls.rbegin(); it != rendered_->controls.rend(); ++it)
    if (it->first < rendered_->hitboxes.size() && rendered_->hitboxes[it->first].bounds.contains(p))
      return it->second;
  return std::nullopt;
}

// ---- Paint ----

void Window::paint_primitive(Primitive p) {
  // The clip, opacity and layer passed in are overwritten here, so callers give placeholders and
  // cannot step out of the current mask.
  p.clip = content_mask();
  p.opacity = opacity();
  p.layer = layers_.back();
  next_->scene.primitives.push_back(std::move(p));
}

void Window::paint_quad(const QuadPrimitive& q) { paint_primitive(Primitive{q, {}, 1}); }

void Window::paint_shadows(Bounds bounds, Corners radii, const std::vector<BoxShadow>& shadows) {
  for (auto& s : shadows) paint_primitive(Primitive{ShadowPrimitive{bounds, radii, s}, {}, 1});
}

void Window::paint_text(TextPrimitive t) { paint_primitive(Primitive{std::move(t), {}, 1}); }
void Window::paint_svg(SvgPrimitive s) { paint_primitive(Primitive{std::move(s), {}, 1}); }
void Window::paint_image(ImagePrimitive i) { paint_primitive(Primitive{std::move(i), {}, 1}); }
void Window::paint_path(PathPrimitive p) { paint_primitive(Primitive{std::move(p), {}, 1}); }

// The factor goes both into the running product put on primitives, where 0.5 inside 0.5 gives
// 0.25, and into a new layer, where it stands alone. pop_opacity undoes both.
void Window::push_opacity(float o) {
  opacities_.push_back(opacities_.back() * o);
  push_layer(Layer{0, o, std::nullopt});
}

void Window::pop_opacity() {
  opacities_.pop_back();
  layers_.pop_back();
}

void Window::on_mouse_event(MouseListener listener) { next_->mouse_listeners.push_back(std::move(listener)); }

void Window::set_cursor_style(CursorStyle style, const Hitbox& hitbox) {
  next_->cursors.emplace_back(hitbox.id, style);
}

// The point is not used: hovered_, topmost first, decides, so update_hover must have run for the
// position. On one hitbox the style set last wins.
std::optional<CursorStyle> Window::cursor_at(Point) const {
  for (HitboxId h : hovered_) {
    for (auto it = rendered_->cursors.rbegin(); it != rendered_->cursors.rend(); ++it)
      if (it->first == h) return it->second;
  }
  return std::nullopt;
}

void Window::push_dispatch_node() {
  Frame::DispatchNode n;
  n.parent = dispatch_stack_.empty() ? -1 : dispatch_stack_.back();
  next_->dispatch.push_back(std::move(n));
  dispatch_stack_.push_back(static_cast<int>(next_->dispatch.size() - 1));
}

void Window::pop_dispatch_node() { dispatch_stack_.pop_back(); }

void Window::set_key_context(const std::string& context) {
  next_->dispatch[dispatch_stack_.back()].contexts.push_back(context);
}

void Window::set_focus_handle(const FocusHandle& handle, const Hitbox& hitbox) {
  next_->dispatch[dispatch_stack_.back()].focus = handle;
  next_->focusables.emplace_back(handle.id(), hitbox.id);
}

void Window::set_focus_scope(FocusScope scope, GlobalElementId gid) {
  auto& n = next_->dispatch[dispatch_stack_.back()];
  n.scope = scope;
  n.scope_gid = gid;
}

bool Window::has_focus_trap() const { return innermost_trap(*rendered_) >= 0; }

int Window::focused_node(const Frame& frame) const {
  if (!focused_) return -1;
  for (size_t i = frame.dispatch.size(); i-- > 0;)
    if (frame.dispatch[i].focus.id() == focused_) return static_cast<int>(i);
  return -1;
}

// The trap that holds focus: the last one painted (the topmost dialog).
int Window::innermost_trap(const Frame& frame) const {
  for (size_t i = frame.dispatch.size(); i-- > 0;)
    if (frame.dispatch[i].scope == FocusScope::Trap) return static_cast<int>(i);
  return -1;
}

bool Window::node_within(const Frame& frame, int node, int ancestor) {
  for (; node >= 0; node = frame.dispatch[node].parent)
    if (node == ancestor) return true;
  return false;
}

// After a frame: a trap that appeared takes focus in and remembers where it
// was; a trap that went away gives it back if focus was inside it.
void Window::update_focus_traps() {
  const Frame& f = *rendered_;
  std::vector<std::pair<GlobalElementId, FocusId>> now;
  for (size_t i = 0; i < f.dispatch.size(); ++i) {
    if (f.dispatch[i].scope != FocusScope::Trap) continue;
    GlobalElementId gid = f.dispatch[i].scope_gid;
    auto old = std::find_if(traps_.begin(), traps_.end(), [&](auto& t) { return t.first == gid; });
    // A trap seen before keeps the focus noted when it appeared; a new one notes the focus of this
    // moment, before the code below moves it inside.
    now.emplace_back(gid, old != traps_.end() ? old->second : focused_);
  }
  std::optional<FocusId> restore;
  for (auto& [gid, taken] : traps_)
    if (std::none_of(now.begin(), now.end(), [&](auto& t) { return t.first == gid; })) restore = taken;
  traps_ = std::move(now);
  // Focus is given back only if its element is missing from the new frame, as when it went with
  // the trap. A stored 0 means that nothing was focused before, hence the blur.
  if (restore && focused_node(f) < 0) {
    if (*restore) focus(FocusHandle(*restore));
    else blur();
  }
  int trap = innermost_trap(f);
  // Nothing to do when focus is already inside. Else the first tab stop in the trap takes it, in
  // paint order and not by tab index, and failing that the trap's own handle.
  if (trap < 0 || node_within(f, focused_node(f), trap)) return;
  for (size_t i = 0; i < f.dispatch.size(); ++i)
    if (f.dispatch[i].focus && f.dispatch[i].focus.is_tab_stop() && node_within(f, static_cast<int>(i), trap))
      return focus(f.dispatch[i].focus);
  if (f.dispatch[trap].focus) focus(f.dispatch[trap].focus);
}

void Window::on_key_event(KeyListener listener) {
  next_->dispatch[dispatch_stack_.back()].key_listeners.push_back(std::move(listener));
}

void Window::on_action(ActionTypeId type, ActionListener listener) {
  next_->dispatch[dispatch_stack_.back()].action_listeners.emplace_back(type, std::move(listener));
}

void Window::handle_input(const FocusHandle& focus, std::unique_ptr<InputHandler> handler) {
  // Only the focused element gets its handler installed; others are dropped, so an element may
  // call this whether or not it has the focus.
  if (!focus || focus.id() != focused_) return;
  next_->input_focus = focus.id();
  next_->input_handler = std::move(handler);
}

InputHandler* Window::input_handler() const {
  // After a focus move and before the next draw, the stored handler belongs to the former focus,
  // and null is returned so that no text reaches it.
  if (closed_ || !focused_ || rendered_->input_focus != focused_) return nullptr;
  return rendered_->input_handler.get();
}

// The input method follows the caret: after a frame that moved it, changed
// the selection or the composition, or gave the input to another view (or to
// none), the platform is told to ask again.
void Window::update_input_method_after_frame() {
  std::optional<InputMethodState> now;
  if (InputHandler* h = input_handler()) {
    InputMethodState state;
    state.selection = h->selected_text_range(false);
    state.marked = h->marked_text_range();
    if (state.selection) {
      size_t caret = state.selection->second ? state.selection->first.start : state.selection->first.end;
      state.caret = h->bounds_for_range({caret, caret}, Bounds{{0, 0}, viewport_size()});
    }
    now = std::move(state);
  }
  if (now == input_method_state_) return;
  input_method_state_ = std::move(now);
  native_->update_input_method();
}

// ---- Focus ----

void FocusHandle::focus(Window& window) const { window.focus(*this); }
bool FocusHandle::is_focused(const Window& window) const { return window.is_focused(id()); }
bool FocusHandle::contains_focused(const Window& window) const { return window.contains_focused(id()); }
bool FocusHandle::within_focused(const Window& window) const { return window.within_focused(id()); }

std::vector<FocusId> Window::focus_path(const Frame& frame, FocusId id) const {
  std::vector<FocusId> out;
  if (!id) return out;
  int node = -1;
  for (size_t i = frame.dispatch.size(); i-- > 0;)
    if (frame.dispatch[i].focus.id() == id) {
      node = static_cast<int>(i);
      break;
    }
  // A focus that is not in the frame still yields itself, so its own listeners can fire.
  if (node < 0) {
    out.push_back(id);
    return out;
  }
  for (; node >= 0; node = frame.dispatch[node].parent)
    if (frame.dispatch[node].focus) out.push_back(frame.dispatch[node].focus.id());
  return out;
}

// Computed once per frame and focus, since many elements may ask while drawing. The serial changes
// when rendered_ is replaced, which makes the kept path stale.
const std::vector<FocusId>& Window::focused_path() const {
  FocusPathCache& c = focus_path_cache_;
  const FocusId focused = closed_ ? 0 : focused_;
  if (c.serial != rendered_serial_ || c.focused != focused) {
    c.path = focus_path(*rendered_, focused);
    c.serial = rendered_serial_;
    c.focused = focused;
  }
  return c.path;
}

bool Window::contains_focused(FocusId id) const {
  if (closed_ || !focused_ || !id) return false;
  const std::vector<FocusId>& path = focused_path();
  return std::find(path.begin(), path.end(), id) != path.end();
}

// The reverse of contains_focused: here the focused element must be at or above `id`. With a field
// inside a panel and focus on the panel, within_focused is true for the field and contains_focused
// is false.
bool Window::within_focused(FocusId id) const {
  if (closed_ || !focused_ || !id) return false;
  auto path = focus_path(*rendered_, id);
  return std::find(path.begin(), path.end(), focused_) != path.end();
}

void Window::focus(const FocusHandle& handle) {
  if (closed_ || !handle || focused_ == handle.id()) return;
  FocusId old = focused_;
  focused_ = handle.id();
  ++view_generation_;
  refresh();
  WindowId wid = id_;
  App* app = &app_;
  FocusId now = focused_;
  // Listeners run later from the effect queue, by window id as the window may be gone. The
  // composition is ended first, so that listeners find the text settled.
  app_.queue_effect([app, wid, old, now] {
    if (Window* w = app->window(wid)) {
      w->end_composition_of(old);
      w->run_focus_effects(old, now);
    }
  });
}

// Focus left the view that takes input in the middle of a composition: the
// marked text stays as typed and the input method forgets its preedit.
void Window::end_composition_of(FocusId old_focus) {
  if (closed_ || !old_focus || focused_ == old_focus) return;
  if (rendered_->input_focus != old_focus || !rendered_->input_handler) return;
  InputHandler& h = *rendered_->input_handler;
  if (!h.marked_text_range()) return;
  h.unmark_text();
  native_->reset_input_method();
}

void Window::blur() {
  if (!focused_) return;
  FocusId old = std::exchange(focused_, 0);
  ++view_generation_;
  refresh();
  WindowId wid = id_;
  App* app = &app_;
  app_.queue_effect([app, wid, old] {
    if (Window* w = app->window(wid)) {
      w->end_composition_of(old);
      w->run_focus_effects(old, 0);
    }
  });
}

void Window::run_focus_effects(FocusId old_focus, FocusId new_focus) {
  if (closed_) return;
  auto old_path = focus_path(*rendered_, old_focus);
  auto new_path = focus_path(*rendered_, new_focus);
  auto has = [](const std::vector<FocusId>& v, FocusId id) { return std::find(v.begin(), v.end(), id) != v.end(); };
  // A copy is walked, since a listener may add or remove others while this runs. `active` is read
  // for each, so one cancelled by an earlier listener no longer fires.
  auto listeners = focus_listeners_;
  for (auto& l : listeners) {
    if (!l->active) continue;
    bool fire = false;
    // 0 and 1 match the exact handle gaining or losing focus, 2 and 3 its subtree. Moving between
    // two fields of a panel fires 1 and 0 on the fields but neither 2 nor 3 on the panel.
    switch (l->kind) {
      case 0: fire = l->id == new_focus && new_focus != 0; break;
      case 1: fire = l->id == old_focus && old_focus != 0; break;
      case 2: fire = has(new_path, l->id) && !has(old_path, l->id); break;
      case 3: fire = has(old_path, l->id) && !has(new_path, l->id); break;
    }
    if (fire) l->fn(*this, app_);
  }
  std::erase_if(focus_listeners_, [](auto& l) { return !l->active; });
}

Subscription Window::add_focus_listener(int kind, const FocusHandle& handle, std::function<void(Window&, App&)> f) {
  auto l = std::make_shared<FocusListener>(FocusListener{true, kind, handle.id(), std::move(f)});
  focus_listeners_.push_back(l);
  // Cancelling clears a flag; the entry itself is erased after the next focus change. The weak
  // pointer lets the subscription outlive the window.
  return Subscription([weak = std::weak_ptr<FocusListener>(l)] {
    if (auto p = weak.lock()) p->active = false;
  });
}

Subscription Window::on_focus(const FocusHandle& h, std::function<void(Window&, App&)> f) {
  return add_focus_listener(0, h, std::move(f));
}
Subscription Window::on_blur(const FocusHandle& h, std::function<void(Window&, App&)> f) {
  return add_focus_listener(1, h, std::move(f));
}
Subscription Window::on_focus_in(const FocusHandle& h, std::function<void(Window&, App&)> f) {
  return add_focus_listener(2, h, std::move(f));
}
Subscription Window::on_focus_out(const FocusHandle& h, std::function<void(Window&, App&)> f) {
  return add_focus_listener(3, h, std::move(f));
}

void Window::focus_next() { focus_step(true); }
void Window::focus_prev() { focus_step(false); }

void Window::focus_step(bool forward) {
  const Frame& f = *rendered_;
  // The innermost scope around the focus (else the topmost trap) bounds the
  // steps.
  int scope = -1;
  for (int n = focused_node(f); n >= 0 && scope < 0; n = f.dispatch[n].parent)
    if (f.dispatch[n].scope != FocusScope::None) scope = n;
  if (scope < 0) scope = innermost_trap(f);
  std::vector<std::pair<int, size_t>> keys;
  std::vector<const FocusHandle*> handles;
  for (size_t i = 0; i < f.dispatch.size(); ++i) {
    auto& n = f.dispatch[i];
    if (!n.focus || !n.focus.is_tab_stop()) continue;
    if (scope >= 0 && !node_within(f, static_cast<int>(i), scope)) continue;
    // Sorted by tab index, then by paint order, as the second member is the place in `handles`.
    keys.emplace_back(n.focus.tab_index(), handles.size());
    handles.push_back(&n.focus);
  }
  if (handles.empty()) return;
  std::stable_sort(keys.begin(), keys.end());
  size_t count = keys.size(), pos = count;
  for (size_t i = 0; i < count; ++i)
    if (handles[keys[i].second]->id() == focused_) pos = i;
  size_t next;
  // Focus outside the stops enters at the first going forward, at the last going back. Otherwise
  // the step wraps: with 3 stops, forward from 2 gives (2 + 1) % 3 = 0, and back from 0 gives 2.
  if (pos == count) next = forward ? 0 : count - 1;
  else next = forward ? (pos + 1) % count : (pos + count - 1) % count;
  focus(*handles[keys[next].second]);
}

// ---- Input ----

bool Window::is_hovered(HitboxId id) const {
  return std::find(hovered_.begin(), hovered_.end(), id) != hovered_.end();
}

bool Hitbox::is_hovered(const Window& window) const { return window.is_hovered(id); }

// Lists the hitboxes under the pointer from the top down, ending with the first that occludes.
// This order matters to cursor_at and to the choice of what a press focuses.
void Window::update_hover() {
  hovered_.clear();
  std::vector<GlobalElementId> ids;
  auto& hb = rendered_->hitboxes;
  for (size_t i = hb.size(); i-- > 0;) {
    if (!hb[i].bounds.contains(mouse_position_)) continue;
    hovered_.push_back(static_cast<HitboxId>(i));
    if (hb[i].gid) ids.push_back(hb[i].gid);
    if (hb[i].occlude) break;
  }
  // Sorted so that the comparison ignores stacking order, and because the set difference and
  // binary search need it.
  std::sort(ids.begin(), ids.end());
  if (ids != hovered_ids_) {
    // Cached views styled by the hover of an element that was or is now
    // hovered lay out again (their styles are worked out then).
    std::vector<GlobalElementId> changed;
    std::set_symmetric_difference(ids.begin(), ids.end(), hovered_ids_.begin(), hovered_ids_.end(),
                                  std::back_inserter(changed));
    for (auto& [view, c] : view_cache_) {
      if (!c.layout_valid) continue;
      for (GlobalElementId gid : c.deps)
        if (std::binary_search(changed.begin(), changed.end(), gid)) {
          invalidate_view_layout(view);
          break;
        }
    }
    hovered_ids_ = std::move(ids);
    refresh();
  }
}

std::vector<int> Window::dispatch_path() const {
  std::vector<int> path;
  auto& d = rendered_->dispatch;
  if (d.empty()) return path;
  // Without focus the path ends at the root view's outermost node.
  int node = d.size() > 1 && d[1].parent == 0 ? 1 : 0;
  if (focused_) {
    for (size_t i = d.size(); i-- > 0;)
      if (d[i].focus.id() == focused_) {
        node = static_cast<int>(i);
        break;
      }
  }
  for (; node >= 0; node = d[node].parent) path.push_back(node);
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<std::string> Window::context_stack() const {
  std::vector<std::string> out;
  for (int n : dispatch_path())
    for (auto& c : rendered_->dispatch[n].contexts) out.push_back(c);
  return out;
}

bool Window::blocked_by_modal() const {
  for (WindowId id : app_.window_ids()) {
    Window* w = app_.window(id);
    if (w && w != this && !w->closed() && w->modal_ && w->parent_ == id_) return true;
  }
  return false;
}

bool Window::dispatch_event(const InputEvent& event) {
  if (closed_ || blocked_by_modal()) return false;
  const bool key = std::holds_alternative<KeyDownEvent>(event) || std::holds_alternative<KeyUpEvent>(event);
  // Keys travel along the last frame's focus path, and a view may bind its
  // key handlers only while it holds the focus: when the focus moved since
  // the views rendered that frame (a press, a key that moved it) and the new
  // frame is not drawn yet, it is drawn first, so that the keys reach the
  // element that holds the focus now with its handlers.
  if (key && dirty_ && !drawing_ && rendered_->rendered_focus != focused_) app_.draw_window(id_);
  if (closed_) return false;
  return app_.update([&](App&) -> bool {
    // Keep this frame alive through the dispatch even if a draw happens.
    drawing_ = true;
    bool handled;
    if (key) {
      handled = dispatch_key(event);
    } else {
      // Keys were handled above; their branch exists because the visitor must return a MouseEvent
      // for each alternative.
      MouseEvent me = std::visit(
          [](auto& e) -> MouseEvent {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, KeyDownEvent> ||
                          std::is_same_v<std::decay_t<decltype(e)>, KeyUpEvent>)
              return MouseExitEvent{};
            else
              return e;
          },
          event);
      handled = dispatch_mouse(me);
    }
    drawing_ = false;
    return handled;
  });
}

bool Window::dispatch_mouse(const MouseEvent& event) {
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, FileDropEvent> || std::is_same_v<E, FileDragEvent>) {
          mouse_position_ = e.position;
        } else {
          mouse_position_ = e.position;
          modifiers_ = e.modifiers;
        }
      },
      event);
  // A point outside the viewport leaves hitboxes unhovered, as they are clipped to it. draw also
  // reads the negative x as no pointer.
  if (std::holds_alternative<MouseExitEvent>(event)) mouse_position_ = {-1, -1};
  bool dragging = false;
  if (auto* drag = std::get_if<FileDragEvent>(&event)) {
    dragging = !drag->exited;
    if (drag->exited) mouse_position_ = {-1, -1};
  }
  // `dragging` is true just for a file drag still inside, so a drop or a plain move ends the
  // state. Cached views render again on either change.
  if (dragging != file_drag_) {
    file_drag_ = dragging;
    ++view_generation_;
    refresh();
  }
  if (drag_ && std::holds_alternative<MouseMoveEvent>(event)) {
    // The preview follows the pointer and targets restyle under it.
    drag_->position = mouse_position_;
    refresh();
  }
  update_hover();
  app_.set_propagate(true);
  app_.set_default_prevented(false);
  auto& listeners = rendered_->mouse_listeners;
  bool stopped = false;
  // Capture runs in the order the listeners were added and bubble in reverse, so the one added
  // last bubbles first. One that stops propagation in capture keeps bubble from starting.
  for (size_t i = 0; i < listeners.size() && !stopped; ++i) {
    listeners[i](event, DispatchPhase::Capture, *this, app_);
    stopped = !app_.propagating();
  }
  for (size_t i = listeners.size(); i-- > 0 && !stopped;) {
    listeners[i](event, DispatchPhase::Bubble, *this, app_);
    stopped = !app_.propagating();
  }
  // A release ends the drag once drop targets under it have seen it.
  if (drag_ && std::holds_alternative<MouseUpEvent>(event)) cancel_drag();
  // Moves focus to the topmost hovered element that tracks a handle. Preventing the default holds
  // this back; stopping propagation does not.
  if (std::holds_alternative<MouseDownEvent>(event) && !app_.default_prevented()) {
    int trap = innermost_trap(*rendered_);
    for (HitboxId h : hovered_) {
      bool done = false;
      for (auto it = rendered_->focusables.rbegin(); it != rendered_->focusables.rend(); ++it) {
        if (it->second != h) continue;
        auto& d = rendered_->dispatch;
        for (size_t i = 0; i < d.size(); ++i)
          if (d[i].focus.id() == it->first) {
            // Presses outside an open trap leave focus inside it.
            if (trap < 0 || node_within(*rendered_, static_cast<int>(i), trap)) focus(d[i].focus);
            break;
          }
        // Set even when a trap refused the focus, so the press does not fall through to a
        // focusable underneath.
        done = true;
        break;
      }
      if (done) break;
    }
  }
  return stopped;
}

bool Window::dispatch_action_on_path(const Action& action, const std::vector<int>& path) {
  auto& d = rendered_->dispatch;
  for (int phase = 0; phase < 2; ++phase) {
    DispatchPhase ph = phase == 0 ? DispatchPhase::Capture : DispatchPhase::Bubble;
    for (size_t k = 0; k < path.size(); ++k) {
      int n = phase == 0 ? path[k] : path[path.size() - 1 - k];
      for (auto& [type, fn] : d[n].action_listeners) {
        if (type != action.type()) continue;
        // Propagation is switched off before each call, so a listener consumes the action unless
        // it turns it on again. Key and mouse events work the other way round.
        app_.set_propagate(false);
        fn(action, ph, *this, app_);
        if (!app_.propagating()) return true;
      }
    }
  }
  // App-wide listeners come last, once no listener on the path has kept the action.
  for (auto& l : app_.app_action_listeners()) {
    if (l.type != action.type()) continue;
    app_.set_propagate(false);
    l.fn(action, app_);
    if (!app_.propagating()) return true;
  }
  return false;
}

bool Window::dispatch_action(const Action& action) {
  if (closed_ || blocked_by_modal()) return false;
  return app_.update([&](App&) {
    drawing_ = true;
    bool handled = dispatch_action_on_path(action, dispatch_path());
    drawing_ = false;
    return handled;
  });
}

void Window::start_drag(ActiveDrag drag) {
  drag.position = mouse_position_;
  drag_ = std::move(drag);
  ++view_generation_;
  refresh();
}

void Window::cancel_drag() {
  if (!drag_) return;
  drag_.reset();
  ++view_generation_;
  refresh();
}

bool Window::drag_files_out(std::vector<std::string> paths) {
  if (closed_) return false;
  std::erase_if(paths, [](const std::string& p) { return p.empty() || p[0] != '/' || p.find('\0') != std::string::npos; });
  if (paths.empty()) return false;
  return native_->start_file_drag(paths);
}

Point autoscroll_delta(Bounds viewport, Point p) {
  if (p.x < viewport.left() || p.x > viewport.right() || p.y < viewport.top() || p.y > viewport.bottom())
    return {};
  auto axis = [](float pos, float lo, float hi) -> float {
    // The band is at most half the viewport, so the two bands never overlap: a viewport 30 high
    // has bands of 15 or less. The step grows evenly towards the border, half of kAutoscrollStep
    // halfway into the band.
    float edge = std::min(kAutoscrollEdge, (hi - lo) / 2);
    if (edge <= 0) return 0;
    if (pos < lo + edge) return kAutoscrollStep * (lo + edge - pos) / edge;   // towards the start
    if (pos > hi - edge) return -kAutoscrollStep * (pos - (hi - edge)) / edge;  // towards the end
    return 0;
  };
  return {axis(p.x, viewport.left(), viewport.right()), axis(p.y, viewport.top(), viewport.bottom())};
}

bool Window::dispatch_key(const InputEvent& event) {
  if (auto* kd = std::get_if<KeyDownEvent>(&event); kd && drag_ && kd->keystroke.key == "escape" &&
                                                      kd->keystroke.modifiers == Modifiers{}) {
    cancel_drag();
    return true;
  }
  auto path = dispatch_path();
  auto& d = rendered_->dispatch;
  if (auto* kd = std::get_if<KeyDownEvent>(&event)) modifiers_ = kd->keystroke.modifiers;
  app_.set_propagate(true);
  // Keys go in a fixed order: listeners down the path, listeners up it, then bindings, then text
  // input. The first to stop the event ends it.
  for (size_t k = 0; k < path.size(); ++k)
    for (auto& l : d[path[k]].key_listeners) {
      l(event, DispatchPhase::Capture, *this, app_);
      if (!app_.propagating()) return true;
    }
  for (size_t k = path.size(); k-- > 0;)
    for (auto& l : d[path[k]].key_listeners) {
      l(event, DispatchPhase::Bubble, *this, app_);
      if (!app_.propagating()) return true;
    }
  auto* down = std::get_if<KeyDownEvent>(&event);
  if (!down) return false;
  std::vector<const std::vector<std::string>*> contexts;
  for (int n : path) contexts.push_back(&d[n].contexts);
  if (const BoundKey* b = match_binding(app_.key_bindings(), down->keystroke, contexts)) {
    Action action = b->action;
    // A matching binding settles the key: with no listener taking the action, this returns false
    // and no text is typed.
    return dispatch_action_on_path(action, path);
  }
  const Keystroke& k = down->keystroke;
  // Text is typed only if its first byte is printable: return (0x0d) and delete (0x7f) are kept
  // out, while the cast lets UTF-8 lead bytes such as 0xc3 through.
  if (k.key_char && !k.key_char->empty() && !k.modifiers.control && !k.modifiers.platform &&
      static_cast<unsigned char>((*k.key_char)[0]) >= 0x20 && (*k.key_char)[0] != 0x7f) {
    if (InputHandler* h = input_handler()) {
      h->replace_text_in_range(std::nullopt, *k.key_char);
      return true;
    }
  }
  return false;
}

// ---- Recorded elements ----

const std::vector<Window::RecordedElement>& Window::recorded_elements() const { return rendered_->recorded; }

std::optional<Bounds> Window::element_bounds(std::string_view id_path) const {
  for (auto& r : rendered_->recorded) {
    std::string_view p = r.path;
    // The query must match whole ids at the end of a path: `row/label` finds `/list/row/label`,
    // and `ow/label` does not, as the character before it is not a slash. The first element
    // recorded wins.
    if (p.size() >= id_path.size() && p.substr(p.size() - id_path.size()) == id_path &&
        (p.size() == id_path.size() || p[p.size() - id_path.size() - 1] == '/'))
      return r.bounds;
  }
  return std::nullopt;
}

void Window::keep_task(std::shared_ptr<void> task) { tasks_.push_back(std::move(task)); }

void Window::close_now() {
  if (closed_) return;
  closed_ = true;
  focused_ = 0;
  traps_.clear();
  root_ = AnyView{};
  states_.clear();
  // Empty frames take the place of the old ones, since accessors such as scene() still read
  // through rendered_.
  rendered_ = std::make_unique<Frame>();
  ++rendered_serial_;
  next_ = std::make_unique<Frame>();
  view_cache_.clear();
  next_frame_.clear();
  tasks_.clear();
  focus_listeners_.clear();
  should_close_ = nullptr;
  native_->close();
}

// ---- Views ----

LayoutId ViewElement::request_layout(Window& window, App& app) {
  EntityId id = view_.entity.entity_id();
  window.mark_view_rendered(id);
  // The view's id is pushed around its elements here and again in prepaint and paint, so they get
  // the same global ids in the three phases.
  window.push_element_id(ElementId("view", id));
  auto render = [&] { return view_.render(app, window, view_.entity.cell()); };
  LayoutId l;
  // Null unless the view was laid out in its own cached engine; prepaint and paint push it only
  // then.
  engine_ = nullptr;
  if (cached_) {
    l = window.request_cached_view_layout(id, render, element_);
    engine_ = window.cached_view_engine(id, element_);
  } else {
    window.note_plain_view();
    element_ = std::make_shared<AnyElement>(render());
    l = element_->request_layout(window, app);
  }
  window.pop_element_id();
  return l;
}

void ViewElement::prepaint(Bounds bounds, Window& window, App& app) {
  window.push_element_id(ElementId("view", view_.entity.entity_id()));
  // Layout ids inside the view belong to its own engine, so that engine must be current while they
  // are looked up.
  if (engine_) window.push_layout_engine(engine_);
  element_->prepaint_at(bounds, window, app);
  if (engine_) window.pop_layout_engine();
  window.pop_element_id();
}

void ViewElement::paint(Bounds, Window& window, App& app) {
  window.push_element_id(ElementId("view", view_.entity.entity_id()));
  if (engine_) window.push_layout_engine(engine_);
  element_->paint(window, app);
  if (engine_) window.pop_layout_engine();
  window.pop_element_id();
}

}  // namespace platform::ui

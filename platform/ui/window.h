// A window: its root view, the frame pipeline (render -> layout -> prepaint
// -> paint), element state kept by id, focus, hit testing and dispatch.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/access.h"
#include "platform/ui/app.h"
#include "platform/ui/drag.h"
#include "platform/ui/element.h"
#include "platform/ui/input.h"
#include "platform/ui/input_handler.h"
#include "platform/ui/scene.h"

namespace platform::ui {

struct WindowGone {
  friend bool operator==(const WindowGone&, const WindowGone&) = default;
};

// A view of any type: renders itself into elements.
struct AnyView {
  AnyEntity entity;
  AnyElement (*render)(App&, Window&, const std::shared_ptr<detail::EntityCell>&) = nullptr;
};

template <class V>
AnyView make_any_view(const Entity<V>& e);

using HitboxId = uint32_t;
inline constexpr HitboxId kNoHitbox = static_cast<HitboxId>(-1);

struct Hitbox {
  HitboxId id = kNoHitbox;
  Bounds bounds;  // clipped to the content mask
  bool is_hovered(const Window& window) const;
};

enum class WindowControlArea : uint8_t { Drag, Close, Max, Min };

// How an element bounds tab order and focus (see Div::focus_scope/focus_trap).
enum class FocusScope : uint8_t { None, Scope, Trap };

// What assistive technology asks of a node: a click (press), focus, or a new
// value (the request may come without one).
enum class AccessActionKind : uint8_t { Click, Focus, SetValue };

struct AccessAction {
  AccessActionKind kind = AccessActionKind::Click;
  std::optional<std::string> value;
  friend bool operator==(const AccessAction&, const AccessAction&) = default;
};

using AccessActionHandler = std::function<void(const AccessAction&, Window&, App&)>;

// An accessibility node; nodes nest like the elements that declare them.
struct AccessNode {
  AccessRole role;
  std::string name;
  std::optional<std::string> value;
  Bounds bounds;
  std::vector<AccessNode> children;
  // Further properties assistive technology reads.
  std::string identifier;
  std::optional<std::string> description;
  bool disabled = false;
  bool busy = false;
  bool read_only = false;
  bool settable = false;          // the value can be set
  std::optional<bool> toggled;
  std::optional<float> numeric_value, min_value, max_value;
  // The node opens a popup (a menu row with a submenu), and whether it is open.
  bool has_popup = false;
  std::optional<bool> expanded;
  // Focus: the window sets both for the node of an element that tracks a
  // focus handle. A view may also mark a node focused that stands for where
  // the keys go inside a focused element (the highlighted row of a menu);
  // the deepest focused node is the one assistive technology follows.
  bool focusable = false;
  bool focused = false;
  // The caret and selection in the value. The window fills them in for the
  // focused node of an element taking text input (from its input handler)
  // unless the view gave them.
  std::optional<AccessTextSelection> text_selection;
  // Set by the window each frame: the node's id (the element id's when it
  // has one, so it stays the same across frames) and the actions its element
  // answers.
  AccessNodeId id = 0;
  std::vector<AccessActionKind> actions;
  // A long text value its view keeps rather than copying it into every
  // frame: `value_text` hands the text out when assistive technology asks
  // for it, and `value_revision` (not 0) changes whenever that text does, so
  // that frames compare revisions, not texts.
  std::function<std::string()> value_text;
  uint64_t value_revision = 0;
  bool has_text_value() const { return value.has_value() || static_cast<bool>(value_text); }
  // The value as text: `value`, else what `value_text` hands out.
  std::optional<std::string> text_value() const {
    if (value || !value_text) return value;
    return value_text();
  }
};

using MouseListener = std::function<void(const MouseEvent&, DispatchPhase, Window&, App&)>;
using KeyListener = std::function<void(const InputEvent&, DispatchPhase, Window&, App&)>;
using ActionListener = std::function<void(const Action&, DispatchPhase, Window&, App&)>;

struct PrepaintCheckpoint {
  size_t hitboxes = 0, deferred = 0, recorded = 0;
};

class Window {
 public:
  Window(App& app, WindowId id, std::unique_ptr<PlatformWindow> native, const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowId id() const { return id_; }
  App& app() const { return app_; }
  std::optional<WindowId> parent() const { return parent_; }
  bool is_modal() const { return modal_; }
  // An open modal window over this one takes its input.
  bool blocked_by_modal() const;
  PlatformWindow& native() const { return *native_; }

  // ---- Window operations ----
  Size viewport_size() const;
  Bounds bounds() const { return native_->bounds(); }
  DisplayInfo display() const { return native_->display(); }
  float scale_factor() const;
  Appearance appearance() const;
  float rem_size() const { return rem_size_; }
  void set_rem_size(float px);
  void set_title(std::string_view title);
  void activate() { native_->activate(); }
  void minimize() { native_->minimize(); }
  void toggle_maximize() { native_->toggle_maximize(); }
  bool is_maximized() const { return native_->is_maximized(); }
  void start_system_move() { native_->start_system_move(); }
  void start_system_resize(ResizeEdge edge) { native_->start_system_resize(edge); }
  // Asks the App to close this window (through on_should_close).
  void request_close();
  // f(Window&, App&) -> bool; false keeps the window open.
  void on_should_close(std::function<bool(Window&, App&)> f);

  // ---- Frames ----
  void refresh();  // marks dirty
  bool is_dirty() const { return dirty_; }
  void request_animation_frame() { refresh(); }
  void on_next_frame(std::function<void(Window&, App&)> f);
  // Renders, lays out, prepaints and paints; called by the App.
  void draw();
  const Scene& scene() const;
  uint64_t frame_count() const { return frame_index_; }
  void mark_view_rendered(EntityId id);
  bool rendered_view(EntityId id) const;
  // Views whose notify dirties this window.
  void invalidate_for(EntityId id);
  // The entity notified (the App tells every window at once; invalidate_for
  // follows with the notify's effects).
  void note_notify(EntityId id);
  // Whether a notify of the entity can concern this window: it keeps a view
  // of it, or drew one in the last frame or the frame being drawn.
  bool holds_view(EntityId id) const;
  // ---- View caching ----
  // The element tree of a cached view (see cached_view()): the one rendered
  // before while the view has not notified since and nothing every view may
  // read changed (focus, size, scale, appearance, rem size, drags, globals,
  // key bindings); else `render()`'s, kept for the next frame.
  std::shared_ptr<AnyElement> cached_render(EntityId id, const std::function<AnyElement()>& render);
  // Requests the layout of a cached view: its elements (see cached_render())
  // are laid out in an engine of the view's own, kept with them; while the
  // view renders nothing new and nothing its layout read changed (the
  // inherited text style, the hover or press state of elements styled by
  // them), the kept layout is used again without requesting its elements.
  LayoutId request_cached_view_layout(EntityId id, const std::function<AnyElement()>& render,
                                      std::shared_ptr<AnyElement>& element);
  // The engine a cached view's element was laid out in (none when it was
  // laid out with the tree around it).
  LayoutEngine* cached_view_engine(EntityId id, const std::shared_ptr<AnyElement>& element) const;
  // A view placed plainly: the cached views around it request their layout
  // every frame, so that it renders every frame.
  void note_plain_view();
  // While prepainting and painting a cached view: its engine is the current one.
  void push_layout_engine(LayoutEngine* engine);
  void pop_layout_engine();
  // An element's style reads the hover or press state of the element `gid`:
  // the view being laid out lays out again when that state changes.
  void note_style_dependency(GlobalElementId gid) {
    if (!layout_views_.empty()) layout_views_.back()->deps.push_back(gid);
  }
  // The press state of `gid` changed: restyles what depends on it.
  void restyle(GlobalElementId gid);
  // Cached views lay out again on the next frame (what their layout read
  // outside their state changed, such as a loaded image).
  void invalidate_view_layouts();
  // Makes every cached view render again on the next frame.
  void invalidate_views();
  // How many cached views rendered and how many were reused (since opening).
  uint64_t view_renders() const { return view_renders_; }
  uint64_t view_reuses() const { return view_reuses_; }

  // ---- Element ids and state ----
  void push_element_id(const ElementId& id);
  void pop_element_id();
  GlobalElementId current_global_id() const;
  // The state kept under `gid` while used each frame.
  template <class S, class F>
  std::shared_ptr<S> element_state(GlobalElementId gid, F&& init) {
    bool fresh = false;
    auto& slot = element_state_slot(gid, state_type_tag<S>(), fresh);
    if (fresh) slot = std::make_shared<S>(init());
    return std::static_pointer_cast<S>(slot);
  }
  template <class S>
  std::shared_ptr<S> element_state(GlobalElementId gid) {
    return element_state<S>(gid, [] { return S{}; });
  }
  size_t element_state_count() const;

  // ---- Text styles ----
  const TextStyle& text_style() const { return text_styles_.back(); }
  void push_text_style(const TextStyleRefinement& r);
  void pop_text_style();

  // ---- Layout ----
  LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
  LayoutId request_measured_layout(const Style& style, MeasureFn measure);
  Bounds layout_bounds(LayoutId id) const;
  // Lays out `element` as its own root within `available` (automatic sizes
  // fit the content) and returns its size; prepaint it afterwards.
  Size layout_as_root(AnyElement& element, Size available);
  PrepaintCheckpoint prepaint_index() const;
  // Forgets what was prepainted since the checkpoint (to redo a subtree).
  void rewind_prepaint(PrepaintCheckpoint checkpoint);
  // The engine of the tree being laid out: the window's, or a cached view's
  // own while its elements are requested, prepainted and painted.
  LayoutEngine& layout_engine() { return *engine_; }

  // ---- Prepaint ----
  Hitbox insert_hitbox(Bounds bounds, bool occlude, GlobalElementId gid = 0);
  Bounds content_mask() const { return masks_.back(); }
  void push_content_mask(Bounds bounds);
  // While painting: clips to `bounds` and, when `shape` has rounded corners,
  // to the shape too (its primitives go into a layer cut by it).
  void push_content_mask(Bounds bounds, const RoundedRect& shape);
  void pop_content_mask();
  // Prepaints and paints `element` after the rest (higher priority later).
  void defer_draw(AnyElement element, Point parent_origin, int priority);
  // The same for an element kept elsewhere too (it may be drawn again).
  void defer_draw(std::shared_ptr<AnyElement> element, Point parent_origin, int priority);
  // Records an element's bounds under its id path (tests read them).
  void record_element(Bounds bounds);
  void push_group(const std::string& name, GlobalElementId gid);
  void pop_group();
  std::optional<GlobalElementId> group_id(const std::string& name) const;
  // Whether the element with this id was hovered/pressed (last frame).
  bool is_id_hovered(GlobalElementId gid) const;
  // Opens a node under the current one; `handler` answers the node's
  // `actions` (`gid`: the declaring element's id, 0 without one; `focus`: the
  // focus handle the element tracks, 0 without one).
  void push_access_node(AccessNode node, AccessActionHandler handler = {}, GlobalElementId gid = 0,
                        FocusId focus = 0);
  void pop_access_node();
  const AccessNode& access_tree() const;
  // The last frame's node with this id, and the node assistive technology
  // follows as focused (the deepest focused one).
  const AccessNode* access_node(AccessNodeId id) const;
  const AccessNode* focused_access_node() const;
  // Text geometry of the focused text node, through its element's input
  // handler (UTF-16 offsets into the node's value; window coordinates).
  std::optional<Bounds> access_character_bounds(AccessNodeId id, size_t offset);
  std::optional<size_t> access_offset_at(AccessNodeId id, Point p);
  void set_window_control(const Hitbox& hitbox, WindowControlArea area);
  std::optional<WindowControlArea> window_control_at(Point p) const;

  // ---- Paint ----
  void paint_primitive(Primitive p);
  void paint_quad(const QuadPrimitive& q);
  void paint_shadows(Bounds bounds, Corners radii, const std::vector<BoxShadow>& shadows);
  void paint_text(TextPrimitive t);
  void paint_svg(SvgPrimitive s);
  void paint_image(ImagePrimitive i);
  void paint_path(PathPrimitive p);
  float opacity() const { return opacities_.back(); }
  // What is painted until the pop fades as one group by `o`.
  void push_opacity(float o);
  void pop_opacity();
  void on_mouse_event(MouseListener listener);
  template <class E, class F>
  void on_mouse(F f) {
    on_mouse_event([f = std::move(f)](const MouseEvent& e, DispatchPhase phase, Window& w, App& a) {
      if (auto* ev = std::get_if<E>(&e)) f(*ev, phase, w, a);
    });
  }
  void set_cursor_style(CursorStyle style, const Hitbox& hitbox);
  std::optional<CursorStyle> cursor_at(Point p) const;
  // Dispatch nodes (key context, focus, key/action listeners).
  void push_dispatch_node();
  void pop_dispatch_node();
  void set_key_context(const std::string& context);
  void set_focus_handle(const FocusHandle& handle, const Hitbox& hitbox);
  // Makes the current dispatch node a focus scope or trap (`gid` keeps a
  // trap's memory of the focus it took across frames).
  void set_focus_scope(FocusScope scope, GlobalElementId gid);
  // Whether a focus trap is in the last frame.
  bool has_focus_trap() const;
  void on_key_event(KeyListener listener);
  void on_action(ActionTypeId type, ActionListener listener);
  // The input handler used while `focus` is focused.
  void handle_input(const FocusHandle& focus, std::unique_ptr<InputHandler> handler);
  // The focused input handler of the last frame.
  InputHandler* input_handler() const;

  // ---- Focus ----
  std::optional<FocusId> focused() const { return focused_ ? std::optional(focused_) : std::nullopt; }
  void focus(const FocusHandle& handle);
  void blur();
  bool is_focused(FocusId id) const { return focused_ != 0 && focused_ == id; }
  bool contains_focused(FocusId id) const;
  // The focused element and the focus handles around it in the rendered
  // frame, innermost first; empty when nothing is focused.
  const std::vector<FocusId>& focused_path() const;
  bool within_focused(FocusId id) const;
  void focus_next();
  void focus_prev();
  // Focus effects: run after the update that moved focus.
  Subscription on_focus(const FocusHandle& handle, std::function<void(Window&, App&)> f);
  Subscription on_blur(const FocusHandle& handle, std::function<void(Window&, App&)> f);
  Subscription on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> f);
  Subscription on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> f);

  // ---- Input (the backend calls these) ----
  // Returns whether some listener handled the event.
  bool dispatch_event(const InputEvent& event);
  bool dispatch_action(const Action& action);
  // Delivers an assistive-technology action to the element whose node had
  // `id` in the last frame. False (nothing runs) when no such node answers
  // that kind of action.
  bool perform_access_action(AccessNodeId id, const AccessAction& action);
  Point mouse_position() const { return mouse_position_; }
  // Files are being dragged over the window.
  bool is_file_dragging() const { return file_drag_; }
  // ---- In-app drag and drop ----
  // Starts carrying `drag` (drag sources call this); it ends at the next
  // button release, after drop targets have seen it, or on Escape.
  void start_drag(ActiveDrag drag);
  void cancel_drag();
  // Drags files out of the program through the backend (drag sources made
  // with Div::on_drag_files call this). Only absolute paths go; false when
  // none is left or the backend cannot drag files.
  bool drag_files_out(std::vector<std::string> paths);
  const ActiveDrag* active_drag() const { return drag_ ? &*drag_ : nullptr; }
  // The payload being dragged when it is a T.
  template <class T>
  const T* drag_payload() const {
    return drag_ ? drag_->payload.as<T>() : nullptr;
  }
  Modifiers modifiers() const { return modifiers_; }
  bool is_hovered(HitboxId id) const;
  // Key contexts of the focus path, root first (for menus and tests).
  std::vector<std::string> context_stack() const;

  // ---- Element bounds recorded in the last frame (tests) ----
  struct RecordedElement {
    std::string path;  // ids from the root, "/" separated
    Bounds bounds;
    HitboxId hitbox = kNoHitbox;
  };
  const std::vector<RecordedElement>& recorded_elements() const;
  // The last element whose id path ends with `id_path`.
  std::optional<Bounds> element_bounds(std::string_view id_path) const;

  // ---- Tasks owned by the window (dropped on close) ----
  void keep_task(std::shared_ptr<void> task);
  // f(AsyncApp) -> Task<R>: a flow that ends when the window closes.
  template <class F>
  void spawn(F f) {
    auto task = app_.spawn(std::move(f));
    keep_task(std::make_shared<decltype(task)>(std::move(task)));
  }

  // ---- Internals ----
  void set_root(AnyView view) { root_ = std::move(view); }
  const AnyView& root() const { return root_; }
  void close_now();
  bool closed() const { return closed_; }
  bool should_close();
  std::shared_ptr<void>& element_state_slot(GlobalElementId gid, const void* type, bool& fresh);
  template <class S>
  static const void* state_type_tag() {
    static const char tag = 0;
    return &tag;
  }
  struct Frame;

 private:
  void run_focus_effects(FocusId old_focus, FocusId new_focus);
  void end_composition_of(FocusId old_focus);
  void update_focus_traps();
  int focused_node(const Frame& frame) const;
  int innermost_trap(const Frame& frame) const;
  static bool node_within(const Frame& frame, int node, int ancestor);
  void focus_step(bool forward);
  void update_hover();
  std::vector<FocusId> focus_path(const Frame& frame, FocusId id) const;
  void reset_masks(Size viewport);
  void push_layer(Layer layer);
  bool dispatch_mouse(const MouseEvent& event);
  bool dispatch_key(const InputEvent& event);
  void update_input_method_after_frame();
  void update_access_after_frame(const Frame& previous);
  InputHandler* access_input_handler(AccessNodeId id);
  bool dispatch_action_on_path(const Action& action, const std::vector<int>& path);
  std::vector<int> dispatch_path() const;
  Subscription add_focus_listener(int kind, const FocusHandle& handle, std::function<void(Window&, App&)> f);

  App& app_;
  WindowId id_;
  std::optional<WindowId> parent_;
  bool modal_ = false;
  std::unique_ptr<PlatformWindow> native_;
  AnyView root_;
  bool dirty_ = true;
  bool closed_ = false;
  bool drawing_ = false;
  float rem_size_ = 16;
  uint64_t frame_index_ = 0;
  std::unique_ptr<Frame> rendered_, next_;
  // Counts the frames that became the rendered one, so that what is worked
  // out from the rendered frame can be kept until the next one replaces it.
  uint64_t rendered_serial_ = 0;
  // The focus path of the focused element in the rendered frame: views ask
  // "is the focus inside me" once per view and frame, many views per frame.
  struct FocusPathCache {
    uint64_t serial = ~uint64_t{0};
    FocusId focused = 0;
    std::vector<FocusId> path;
  };
  mutable FocusPathCache focus_path_cache_;
  std::unique_ptr<LayoutEngine> layout_;
  std::vector<TextStyle> text_styles_;
  std::vector<Bounds> masks_;
  std::vector<bool> mask_layers_;  // whether the mask at the same depth opened a layer
  std::vector<float> opacities_;
  std::vector<uint32_t> layers_;   // the open layers of the scene (0: none)
  std::vector<GlobalElementId> id_stack_;
  // The ids pushed (the first id_depth_ are current) and the id paths of the
  // first paths_built_ levels (level 0: the root, "").
  std::vector<ElementId> id_names_;
  size_t id_depth_ = 0;
  std::vector<std::string> path_stack_;
  size_t paths_built_ = 1;
  const std::string& current_path();
  std::vector<std::pair<std::string, GlobalElementId>> groups_;
  std::vector<int> dispatch_stack_;
  std::vector<AccessNode*> access_stack_;
  // While assistive technology listens: the text last handed out for each
  // node whose view keeps its value (`value_text`), and its revision, so
  // that a change is told with the text before it.
  std::unordered_map<AccessNodeId, std::pair<uint64_t, std::string>> access_texts_;
  struct StateSlot {
    std::shared_ptr<void> value;
    const void* type = nullptr;
    uint64_t frame = 0;
  };
  std::unordered_map<GlobalElementId, StateSlot> states_;
  std::vector<std::function<void(Window&, App&)>> next_frame_;
  std::function<bool(Window&, App&)> should_close_;
  // What the input method was last told about (none: no view takes input).
  struct InputMethodState {
    std::optional<std::pair<U16Range, bool>> selection;
    std::optional<U16Range> marked;
    std::optional<Bounds> caret;
    friend bool operator==(const InputMethodState&, const InputMethodState&) = default;
  };
  std::optional<InputMethodState> input_method_state_;
  FocusId focused_ = 0;
  // Open focus traps by element id, with the focus each took (0: none).
  std::vector<std::pair<GlobalElementId, FocusId>> traps_;
  Point mouse_position_{-1, -1};
  bool file_drag_ = false;
  std::optional<ActiveDrag> drag_;
  Modifiers modifiers_;
  std::vector<HitboxId> hovered_;
  std::vector<GlobalElementId> hovered_ids_;
  struct FocusListener {
    bool active = true;
    int kind;
    FocusId id;
    std::function<void(Window&, App&)> fn;
  };
  std::vector<std::shared_ptr<FocusListener>> focus_listeners_;
  std::vector<std::shared_ptr<void>> tasks_;
  struct ViewCache {
    std::shared_ptr<AnyElement> element;
    bool valid = false;
    // Rendered while a notify of the view was queued, with nothing notified
    // since: that notify's effect finds it up to date.
    bool rendered_pending = false;
    uint64_t generation = 0;
    uint64_t frame = 0;
    // The kept layout: the view's own engine, its root there and how many
    // nodes belong to it (those after it are one frame's).
    std::unique_ptr<LayoutEngine> engine;
    LayoutId root = 0;
    LayoutEngine::Checkpoint kept;
    bool layout_valid = false;
    // Views placed plainly (not cached) inside render on every request, so
    // the layout is requested every frame.
    bool holds_plain_views = false;
    TextStyle text_style;
    GlobalElementId placed_under = 0;  // the element id the view was placed at
    EntityId self = 0, parent = 0;
    // Read while its elements were requested: element states, the hover and
    // press states its styles depend on, the cached views inside it.
    std::vector<GlobalElementId> states, deps;
    std::vector<EntityId> nested;
  };
  void keep_view_alive(ViewCache& cache);
  void invalidate_view_layout(EntityId id);
  LayoutEngine* engine_ = nullptr;
  std::vector<ViewCache*> layout_views_;            // cached views whose elements are being requested
  std::vector<LayoutEngine*> engine_stack_;
  std::unordered_map<EntityId, ViewCache> view_cache_;
  uint64_t view_generation_ = 0;
  uint64_t view_renders_ = 0, view_reuses_ = 0;
  struct ViewInputs {
    Size viewport;
    float scale = 0;
    Appearance appearance{};
    float rem = 0;
    friend bool operator==(const ViewInputs&, const ViewInputs&) = default;
  };
  ViewInputs view_inputs_;
};

template <class V>
class WindowHandle {
 public:
  WindowHandle() = default;
  explicit WindowHandle(WindowId id) : id_(id) {}
  WindowId id() const { return id_; }

  // f(V&, Window&, Context<V>&) while the window is open.
  template <class F>
  auto update(App& app, F&& f) const {
    using R = decltype(f(std::declval<V&>(), std::declval<Window&>(), std::declval<Context<V>&>()));
    using Out = std::expected<R, WindowGone>;
    Window* w = app.window(id_);
    if (!w || w->closed() || !w->root().entity) return Out(std::unexpected(WindowGone{}));
    Entity<V> root(w->root().entity.cell());
    if constexpr (std::is_void_v<R>) {
      root.update(app, [&](V& v, Context<V>& cx) { f(v, *w, cx); });
      return Out();
    } else {
      return Out(root.update(app, [&](V& v, Context<V>& cx) { return f(v, *w, cx); }));
    }
  }
  // The same from an async flow; WindowGone also when the App is gone.
  template <class F>
  auto update(AsyncApp& cx, F&& f) const {
    using R = decltype(f(std::declval<V&>(), std::declval<Window&>(), std::declval<Context<V>&>()));
    App* app = cx.app();
    if (!app) return std::expected<R, WindowGone>(std::unexpected(WindowGone{}));
    return update(*app, std::forward<F>(f));
  }
  std::expected<Entity<V>, WindowGone> root(App& app) const {
    Window* w = app.window(id_);
    if (!w || w->closed() || !w->root().entity) return std::unexpected(WindowGone{});
    return Entity<V>(w->root().entity.cell());
  }
  bool is_open(App& app) const {
    Window* w = app.window(id_);
    return w && !w->closed();
  }

 private:
  WindowId id_ = 0;
};

// Renders a view where it is placed in the tree; a cached one reuses the
// elements it rendered before while it has not notified.
class ViewElement : public Element {
 public:
  explicit ViewElement(AnyView view, bool cached = false) : view_(std::move(view)), cached_(cached) {}
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  AnyView view_;
  bool cached_ = false;
  std::shared_ptr<AnyElement> element_;
  LayoutEngine* engine_ = nullptr;  // the view's own engine, when laid out there
};

template <class V>
AnyView make_any_view(const Entity<V>& e) {
  AnyView v;
  v.entity = e;
  v.render = [](App& app, Window& w, const std::shared_ptr<detail::EntityCell>& cell) -> AnyElement {
    Entity<V> view(cell);
    return view.update(app, [&](V& self, Context<V>& cx) { return AnyElement(self.render(w, cx)); });
  };
  return v;
}

template <class V>
AnyElement view(const Entity<V>& e) {
  return AnyElement(ViewElement(make_any_view(e)));
}

// A view that renders again only when it notifies (or when something every
// view may read changes: focus, window size, scale, appearance, globals);
// otherwise its last elements are prepainted and painted again, in the
// layout they kept (laid out again only when a view inside notified, the
// inherited text style changed or the hover or press state their styles
// read changed). Its render must read only its own state and what it
// observes, and its elements must paint more than once (the built-in ones
// do); custom elements inside it must request their layout from what they
// hold, not from state outside the view.
template <class V>
AnyElement cached_view(const Entity<V>& e) {
  return AnyElement(ViewElement(make_any_view(e), true));
}

template <class V, class F>
WindowHandle<V> App::open_window(const WindowOptions& options, F&& build) {
  Window& w = create_window(options);
  WindowId id = w.id();
  update([&](App& app) {
    Entity<V> root = build(w, app);
    w.set_root(make_any_view(root));
  });
  draw_window(id);
  return WindowHandle<V>(id);
}

}  // namespace platform::ui

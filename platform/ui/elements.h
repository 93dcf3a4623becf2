// The built-in elements: div, text, styled text, svg, img, canvas, anchored
// and deferred overlays.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/text_system.h"
#include "platform/ui/drag.h"
#include "platform/ui/element.h"
#include "platform/ui/input.h"
#include "platform/ui/popover.h"
#include "platform/ui/scene.h"
#include "platform/ui/scroll.h"
#include "platform/ui/style.h"
#include "platform/ui/window.h"

namespace platform::ui {

template <class E>
using Listener = std::function<void(const E&, Window&, App&)>;

// Builds the tooltip shown after hovering 500 ms.
using TooltipBuilder = std::function<AnyElement(Window&, App&)>;

inline constexpr Duration kTooltipDelay = std::chrono::milliseconds(500);

class Div : public Element, public Styled<Div> {
 public:
  Div() = default;
  Div(Div&&) noexcept = default;
  Div& operator=(Div&&) noexcept = default;
  Style& style_ref() { return style_; }

  Div id(ElementId id) && { id_ = std::move(id); return std::move(*this); }
  Div key_context(std::string context) && { key_context_ = std::move(context); return std::move(*this); }
  Div track_focus(const FocusHandle& handle) && { focus_ = handle; return std::move(*this); }
  // Tab and Shift+Tab step among the tab stops inside this element while
  // focus is in it. A trap also takes focus in when it first appears (its
  // first tab stop, else its own handle), keeps presses outside it from
  // moving focus, and gives focus back to where it was when it goes away:
  // the card of a modal dialog.
  Div focus_scope() && { focus_scope_ = FocusScope::Scope; return std::move(*this); }
  Div focus_trap() && { focus_scope_ = FocusScope::Trap; return std::move(*this); }
  Div group(std::string name) && { group_ = std::move(name); return std::move(*this); }
  Div occlude() && { occlude_ = true; return std::move(*this); }
  Div child(AnyElement el) && { children_.push_back(std::move(el)); return std::move(*this); }
  Div child(std::string text) &&;
  Div child(const char* text) && { return std::move(*this).child(std::string(text)); }
  Div children(std::vector<AnyElement> els) && {
    for (auto& e : els) children_.push_back(std::move(e));
    return std::move(*this);
  }
  // Variants: refinements applied while hovered (needs an id), pressed
  // (needs an id), focused, containing focus, or when a group is hovered or
  // pressed; drag_over while files are dragged over it.
  Div hover(std::function<void(Style&)> f) && { rare().hover_ = std::move(f); return std::move(*this); }
  Div active(std::function<void(Style&)> f) && { rare().active_ = std::move(f); return std::move(*this); }
  Div focus_style(std::function<void(Style&)> f) && { rare().focus_style_ = std::move(f); return std::move(*this); }
  Div in_focus(std::function<void(Style&)> f) && { rare().in_focus_ = std::move(f); return std::move(*this); }
  Div group_hover(std::string group, std::function<void(Style&)> f) && {
    rare().group_hover_ = {std::move(group), std::move(f)};
    return std::move(*this);
  }
  Div group_active(std::string group, std::function<void(Style&)> f) && {
    rare().group_active_ = {std::move(group), std::move(f)};
    return std::move(*this);
  }
  Div drag_over(std::function<void(Style&)> f) && { rare().drag_over_ = std::move(f); return std::move(*this); }
  // Applied while an in-app drag carrying a T is over the element (needs an id).
  template <class T>
  Div drag_over(std::function<void(Style&)> f) && {
    rare().typed_drag_over_.push_back({DragPayload::tag<T>(), std::move(f)});
    return std::move(*this);
  }

  // In-app drag and drop. A left press on a drag source (needs an id) that
  // moves kDragThreshold px starts a drag carrying `value`; `preview`, when
  // given, builds what follows the pointer, held where it was grabbed. The
  // press then makes no click.
  template <class T>
  Div on_drag(T value, std::function<AnyElement(const T&, Window&, App&)> preview = {}) && {
    rare().drag_source_ = [value = std::move(value), preview = std::move(preview)]() {
      ActiveDrag d;
      d.payload = DragPayload::of<T>(value);
      if (preview)
        d.preview = [payload = d.payload, preview](Window& w, App& a) { return preview(*payload.as<T>(), w, a); };
      return d;
    };
    return std::move(*this);
  }
  // A left press (needs an id) that moves kDragThreshold px drags the files
  // `paths` gives out of the program, where the backend can (the press then
  // makes no click).
  Div on_drag_files(std::function<std::vector<std::string>(Window&, App&)> paths) && {
    rare().file_drag_source_ = std::move(paths);
    return std::move(*this);
  }
  // Receives a dragged T released over the element (the innermost target
  // taking a T wins).
  template <class T>
  Div on_drop(std::function<void(const T&, Window&, App&)> f) && {
    rare().typed_drop_.push_back({DragPayload::tag<T>(), [f = std::move(f)](const DragPayload& p, Window& w, App& a) {
                             f(*p.as<T>(), w, a);
                           }});
    return std::move(*this);
  }

  // Mouse: on_mouse_down/up bubble over the hitbox; *_out capture outside it.
  Div on_mouse_down(MouseButton b, Listener<MouseDownEvent> f) && { mouse_down_.push_back({b, std::move(f)}); return std::move(*this); }
  Div on_mouse_up(MouseButton b, Listener<MouseUpEvent> f) && { rare().mouse_up_.push_back({b, std::move(f)}); return std::move(*this); }
  Div capture_mouse_down(MouseButton b, Listener<MouseDownEvent> f) && { capture_down_.push_back({b, std::move(f)}); return std::move(*this); }
  Div on_mouse_down_out(Listener<MouseDownEvent> f) && { rare().down_out_.push_back(std::move(f)); return std::move(*this); }
  Div on_mouse_up_out(MouseButton b, Listener<MouseUpEvent> f) && { rare().up_out_.push_back({b, std::move(f)}); return std::move(*this); }
  Div on_mouse_move(Listener<MouseMoveEvent> f) && { mouse_move_.push_back(std::move(f)); return std::move(*this); }
  // Moves with a button held that began on this element (or anywhere without an id).
  Div on_drag_move(Listener<MouseMoveEvent> f) && { rare().drag_move_.push_back(std::move(f)); return std::move(*this); }
  Div on_hover(std::function<void(bool, Window&, App&)> f) && { rare().on_hover_ = std::move(f); return std::move(*this); }
  // A left press and release over the element (needs an id).
  Div on_click(Listener<ClickEvent> f) && { click_.push_back(std::move(f)); return std::move(*this); }
  Div on_scroll_wheel(Listener<ScrollWheelEvent> f) && { rare().wheel_.push_back(std::move(f)); return std::move(*this); }
  Div on_drop_paths(std::function<bool(const std::vector<std::string>&)> accept,
                    std::function<void(const std::vector<std::string>&, Window&, App&)> f) && {
    rare().drop_.push_back({std::move(accept), std::move(f)});
    return std::move(*this);
  }
  // Keys and actions along the focus path.
  Div on_key_down(Listener<KeyDownEvent> f) && { key_down_.push_back({DispatchPhase::Bubble, std::move(f)}); return std::move(*this); }
  Div capture_key_down(Listener<KeyDownEvent> f) && { key_down_.push_back({DispatchPhase::Capture, std::move(f)}); return std::move(*this); }
  Div on_key_up(Listener<KeyUpEvent> f) && { rare().key_up_.push_back({DispatchPhase::Bubble, std::move(f)}); return std::move(*this); }
  Div capture_key_up(Listener<KeyUpEvent> f) && { rare().key_up_.push_back({DispatchPhase::Capture, std::move(f)}); return std::move(*this); }
  template <class A>
  Div on_action(std::function<void(const A&, Window&, App&)> f) && {
    actions_.push_back({action_type_id<A>(), DispatchPhase::Bubble,
                        [f = std::move(f)](const Action& a, Window& w, App& app) { f(*a.as<A>(), w, app); }});
    return std::move(*this);
  }
  template <class A>
  Div capture_action(std::function<void(const A&, Window&, App&)> f) && {
    actions_.push_back({action_type_id<A>(), DispatchPhase::Capture,
                        [f = std::move(f)](const Action& a, Window& w, App& app) { f(*a.as<A>(), w, app); }});
    return std::move(*this);
  }

  Div tooltip(TooltipBuilder f) && { rare().tooltip_ = std::move(f); return std::move(*this); }
  // Scrolling (with overflow_*_scroll) kept in the handle instead of element state.
  Div track_scroll(const ScrollHandle& handle) && { rare().scroll_ = handle; return std::move(*this); }
  Div accessibility(AccessRole role, std::string name, std::optional<std::string> value = std::nullopt) && {
    rare().access_ = AccessNode{role, std::move(name), std::move(value), {}, {}};
    return std::move(*this);
  }
  // A node with every property given (bounds and children are filled in).
  Div accessibility(AccessNode node) && {
    rare().access_ = std::move(node);
    return std::move(*this);
  }
  // Answers the given assistive-technology actions on this element's
  // accessibility node (declare the node with accessibility()).
  Div on_access_action(std::vector<AccessActionKind> kinds, AccessActionHandler f) && {
    rare().access_kinds_ = std::move(kinds);
    rare().access_handler_ = std::move(f);
    return std::move(*this);
  }
  Div window_control(WindowControlArea area) && { rare().control_ = area; return std::move(*this); }

  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

  struct InteractiveState;

 private:
  bool interactive() const;
  Style computed_style(Window& window, GlobalElementId gid);

  Style style_;
  // The style with the styles of the element's states applied (hover,
  // press, focus, drag, group), when it has any; the style itself otherwise.
  std::unique_ptr<Style> restyled_;
  const Style& computed() const { return restyled_ ? *restyled_ : style_; }
  std::optional<ElementId> id_;
  std::optional<std::string> key_context_;
  FocusHandle focus_;
  FocusScope focus_scope_ = FocusScope::None;
  std::optional<std::string> group_;
  bool occlude_ = false;
  std::vector<AnyElement> children_;
  template <class E>
  struct ButtonListener {
    MouseButton button;
    Listener<E> fn;
  };
  std::vector<ButtonListener<MouseDownEvent>> mouse_down_, capture_down_;
  std::vector<Listener<MouseMoveEvent>> mouse_move_;
  std::vector<Listener<ClickEvent>> click_;
  struct DropListener {
    std::function<bool(const std::vector<std::string>&)> accept;
    std::function<void(const std::vector<std::string>&, Window&, App&)> fn;
  };
  struct TypedDragOver {
    const void* type;
    std::function<void(Style&)> fn;
  };
  struct TypedDrop {
    const void* type;
    std::function<void(const DragPayload&, Window&, App&)> fn;
  };
  template <class E>
  struct KeyEntry {
    DispatchPhase phase;
    Listener<E> fn;
  };
  std::vector<KeyEntry<KeyDownEvent>> key_down_;
  struct ActionEntry {
    ActionTypeId type;
    DispatchPhase phase;
    std::function<void(const Action&, Window&, App&)> fn;
  };
  std::vector<ActionEntry> actions_;
  // What few elements have, held apart so that an element stays small: an
  // element is moved at every step of its building and allocated whole.
  struct Rare {
    std::function<void(Style&)> hover_, active_, focus_style_, in_focus_, drag_over_;
    std::optional<std::pair<std::string, std::function<void(Style&)>>> group_hover_, group_active_;
    std::vector<ButtonListener<MouseUpEvent>> mouse_up_, up_out_;
    std::vector<Listener<MouseDownEvent>> down_out_;
    std::vector<Listener<MouseMoveEvent>> drag_move_;
    std::function<void(bool, Window&, App&)> on_hover_;
    std::vector<Listener<ScrollWheelEvent>> wheel_;
    std::vector<DropListener> drop_;
    std::function<ActiveDrag()> drag_source_;
    std::function<std::vector<std::string>(Window&, App&)> file_drag_source_;
    std::vector<TypedDragOver> typed_drag_over_;
    std::vector<TypedDrop> typed_drop_;
    std::vector<KeyEntry<KeyUpEvent>> key_up_;
    TooltipBuilder tooltip_;
    std::optional<ScrollHandle> scroll_;
    std::optional<AccessNode> access_;
    std::vector<AccessActionKind> access_kinds_;
    AccessActionHandler access_handler_;
    std::optional<WindowControlArea> control_;
  };
  std::unique_ptr<Rare> rare_;
  Rare& rare() {
    if (!rare_) rare_ = std::make_unique<Rare>();
    return *rare_;
  }
  // For reading: an element without any of them reads empty ones.
  const Rare& R() const {
    static const Rare none;
    return rare_ ? *rare_ : none;
  }
  // Set during the frame.
  GlobalElementId gid_ = 0;
  Hitbox hitbox_;
  std::shared_ptr<InteractiveState> state_;
  std::shared_ptr<ScrollHandle::State> scroll_state_;
  Point scroll_offset_;
  LayoutId layout_id_ = 0;
};

inline Div div() { return Div(); }

// Text in the inherited text style; wraps unless nowrap.
class Text : public Element, public Styled<Text> {
 public:
  explicit Text(std::string text) : text_(std::move(text)) {}
  // Styled runs (lengths in bytes, covering the text); the font size and
  // line height come from the text style.
  Text(std::string text, std::vector<platform::text::TextRun> runs)
      : text_(std::move(text)), runs_(std::move(runs)) {}
  Style& style_ref() { return style_; }

  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

  struct Shaped;

 private:
  std::string text_;
  std::optional<std::vector<platform::text::TextRun>> runs_;
  Style style_;
  std::shared_ptr<Shaped> shaped_;
};

inline Text text(std::string s) { return Text(std::move(s)); }
inline Text styled_text(std::string s, std::vector<platform::text::TextRun> runs) {
  return Text(std::move(s), std::move(runs));
}

// An SVG asset tinted with the text colour.
class Svg : public Element, public Styled<Svg> {
 public:
  explicit Svg(std::string asset) : asset_(std::move(asset)) {}
  Style& style_ref() { return style_; }
  LayoutId request_layout(Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  std::string asset_;
  Style style_;
  std::optional<Hsla> color_;
};

inline Svg svg(std::string asset) { return Svg(std::move(asset)); }

// An image; the backend rasterizes and caches it by (source, device size).
class Img : public Element, public Styled<Img> {
 public:
  explicit Img(ImageSource source) : source_(std::move(source)) {}
  Style& style_ref() { return style_; }
  Img grayscale(bool g = true) && { grayscale_ = g; return std::move(*this); }
  // Shown (filling the image's box) while the raster is being made.
  Img with_loading(std::function<AnyElement()> f) && { loading_ = std::move(f); return std::move(*this); }
  // Shown when the image cannot be loaded.
  Img with_fallback(std::function<AnyElement()> f) && { fallback_ = std::move(f); return std::move(*this); }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  ImageSource source_;
  Style style_;
  bool grayscale_ = false;
  std::function<AnyElement()> loading_, fallback_;
  AnyElement child_;
  const ImageState* state_ = nullptr;
  std::shared_ptr<const Bitmap> stale_;  // painted scaled while a new size loads
};

inline Img img(ImageSource source) { return Img(std::move(source)); }

// A custom leaf: prepaint(bounds, window, app) -> P, then paint(bounds, P&, window, app).
template <class P>
class Canvas : public Element, public Styled<Canvas<P>> {
 public:
  Canvas(std::function<P(Bounds, Window&, App&)> prepaint, std::function<void(Bounds, P&, Window&, App&)> paint)
      : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}
  Style& style_ref() { return style_; }
  LayoutId request_layout(Window& window, App&) override {
    return window.request_layout(style_, {});
  }
  void prepaint(Bounds bounds, Window& window, App& app) override { state_.emplace(prepaint_(bounds, window, app)); }
  void paint(Bounds bounds, Window& window, App& app) override {
    if (state_) paint_(bounds, *state_, window, app);
  }

 private:
  std::function<P(Bounds, Window&, App&)> prepaint_;
  std::function<void(Bounds, P&, Window&, App&)> paint_;
  Style style_;
  std::optional<P> state_;
};

template <class P>
Canvas<P> canvas(std::function<P(Bounds, Window&, App&)> prepaint, std::function<void(Bounds, P&, Window&, App&)> paint) {
  return Canvas<P>(std::move(prepaint), std::move(paint));
}

// Places its child at a window point plus an offset, kept inside the window;
// or, given an anchor rectangle in window coordinates, next to it as
// place_popover() decides (flipping and shifting to stay inside).
class Anchored : public Element {
 public:
  Anchored position(Point p) && { position_ = p; return std::move(*this); }
  Anchored anchor(Bounds b, PopoverSide side = PopoverSide::Below, float gap = 0) && {
    anchor_ = b;
    side_ = side;
    gap_ = gap;
    return std::move(*this);
  }
  Anchored offset(Point p) && { offset_ = p; return std::move(*this); }
  Anchored child(AnyElement el) && { child_ = std::move(el); return std::move(*this); }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  std::optional<Point> position_;
  std::optional<Bounds> anchor_;
  PopoverSide side_ = PopoverSide::Below;
  float gap_ = 0;
  Point offset_;
  AnyElement child_;
  LayoutId child_layout_ = 0;
};

inline Anchored anchored() { return Anchored(); }

// Paints its child after everything else (higher priority above lower).
class Deferred : public Element {
 public:
  Deferred(AnyElement child, int priority)
      : child_(std::make_shared<AnyElement>(std::move(child))), priority_(priority) {}
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;

 private:
  std::shared_ptr<AnyElement> child_;
  int priority_;
};

inline Deferred deferred(AnyElement child, int priority = 0) { return Deferred(std::move(child), priority); }

}  // namespace platform::ui

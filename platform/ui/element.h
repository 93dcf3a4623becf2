// Elements: what views build each frame. An element requests its layout,
// prepaints (hitboxes, state, scrolling) and paints into the window.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/layout.h"

namespace platform::ui {

class App;
class Window;

// A name with an optional index; ids are prefixed by their ancestors' ids.
struct ElementId {
  std::string name;
  std::optional<uint64_t> index;
  ElementId() = default;
  ElementId(const char* n) : name(n) {}  // NOLINT: implicit on purpose
  ElementId(std::string n) : name(std::move(n)) {}  // NOLINT
  ElementId(std::string n, uint64_t i) : name(std::move(n)), index(i) {}
  friend bool operator==(const ElementId&, const ElementId&) = default;
  // "name" or "name#index".
  std::string to_string() const;
  uint64_t hash() const;
};

using GlobalElementId = uint64_t;

class Element {
 public:
  virtual ~Element();
  virtual LayoutId request_layout(Window& window, App& app) = 0;
  virtual void prepaint(Bounds bounds, Window& window, App& app) { (void)bounds, (void)window, (void)app; }
  virtual void paint(Bounds bounds, Window& window, App& app) { (void)bounds, (void)window, (void)app; }
};

class AnyElement {
 public:
  AnyElement() = default;
  template <class E>
    requires std::derived_from<E, Element>
  AnyElement(E e) : el_(std::make_unique<E>(std::move(e))) {}  // NOLINT: implicit on purpose
  explicit AnyElement(std::unique_ptr<Element> e) : el_(std::move(e)) {}
  AnyElement(AnyElement&&) noexcept = default;
  AnyElement& operator=(AnyElement&&) noexcept = default;

  explicit operator bool() const { return el_ != nullptr; }
  Element* get() const { return el_.get(); }

  LayoutId request_layout(Window& window, App& app);
  // Places the element at its layout bounds offset by the parent's origin.
  void prepaint(Point parent_origin, Window& window, App& app);
  // Places the element at explicit bounds.
  void prepaint_at(Bounds bounds, Window& window, App& app);
  void paint(Window& window, App& app);
  LayoutId layout_id() const { return layout_; }
  Bounds bounds() const { return bounds_; }

 private:
  std::unique_ptr<Element> el_;
  LayoutId layout_ = static_cast<LayoutId>(-1);
  Bounds bounds_;
};

}  // namespace platform::ui

// In-app drag and drop: a typed payload carried from a drag source to drop
// targets, with a preview that follows the pointer.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/element.h"
#include "platform/ui/geometry.h"
#include "platform/ui/task.h"

namespace platform::ui {

// A value of any type, read back by its exact type.
class DragPayload {
 public:
  DragPayload() = default;
  template <class T>
  static DragPayload of(T value) {
    DragPayload p;
    p.value_ = std::make_shared<T>(std::move(value));
    p.type_ = tag<T>();
    return p;
  }
  template <class T>
  bool is() const {
    return value_ && type_ == tag<T>();
  }
  template <class T>
  const T* as() const {
    return is<T>() ? static_cast<const T*>(value_.get()) : nullptr;
  }
  explicit operator bool() const { return value_ != nullptr; }
  const void* type() const { return type_; }

  template <class T>
  static const void* tag() {
    static const char t = 0;
    return &t;
  }

 private:
  std::shared_ptr<void> value_;
  const void* type_ = nullptr;
};

// How far the pointer must move with the button held before a press on a
// drag source becomes a drag.
inline constexpr float kDragThreshold = 4;
// Within this distance of a scroll container's edge a drag scrolls it.
inline constexpr float kAutoscrollEdge = 24;
// The most a scroll container moves per autoscroll step (at its very edge).
inline constexpr float kAutoscrollStep = 12;
inline constexpr Duration kAutoscrollInterval = std::chrono::milliseconds(16);

// The distance to scroll by (offset change, content moves by it) for a
// pointer at `p` over scroll viewport `viewport`: towards the nearer edge,
// faster the closer the pointer is to it; zero outside the edge bands.
Point autoscroll_delta(Bounds viewport, Point p);

struct ActiveDrag {
  DragPayload payload;
  // Built each frame, painted with its top-left at the pointer minus `grab`.
  std::function<AnyElement(Window&, App&)> preview;
  Point grab;
  Point position;
};

}  // namespace platform::ui

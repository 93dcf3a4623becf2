// Scroll state shared between a scrolling element and its view.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

// Offsets are <= 0 (content moved up/left), down to -max_offset.
class ScrollHandle {
 public:
  ScrollHandle() : s_(std::make_shared<State>()) {}
  Point offset() const { return s_->offset; }
  void set_offset(Point p) { s_->offset = p; }
  Point max_offset() const { return s_->max_offset; }
  Bounds bounds() const { return s_->bounds; }
  size_t child_count() const { return s_->child_bounds.size(); }
  // A child's bounds in window coordinates (last frame).
  std::optional<Bounds> bounds_for_item(size_t ix) const {
    if (ix >= s_->child_bounds.size()) return std::nullopt;
    return s_->child_bounds[ix];
  }
  // Scrolls (on the next frame) so that the child is visible.
  void scroll_to_item(size_t ix) { s_->pending_item = ix; }
  // The first child whose bottom is below the viewport top.
  size_t top_item() const {
    for (size_t i = 0; i < s_->child_bounds.size(); ++i)
      if (s_->child_bounds[i].bottom() > s_->bounds.top()) return i;
    return 0;
  }
  friend bool operator==(const ScrollHandle& a, const ScrollHandle& b) { return a.s_ == b.s_; }

  struct State {
    Point offset;
    Point max_offset;
    Bounds bounds;
    std::vector<Bounds> child_bounds;
    std::optional<size_t> pending_item;
  };
  State& state() const { return *s_; }

 private:
  std::shared_ptr<State> s_;
};

}  // namespace platform::ui

// Focus handles: what an element tracks to take keyboard focus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::ui {

class Window;
using FocusId = uint64_t;

class FocusHandle {
 public:
  FocusHandle() = default;
  explicit FocusHandle(FocusId id) : state_(std::make_shared<State>(State{id, 0, true})) {}
  // N handles with the ids first, first + 1, ... made in one allocation
  // (for an owner that makes several at once, many times over).
  template <std::size_t N>
  static std::array<FocusHandle, N> group(FocusId first) {
    auto block = std::make_shared<std::array<State, N>>();
    std::array<FocusHandle, N> out;
    for (std::size_t i = 0; i < N; ++i) {
      (*block)[i] = State{first + i, 0, true};
      out[i].state_ = std::shared_ptr<State>(block, &(*block)[i]);
    }
    return out;
  }

  FocusId id() const { return state_ ? state_->id : 0; }
  explicit operator bool() const { return state_ != nullptr; }
  friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.id() == b.id(); }

  // Tab order: by tab index, then tree order; handles that are not tab
  // stops are skipped by focus_next/focus_prev.
  FocusHandle tab_index(int index) const {
    state_->tab_index = index;
    return *this;
  }
  FocusHandle tab_stop(bool stop) const {
    state_->tab_stop = stop;
    return *this;
  }
  int tab_index() const { return state_ ? state_->tab_index : 0; }
  bool is_tab_stop() const { return state_ && state_->tab_stop; }

  void focus(Window& window) const;
  bool is_focused(const Window& window) const;
  // This handle or one of its descendants (in the last frame) is focused.
  bool contains_focused(const Window& window) const;
  // This handle is focused or is a descendant of the focused one.
  bool within_focused(const Window& window) const;

 private:
  struct State {
    FocusId id;
    int tab_index;
    bool tab_stop;
  };
  std::shared_ptr<State> state_;
};

}  // namespace platform::ui

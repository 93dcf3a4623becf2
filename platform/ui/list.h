// Virtual lists: uniform_list (rows of one height, only the visible range
// renders) and list (rows measured as they are laid out).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/element.h"
#include "platform/ui/focus.h"
#include "platform/ui/style.h"
#include "platform/ui/window.h"

namespace platform::ui {

enum class ScrollStrategy : uint8_t { Nearest, Top, Center };

// Scroll state of a uniform list, shared with its view.
class UniformListScrollHandle {
 public:
  UniformListScrollHandle() : s_(std::make_shared<State>()) {}
  float offset() const { return s_->offset; }  // <= 0
  void set_offset(float y) { s_->offset = y; }
  float item_height() const { return s_->item_height; }
  Bounds viewport() const { return s_->viewport; }
  // Scrolls on the next frame so that the row shows.
  void scroll_to_item(size_t ix, ScrollStrategy strategy = ScrollStrategy::Nearest) {
    s_->pending = std::pair{ix, strategy};
  }
  // The rows rendered in the last frame: [first, last).
  std::pair<size_t, size_t> visible_range() const { return s_->visible; }

  struct State {
    float offset = 0;
    float item_height = 0;
    Bounds viewport;
    std::optional<std::pair<size_t, ScrollStrategy>> pending;
    std::pair<size_t, size_t> visible{0, 0};
  };
  State& state() const { return *s_; }

 private:
  std::shared_ptr<State> s_;
};

using RenderRange = std::function<std::vector<AnyElement>(size_t start, size_t end, Window&, App&)>;

class UniformList : public Element, public Styled<UniformList> {
 public:
  UniformList(ElementId id, size_t count, RenderRange render)
      : id_(std::move(id)), count_(count), render_(std::move(render)) {}
  Style& style_ref() { return style_; }
  UniformList track_scroll(const UniformListScrollHandle& h) && {
    handle_ = h;
    return std::move(*this);
  }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  ElementId id_;
  size_t count_;
  RenderRange render_;
  Style style_;
  std::optional<UniformListScrollHandle> handle_;
  std::shared_ptr<UniformListScrollHandle::State> state_;
  float item_height_ = 0;
  std::vector<AnyElement> items_;
  Hitbox hitbox_;
};

inline UniformList uniform_list(ElementId id, size_t count, RenderRange render) {
  return UniformList(std::move(id), count, std::move(render));
}

// The first visible row and how far it is scrolled out of view.
struct ListOffset {
  size_t item_ix = 0;
  float offset_in_item = 0;
  friend bool operator==(const ListOffset&, const ListOffset&) = default;
};

enum class ListAlignment : uint8_t { Top, Bottom };

// The state of a measured list, shared between the view and the element.
class ListState {
 public:
  using RenderItem = std::function<AnyElement(size_t ix, Window&, App&)>;
  ListState(size_t count, ListAlignment alignment, float overdraw, RenderItem render);

  size_t item_count() const;
  // Forgets every row (all unmeasured).
  void reset(size_t count);
  // Replaces rows [start, end) by `count` unmeasured rows; `focus_handles`
  // (one per new row, or none) keep a focused row laid out off screen.
  void splice(size_t start, size_t end, size_t count, std::vector<FocusHandle> focus_handles = {});
  // The same with the rows' focus ids (0: none), for a caller that has them
  // at hand: a long list then holds no handle per row.
  void splice_with_focus_ids(size_t start, size_t end, size_t count, std::vector<FocusId> focus_ids);
  ListOffset logical_scroll_top() const;
  void scroll_to(ListOffset offset);
  void scroll_by(float distance);  // positive: towards the end
  // Scrolls on the next frame so that the row shows.
  void scroll_to_reveal_item(size_t ix);
  // The row's bounds in the last frame, when it was laid out.
  std::optional<Bounds> bounds_for_item(size_t ix) const;
  Bounds viewport_bounds() const;
  float overdraw() const;
  // The measured height of a row, if known.
  std::optional<float> item_height(size_t ix) const;
  // The focus id the row was given (0: none).
  FocusId item_focus_id(size_t ix) const;

  struct State;
  State& state() const { return *s_; }

 private:
  std::shared_ptr<State> s_;
};

class List : public Element, public Styled<List> {
 public:
  explicit List(ListState state) : state_(std::move(state)) {}
  Style& style_ref() { return style_; }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  void layout_rows(Bounds bounds, Window& window, App& app);
  std::optional<Bounds> bounds_for(size_t ix) const;
  ListState state_;
  Style style_;
  std::vector<AnyElement> rows_;
  Hitbox hitbox_;
};

inline List list(ListState state) { return List(std::move(state)); }

}  // namespace platform::ui

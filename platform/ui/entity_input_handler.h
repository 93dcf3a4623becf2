// Adapts a view to the input-method handler: each call runs inside an
// update of the view. The view implements the InputHandler methods with
// (..., Window&, Context<V>&) appended.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/input_handler.h"
#include "platform/ui/window.h"

namespace platform::ui {

template <class V>
class EntityInputHandler final : public InputHandler {
 public:
  // `element`, when given, is the element bounds the view registered with;
  // it replaces the bounds the platform passes to bounds_for_range.
  EntityInputHandler(WeakEntity<V> view, Window& window, App& app, std::optional<Bounds> element = std::nullopt)
      : view_(std::move(view)), window_(window), app_(app), element_(element) {}

  std::optional<std::pair<U16Range, bool>> selected_text_range(bool ignore_disabled) override {
    return call([&](V& v, Context<V>& cx) { return v.selected_text_range(ignore_disabled, window_, cx); });
  }
  std::optional<U16Range> marked_text_range() override {
    return call([&](V& v, Context<V>& cx) { return v.marked_text_range(window_, cx); });
  }
  std::optional<std::string> text_for_range(U16Range range, U16Range& adjusted) override {
    return call([&](V& v, Context<V>& cx) { return v.text_for_range(range, adjusted, window_, cx); });
  }
  void replace_text_in_range(std::optional<U16Range> range, std::string_view text) override {
    view_.update(app_, [&](V& v, Context<V>& cx) { v.replace_text_in_range(range, text, window_, cx); });
  }
  void replace_and_mark_text_in_range(std::optional<U16Range> range, std::string_view text,
                                      std::optional<U16Range> selection) override {
    view_.update(app_, [&](V& v, Context<V>& cx) {
      v.replace_and_mark_text_in_range(range, text, selection, window_, cx);
    });
  }
  void unmark_text() override {
    view_.update(app_, [&](V& v, Context<V>& cx) { v.unmark_text(window_, cx); });
  }
  std::optional<Bounds> bounds_for_range(U16Range range, Bounds element) override {
    const Bounds b = element_.value_or(element);
    return call([&](V& v, Context<V>& cx) { return v.bounds_for_range(range, b, window_, cx); });
  }
  std::optional<uint32_t> character_index_for_point(Point p) override {
    return call([&](V& v, Context<V>& cx) { return v.character_index_for_point(p, window_, cx); });
  }

 private:
  template <class F>
  auto call(F&& f) -> decltype(f(std::declval<V&>(), std::declval<Context<V>&>())) {
    auto r = view_.update(app_, std::forward<F>(f));
    if (!r) return std::nullopt;
    return std::move(*r);
  }
  WeakEntity<V> view_;
  Window& window_;
  App& app_;
  std::optional<Bounds> element_;
};

// Registers `view` as the input handler while `focus` is focused (call in
// paint), optionally with the element bounds its geometry is relative to.
template <class V>
void handle_input(Window& window, App& app, const FocusHandle& focus, const WeakEntity<V>& view,
                  std::optional<Bounds> element = std::nullopt) {
  window.handle_input(focus, std::make_unique<EntityInputHandler<V>>(view, window, app, element));
}

}  // namespace platform::ui

// A part of a view drawn from a value alone (a toolbar from the flags it
// shows): while the value stays equal, the part keeps its elements and
// their layout from frame to frame, as a cached view does, instead of being
// built and laid out again with the view around it.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "platform/ui/app.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace detail {

template <class Key>
struct MemoView {
  Key key;
  std::function<AnyElement(const Key&, Window&, App&)> build;
  AnyElement render(Window& window, Context<MemoView>& cx) { return build(key, window, cx.app()); }
};

}  // namespace detail

// Places `build(key, window, app)` here as a cached view kept under `id`
// (within the element id of the view rendering it). It is built again when
// `key` differs from the one it was last built from (Key needs ==), and
// otherwise only when a cached view would render again (focus, window size,
// scale, appearance, a global). `build` must read nothing else that can
// change while `key` stays equal; what it captures is kept for the next
// build. Call it while a view renders, once per frame and id.
template <class Key, class Build>
AnyElement memo(Window& window, App& app, const ElementId& id, Key key, Build&& build) {
  using M = detail::MemoView<Key>;
  window.push_element_id(id);
  auto held = window.element_state<std::optional<Entity<M>>>(window.current_global_id());
  window.pop_element_id();
  if (!*held) {
    *held = app.new_entity<M>([&](Context<M>&) { return M{std::move(key), std::forward<Build>(build)}; });
  } else {
    (*held)->update(app, [&](M& m, Context<M>& cx) {
      m.build = std::forward<Build>(build);
      if (m.key == key) return;
      m.key = std::move(key);
      cx.notify();
    });
  }
  return cached_view(**held);
}

}  // namespace platform::ui

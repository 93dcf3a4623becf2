// Small builders the chrome's views share: listeners that update the window's
// EditorApp through a weak handle, buttons that act on a left release and on
// Enter or Space, and persistent focus handles per control.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "editor_app_chrome/chrome.h"

namespace editor_app_chrome::detail {

using Op = std::function<void(EditorApp&, ui::Window&, ui::Context<EditorApp>&)>;
using theme::Slot;

inline constexpr ui::Hsla kTransparent{0, 0, 0, 0};

// A run of `op` on the window's EditorApp; nothing once the view is gone.
inline void run(const ui::WeakEntity<EditorApp>& weak, const Op& op, ui::Window& w, ui::App& app) {
  weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) { op(e, w, cx); });
}

// The focus handle of a chrome control, kept for the window's lifetime.
ui::FocusHandle control_focus(EditorApp& e, ui::Context<EditorApp>& cx, const std::string& id);

inline bool activates(const ui::KeyDownEvent& k) {
  return (k.keystroke.key == "enter" || k.keystroke.key == "space") && !k.keystroke.modifiers.control &&
         !k.keystroke.modifiers.alt && !k.keystroke.modifiers.platform;
}

// A left press is stopped; a left release runs `op` and is stopped.
inline ui::Div act_on_release(ui::Div el, ui::WeakEntity<EditorApp> weak, Op op) {
  return std::move(el)
      .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
        app.stop_propagation();
      })
      .on_mouse_up(ui::MouseButton::Left, [weak, op](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
        run(weak, op, w, app);
        app.stop_propagation();
      });
}

// Enter or Space while the control holds the focus runs `op`; the key stops.
inline ui::Div act_on_keys(ui::Div el, ui::FocusHandle focus, ui::WeakEntity<EditorApp> weak, Op op) {
  return std::move(el).track_focus(focus).on_key_down(
      [weak, op, focus](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
        if (!activates(k) || !focus.is_focused(w)) return;
        run(weak, op, w, app);
        app.stop_propagation();
      });
}

// A button node for assistive technology whose default action runs `op`.
inline ui::Div access_button(ui::Div el, std::string id, std::string label, std::optional<bool> toggled,
                             ui::WeakEntity<EditorApp> weak, Op op) {
  ui::AccessNode node;
  node.role = "button";
  node.name = std::move(label);
  node.identifier = std::move(id);
  node.toggled = toggled;
  return std::move(el).accessibility(std::move(node)).on_access_action(
      {ui::AccessActionKind::Click},
      [weak, op](const ui::AccessAction&, ui::Window& w, ui::App& app) { run(weak, op, w, app); });
}

inline ui::Div hover_bg(ui::Div el, ui::Hsla color) {
  return std::move(el).hover([color](ui::Style& s) { s.background = color; });
}

}  // namespace editor_app_chrome::detail

// A popup menu: rows of entries, separators, disabled rows and submenus.
// It takes focus when shown; Up/Down (and Home/End) move the highlight past
// separators and disabled rows, wrapping; typed letters jump to the next
// entry whose label starts with what was typed within kTypeAheadTimeout;
// Enter or Space chooses; Right or Enter on a submenu row opens it (Left or
// Escape there closes it again); Escape or a press outside the menu and its
// open submenus dismisses it. The owner places it with anchored().anchor(..)
// inside deferred(..), subscribes to MenuDismissed and drops it then, and
// gives focus back where it was.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/elements.h"

namespace platform::ui {

inline constexpr Duration kTypeAheadTimeout = std::chrono::milliseconds(1000);

struct MenuItem {
  enum class Kind : uint8_t { Entry, Separator, Submenu };
  Kind kind = Kind::Entry;
  std::string label;
  std::string shortcut;  // shown at the row's end ("Ctrl+C")
  bool disabled = false;
  std::function<void(Window&, App&)> on_select;
  std::vector<MenuItem> submenu;

  static MenuItem entry(std::string label, std::function<void(Window&, App&)> f) {
    return MenuItem{Kind::Entry, std::move(label), {}, false, std::move(f), {}};
  }
  static MenuItem separator() { return MenuItem{Kind::Separator, {}, {}, false, {}, {}}; }
  static MenuItem sub(std::string label, std::vector<MenuItem> items) {
    return MenuItem{Kind::Submenu, std::move(label), {}, false, {}, std::move(items)};
  }
  MenuItem with_shortcut(std::string s) && { shortcut = std::move(s); return std::move(*this); }
  MenuItem disable(bool d = true) && { disabled = d; return std::move(*this); }
  bool selectable() const { return kind != Kind::Separator && !disabled; }
};

// Emitted once when the menu closes: `chosen` when an entry was chosen.
struct MenuDismissed {
  bool chosen = false;
};

class Menu {
 public:
  Menu(Context<Menu>& cx, std::vector<MenuItem> items);
  AnyElement render(Window& window, Context<Menu>& cx);

  const FocusHandle& focus_handle() const { return focus_; }
  std::optional<size_t> highlighted() const { return highlighted_; }
  const std::vector<MenuItem>& items() const { return items_; }
  // The open submenu, if any.
  const std::optional<Entity<Menu>>& submenu() const { return submenu_; }
  // Whether `p` (window coordinates, last frame) is over this menu or an
  // open submenu of it.
  bool contains(Point p, App& app) const;

  // Keyboard handling (also what the key listener calls).
  void move_highlight(int step, Window& window, Context<Menu>& cx);
  void highlight_edge(bool last, Window& window, Context<Menu>& cx);
  void type_ahead(std::string_view typed, Window& window, Context<Menu>& cx);
  void confirm(Window& window, Context<Menu>& cx);
  void dismiss(bool chosen, Window& window, Context<Menu>& cx);
  void open_submenu(bool take_focus, Window& window, Context<Menu>& cx);
  void close_submenu(Window& window, Context<Menu>& cx);

 private:
  void key_down(const KeyDownEvent& e, Window& window, Context<Menu>& cx);
  void highlight(std::optional<size_t> row, Window& window, Context<Menu>& cx);
  void run_chosen(Window& window, Context<Menu>& cx);

  std::vector<MenuItem> items_;
  FocusHandle focus_;
  std::optional<size_t> highlighted_;
  std::optional<Entity<Menu>> submenu_;
  std::optional<size_t> submenu_row_;
  Subscription submenu_sub_;
  std::string typed_;
  TimePoint typed_at_{};
  bool dismissed_ = false;
  bool is_submenu_ = false;
  std::function<void(Window&, App&)> chosen_;
  WindowId window_id_ = 0;
  // Filled while prepainting: the menu's and each row's window bounds.
  std::shared_ptr<std::vector<Bounds>> row_bounds_ = std::make_shared<std::vector<Bounds>>();
  std::shared_ptr<Bounds> bounds_ = std::make_shared<Bounds>();
};

}  // namespace platform::ui

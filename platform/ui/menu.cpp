/*
 * A popup menu with keyboard, pointer and type-ahead selection, and submenus that are menus of
 * their own. Keys and pointer events move one highlight, and confirming it either opens a submenu
 * or stores the entry's action and dismisses the menu. A submenu never runs its action: its
 * dismissal event makes the parent take the action over and dismiss itself in turn, until the top
 * menu runs it. Rendering also places probes that record the bounds of the menu and its rows,
 * which hit tests and submenu placement read later.
 */
#include "platform/ui/menu.h"

#include <cctype>

namespace platform::ui {
namespace {

constexpr float kMenuWidth = 220;
constexpr float kRowHeight = 26;

bool starts_with_ignoring_case(std::string_view label, std::string_view prefix) {
  if (prefix.size() > label.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(label[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Records the bounds it is prepainted at (fills its parent).
AnyElement bounds_probe(std::shared_ptr<std::vector<Bounds>> rows, size_t index) {
  return AnyElement(canvas<int>(
                        [rows, index](Bounds b, Window&, App&) {
                          // Grows on demand, as rows report by item index. Separators have no
                          // probe, so their slots keep default bounds.
                          if (rows->size() <= index) rows->resize(index + 1);
                          (*rows)[index] = b;
                          return 0;
                        },
                        [](Bounds, int&, Window&, App&) {})
                        .absolute()
                        .top(px(0))
                        .left(px(0))
                        .size_full());
}

// A row as assistive technology sees it: the highlighted row of the focused
// menu is where the keys go.
AccessNode menu_item_node(const MenuItem& item, bool focused, bool open) {
  AccessNode node;
  node.role = AccessRole::MenuItem;
  node.name = item.label;
  node.disabled = item.disabled;
  node.focused = focused;
  if (item.kind == MenuItem::Kind::Submenu) {
    node.has_popup = true;
    node.expanded = open;
  }
  return node;
}

}  // namespace

Menu::Menu(Context<Menu>& cx, std::vector<MenuItem> items) : items_(std::move(items)), focus_(cx.focus_handle()) {}

bool Menu::contains(Point p, App& app) const {
  if (bounds_->contains(p)) return true;
  // Asks down the open chain, so a press inside a nested submenu counts as inside each menu above
  // it.
  return submenu_ && submenu_->read(app).contains(p, app);
}

void Menu::highlight(std::optional<size_t> row, Window& window, Context<Menu>& cx) {
  if (row == highlighted_) return;
  highlighted_ = row;
  // A submenu stays open only while its own row is highlighted.
  if (submenu_ && row != submenu_row_) close_submenu(window, cx);
  cx.notify();
}

void Menu::move_highlight(int step, Window& window, Context<Menu>& cx) {
  size_t n = items_.size();
  if (n == 0) return;
  // Starts one step before the first candidate. With 5 items and no highlight, going down starts
  // at 4 and reaches (4 + 5 + 1) % 5 = 0; going up starts at 0 and reaches (0 + 5 + 4) % 5 = 4.
  size_t at = highlighted_ ? *highlighted_ : (step > 0 ? n - 1 : 0);
  for (size_t k = 0; k < n; ++k) {
    // Backwards is a step of n - 1 modulo n, which keeps the unsigned index from going below zero.
    // After n steps all items have been tried, so a menu with nothing selectable ends the loop
    // unchanged.
    at = (at + n + static_cast<size_t>(step > 0 ? 1 : n - 1)) % n;
    if (items_[at].selectable()) return highlight(at, window, cx);
  }
}

void Menu::highlight_edge(bool last, Window& window, Context<Menu>& cx) {
  // Cleared directly so that move_highlight starts from the edge rather than from the current row.
  highlighted_.reset();
  move_highlight(last ? -1 : 1, window, cx);
  // Needed when no item is selectable: the highlight was cleared, but highlight() was not called
  // to announce it.
  cx.notify();
}

void Menu::type_ahead(std::string_view typed, Window& window, Context<Menu>& cx) {
  TimePoint now = cx.app().now();
  if (now - typed_at_ > kTypeAheadTimeout) typed_.clear();
  typed_at_ = now;
  // The same letter again steps through the rows that start with it.
  bool repeated = !typed_.empty() && typed_.find_first_not_of(typed) == std::string::npos &&
                  typed.size() == 1;
  // Typing "s" twice keeps the search at "s", while "s" then "a" makes it "sa".
  if (repeated) typed_ = std::string(typed);
  else typed_ += typed;
  // A new search starts after the highlight; a growing one may stay on it.
  size_t n = items_.size();
  bool fresh = typed_.size() == typed.size();
  // "s" with row 2 highlighted looks from row 3 on and wraps round to row 2 last. Growing to "sa"
  // looks from row 2 itself, so the highlight stays if that row still matches.
  size_t start = highlighted_ ? (*highlighted_ + (fresh ? 1 : 0)) % n : 0;
  for (size_t k = 0; k < n; ++k) {
    size_t at = (start + k) % n;
    if (items_[at].selectable() && starts_with_ignoring_case(items_[at].label, typed_)) return highlight(at, window, cx);
  }
}

void Menu::confirm(Window& window, Context<Menu>& cx) {
  if (!highlighted_) return;
  MenuItem& item = items_[*highlighted_];
  if (!item.selectable()) return;
  if (item.kind == MenuItem::Kind::Submenu) return open_submenu(true, window, cx);
  // Stored before dismissing, because the parent reads it from this menu when it handles the
  // dismissal.
  chosen_ = item.on_select;
  // A submenu hands its choice to the menu that opened it, so that the
  // whole chain closes before the entry's action runs.
  dismiss(true, window, cx);
  if (!is_submenu_) run_chosen(window, cx);
}

void Menu::run_chosen(Window& window, Context<Menu>& cx) {
  auto f = std::move(chosen_);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly to keep the
  // action from running again.
  chosen_ = nullptr;
  if (!f) return;
  WindowId id = window.id();
  // Runs after the current update. The window is carried by id and looked up then, since it may
  // have closed in the meantime.
  cx.defer([f, id](App& app) {
    if (Window* w = app.window(id)) f(*w, app);
  });
}

void Menu::dismiss(bool chosen, Window&, Context<Menu>& cx) {
  // Several paths can end a menu, so this guard makes it announce its dismissal only once.
  if (dismissed_) return;
  dismissed_ = true;
  // The subscription goes before the submenu it listens to, so this menu hears nothing more from
  // it.
  submenu_sub_ = Subscription();
  submenu_.reset();
  cx.emit(MenuDismissed{chosen});
}

void Menu::open_submenu(bool take_focus, Window& window, Context<Menu>& cx) {
  if (!highlighted_ || items_[*highlighted_].kind != MenuItem::Kind::Submenu || !items_[*highlighted_].selectable())
    return;
  // A submenu already open for this row is kept: after the pointer has opened it, the right key
  // only moves the focus into it.
  if (submenu_row_ != highlighted_ || !submenu_) {
    submenu_row_ = highlighted_;
    auto items = items_[*highlighted_].submenu;
    submenu_ = cx.app().template new_entity<Menu>([&](Context<Menu>& c) { return Menu(c, std::move(items)); });
    submenu_sub_ = cx.template subscribe<MenuDismissed>(
        *submenu_, [](Menu& self, const Entity<Menu>& sub, const MenuDismissed& e, Context<Menu>& cx) {
          // Must be read before the submenu is released below.
          if (e.chosen) self.chosen_ = sub.read(cx.app()).chosen_;
          self.submenu_sub_ = Subscription();
          self.submenu_.reset();
          self.submenu_row_.reset();
          cx.notify();
          Window* w = cx.app().window(self.window_id_);
          if (!w) return;
          // Closed without a choice, as by Escape or Left, the submenu hands the keyboard back to
          // this menu.
          if (!e.chosen) return w->focus(self.focus_);
          // A choice closes this level too. If this menu is itself a submenu, its own event passes
          // the action one level further up; otherwise the action runs here.
          self.dismiss(true, *w, cx);
          if (!self.is_submenu_) self.run_chosen(*w, cx);
        });
    submenu_->update(cx.app(), [](Menu& m, Context<Menu>&) { m.is_submenu_ = true; });
  }
  if (take_focus) {
    submenu_->update(cx.app(), [&](Menu& m, Context<Menu>& c) {
      // Opened by key, the submenu starts with a highlighted row; opened by pointer, it has
      // neither highlight nor focus until it gets them.
      if (!m.highlighted_) m.move_highlight(1, window, c);
      window.focus(m.focus_);
    });
  }
  cx.notify();
}

void Menu::close_submenu(Window&, Context<Menu>& cx) {
  submenu_sub_ = Subscription();
  submenu_.reset();
  submenu_row_.reset();
  cx.notify();
}

void Menu::key_down(const KeyDownEvent& e, Window& window, Context<Menu>& cx) {
  const Keystroke& k = e.keystroke;
  const std::string& key = k.key;
  bool plain = !k.modifiers.control && !k.modifiers.platform && !k.modifiers.alt;
  // Shortcuts with these modifiers are left to other handlers. Shift is not checked, so capital
  // letters still reach type-ahead.
  if (!plain) return;
  if (key == "down") move_highlight(1, window, cx);
  else if (key == "up") move_highlight(-1, window, cx);
  else if (key == "home" || key == "pageup") highlight_edge(false, window, cx);
  else if (key == "end" || key == "pagedown") highlight_edge(true, window, cx);
  else if (key == "enter" || key == "space") confirm(window, cx);
  else if (key == "right") open_submenu(true, window, cx);
  else if (key == "escape" || key == "left") {
    // Left closes only a submenu; a top-level menu stays.
    if (key == "left" && !is_submenu_) return;
    // Closes this level alone; in a submenu the parent's subscription takes the focus back.
    dismiss(false, window, cx);
  } else if (k.key_char && !k.key_char->empty() && static_cast<unsigned char>((*k.key_char)[0]) > 0x20) {
    type_ahead(*k.key_char, window, cx);
  } else {
    return;
  }
  // Reached only by keys the menu uses, even when they changed nothing; the others have returned
  // above.
  cx.stop_propagation();
}

AnyElement Menu::render(Window& window, Context<Menu>& cx) {
  // Kept for the submenu subscription, whose callback is given no window.
  window_id_ = window.id();
  auto whole = bounds_;
  auto rows = row_bounds_;
  Div menu = div()
                 .id(ElementId("menu", cx.entity_id()))
                 .track_focus(focus_)
                 .key_context("Menu")
                 .occlude()
                 .relative()
                 .flex_col()
                 .w(px(kMenuWidth))
                 .py(px(4))
                 .bg(rgb(0xffffff))
                 .border(1)
                 .border_color(rgb(0xc8c8c8))
                 .rounded(6)
                 .shadow(BoxShadow{rgba(0x00000040), {0, 2}, 8, 0})
                 .text_size(13)
                 .text_color(rgb(0x202020))
                 .accessibility(AccessRole::Menu, "")
                 .on_key_down(cx.listener(&Menu::key_down))
                 .on_mouse_down_out(cx.listener([](Menu& self, const MouseDownEvent& e, Window& w, Context<Menu>& cx) {
                   // The top menu decides for the whole chain of submenus.
                   if (self.is_submenu_ || self.contains(e.position, cx.app())) return;
                   self.dismiss(false, w, cx);
                 }))
                 .child(AnyElement(canvas<int>([whole](Bounds b, Window&, App&) { *whole = b; return 0; },
                                               [](Bounds, int&, Window&, App&) {})
                                       .absolute()
                                       .top(px(0))
                                       .left(px(0))
                                       .size_full()));
  for (size_t i = 0; i < items_.size(); ++i) {
    const MenuItem& item = items_[i];
    if (item.kind == MenuItem::Kind::Separator) {
      menu = std::move(menu).child(AnyElement(div().id(ElementId("menu-separator", i)).h(px(1)).my(px(4)).bg(rgb(0xe0e0e0))));
      continue;
    }
    bool lit = highlighted_ == i;
    Div row = div()
                  .id(ElementId("menu-item", i))
                  .relative()
                  .flex_row()
                  .items_center()
                  .h(px(kRowHeight))
                  .px_(px(12))
                  .gap(px(16))
                  .accessibility(menu_item_node(item, lit && focus_.is_focused(window), submenu_ && submenu_row_ == i))
                  .child(bounds_probe(rows, i))
                  .child(AnyElement(text(item.label).flex_1().whitespace_nowrap().text_ellipsis()));
    if (lit) row = std::move(row).bg(rgb(0x2f6fde)).text_color(rgb(0xffffff));
    if (item.disabled) row = std::move(row).text_color(rgb(0xa0a0a0));
    if (!item.shortcut.empty())
      row = std::move(row).child(AnyElement(text(item.shortcut).text_color(lit ? rgb(0xffffff) : rgb(0x808080))));
    if (item.kind == MenuItem::Kind::Submenu) row = std::move(row).child(AnyElement(text("\u203a")));
    if (item.selectable()) {
      row = std::move(row)
                .on_mouse_move(cx.listener([i](Menu& self, const MouseMoveEvent& e, Window& w, Context<Menu>& cx) {
                  // The move is checked against the bounds recorded for this row, which may not
                  // exist before the first prepaint.
                  if (i >= self.row_bounds_->size() || !(*self.row_bounds_)[i].contains(e.position)) return;
                  // Moves within the highlighted row do nothing, so a submenu closed by key does
                  // not reopen while the pointer rests there.
                  if (self.highlighted_ == i) return;
                  self.highlight(i, w, cx);
                  if (self.items_[i].kind == MenuItem::Kind::Submenu) self.open_submenu(false, w, cx);
                }))
                .on_click(cx.listener([i](Menu& self, const ClickEvent&, Window& w, Context<Menu>& cx) {
                  // A click may come without a move before it, so the row is highlighted first;
                  // confirm acts on the highlight.
                  self.highlight(i, w, cx);
                  self.confirm(w, cx);
                }));
    }
    menu = std::move(menu).child(AnyElement(std::move(row)));
  }
  // The anchor is the row's last recorded bounds, so a submenu appears only once its row has been
  // prepainted. Deferring it lets it draw over the menu.
  if (submenu_ && submenu_row_ && *submenu_row_ < rows->size()) {
    Bounds anchor = (*rows)[*submenu_row_];
    menu = std::move(menu).child(AnyElement(
        deferred(AnyElement(anchored().anchor(anchor, PopoverSide::Right, -4).child(view(*submenu_))), 1)));
  }
  return AnyElement(std::move(menu));
}

}  // namespace platform::ui

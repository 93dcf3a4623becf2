// Popover placement, menus, focus scopes and traps, modal windows.
#include <gtest/gtest.h>

#include "platform/ui/menu.h"
#include "platform/ui/popover.h"
#include "platform/ui/test/test_app.h"

namespace platform::ui {
namespace {

using test::TestApp;

// Each case gives an anchor and a wished side, and checks both the bounds and the side that was
// really used, since a flip changes both. The size of the menu stays 200 by 150 throughout, so
// only the origin moves.
TEST(Popover, FlipsAndShiftsToStayInsideTheWindow) {
  const Size window{800, 600}, menu{200, 150};
  const Bounds button{{100, 100}, {80, 24}};
  struct Case {
    const char* name;
    Bounds anchor;
    PopoverSide side;
    Bounds expected;
    PopoverSide placed;
  };
  // For the button, Below gives y 100 + 24 = 124 and Above would give 100 - 150 = -50, which
  // leaves the window. At y 500 the menu would end at 524 + 150 = 674, past 600, so it goes to 500
  // - 150 = 350. On the cross axis there is no flip but a shift: from x 700 the menu would reach
  // 900, so its right edge meets the anchor's at 780 and it starts at 580. A submenu row at y 580
  // moves its menu up to 600 - 150 = 450 in the same way.
  const Case cases[] = {
      {"room below", button, PopoverSide::Below, {{100, 124}, menu}, PopoverSide::Below},
      {"room above", button, PopoverSide::Above, {{100, 124}, menu}, PopoverSide::Below},  // 100 px above: flips
      {"bottom edge flips up", {{100, 500}, {80, 24}}, PopoverSide::Below, {{100, 350}, menu}, PopoverSide::Above},
      {"right edge aligns ends", {{700, 100}, {80, 24}}, PopoverSide::Below, {{580, 124}, menu}, PopoverSide::Below},
      {"pointer at bottom right opens up-left", {{790, 590}, {0, 0}}, PopoverSide::Below, {{590, 440}, menu},
       PopoverSide::Above},
      {"pointer at top left", {{0, 0}, {0, 0}}, PopoverSide::Below, {{0, 0}, menu}, PopoverSide::Below},
      {"pointer at left edge, bottom", {{5, 595}, {0, 0}}, PopoverSide::Below, {{5, 445}, menu}, PopoverSide::Above},
      {"submenu right", {{300, 200}, {220, 26}}, PopoverSide::Right, {{520, 200}, menu}, PopoverSide::Right},
      {"submenu flips left", {{500, 200}, {220, 26}}, PopoverSide::Right, {{300, 200}, menu}, PopoverSide::Left},
      {"submenu at bottom shifts up", {{300, 580}, {220, 20}}, PopoverSide::Right, {{520, 450}, menu},
       PopoverSide::Right},
      {"no room either side: more room wins, clamped", {{0, 250}, {800, 100}}, PopoverSide::Below,
       {{0, 350}, menu}, PopoverSide::Below},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopoverPlacement p = place_popover(c.anchor, menu, window, c.side);
    EXPECT_EQ(p.bounds, c.expected);
    EXPECT_EQ(p.side, c.placed);
  }
  // Larger than the window: pinned to the top-left corner.
  EXPECT_EQ(place_popover({{400, 300}, {0, 0}}, {900, 700}, window, PopoverSide::Below).bounds.origin, (Point{0, 0}));
}

// The element is given no size for its placement, so it has to use the one its child is laid out
// with. For a 50 by 30 child at the pointer (790, 590), both axes overflow and the origin becomes
// (790 - 50, 590 - 30) = (740, 560).
TEST(Popover, AnchoredElementUsesThePlacement) {
  TestApp app;
  auto win = app.open_window_with<test::Host>([](Window&, App& a) {
    return a.new_entity<test::Host>([](Context<test::Host>&) {
      test::Host h;
      h.build = [](Window&, App&) {
        return AnyElement(anchored().anchor({{790, 590}, {0, 0}}).child(div().id("menu").w(px(50)).h(px(30))));
      };
      return h;
    });
  });
  EXPECT_EQ(win.bounds("menu"), (Bounds{{740, 560}, {50, 30}}));
}

// A window that opens a menu at a point and logs what happens.
struct MenuHost {
  FocusHandle field;
  // Holds a value exactly while the menu is open: open() fills it, the dismissal handler empties
  // it, and render() draws the menu only if it is set. The tests read it to learn whether the menu
  // has closed.
  std::optional<Entity<Menu>> menu;
  // Kept as a member so that the dismissal handler outlives open(); it is replaced or released
  // together with the menu it listens to.
  Subscription sub;
  // Entry actions and dismissals share this one list, so its order shows which of them ran first.
  // It is not cleared when the menu is opened again.
  std::vector<std::string> log;
  // Used as an anchor of zero size, so the menu's top-left corner lands exactly here as long as
  // the menu fits below and to the right.
  Point at{10, 10};
  explicit MenuHost(Context<MenuHost>& cx) : field(cx.focus_handle()) {}

  // The tests address rows by their index in this list: 0 Cut, 1 Copy, 2 Paste (disabled), 3 the
  // separator, 4 Insert, 5 Check. The separator takes an index too, so adding or moving an item
  // shifts the numbers expected in every menu test below.
  void open(Window& w, Context<MenuHost>& cx) {
    // Makes one callback per entry. The name is copied into it, but the host is reached through a
    // plain `this`, so the host must stay at the same address for as long as the menu can run its
    // entries.
    auto pick = [this](std::string name) {
      return [this, name](Window&, App&) { log.push_back(name); };
    };
    std::vector<MenuItem> items;
    items.push_back(MenuItem::entry("Cut", pick("cut")).with_shortcut("Ctrl+X"));
    items.push_back(MenuItem::entry("Copy", pick("copy")));
    items.push_back(MenuItem::entry("Paste", pick("paste")).disable());
    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::sub("Insert", {MenuItem::entry("Table", pick("table")), MenuItem::entry("Code", pick("code"))}));
    items.push_back(MenuItem::entry("Check", pick("check")));
    // The builder takes `items` by reference and moves out of it, so it has to run before open()
    // returns, and not more than once.
    menu = cx.app().new_entity<Menu>([&](Context<Menu>& c) { return Menu(c, std::move(items)); });
    sub = cx.subscribe<MenuDismissed>(*menu, [](MenuHost& self, const Entity<Menu>&, const MenuDismissed& e,
                                                Context<MenuHost>& cx) {
      self.log.push_back(e.chosen ? "closed chosen" : "closed");
      self.menu.reset();
      self.sub = Subscription();
      cx.notify();
    });
    // Without the focus the key presses of the tests would not reach the menu, as nothing clicks
    // on it first.
    menu->update(cx.app(), [&](Menu& m, Context<Menu>&) { w.focus(m.focus_handle()); });
    cx.notify();
  }

  AnyElement render(Window&, Context<MenuHost>&) {
    Div root = div().size_full().child(AnyElement(div().id("field").track_focus(field).w(px(100)).h(px(20))));
    if (menu)
      root = std::move(root).child(AnyElement(deferred(AnyElement(anchored().anchor({at, {0, 0}}).child(view(*menu))))));
    return AnyElement(std::move(root));
  }
};

// Gives nullopt both when the menu is closed and when it is open with no row highlighted, so a
// test that must tell these apart has to look at `menu` itself.
std::optional<size_t> highlighted(test::TestWindow<MenuHost>& win, TestApp& app) {
  auto& m = win.root(app).menu;
  return m ? m->read(app).highlighted() : std::nullopt;
}

TEST(MenuView, KeyboardNavigationSkipsSeparatorsAndDisabledRows) {
  TestApp app;
  auto win = app.open_window<MenuHost>();
  win.update([](MenuHost& h, Window& w, Context<MenuHost>& cx) { h.open(w, cx); });
  struct Step {
    const char* keys;
    std::optional<size_t> row;
  };
  // The rows build on each other, as the highlight carries over from one step to the next. "end"
  // leaves it on row 5, so the first "c" wraps round to Cut (0); the next ones find Copy (1) and
  // then Check (5), passing over Paste and Insert.
  const Step steps[] = {
      {"down", 0},  {"down", 1}, {"down", 4},  // over the disabled row and the separator
      {"down", 5},  {"down", 0},               // wraps
      {"up", 5},    {"home", 0}, {"end", 5},
      {"c", 0},     {"c", 1},                  // type-ahead: the next row starting with "c", again and again
      {"c", 5},     {"i", 5},                  // a new letter within the timeout: "ci" matches none
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    win.keystrokes(s.keys);
    EXPECT_EQ(highlighted(win, app), s.row);
  }
  // One millisecond past the timeout the typed "ci" is forgotten, so the next "i" starts a new
  // search and finds Insert, row 4.
  app.advance_clock(kTypeAheadTimeout + std::chrono::milliseconds(1));
  win.keystrokes("i");
  EXPECT_EQ(highlighted(win, app), 4u);
  // Right opens the submenu, focused on its first row; Left closes it.
  win.keystrokes("right");
  // The submenu is a menu entity of its own, with its own highlight and focus handle. Keys go to
  // whichever of the two has the focus, which is why the focus is checked along with the highlight
  // after both Right and Left.
  auto sub = win.root(app).menu->read(app).submenu();
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(sub->read(app).highlighted(), 0u);
  EXPECT_TRUE(sub->read(app).focus_handle().is_focused(win.window()));
  win.keystrokes("left");
  EXPECT_FALSE(win.root(app).menu->read(app).submenu().has_value());
  EXPECT_TRUE(win.root(app).menu->read(app).focus_handle().is_focused(win.window()));
  // Into the submenu again and choose its second entry: both menus close.
  win.keystrokes("right down enter");
  // Right highlights Table, Down moves to Code, and Enter chooses it. The order of the log
  // matters: the host hears of the dismissal before the entry's action runs, so an action finds
  // the menu already gone.
  EXPECT_EQ(win.root(app).log, (std::vector<std::string>{"closed chosen", "code"}));
  EXPECT_FALSE(win.root(app).menu.has_value());
}

TEST(MenuView, AssistiveTechnologyFollowsTheHighlightedRow) {
  TestApp app;
  auto win = app.open_window<MenuHost>();
  win.update([](MenuHost& h, Window& w, Context<MenuHost>& cx) { h.open(w, cx); });
  const AccessNode* menu = win.window().focused_access_node();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->role, AccessRole::Menu);  // nothing highlighted yet: the menu itself
  const AccessNode* paste = test::find_node(win.window().access_tree(), AccessRole::MenuItem, "Paste");
  ASSERT_TRUE(paste);
  // A disabled row is skipped by the arrow keys but still has to be listed in the access tree,
  // marked as disabled.
  EXPECT_TRUE(paste->disabled);
  struct Step {
    const char* keys;
    const char* focused;
    std::optional<bool> insert_open;
  };
  // From Cut, two presses of Down pass Copy and land on Insert, skipping Paste and the separator.
  // Right moves the focus on to the submenu's first row while Insert reports itself expanded; Left
  // undoes both.
  const Step steps[] = {{"down", "Cut", false}, {"down down", "Insert", false}, {"right", "Table", true},
                        {"left", "Insert", false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    // Cleared before the keys are sent, so that a focus event left from an earlier step cannot
    // satisfy this one.
    win.native().access_events.clear();
    win.keystrokes(s.keys);
    const AccessNode* row = win.window().focused_access_node();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role, AccessRole::MenuItem);
    EXPECT_EQ(row->name, s.focused);
    // The last focus event names the row (each key press drew a frame).
    std::optional<AccessNodeId> told;
    // Later events overwrite earlier ones, so `told` ends as the last focus event. It stays empty
    // if there was none, and the comparison with the row's id then fails.
    for (const AccessEvent& e : win.native().access_events)
      if (e.kind == AccessEventKind::Focus) told = e.node;
    EXPECT_EQ(told, row->id);
    const AccessNode* insert = test::find_node(win.window().access_tree(), AccessRole::MenuItem, "Insert");
    ASSERT_TRUE(insert);
    EXPECT_TRUE(insert->has_popup);
    EXPECT_EQ(insert->expanded, s.insert_open);
  }
}

// One host goes through three openings and its log keeps growing, so each expected list repeats
// the entries of the openings before it.
TEST(MenuView, DismissedByEscapeOrAPressOutsideButNotInside) {
  TestApp app;
  auto win = app.open_window<MenuHost>();
  win.update([](MenuHost& h, Window& w, Context<MenuHost>& cx) { h.open(w, cx); });
  win.keystrokes("escape");
  EXPECT_EQ(win.root(app).log, (std::vector<std::string>{"closed"}));

  win.update([](MenuHost& h, Window& w, Context<MenuHost>& cx) { h.open(w, cx); });
  // A press on a disabled row keeps it open, one on an entry chooses it.
  win.click("menu-item#2");
  EXPECT_TRUE(win.root(app).menu.has_value());
  // The menu opens near (10, 10), so this point is well clear of it and counts as a press outside.
  win.click_at({700, 500});
  EXPECT_EQ(win.root(app).log, (std::vector<std::string>{"closed", "closed"}));
  EXPECT_FALSE(win.root(app).menu.has_value());

  win.update([](MenuHost& h, Window& w, Context<MenuHost>& cx) { h.open(w, cx); });
  win.click("menu-item#1");
  EXPECT_EQ(win.root(app).log, (std::vector<std::string>{"closed", "closed", "closed chosen", "copy"}));
}

TEST(MenuView, HoverOpensASubmenuAndAPressInsideItKeepsTheChain) {
  TestApp app;
  auto win = app.open_window<MenuHost>();
  win.update([](MenuHost& h, Window& w, Context<MenuHost>& cx) { h.open(w, cx); });
  win.hover("menu-item#4");
  app.run_until_parked();
  // Only the pointer has moved so far; no key was pressed and no row was clicked.
  auto sub = win.root(app).menu->read(app).submenu();
  ASSERT_TRUE(sub.has_value());
  // The submenu sits right of its row.
  auto row = win.bounds("menu-item#4"), first = win.bounds("menu-item#0");
  ASSERT_TRUE(row && first);
  // The entity id in the name tells the submenu's element from that of the main menu. Its left
  // edge lies 4 px inside the row's right edge, so the two overlap slightly, and their tops are
  // level.
  EXPECT_EQ(win.bounds("menu#" + std::to_string(sub->entity_id()))->origin,
            (Point{row->right() - 4, row->top()}));
  EXPECT_EQ(first->origin.y, 15);  // the main menu opens below the point (1 px border, 4 px padding)
  // The path picks row 1 of the submenu, since the main menu has a "menu-item#1" as well. The
  // press falls outside the main menu's own box, yet it must not count as a press outside: the log
  // shows a single dismissal, with an entry chosen.
  win.click("menu#" + std::to_string(sub->entity_id()) + "/menu-item#1");
  EXPECT_EQ(win.root(app).log, (std::vector<std::string>{"closed chosen", "code"}));
}

// ---- Focus scopes and traps ----

struct DialogHost {
  std::vector<FocusHandle> page, card;
  // Both flags are read only by render(), so a test that sets one must also call cx.notify() for
  // it to take effect.
  bool dialog = false;
  bool scoped = false;  // a scope around the last two page fields
  explicit DialogHost(Context<DialogHost>& cx) {
    // The handles are made once here and not in render(), so a field keeps its identity, and with
    // it the focus, from frame to frame.
    for (int i = 0; i < 4; ++i) page.push_back(cx.focus_handle());
    for (int i = 0; i < 3; ++i) card.push_back(cx.focus_handle());
  }
  AnyElement render(Window&, Context<DialogHost>&) {
    Div root = div().size_full().flex_col();
    Div group = div().id("group").flex_col();
    for (size_t i = 0; i < page.size(); ++i) {
      Div d = div().id(ElementId("page", i)).track_focus(page[i]).w(px(40)).h(px(20));
      // The last two fields sit in the group whether or not it is a scope, so `scoped` changes how
      // focus moves but not the layout.
      if (i >= 2) group = std::move(group).child(AnyElement(std::move(d)));
      else root = std::move(root).child(AnyElement(std::move(d)));
    }
    if (scoped) group = std::move(group).focus_scope();
    root = std::move(root).child(AnyElement(std::move(group)));
    if (dialog) {
      // The card lies at (200, 200), clear of the page fields, which fill a column 40 px wide and
      // 80 px high in the corner. A click on a page field therefore does not hit the card, and
      // only the trap can keep the focus from moving there.
      Div c = div().id("card").focus_trap().flex_col().absolute().top(px(200)).left(px(200)).occlude();
      for (size_t i = 0; i < card.size(); ++i)
        c = std::move(c).child(AnyElement(div().id(ElementId("card", i)).track_focus(card[i]).w(px(40)).h(px(20))));
      root = std::move(root).child(AnyElement(std::move(c)));
    }
    return AnyElement(std::move(root));
  }
};

// Gives "none" if no field of this host has the focus.
std::string focused_name(test::TestWindow<DialogHost>& win, TestApp& app) {
  const DialogHost& h = win.root(app);
  for (size_t i = 0; i < h.page.size(); ++i)
    if (h.page[i].is_focused(win.window())) return "page" + std::to_string(i);
  for (size_t i = 0; i < h.card.size(); ++i)
    if (h.card[i].is_focused(win.window())) return "card" + std::to_string(i);
  return "none";
}

void step(test::TestWindow<DialogHost>& win, bool forward) {
  win.update([forward](DialogHost&, Window& w, Context<DialogHost>&) { forward ? w.focus_next() : w.focus_prev(); });
}

TEST(FocusScope, TabStepsWithinTheScopeOfTheFocus) {
  TestApp app;
  auto win = app.open_window<DialogHost>();
  win.update([](DialogHost& h, Window&, Context<DialogHost>& cx) { h.scoped = true; cx.notify(); });
  win.click("page#0");
  // Outside the scope the whole window is walked; stepping into the scope
  // keeps Tab inside it.
  const char* outside[] = {"page1", "page2", "page3", "page2"};
  // Page2 lies in the scope, so the step that reaches it changes the rule: after page3 the walk
  // wraps to page2, not to page0.
  for (const char* expected : outside) {
    step(win, true);
    EXPECT_EQ(focused_name(win, app), expected);
  }
  win.click("page#3");
  const char* inside[] = {"page2", "page3", "page2"};
  for (const char* expected : inside) {
    step(win, true);
    EXPECT_EQ(focused_name(win, app), expected);
  }
  // Going backwards wraps at the scope's edge too, from page2 to page3 and not out to page1.
  step(win, false);
  EXPECT_EQ(focused_name(win, app), "page3");
}

TEST(FocusScope, TrapTakesFocusKeepsItAndGivesItBack) {
  TestApp app;
  auto win = app.open_window<DialogHost>();
  // Gives the page a focused field before the dialog opens, so that there is something to give
  // back at the end.
  win.click("page#1");
  // Nothing here asks for focus; the trap has to take it for its first field merely by appearing.
  win.update([](DialogHost& h, Window&, Context<DialogHost>& cx) { h.dialog = true; cx.notify(); });
  EXPECT_TRUE(win.window().has_focus_trap());
  EXPECT_EQ(focused_name(win, app), "card0");
  struct Step {
    bool forward;
    const char* expected;
  };
  // Starts from card0 and wraps in both directions. It ends on card1, which is the field the press
  // on the page below must leave focused.
  const Step cycle[] = {{true, "card1"}, {true, "card2"}, {true, "card0"}, {false, "card2"}, {false, "card1"}};
  for (const Step& s : cycle) {
    step(win, s.forward);
    EXPECT_EQ(focused_name(win, app), s.expected);
  }
  // A press on the page behind does not move focus out.
  win.click("page#2");
  EXPECT_EQ(focused_name(win, app), "card1");
  win.click("card#2");
  EXPECT_EQ(focused_name(win, app), "card2");
  // Closing gives focus back to the field that had it.
  win.update([](DialogHost& h, Window&, Context<DialogHost>& cx) { h.dialog = false; cx.notify(); });
  app.run_until_parked();
  // The focus returns to page1, which had it before the dialog opened, and not to page2, which was
  // pressed while the trap was active.
  EXPECT_EQ(focused_name(win, app), "page1");
  EXPECT_FALSE(win.window().has_focus_trap());
}

TEST(ModalWindow, TakesTheParentsInputUntilItCloses) {
  TestApp app;
  auto parent = app.open_window<DialogHost>();
  WindowOptions o;
  o.bounds = {{0, 0}, {300, 200}};
  o.parent = parent.id();
  o.modal = true;
  // Opened through the app itself, as the parent and the modal flag have to be passed in the
  // window options.
  auto modal = app.app().open_window<DialogHost>(o, [](Window&, App& a) {
    return a.new_entity<DialogHost>([](Context<DialogHost>& cx) { return DialogHost(cx); });
  });
  app.run_until_parked();
  EXPECT_TRUE(parent.window().blocked_by_modal());
  parent.click("page#0");
  // The parent had no focus before the click either, so "none" shows that the click was swallowed.
  // The same click after the modal has closed focuses page0, which proves that it does hit the
  // field.
  EXPECT_EQ(focused_name(parent, app), "none");
  ASSERT_TRUE(app.app().request_close(modal.id()));
  app.run_until_parked();
  EXPECT_FALSE(parent.window().blocked_by_modal());
  parent.click("page#0");
  EXPECT_EQ(focused_name(parent, app), "page0");
}

}  // namespace
}  // namespace platform::ui

/*
 * Drives the two virtual lists in test windows: one with rows of equal height, whose positions
 * follow from arithmetic, and one that measures rows as they come into view. Tests change a list's
 * state inside a window update and notify the view, then read back offsets, visible ranges and row
 * bounds. Row builders count their calls or give heights that repeat every three rows, so expected
 * positions can be worked out by hand. The last test opens one window with cached row views and
 * one with fresh ones and requires both to produce the same frame after each step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/ui/test/test_app.h"

namespace platform::ui {
namespace {

using test::AnyTestWindow;
using test::TestApp;

struct Rows {
  UniformListScrollHandle scroll;
  // Adds up over all frames, which lets the test bound the total work and not just that of one
  // frame.
  int rendered = 0;
  AnyElement render(Window&, Context<Rows>&) {
    return div().size_full().child(
        uniform_list("rows", 1000,
                     [this](size_t start, size_t end, Window&, App&) {
                       std::vector<AnyElement> out;
                       for (size_t i = start; i < end; ++i) {
                         ++rendered;
                         // Built from the name and the index, this id is what "row#4" finds in the
                         // window.
                         out.push_back(div().id(ElementId("row", i)).h(px(20)));
                       }
                       return out;
                     })
            .track_scroll(scroll)
            .w(px(200))
            .h(px(100)));
  }
};

TEST(UniformList, RendersOnlyTheVisibleRows) {
  TestApp t;
  auto win = t.open_window<Rows>();
  // Half-open range: 100 px of 20 px rows show rows 0 to 4.
  EXPECT_EQ(win.root().scroll.visible_range(), (std::pair<size_t, size_t>{0, 5}));
  EXPECT_EQ(win.bounds("row#4"), (Bounds{{0, 80}, {200, 20}}));
  struct Step {
    std::function<void(UniformListScrollHandle&)> act;
    float wheel;
    float offset;
    std::pair<size_t, size_t> visible;
  };
  // Offsets are negative when scrolled down. After -50 px, row 2 (40 to 60) and row 7 (140 to 160)
  // are both partly visible, so the range is 2 to 8. Row 999 without a strategy ends up at the
  // bottom: 20000 - 100 = 19900. Centring row 10, whose middle is at 210, gives 210 - 50 = 160.
  // The large upward wheel step stops at 0.
  const Step steps[] = {
      {{}, -50, -50, {2, 8}},
      {[](auto& s) { s.scroll_to_item(500, ScrollStrategy::Top); }, 0, -10000, {500, 505}},
      {[](auto& s) { s.scroll_to_item(999); }, 0, -19900, {995, 1000}},
      {[](auto& s) { s.scroll_to_item(10, ScrollStrategy::Center); }, 0, -160, {8, 13}},
      {{}, 10000, 0, {0, 5}},
  };
  for (auto& s : steps) {
    if (s.act)
      win.update([&](Rows& r, Window&, Context<Rows>& cx) {
        s.act(r.scroll);
        // Changing the handle does not itself mark the view as changed; the notify asks for the
        // frame that applies the scroll.
        cx.notify();
      });
    if (s.wheel != 0) win.scroll_wheel({50, 50}, {0, s.wheel});
    EXPECT_EQ(win.root().scroll.offset(), s.offset);
    EXPECT_EQ(win.root().scroll.visible_range(), s.visible);
  }
  // A few frames of five or six rows each stay far below this, while a single pass over all 1000
  // rows would exceed it.
  EXPECT_LT(win.root().rendered, 200);
}

struct Feed {
  ListState state;
  // One handle per row, but the list knows none of them until a splice passes them in.
  std::vector<FocusHandle> focus;
  explicit Feed(Context<Feed>& cx)
      : state(30, ListAlignment::Top, 0, [](size_t ix, Window&, App&) {
          // Heights run 10, 20, 30 px and repeat, so three rows take 60 px.
          return AnyElement(div().id(ElementId("item", ix)).h(px(static_cast<float>(ix % 3 + 1) * 10)));
        }) {
    for (int i = 0; i < 30; ++i) focus.push_back(cx.focus_handle());
  }
  AnyElement render(Window&, Context<Feed>&) { return div().size_full().child(list(state).w(px(100)).h(px(100))); }
};

TEST(MeasuredList, ScrollsSplicesAndKeepsTheFocusedRow) {
  TestApp t;
  auto win = t.open_window<Feed>();
  // root() gives read-only access; the cast yields a mutable reference to the same state the view
  // renders from.
  auto& state = const_cast<ListState&>(win.root().state);
  EXPECT_EQ(state.bounds_for_item(0), (Bounds{{0, 0}, {100, 10}}));
  EXPECT_EQ(state.item_height(1), 20.f);
  EXPECT_FALSE(state.bounds_for_item(8));  // 10+20+30+10+20+30 = 120 > 100
  win.scroll_wheel({50, 50}, {0, -35});
  // The scroll position is a row and an offset into it: 35 px pass rows 0 and 1 (30 px) and stop 5
  // px into row 2.
  EXPECT_EQ(state.logical_scroll_top(), (ListOffset{2, 5}));
  EXPECT_EQ(state.bounds_for_item(2)->origin.y, -5);
  EXPECT_EQ(win.bounds("item#2")->origin.y, -5);

  // Two rows inserted above keep the same row at the top.
  win.update([](Feed& f, Window&, Context<Feed>& cx) {
    // Replaces the empty range at 0 with two rows, which shifts the row at the top from index 2 to
    // 4 and keeps its 5 px offset.
    f.state.splice(0, 0, 2);
    cx.notify();
  });
  EXPECT_EQ(state.item_count(), 32u);
  EXPECT_EQ(state.logical_scroll_top(), (ListOffset{4, 5}));

  // Scrolling past the end stops with the last row at the bottom.
  for (int i = 0; i < 20; ++i) win.scroll_wheel({50, 50}, {0, -200});
  Bounds last = *state.bounds_for_item(31);
  EXPECT_EQ(last.bottom(), 100);

  // A focused row stays laid out when scrolled away.
  win.update([](Feed& f, Window& w, Context<Feed>& cx) {
    f.state.reset(30);
    // Replaces all rows by as many new ones, this time with their focus handles, so that the list
    // can tell which row holds the focus.
    f.state.splice(0, 30, 30, f.focus);
    f.focus[29].focus(w);
    cx.notify();
  });
  EXPECT_EQ(state.logical_scroll_top(), (ListOffset{0, 0}));
  EXPECT_TRUE(state.bounds_for_item(29));
  win.update([](Feed& f, Window&, Context<Feed>& cx) {
    // Row 20 lies below the viewport, so it is revealed at the bottom edge, not at the top.
    f.state.scroll_to_reveal_item(20);
    cx.notify();
  });
  Bounds revealed = *state.bounds_for_item(20);
  EXPECT_EQ(revealed.bottom(), 100);
}

TEST(MeasuredList, AFocusIdFollowsItsRowThroughSplices) {
  TestApp t;
  auto win = t.open_window<Feed>();
  auto& state = const_cast<ListState&>(win.root().state);
  // The rows laid out below the 100 px viewport (only a focused row is).
  auto off_screen = [&] {
    std::vector<size_t> out;
    // Starts at 12 because the first twelve rows take 240 px, well beyond what the viewport shows.
    for (size_t ix = 12; ix < state.item_count(); ++ix)
      if (state.bounds_for_item(ix)) out.push_back(ix);
    return out;
  };
  struct Step {
    const char* what;
    std::function<void(Feed&)> change;
    std::vector<size_t> laid_out;
  };
  // The steps work on one list, so indices depend on those before. Row 20 becomes 23 after three
  // rows are inserted above. Giving one id for two new rows leaves the second without, and 0 means
  // no id. A replaced row loses its id unless the splice supplies it again: the id goes from 15 to
  // 17 as the last of three, then to 16 as the middle one.
  const Step steps[] = {
      {"focus id given to row 20",
       [](Feed& f) { f.state.splice_with_focus_ids(20, 21, 1, {f.focus[29].id()}); },
       {20}},
      {"rows without ids inserted above", [](Feed& f) { f.state.splice(0, 0, 3); }, {23}},
      {"rows with ids past the end", [](Feed& f) { f.state.splice_with_focus_ids(33, 33, 2, {0}); }, {23}},
      {"rows removed below", [](Feed& f) { f.state.splice(24, 35, 0); }, {23}},
      {"the row removed", [](Feed& f) { f.state.splice(22, 24, 1); }, {}},
      {"given again, then every row forgotten",
       [](Feed& f) {
         f.state.splice_with_focus_ids(20, 20, 1, {f.focus[29].id()});
         f.state.reset(30);
       },
       {}},
      {"given to row 15", [](Feed& f) { f.state.splice_with_focus_ids(15, 16, 1, {f.focus[29].id()}); }, {15}},
      {"its row replaced by three, the id on the last",
       [](Feed& f) { f.state.splice_with_focus_ids(15, 16, 3, {0, 0, f.focus[29].id()}); },
       {17}},
      {"the three made anew where they stand, the id on the middle one",
       [](Feed& f) { f.state.splice_with_focus_ids(15, 18, 3, {0, f.focus[29].id()}); },
       {16}},
      {"that row made anew where it stands, without an id", [](Feed& f) { f.state.splice(16, 17, 1); }, {}},
  };
  win.update([](Feed& f, Window& w, Context<Feed>& cx) {
    f.state.reset(30);
    // Focused before a row carries the handle; from then on the row that is given its id is the
    // one kept laid out.
    f.focus[29].focus(w);
    cx.notify();
  });
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    win.update([&](Feed& f, Window&, Context<Feed>& cx) {
      step.change(f);
      cx.notify();
    });
    EXPECT_EQ(off_screen(), step.laid_out);
    for (size_t ix = 12; ix < state.item_count(); ++ix) {
      const bool listed = std::find(step.laid_out.begin(), step.laid_out.end(), ix) != step.laid_out.end();
      // Checks the stored ids as well as the layout, so an id left behind on a wrong row is
      // noticed even if that row is not laid out.
      EXPECT_EQ(state.item_focus_id(ix) != 0, listed) << ix;
    }
  }
}

// 10,000 rows of 10, 20 or 30 px; counts how often each row is rendered.
struct LongFeed {
  // Declared before the list state because that member's initializer copies the pointer. Sharing
  // it lets the row builder count without referring to the view itself.
  std::shared_ptr<std::vector<int>> renders = std::make_shared<std::vector<int>>(10000);
  ListState state{10000, ListAlignment::Top, 0, [r = renders](size_t ix, Window&, App&) {
                    ++(*r)[ix];
                    return AnyElement(div().id(ElementId("item", ix)).h(px(static_cast<float>(ix % 3 + 1) * 10)));
                  }};
  AnyElement render(Window&, Context<LongFeed>&) { return div().size_full().child(list(state).w(px(100)).h(px(100))); }
};

TEST(MeasuredList, RevealingADistantRowMeasuresOnlyTheRowsThatShow) {
  TestApp t;
  auto win = t.open_window<LongFeed>();
  auto& state = const_cast<ListState&>(win.root().state);
  struct Case {
    size_t reveal;
    ListOffset top;
  };
  // Row heights depend on the index modulo 3, so rows 8996 to 9000 are 30, 10, 20, 30 and 10 px.
  const Case cases[] = {
      {9000, {8996, 0}},   // 10 + 30 + 20 + 10 + 30 px fill the 100 px from row 8996
      {9001, {8996, 20}},  // a row further: measured from the top, 20 px more
      {3, {3, 0}},         // above: to the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reveal);
    win.update([&](LongFeed& f, Window&, Context<LongFeed>& cx) {
      f.state.scroll_to_reveal_item(c.reveal);
      cx.notify();
    });
    ASSERT_TRUE(state.bounds_for_item(c.reveal));
    // The last case is revealed from below and so sits at the top, where its bottom is not the
    // viewport's.
    if (c.reveal > 3) {
      EXPECT_EQ(state.bounds_for_item(c.reveal)->bottom(), 100);
    }
    EXPECT_EQ(state.logical_scroll_top(), c.top);
  }
  // The rows between were never rendered to be measured.
  int rendered_rows = 0;
  // Counts distinct rows, not renders, since a visible row may be rendered in several frames.
  for (int n : *win.root().renders) rendered_rows += n > 0;
  EXPECT_LT(rendered_rows, 40);
  // A row that was jumped over has no known height.
  EXPECT_FALSE(state.item_height(5000));
}

// Rows of a measured list that are cached views: a row that did not notify
// keeps its elements and layout, and each frame is the one fresh rows give
// (pixels, element bounds, accessibility), through a change of a row's
// text, hover, focus, a scroll, a resize and a notify of the list's view.
struct Note {
  size_t index = 0;
  std::string text;
  FocusHandle focus;
  AnyElement render(Window&, Context<Note>&) {
    // Hover and focus each get a background of their own, so a cached row that misses either
    // change differs in its pixels.
    return div()
        .id(ElementId("note", index))
        .track_focus(focus)
        .p(px(2))
        .bg(rgb(0xffffff))
        .hover([](Style& s) { s.background = rgb(0x00ff00); })
        .focus_style([](Style& s) { s.background = rgb(0x0000ff); })
        .accessibility(AccessRole::ListItem, text)
        .child(text);
  }
};

using NoteList = std::vector<Entity<Note>>;

struct Notes {
  ListState state;
  // Both windows are built from the same note entities; only the flag decides whether a row is
  // wrapped for reuse or rendered anew.
  Notes(const NoteList& notes, bool cached)
      : state(notes.size(), ListAlignment::Top, 0, [notes, cached](size_t ix, Window&, App&) {
          return cached ? cached_view(notes[ix]) : view(notes[ix]);
        }) {}
  AnyElement render(Window&, Context<Notes>&) { return div().size_full().child(list(state).w_full().h(px(150))); }
};

// The element bounds of a frame by id path below the root view.
std::vector<std::pair<std::string, Bounds>> recorded_below_root(const Window& w) {
  std::vector<std::pair<std::string, Bounds>> out;
  for (const auto& r : w.recorded_elements()) {
    // Searching from index 1 skips the leading slash, so the first path component, which stands
    // for the root view, is cut off: "/a/b" becomes "/b", and a path with nothing below the root
    // becomes empty.
    const size_t slash = r.path.find('/', 1);
    out.emplace_back(slash == std::string::npos ? "" : r.path.substr(slash), r.bounds);
  }
  return out;
}

void expect_same_access(const AccessNode& a, const AccessNode& b) {
  EXPECT_EQ(a.role, b.role);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.bounds, b.bounds) << a.name;
  EXPECT_EQ(a.focused, b.focused) << a.name;
  // Stops this call on a mismatch, since the loop below indexes both lists by the size of the
  // first.
  ASSERT_EQ(a.children.size(), b.children.size()) << a.name;
  for (size_t i = 0; i < a.children.size(); ++i) expect_same_access(a.children[i], b.children[i]);
}

TEST(MeasuredList, CachedRowsGiveTheFrameFreshRowsGive) {
  TestApp t;
  NoteList notes;
  for (size_t i = 0; i < 12; ++i)
    notes.push_back(t.app().new_entity<Note>([i](Context<Note>& cx) {
      return Note{i, i % 3 ? "note " + std::to_string(i) : "a longer note " + std::to_string(i), cx.focus_handle()};
    }));
  auto open = [&](bool cached) {
    return t.open_window_with<Notes>(
        [&](Window&, App& app) { return app.new_entity<Notes>([&](Context<Notes>&) { return Notes(notes, cached); }); },
        {120, 160});
  };
  auto fresh = open(false);
  auto cached = open(true);
  // Sends the same input to both windows and lets pending work finish, so they are compared in the
  // same state.
  auto both = [&](const std::function<void(AnyTestWindow&)>& f) {
    f(fresh);
    f(cached);
    t.run_until_parked();
  };
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // The windows keep their state from step to step, so hover, focus and scroll position add up.
  // The text change is made once, on the shared note, and has to reach both windows; it also
  // changes the row's height if the longer text wraps, which moves the rows after it.
  const Step steps[] = {
      {"open", [] {}},
      {"a row's text grows",
       [&] {
         notes[1].update(t.app(), [](Note& n, Context<Note>& cx) {
           n.text = "a note that wraps";
           cx.notify();
         });
       }},
      {"hover", [&] { both([](AnyTestWindow& w) { w.hover("note#2"); }); }},
      {"focus",
       [&] {
         both([&](AnyTestWindow& w) { notes[3].read(t.app()).focus.focus(w.window()); });
       }},
      {"the list's view notifies",
       [&] {
         for (auto* w : {&fresh, &cached}) w->update([](Notes&, Window&, Context<Notes>& cx) { cx.notify(); });
       }},
      {"scroll", [&] { both([](AnyTestWindow& w) { w.scroll_wheel({50, 50}, {0, -30}); }); }},
      {"resize", [&] { both([](AnyTestWindow& w) { w.resize({90, 160}); }); }},
      {"hover elsewhere", [&] { both([](AnyTestWindow& w) { w.mouse_move({5, 150}); }); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // Steps that change an entity directly do not go through the helper above, so the redraw they
    // cause is awaited here.
    t.run_until_parked();
    // Treats the two scenes as successive frames: no damage means nothing would have to be
    // repainted between them.
    EXPECT_TRUE(scene_damage(fresh.scene(), cached.scene(), fresh.window().viewport_size()).none());
    EXPECT_EQ(recorded_below_root(fresh.window()), recorded_below_root(cached.window()));
    expect_same_access(fresh.window().access_tree(), cached.window().access_tree());
  }
  // The rows that did not notify were reused, not rendered again.
  EXPECT_GT(cached.window().view_reuses(), 0u);
}

}  // namespace
}  // namespace platform::ui

// Cached views keep their layout between frames: what they show still
// follows everything their layout read (their own notifications, views
// inside them, the inherited text style, hover and press styles).
#include <gtest/gtest.h>

#include <utility>

#include "platform/ui/memo.h"
#include "platform/ui/test/test_app.h"

namespace platform::ui {
namespace {

using test::TestApp;

// A label as wide as its text (the test font: 8 px a character at 16 px).
struct Label {
  std::string text = "abcd";
  const char* id = "label";
  int renders = 0;
  AnyElement render(Window&, Context<Label>&) {
    ++renders;
    return div().id(id).child(text);
  }
};

// A box whose hover and press styles change its size, and a cached label
// nested one view deeper.
struct Panel {
  Entity<Label> inner;
  int renders = 0, clicks = 0;
  explicit Panel(Context<Panel>& cx) : inner(cx.app().new_entity<Label>([](Context<Label>&) { return Label{"xy", "inner-label"}; })) {}
  AnyElement render(Window&, Context<Panel>& cx) {
    ++renders;
    return div()
        .flex_col()
        .child(div()
                   .id("grows-on-hover")
                   .w(px(50))
                   .h(px(10))
                   .hover([](Style& s) { s.height = px(30); })
                   .active([](Style& s) { s.width = px(70); })
                   .on_click(cx.listener([](Panel& p, const ClickEvent&, Window&, Context<Panel>&) { ++p.clicks; })))
        .child(div().id("nested").child(cached_view(inner)));
  }
};

// A plain view: placed inside a cached one it still renders every frame.
struct Counter {
  int renders = 0;
  AnyElement render(Window&, Context<Counter>&) {
    ++renders;
    return div().id("counter").w(px(static_cast<float>(renders))).h(px(5));
  }
};

struct Holder {
  Entity<Counter> counter;
  explicit Holder(Context<Holder>& cx) : counter(cx.app().new_entity<Counter>([](Context<Counter>&) { return Counter{}; })) {}
  AnyElement render(Window&, Context<Holder>&) { return div().child(view(counter)); }
};

struct Page {
  Entity<Label> label;
  Entity<Panel> panel;
  Entity<Holder> holder;
  float text_size = 16;
  explicit Page(Context<Page>& cx)
      : label(cx.app().new_entity<Label>([](Context<Label>&) { return Label{}; })),
        panel(cx.app().new_entity<Panel>([](Context<Panel>& c) { return Panel(c); })),
        holder(cx.app().new_entity<Holder>([](Context<Holder>& c) { return Holder(c); })) {}
  AnyElement render(Window&, Context<Page>&) {
    return div()
        .size_full()
        .flex_col()
        .items_start()
        .text_size(text_size)
        .child(cached_view(label))
        .child(cached_view(panel))
        .child(cached_view(holder));
  }
};

TEST(CachedLayout, KeptLayoutFollowsWhatTheViewsRead) {
  TestApp app;
  auto win = app.open_window<Page>();
  auto page = win.root_entity();
  auto label = [&] { return page.read(app.app()).label; };
  auto panel = [&] { return page.read(app.app()).panel; };
  auto width = [&](const char* id) { return win.bounds(id) ? win.bounds(id)->size.width : -1.f; };
  auto height = [&](const char* id) { return win.bounds(id) ? win.bounds(id)->size.height : -1.f; };
  struct Step {
    const char* what;
    std::function<void()> act;
    float label_width, nested_width, box_width, box_height;
    int label_renders, panel_renders;
  };
  const Step steps[] = {
      {"open", [] {}, 32, 16, 50, 10, 1, 1},
      {"page notifies", [&] { win.update([](Page&, Window&, Context<Page>& cx) { cx.notify(); }); }, 32, 16, 50, 10, 1, 1},
      {"label changes",
       [&] {
         label().update(app.app(), [](Label& l, Context<Label>& cx) {
           l.text = "abcdefgh";
           cx.notify();
         });
       },
       64, 16, 50, 10, 2, 1},
      {"nested label changes",
       [&] {
         panel().read(app.app()).inner.update(app.app(), [](Label& l, Context<Label>& cx) {
           l.text = "xyz";
           cx.notify();
         });
       },
       64, 24, 50, 10, 2, 1},
      {"inherited text size",
       [&] {
         win.update([](Page& p, Window&, Context<Page>& cx) {
           p.text_size = 32;
           cx.notify();
         });
       },
       128, 48, 50, 10, 2, 1},
      {"hover", [&] { win.hover("grows-on-hover"); }, 128, 48, 50, 30, 2, 1},
      {"press", [&] { win.mouse_down(win.bounds("grows-on-hover")->center()); }, 128, 48, 70, 30, 2, 1},
      {"release", [&] { win.mouse_up(win.bounds("grows-on-hover")->center()); }, 128, 48, 50, 30, 2, 1},
      {"hover elsewhere", [&] { win.mouse_move({600, 400}); }, 128, 48, 50, 10, 2, 1},
  };
  for (const Step& step : steps) {
    step.act();
    app.run_until_parked();
    EXPECT_EQ(width("label"), step.label_width) << step.what;
    EXPECT_EQ(width("inner-label"), step.nested_width) << step.what;
    EXPECT_EQ(width("grows-on-hover"), step.box_width) << step.what;
    EXPECT_EQ(height("grows-on-hover"), step.box_height) << step.what;
    EXPECT_EQ(label().read(app.app()).renders, step.label_renders) << step.what;
    EXPECT_EQ(panel().read(app.app()).renders, step.panel_renders) << step.what;
  }
  // The press and release were a click on the kept elements.
  EXPECT_EQ(panel().read(app.app()).clicks, 1);
}

TEST(CachedLayout, PlainViewsInsideACachedViewRenderEveryFrame) {
  TestApp app;
  auto win = app.open_window<Page>();
  auto counter = win.root_entity().read(app.app()).holder.read(app.app()).counter;
  const int before = counter.read(app.app()).renders;
  for (int frame = 0; frame < 3; ++frame) {
    win.update([](Page&, Window&, Context<Page>& cx) { cx.notify(); });
    app.run_until_parked();
  }
  EXPECT_EQ(counter.read(app.app()).renders, before + 3);
  EXPECT_EQ(win.bounds("counter")->size.width, static_cast<float>(before + 3));
}

// A label that, told to, adds a mark to its text as it renders and
// notifies (it shows the mark from the next frame).
struct Echo {
  std::string text = "ab";
  bool mark = false;
  AnyElement render(Window&, Context<Echo>& cx) {
    AnyElement shown = div().id("label").child(text);
    if (std::exchange(mark, false)) {
      text += "!";
      cx.notify();
    }
    return shown;
  }
};

// A view that sets a cached view's state as it renders, before placing it
// (a parent handing its child what to show).
struct Relay {
  Entity<Echo> label;
  std::string text = "ab", handed = "ab";
  bool mark = false;
  explicit Relay(Context<Relay>& cx) : label(cx.app().new_entity<Echo>([](Context<Echo>&) { return Echo{}; })) {}
  AnyElement render(Window&, Context<Relay>& cx) {
    label.update(cx.app(), [&](Echo& l, Context<Echo>& lcx) {
      if (handed == text && !mark) return;
      l.text = handed = text;
      l.mark = std::exchange(mark, false);
      lcx.notify();
    });
    return div().size_full().flex_col().items_start().child(cached_view(label));
  }
};

// The frame shows what the cached view holds when it is placed, from the
// frame of the change on and in that one frame; a notify of the view while
// it renders still brings the next frame.
TEST(CachedLayout, AViewUpdatedEarlierInTheFrameShowsItInThatFrame) {
  TestApp app;
  auto win = app.open_window<Relay>();
  auto width = [&] { return win.bounds("label") ? win.bounds("label")->size.width : -1.f; };
  EXPECT_EQ(width(), 16);
  struct Case {
    const char* text;
    bool mark;
    std::vector<float> frames;  // the label's width in each frame drawn
  };
  const Case cases[] = {
      {"abcdef", false, {48}},
      {"a", false, {8}},
      {"abcdefghij", false, {80}},
      {"abc", true, {24, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    win.root_entity().update(app.app(), [&](Relay& r, Context<Relay>& cx) {
      r.text = c.text;
      r.mark = c.mark;
      cx.notify();
    });
    std::vector<float> widths;
    app.run_until_parked_measuring_ui([&] { widths.push_back(width()); });
    EXPECT_EQ(widths, c.frames);
  }
}

// A bar drawn from a value alone, placed with memo().
struct Bar {
  int key = 1;
  std::shared_ptr<int> builds = std::make_shared<int>(0);
  AnyElement render(Window& window, Context<Bar>& cx) {
    return div().size_full().flex_col().items_start().child(
        memo(window, cx.app(), ElementId("bar"), key, [builds = builds](const int& k, Window&, App&) {
          ++*builds;
          return div()
              .id("bar")
              .w(px(10.f * static_cast<float>(k)))
              .h(px(5))
              .bg(rgb(0xffffff))
              .hover([](Style& s) { s.background = rgb(0x00ff00); });
        }));
  }
};

// A memo is built again when its value changes (in that frame) or when a
// cached view would render again, and otherwise keeps its elements: their
// bounds, their hover style, what they paint.
TEST(CachedLayout, AMemoIsBuiltAgainOnlyWhenItsValueChanges) {
  TestApp app;
  auto win = app.open_window<Bar>();
  auto builds = *win.root().builds;
  struct Step {
    const char* what;
    std::function<void()> act;
    float width;
    int builds;
    bool hovered;
  };
  auto set_key = [&](int k) {
    win.update([k](Bar& b, Window&, Context<Bar>& cx) {
      b.key = k;
      cx.notify();
    });
  };
  const Step steps[] = {
      {"open", [] {}, 10, builds, false},
      {"the view notifies, the value stays", [&] { set_key(1); }, 10, builds, false},
      {"the value changes", [&] { set_key(3); }, 30, builds + 1, false},
      {"hover", [&] { win.hover("bar"); }, 30, builds + 1, true},
      {"resize", [&] { win.resize({640, 480}); }, 30, builds + 2, true},
      {"hover elsewhere", [&] { win.mouse_move({600, 400}); }, 30, builds + 2, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    app.run_until_parked();
    ASSERT_TRUE(win.bounds("bar"));
    EXPECT_EQ(win.bounds("bar")->size.width, step.width);
    EXPECT_EQ(*win.root().builds, step.builds);
    EXPECT_EQ(test::has_quad(win.scene(), rgb(0x00ff00)), step.hovered);
    EXPECT_EQ(test::has_quad(win.scene(), rgb(0xffffff)), !step.hovered);
  }
}

}  // namespace
}  // namespace platform::ui

// Cached views keep their layout between frames: what they show still
// follows everything their layout read (their own notifications, views
// inside them, the inherited text style, hover and press styles).
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform::ui

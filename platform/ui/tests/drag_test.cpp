// In-app drag and drop: typed payloads, sources, targets, hover feedback,
// the preview and autoscroll.
#include <gtest/gtest.h>

#include "platform/ui/test/test_app.h"

namespace platform::ui {
namespace {

using test::TestApp;

struct Card {
  int id;
};
struct Tag {
  std::string name;
};

const Hsla kIdle = rgb(0x202020), kOver = rgb(0x00ff00);

// A card source at (0,0) 100x40, a card target at (0,100) holding a tag
// target at (0,0) inside it, and a tag-only target at (200,100).
struct DragBoard {
  std::vector<std::string> log;
  AnyElement render(Window&, Context<DragBoard>& cx) {
    auto note = [&](std::string what) {
      return cx.listener([what](DragBoard& b, const Card& c, Window&, Context<DragBoard>&) {
        b.log.push_back(what + " card " + std::to_string(c.id));
      });
    };
    return div()
        .size_full()
        .relative()
        .child(div()
                   .id("source")
                   .absolute()
                   .left(px(0))
                   .top(px(0))
                   .w(px(100))
                   .h(px(40))
                   .on_drag<Card>(Card{7},
                                  [](const Card& c, Window&, App&) {
                                    return AnyElement(div().id("preview").w(px(30 + c.id)).h(px(10)));
                                  })
                   .on_click(cx.listener([](DragBoard& b, const ClickEvent&, Window&, Context<DragBoard>&) {
                     b.log.push_back("click");
                   })))
        .child(div()
                   .id("cards")
                   .absolute()
                   .left(px(0))
                   .top(px(100))
                   .w(px(150))
                   .h(px(100))
                   .bg(kIdle)
                   .drag_over<Card>([](Style& s) { s.background = kOver; })
                   .on_drop<Card>(note("cards got"))
                   .child(div()
                              .id("inner_tags")
                              .w(px(50))
                              .h(px(50))
                              .on_drop<Tag>(cx.listener([](DragBoard& b, const Tag&, Window&, Context<DragBoard>&) {
                                b.log.push_back("inner got tag");
                              }))))
        .child(div()
                   .id("tags")
                   .absolute()
                   .left(px(200))
                   .top(px(100))
                   .w(px(100))
                   .h(px(100))
                   .bg(kIdle)
                   .drag_over<Tag>([](Style& s) { s.background = kOver; })
                   .on_drop<Tag>(cx.listener([](DragBoard& b, const Tag&, Window&, Context<DragBoard>&) {
                     b.log.push_back("tags got tag");
                   })));
  }
};

TEST(DragDrop, Sequences) {
  struct Step {
    enum Kind { Down, Move, Up, Escape } kind;
    Point at;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> log;
  };
  using S = Step;
  const Case cases[] = {
      {"drop on a target of its type", {{S::Down, {10, 10}}, {S::Move, {10, 30}}, {S::Move, {100, 150}}, {S::Up, {100, 150}}},
       {"cards got card 7"}},
      {"an inner target of another type passes it to the outer one",
       {{S::Down, {10, 10}}, {S::Move, {20, 60}}, {S::Move, {20, 120}}, {S::Up, {20, 120}}},
       {"cards got card 7"}},
      {"a target of another type refuses it", {{S::Down, {10, 10}}, {S::Move, {50, 50}}, {S::Move, {250, 150}}, {S::Up, {250, 150}}},
       {}},
      {"released outside any target", {{S::Down, {10, 10}}, {S::Move, {400, 400}}, {S::Up, {400, 400}}}, {}},
      {"a small move stays a click", {{S::Down, {10, 10}}, {S::Move, {12, 12}}, {S::Up, {12, 12}}}, {"click"}},
      {"released back over the source: no click",
       {{S::Down, {10, 10}}, {S::Move, {10, 30}}, {S::Move, {10, 12}}, {S::Up, {10, 12}}},
       {}},
      {"escape cancels", {{S::Down, {10, 10}}, {S::Move, {100, 150}}, {S::Escape, {}}, {S::Up, {100, 150}}}, {}},
      {"a press outside the source drags nothing", {{S::Down, {10, 60}}, {S::Move, {100, 150}}, {S::Up, {100, 150}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    auto win = t.open_window<DragBoard>();
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case S::Down: win.mouse_down(s.at); break;
        case S::Move: win.mouse_move(s.at, MouseButton::Left); break;
        case S::Up: win.mouse_up(s.at); break;
        case S::Escape: win.keystrokes("escape"); break;
      }
    }
    EXPECT_EQ(win.root().log, c.log);
    EXPECT_EQ(win.window().active_drag(), nullptr);
    // The next plain press and release is a click again.
    win.click_at({10, 10});
    EXPECT_EQ(win.root().log.back(), "click");
  }
}

TEST(DragDrop, TargetsShowHoverFeedbackForTheirTypeAndThePreviewFollows) {
  TestApp t;
  auto win = t.open_window<DragBoard>();
  EXPECT_FALSE(test::has_quad(win.scene(), kOver));
  // Hovering a target without a drag shows nothing.
  win.mouse_move({100, 150});
  EXPECT_FALSE(test::has_quad(win.scene(), kOver));

  win.mouse_down({10, 15});
  win.mouse_move({60, 40}, MouseButton::Left);
  ASSERT_NE(win.window().active_drag(), nullptr);
  EXPECT_EQ(win.window().drag_payload<Card>()->id, 7);
  EXPECT_EQ(win.window().drag_payload<Tag>(), nullptr);
  // The preview is held where the source was grabbed.
  EXPECT_EQ(win.bounds("preview"), (Bounds{{50, 25}, {37, 10}}));
  EXPECT_FALSE(test::has_quad(win.scene(), kOver));

  win.mouse_move({100, 150}, MouseButton::Left);
  EXPECT_TRUE(test::has_quad(win.scene(), kOver));
  EXPECT_EQ(win.bounds("preview"), (Bounds{{90, 135}, {37, 10}}));
  // The tag target does not light up for a card.
  win.mouse_move({250, 150}, MouseButton::Left);
  EXPECT_FALSE(test::has_quad(win.scene(), kOver));

  win.mouse_up({250, 150});
  EXPECT_EQ(win.window().active_drag(), nullptr);
  EXPECT_FALSE(win.bounds("preview"));
}

// A source above a 100 x 100 scroll container at (0,50) of 20 rows of 50 px.
struct ScrollDrag {
  ScrollHandle scroll;
  AnyElement render(Window&, Context<ScrollDrag>&) {
    Div list = div().id("list").overflow_y_scroll().track_scroll(scroll).flex_col().w(px(100)).h(px(100));
    for (int i = 0; i < 20; ++i) list = std::move(list).child(div().id(ElementId("row", i)).h(px(50)).flex_none());
    return div()
        .size_full()
        .flex_col()
        .child(div().id("source").w(px(100)).h(px(50)).on_drag<Card>(Card{1}))
        .child(std::move(list));
  }
};

TEST(DragDrop, AutoscrollNearTheEdgesOfAScrollContainer) {
  TestApp t;
  auto win = t.open_window<ScrollDrag>();
  auto offset = [&] { return win.root().scroll.offset().y; };
  // Without a drag the edge does nothing.
  win.mouse_move({50, 148});
  EXPECT_EQ(offset(), 0);

  win.mouse_down({50, 10});
  win.mouse_move({50, 100}, MouseButton::Left);  // the middle: still
  ASSERT_NE(win.window().active_drag(), nullptr);
  EXPECT_EQ(offset(), 0);
  win.mouse_move({50, 52}, MouseButton::Left);  // the top edge, already at the start
  EXPECT_EQ(offset(), 0);

  win.mouse_move({50, 148}, MouseButton::Left);  // 2 px from the bottom edge
  float first = offset();
  EXPECT_LT(first, 0);
  // Holding still keeps scrolling, a step per interval.
  t.advance_clock(kAutoscrollInterval);
  float second = offset();
  EXPECT_LT(second, first);
  // Closer to the edge is faster.
  EXPECT_LT(autoscroll_delta({{0, 50}, {100, 100}}, {50, 149}).y, autoscroll_delta({{0, 50}, {100, 100}}, {50, 130}).y);
  // It stops at the end of the range.
  for (int i = 0; i < 200; ++i) t.advance_clock(kAutoscrollInterval);
  EXPECT_EQ(offset(), -900);

  // Near the top edge it scrolls back, and stops when the pointer leaves the band.
  win.mouse_move({50, 55}, MouseButton::Left);
  t.advance_clock(kAutoscrollInterval);
  float back = offset();
  EXPECT_GT(back, -900);
  win.mouse_move({50, 100}, MouseButton::Left);
  float parked = offset();
  t.advance_clock(kAutoscrollInterval * 4);
  EXPECT_EQ(offset(), parked);

  // After the release the edge does nothing again.
  win.mouse_up({50, 100});
  win.mouse_move({50, 148});
  t.advance_clock(kAutoscrollInterval * 4);
  EXPECT_EQ(offset(), parked);
}

// A file row that drags its file out of the program.
struct FileRow {
  std::vector<std::string> paths{"/home/user/notes/today.md", "relative.md"};
  int clicks = 0;
  AnyElement render(Window&, Context<FileRow>& cx) {
    return div().size_full().child(
        div()
            .id("file")
            .w(px(200))
            .h(px(24))
            .on_drag_files([paths = paths](Window&, App&) { return paths; })
            .on_click(cx.listener([](FileRow& r, const ClickEvent&, Window&, Context<FileRow>&) { ++r.clicks; })));
  }
};

TEST(FileDragOut, APressThatMovesDragsTheAbsolutePathsOutThroughTheBackend) {
  TestApp t;
  auto win = t.open_window<FileRow>();
  auto& drags = win.native().file_drags;
  // A click is no drag.
  win.click("file");
  EXPECT_TRUE(drags.empty());
  EXPECT_EQ(win.root().clicks, 1);
  struct Step {
    Point to;
    size_t drags;
  };
  win.mouse_down({10, 10});
  for (const Step& s : {Step{{12, 11}, 0}, Step{{30, 12}, 1}, Step{{60, 12}, 1}}) {
    win.mouse_move(s.to, MouseButton::Left);
    EXPECT_EQ(drags.size(), s.drags) << s.to.x;
  }
  win.mouse_up({60, 12});
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0], (std::vector<std::string>{"/home/user/notes/today.md"}));  // relative paths stay behind
  EXPECT_EQ(win.root().clicks, 1);
  // Nothing to drag, or a backend that cannot: nothing starts.
  win.update([](FileRow& r, Window&, Context<FileRow>& cx) {
    r.paths = {"only/relative"};
    cx.notify();
  });
  win.mouse_down({10, 10});
  win.mouse_move({40, 10}, MouseButton::Left);
  win.mouse_up({40, 10});
  EXPECT_EQ(drags.size(), 1u);
  win.native().file_drags_supported = false;
  EXPECT_FALSE(win.window().drag_files_out({"/tmp/a.md"}));
}

}  // namespace
}  // namespace platform::ui

#include "app_ui/app_ui.h"

#include <gtest/gtest.h>

#include <functional>

#include "app_ui/scrollbar.h"
#include "platform/ui/test/test_app.h"

namespace app_ui {
namespace {

using namespace platform::ui;
using theme::Slot;

using test::find_node;
using test::has_quad;
using test::Host;

class AppUi : public ::testing::Test {
 protected:
  AppUi() { win.emplace(app.open_window<Host>()); }
  void show(std::function<AnyElement(Window&, App&)> f) {
    win->update([&](Host& h, Window& w, Context<Host>&) {
      h.build = std::move(f);
      w.refresh();
    });
  }
  test::TestApp app;
  std::optional<test::TestWindow<Host>> win;
  theme::InterfacePalette palette = theme::build_palette(false);
};

TEST(DisplayPath, DropsVerbatimPrefixes) {
  struct Case { std::string_view in, out; } cases[] = {
      {"\\\\?\\UNC\\server\\share\\a.md", "\\\\server\\share\\a.md"},
      {"\\\\?\\C:\\docs\\a.md", "C:\\docs\\a.md"},
      {"C:\\docs\\a.md", "C:\\docs\\a.md"},
      {"docs/a.md", "docs/a.md"},
      {"\\\\?\\Volume{0b1c}\\a.md", "\\\\?\\Volume{0b1c}\\a.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_path(c.in), c.out) << c.in;
}

TEST_F(AppUi, ButtonsAndTabs) {
  int clicks = 0;
  show([&](Window&, App&) {
    return div()
        .flex_row()
        .child(identified_button("plain", palette, false).child("Plain"))
        .child(identified_button("chosen", palette, true).child("Chosen"))
        .child(tab_button("icons/material/folder_open.svg", "Files", true, palette, [&](Window&, App&) { ++clicks; }));
  });
  EXPECT_FLOAT_EQ(win->bounds("plain")->size.height, 32);
  EXPECT_TRUE(has_quad(win->scene(), palette[Slot::selected_bg]));
  EXPECT_FALSE(has_quad(win->scene(), palette[Slot::hover]));
  win->hover("plain");
  EXPECT_TRUE(has_quad(win->scene(), palette[Slot::hover]));
  const Bounds tab = *win->bounds("tooltip:Files");
  EXPECT_FLOAT_EQ(tab.size.width, 32);
  EXPECT_FLOAT_EQ(tab.size.height, 32);
  win->click("tooltip:Files");
  EXPECT_EQ(clicks, 1);
  const AccessNode* node = find_node(win->window().access_tree(), "button", "Files");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->identifier, "tab:Files");
  EXPECT_EQ(node->toggled, true);
}

TEST_F(AppUi, HoverTooltipBubble) {
  show([&](Window&, App&) { return tooltip_for_control(div().size(px(40)), palette, "Zoom"); });
  win->hover("tooltip:Zoom");
  app.advance_clock(std::chrono::milliseconds(600));
  auto bubble = win->bounds("hover-tooltip");
  ASSERT_TRUE(bubble);
  // One word: its width (4 x 6 px at 12 px) plus 18 px of padding.
  EXPECT_FLOAT_EQ(bubble->size.width, 4 * 6 + 18);
  EXPECT_TRUE(has_quad(win->scene(), palette[Slot::tooltip_bg]));
}

TEST(Scrollbar, AreaMetricsAndScrolling) {
  ScrollHandle area;
  area.state().bounds = {{0, 0}, {100, 200}};
  area.state().max_offset = {0, 600};
  area.set_offset({0, -300});
  auto [position, visible] = scrollbar::scroll_metrics(area);
  EXPECT_FLOAT_EQ(position, 0.5f);
  EXPECT_FLOAT_EQ(visible, 0.25f);
  scrollbar::scroll_by(area, 72);
  EXPECT_FLOAT_EQ(area.offset().y, -228);
  scrollbar::scroll_by(area, 1000);
  EXPECT_FLOAT_EQ(area.offset().y, 0);
  scrollbar::scroll_by(area, -1000);
  EXPECT_FLOAT_EQ(area.offset().y, -600);
  scrollbar::set_position(area, 0.25f, 0.25f);
  EXPECT_FLOAT_EQ(area.offset().y, -150);
}

// Over a row list, the thumb dragged to the bottom brings the last row's
// bottom to the list's bottom, and back to the top its first row's top to
// the list's top.
TEST_F(AppUi, ScrollbarOverARowListReachesBothEnds) {
  ListState list(40, ListAlignment::Top, 0, [](size_t ix, Window&, App&) -> AnyElement {
    return div().id(ElementId("row", ix)).h(px(ix % 2 ? 30 : 50));
  });
  show([&](Window&, App&) {
    return div()
        .relative()
        .w(px(100))
        .h(px(200))
        .child(AnyElement(platform::ui::list(list).size_full()))
        .child(scrollbar::document_scrollbar(list, palette));
  });
  auto [position, visible] = scrollbar::scroll_metrics(list);
  EXPECT_FLOAT_EQ(position, 0);
  EXPECT_NEAR(visible, 4.8f / 40, 1e-5);  // rows 0..3 and 40 of the 50 px of row 4
  const Bounds bar = *win->bounds("document-scrollbar");
  // The rows the first move brings into view are placed by the list's
  // estimate of their heights; laid out, they are measured, and the drag's
  // next move places the end exactly.
  win->mouse_down({bar.origin.x + 7, bar.top() + 6});
  win->mouse_move({bar.origin.x + 7, bar.bottom() + 100}, MouseButton::Left);
  win->mouse_move({bar.origin.x + 7, bar.bottom() + 101}, MouseButton::Left);
  win->mouse_up({bar.origin.x + 7, bar.bottom() + 101});
  ASSERT_TRUE(win->bounds("row#39"));
  EXPECT_FLOAT_EQ(win->bounds("row#39")->bottom(), bar.bottom());
  win->mouse_down({bar.origin.x + 7, bar.bottom() - 6});
  win->mouse_move({bar.origin.x + 7, bar.top() - 100}, MouseButton::Left);
  win->mouse_up({bar.origin.x + 7, bar.top() - 100});
  ASSERT_TRUE(win->bounds("row#0"));
  EXPECT_FLOAT_EQ(win->bounds("row#0")->top(), bar.top());
}

TEST_F(AppUi, ScrollbarThumbTrackClickAndWheel) {
  ScrollHandle area;
  area.state().bounds = {{0, 0}, {100, 208}};
  area.state().max_offset = {0, 0};
  show([&](Window&, App&) {
    return div().relative().w(px(100)).h(px(208)).child(scrollbar::document_scrollbar(area, palette));
  });
  EXPECT_FALSE(has_quad(win->scene(), palette[Slot::text_muted]));  // fits: no thumb

  area.state().max_offset = {0, 624};  // visible 0.25: thumb 50 of a 200 track
  win->window().refresh();
  app.run_until_parked();
  EXPECT_TRUE(has_quad(win->scene(), palette[Slot::text_muted]));
  const Bounds bar = *win->bounds("document-scrollbar");
  // Click on the track: the thumb's middle jumps under the pointer, and a drag starts.
  const float y = bar.origin.y + 4 + 75 + 25;  // thumb top 75 of 150 travel -> half way
  win->mouse_down({bar.origin.x + 7, y});
  EXPECT_NEAR(area.offset().y, -312, 0.01);
  EXPECT_TRUE(has_quad(win->scene(), palette[Slot::accent]));
  win->mouse_move({bar.origin.x + 7, bar.bottom() + 50}, MouseButton::Left);
  EXPECT_NEAR(area.offset().y, -624, 0.01);
  win->mouse_up({bar.origin.x + 7, bar.bottom() + 50});
  EXPECT_FALSE(has_quad(win->scene(), palette[Slot::accent]));
  win->scroll_wheel({bar.origin.x + 7, bar.origin.y + 20}, {0, 3}, true);
  EXPECT_NEAR(area.offset().y, -624 + 72, 0.01);
}

}  // namespace
}  // namespace app_ui

namespace app_ui {
namespace {

// A popup drawn over the scrollbar (a context menu opened near the right
// edge) takes the presses, clicks and wheel inside it: the view stays and
// the popup's item acts; beside the popup the bar works as before.
TEST_F(AppUi, APopupOverTheScrollbarTakesItsPresses) {
  ScrollHandle area;
  area.state().bounds = {{0, 0}, {100, 208}};
  area.state().max_offset = {0, 624};
  int clicks = 0;
  show([&](Window&, App&) {
    return div()
        .relative()
        .w(px(100))
        .h(px(208))
        .child(scrollbar::document_scrollbar(area, palette))
        .child(deferred(anchored().position({60, 40}).child(
                            div().id("popup").occlude().w(px(80)).h(px(60)).child(
                                div().id("popup-item").size_full().on_click(
                                    [&](const ClickEvent&, Window&, App&) { ++clicks; }))),
                        1));
  });
  const Bounds bar = *win->bounds("document-scrollbar");
  const Bounds popup = *win->bounds("popup");
  ASSERT_TRUE(popup.contains({bar.origin.x + 7, bar.origin.y + 70}));
  struct Case {
    float y;
    bool over_popup;
  } cases[] = {{bar.origin.y + 70, true}, {bar.origin.y + 180, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.over_popup ? "over the popup" : "beside it");
    area.set_offset({0, 0});
    clicks = 0;
    win->window().refresh();
    app.run_until_parked();
    const Point at{bar.origin.x + 7, c.y};
    win->mouse_down(at);
    win->mouse_up(at);
    win->scroll_wheel(at, {0, -3}, true);
    EXPECT_EQ(clicks, c.over_popup ? 1 : 0);
    if (c.over_popup) EXPECT_FLOAT_EQ(area.offset().y, 0);
    else EXPECT_LT(area.offset().y, -300);
  }
}

}  // namespace
}  // namespace app_ui

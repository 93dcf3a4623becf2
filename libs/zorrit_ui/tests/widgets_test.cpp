/*
 * Exercises the kit's setup, button, tooltip and progress bar against a headless test application.
 * Plain TEST cases query widget objects or the app directly; those on the KitWidgets fixture
 * render a tree through show and then inspect element bounds, painted quads and accessibility
 * nodes. The render closures capture locals by reference, which lets a test change a variable,
 * refresh the window and look at the new output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/ui/test/test_app.h"
#include "zorrit_ui/button.h"
#include "zorrit_ui/init.h"
#include "zorrit_ui/progress.h"
#include "zorrit_ui/tooltip.h"

namespace zorrit_ui {
namespace {

using namespace platform::ui;
using button::Button;
using button::ButtonVariant;
using progress::ProgressBar;
using progress::ProgressState;
using theme::Theme;
using theme::ThemePreset;

constexpr Hsla kClear{0, 0, 0, 0};

using test::find_node;
using test::has_quad;
using test::Host;

TEST(KitInit, BindsOnceAndRegistersEveryAction) {
  test::TestApp app;
  // Called twice on purpose: a second round of binding would raise the count below from 19 to 38.
  init(app.app());
  init(app.app());
  size_t count = 0;
  for (const auto& b : app.app().key_bindings())
    if (b.context == std::string(zorrit_input::kKeyContext)) ++count;
  EXPECT_EQ(count, 19u);
  EXPECT_TRUE(app.app().build_action("zorrit_input::ShowCharacterPalette"));
  // The palette action can be built by name but has no key, which makes it the one action left out
  // of the 19 bindings.
  EXPECT_FALSE(app.app().keystroke_for_action(zorrit_input::ShowCharacterPalette{}));
  EXPECT_EQ(app.app().keystroke_for_action(zorrit_input::Copy{})->key, "c");
}

TEST(KitButton, ColoursByState) {
  const Theme slate = Theme::make(false, ThemePreset::Slate);
  const Theme soft = Theme::make(false, ThemePreset::Soft);  // Tinted, accent text
  // Each row gives the expected resting background, label, border and label weight. The disabled
  // row asks for the primary variant too, and the disabled look must win over the accent.
  struct Case { const char* name; Button b; Hsla bg, label, border; float weight; } cases[] = {
      {"secondary", Button("a", "A", slate), kClear, slate.text, kClear, 400},
      {"primary", Button("a", "A", slate).variant(ButtonVariant::Primary), slate.accent, slate.on_accent, slate.accent, 400},
      {"disabled", Button("a", "A", slate).disabled(true).variant(ButtonVariant::Primary), slate.surface, slate.disabled, slate.border, 400},
      {"selected quiet", Button("a", "A", slate).selected(true), slate.selected, slate.text, kClear, 600},
      {"tinted selected", Button("a", "A", soft).selected(true), soft.accent, soft.on_accent, soft.accent, 600},
      {"tinted accent text", Button("a", "A", soft), soft.selected, soft.text, kClear, 600},
      {"crisp outlined", Button("a", "A", Theme::make(false, ThemePreset::Crisp)), Theme::make(false, ThemePreset::Crisp).surface,
       Theme::make(false, ThemePreset::Crisp).accent, Theme::make(false, ThemePreset::Crisp).control_border, 500},
  };
  for (auto& c : cases) {
    const auto col = c.b.colors();
    EXPECT_EQ(col.background, c.bg) << c.name;
    EXPECT_EQ(col.label, c.label) << c.name;
    EXPECT_EQ(col.border, c.border) << c.name;
    EXPECT_EQ(c.b.label_weight(), c.weight) << c.name;
  }
  // A selected button already rests on the selected colour, so its hover goes to the pressed
  // colour in place of the usual hover.
  EXPECT_EQ(Button("a", "A", slate).selected(true).colors().hover, slate.pressed);
  EXPECT_EQ(Button("a", "A", slate).colors().hover, slate.hover);
}

class KitWidgets : public ::testing::Test {
 protected:
  KitWidgets() { win.emplace(app.open_window<Host>()); }
  // Stores the builder in the host and asks for a redraw. The closure is kept and runs again on
  // later refreshes, so anything it captures by reference must live as long as the test still
  // draws.
  void show(std::function<AnyElement(Window&, App&)> f) {
    win->update([&](Host& h, Window& w, Context<Host>&) {
      h.build = std::move(f);
      w.refresh();
    });
  }
  // Declared ahead of win so that it is built first and destroyed last; the window is opened on
  // it.
  test::TestApp app;
  std::optional<test::TestWindow<Host>> win;
};

TEST_F(KitWidgets, ButtonsClickFocusHoverAndAccessibility) {
  const Theme slate = Theme::make(false, ThemePreset::Slate);
  int clicks = 0, disabled_clicks = 0;
  FocusHandle focus = app.app().focus_handle();
  show([&](Window& w, App& a) {
    return div()
        .flex_row()
        .child(Button("save", "Save", slate)
                   .variant(ButtonVariant::Primary)
                   .track_focus(focus)
                   .on_click([&](Window&, App&) { ++clicks; })
                   .render(w, a))
        .child(Button("off", "Off", slate).disabled(true).on_click([&](Window&, App&) { ++disabled_clicks; }).render(w, a));
  });
  // track_focus takes a const reference, yet the settings are read here from the test's own
  // handle: a handle must share its state with those derived from it.
  EXPECT_EQ(focus.tab_index(), 0);
  EXPECT_TRUE(focus.is_tab_stop());
  auto b = win->bounds("save");
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->size.height, 32);
  win->click("save");
  win->click("off");
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(disabled_clicks, 0);
  // The later click on the disabled button must not have taken the focus away from the first one.
  EXPECT_TRUE(focus.is_focused(win->window()));
  win->hover("save");
  EXPECT_TRUE(has_quad(win->scene(), slate.accent_hover));

  const AccessNode* save = find_node(win->window().access_tree(), "button", "Save");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->disabled);
  const AccessNode* off = find_node(win->window().access_tree(), "button", "Off");
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(off->disabled);
}

TEST_F(KitWidgets, AssistiveClickRunsTheClickHandler) {
  const Theme slate = Theme::make(false, ThemePreset::Slate);
  int clicks = 0, disabled_clicks = 0;
  show([&](Window& w, App& a) {
    return div()
        .flex_row()
        .child(Button("save", "Save", slate).on_click([&](Window&, App&) { ++clicks; }).render(w, a))
        .child(Button("off", "Off", slate).disabled(true).on_click([&](Window&, App&) { ++disabled_clicks; }).render(w, a))
        .child(Button("idle", "Idle", slate).render(w, a));
  });
  // An accessibility click must reach the same handler as a mouse click; the result tells whether
  // the action was handled.
  EXPECT_TRUE(win->access_action("Save", {AccessActionKind::Click, {}}));
  EXPECT_EQ(clicks, 1);
  // Other actions, a disabled button and a button without a handler: nothing.
  EXPECT_FALSE(win->access_action("Save", {AccessActionKind::SetValue, "x"}));
  EXPECT_FALSE(win->access_action("Save", {AccessActionKind::Focus, {}}));
  EXPECT_FALSE(win->access_action("Off", {AccessActionKind::Click, {}}));
  EXPECT_FALSE(win->access_action("Idle", {AccessActionKind::Click, {}}));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(disabled_clicks, 0);
  // The offered actions match what is accepted: Click for an enabled button with a handler, none
  // for a disabled one.
  EXPECT_EQ(win->access_node("Save")->actions, (std::vector<AccessActionKind>{AccessActionKind::Click}));
  EXPECT_TRUE(win->access_node("Off")->actions.empty());
}

TEST_F(KitWidgets, TargetRingAroundTheBody) {
  const Theme rounded = Theme::make(false, ThemePreset::Rounded);
  const Theme soft = Theme::make(false, ThemePreset::Soft);
  show([&](Window& w, App& a) {
    return div()
        .flex_row()
        .child(Button("r", "R", rounded).render(w, a))
        .child(Button("s", "S", soft).size(theme::ButtonSize::Large).render(w, a));
  });
  // The control is taller than its visible body by the ring: 48 against 40 for the medium Rounded
  // button, 52 against 48 for the large Soft one.
  EXPECT_FLOAT_EQ(win->bounds("r")->size.height, 48);
  EXPECT_GE(win->bounds("r")->size.width, 48);
  EXPECT_FLOAT_EQ(win->bounds("r/button-visual")->size.height, 40);
  EXPECT_FLOAT_EQ(win->bounds("s")->size.height, 52);
  EXPECT_FLOAT_EQ(win->bounds("s/button-visual")->size.height, 48);
  // Hovering the ring outside the body already shows the hover colour.
  const Bounds outer = *win->bounds("r");
  // One unit below the top edge, at mid-width: the body is 8 shorter than the control, so this
  // point lies in the ring above it.
  win->mouse_move({outer.origin.x + outer.size.width / 2, outer.origin.y + 1});
  EXPECT_TRUE(has_quad(win->scene(), rounded.hover));
}

TEST_F(KitWidgets, TooltipFollowsTextAndTheme) {
  std::string tip = "Saves the file";
  Theme theme = Theme::make(false, ThemePreset::Slate);
  show([&](Window& w, App& a) { return Button("save", "Save", theme).tooltip(tip).render(w, a); });
  // Counted before the hover, so the check further down covers showing the bubble as well as
  // redrawing it with a new text.
  const size_t entities = app.app().entity_count();
  win->hover("save");
  // The bubble opens after a delay, which the test passes by moving the app's clock instead of
  // sleeping.
  app.advance_clock(std::chrono::milliseconds(600));
  auto bubble = win->bounds("zorrit-tooltip-bubble");
  ASSERT_TRUE(bubble);
  EXPECT_LE(bubble->size.width, 320);
  EXPECT_NE(find_node(win->window().access_tree(), "tooltip", "Saves the file"), nullptr);
  EXPECT_EQ(find_node(win->window().access_tree(), "button", "Save")->description, "Saves the file");
  EXPECT_TRUE(has_quad(win->scene(), theme.tooltip_background));
  // Re-rendering keeps the same tooltip entity; a new text reaches the bubble.
  tip = "Writes the file";
  win->window().refresh();
  app.run_until_parked();
  EXPECT_EQ(app.app().entity_count(), entities);
  EXPECT_NE(find_node(win->window().access_tree(), "tooltip", "Writes the file"), nullptr);
  // The bubble is still open; assigning the captured theme and redrawing must repaint it in the
  // dark colours without another hover.
  theme = Theme::make(true, ThemePreset::Slate);
  win->window().refresh();
  app.run_until_parked();
  EXPECT_TRUE(has_quad(win->scene(), theme.tooltip_background));
}

TEST_F(KitWidgets, TooltipWithoutIdentityIsLeftOutOfReleaseBuilds) {
  const Theme theme = Theme::make(false, ThemePreset::Slate);
  const size_t entities = app.app().entity_count();
  auto attach = [&] {
    show([&](Window& w, App& a) {
      return AnyElement(tooltip::attach_tooltip(div().child(text("plain")), ElementId{}, theme,
                                                std::make_shared<const std::string>("never shown"), w, a));
    });
    app.run_until_parked();
  };
  // In debug builds the macro runs the closure in a child process and expects it to die with this
  // message; with NDEBUG the closure runs in place. The checks below therefore see its effects in
  // the NDEBUG case alone.
  EXPECT_DEBUG_DEATH(attach(), "tooltip requires a stable control identity");
#ifdef NDEBUG
  EXPECT_EQ(app.app().entity_count(), entities);
  EXPECT_EQ(find_node(win->window().access_tree(), "tooltip", "never shown"), nullptr);
#else
  (void)entities;
#endif
}

TEST(KitProgress, ValuesAndTexts) {
  const Theme t = Theme::make(false, ThemePreset::Slate);
  EXPECT_EQ(ProgressBar("p", t).value(1.5f).stored_value(), 1.0f);
  EXPECT_EQ(ProgressBar("p", t).value(-0.2f).stored_value(), 0.0f);
  EXPECT_EQ(ProgressBar("p", t).value(std::nanf("")).stored_value(), 0.0f);
  const auto done = ProgressBar("p", t).value(1);
  EXPECT_FALSE(done.busy());
  EXPECT_EQ(done.status_text(), "Complete");
  EXPECT_EQ(done.reported_value(), 100.0f);
  EXPECT_FLOAT_EQ(*ProgressBar("p", t).value(0.99996f).reported_value(), 99.99f);
  // The percentage needs show_value. The status joins it, or stands alone when there is no value,
  // once the bar is paused, failed or unavailable; a normal bar with the number off gives no text.
  struct Case { ProgressBar bar; std::string text; } cases[] = {
      {ProgressBar("p", t).value(0.42f).show_value(true), "42%"},
      {ProgressBar("p", t).value(0.42f).show_value(true).state(ProgressState::Paused), "42% \xC2\xB7 Paused"},
      {ProgressBar("p", t).value(0.42f).show_value(true).unavailable(true), "42% \xC2\xB7 Unavailable"},
      {ProgressBar("p", t).value(0.42f), ""},
      {ProgressBar("p", t).state(ProgressState::Error), "Error"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bar.value_text(), c.text);
  EXPECT_EQ(ProgressBar("p", t).unavailable(true).fill_color(), t.disabled);
  // Standing still at half a sweep; moving once per period.
  const auto still = ProgressBar("p", t).animated(false).segment(std::nullopt);
  EXPECT_NEAR(still.start, 0.35, 1e-6);
  EXPECT_NEAR(still.end, 0.65, 1e-6);
  // At time 0 the segment is still wholly left of the track, so both ends clamp to 0.
  const auto early = ProgressBar("p", t).segment(0.0);
  EXPECT_EQ(early.start, 0);
  EXPECT_EQ(early.end, 0);
  // One and a half periods of 1.4 seconds: the whole turn drops out and 0.5 remains, giving 0.5 *
  // 1.3 - 0.3 = 0.35 again.
  const auto later = ProgressBar("p", t).segment(1.4 + 0.7);
  EXPECT_NEAR(later.start, 0.35, 1e-5);
}

TEST_F(KitWidgets, ProgressBarTreeAccessibilityAndAnimation) {
  const Theme t = Theme::make(false, ThemePreset::Slate);
  show([&](Window& w, App& a) {
    return div().w(px(300)).child(ProgressBar("dl", t).label("Downloading update").value(0.5f).show_value(true).render(w, a));
  });
  const AccessNode* n = find_node(win->window().access_tree(), "progress indicator", "Downloading update");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->numeric_value, 50.0f);
  EXPECT_TRUE(n->busy);
  EXPECT_EQ(n->description, "In progress");
  ASSERT_TRUE(win->bounds("dl/progress-value"));
  const Bounds track = *win->bounds("dl/progress-track");
  EXPECT_FLOAT_EQ(track.size.height, 4);
  bool half_fill = false;
  // The fill is found by its colour. At 0.5 it must be half the track, 150 of 300, with radius 2,
  // half its height of 4.
  for (const auto& p : win->scene().primitives)
    if (auto* q = std::get_if<QuadPrimitive>(&p.kind))
      if (q->background == t.progress_fill) {
        half_fill = q->bounds.size.width == track.size.width / 2 && q->corner_radii == Corners::all(2);
      }
  EXPECT_TRUE(half_fill);

  // No header without label or value text; a still bar asks for no frames.
  // (A sweeping bar asks for a frame at every paint, which the headless
  // backend would draw without end; its segment is covered above.)
  show([&](Window& w, App& a) { return div().w(px(300)).child(ProgressBar("ind", t).animated(false).render(w, a)); });
  EXPECT_FALSE(win->bounds("ind/progress-value"));
  EXPECT_NE(find_node(win->window().access_tree(), "progress indicator", "Progress"), nullptr);
  // These two bars are queried but not drawn, so the animating one requests no frame.
  EXPECT_TRUE(ProgressBar("ind", t).animating());
  EXPECT_FALSE(ProgressBar("ind", t).animated(false).animating());
  EXPECT_FALSE(win->window().is_dirty());
}

}  // namespace
}  // namespace zorrit_ui

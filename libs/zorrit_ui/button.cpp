/*
 * Turns a button's settings and theme into a UI element. Rendering first settles one set of
 * colours from the disabled, selected and variant state, then applies the visible look either to
 * the outer element itself or, when the theme asks for a minimum target size, to a child inside a
 * larger transparent frame. Pointer, focus and click behaviour is added afterwards and only to an
 * enabled button, and the tooltip is attached last in either case.
 */
#include "zorrit_ui/button.h"

#include <algorithm>

#include "zorrit_ui/tooltip.h"

namespace zorrit_ui::button {

namespace ui = platform::ui;
using theme::ToggleStyle;

namespace {
constexpr ui::Hsla kTransparent{0, 0, 0, 0};
// The outer frame registers this group name and the inner visual refers to it, so both must use
// the same constant for hover and press to reach the visual.
constexpr const char* kGroup = "zorrit-button";
}  // namespace

Button::Button(ui::ElementId id, std::string label, theme::Theme theme)
    : id_(std::move(id)), label_(std::make_shared<const std::string>(std::move(label))), theme_(std::move(theme)) {}

// Ignores the disabled state, so colors has to test that first.
bool Button::filled() const {
  return variant_ == ButtonVariant::Primary ||
         (variant_ == ButtonVariant::Secondary && selected_ && theme_.toggle_style == ToggleStyle::Tinted);
}

// The order of the cases sets their priority: disabled beats filled, and filled beats the selected
// and variant looks. Those two return early with complete sets.
ButtonColors Button::colors() const {
  const auto& t = theme_;
  ButtonColors c;
  const bool quiet = t.toggle_style == ToggleStyle::Quiet;
  if (disabled_) {
    c = {t.surface, t.disabled, t.border, t.surface, t.surface};
    return c;
  }
  if (filled()) {
    c = {t.accent, t.on_accent, t.accent, t.accent_hover, t.accent_pressed};
    return c;
  }
  // These rows leave hover and pressed empty; both are assigned at the end of the method.
  if (selected_ && quiet) c = {t.selected, t.text, kTransparent, {}, {}};
  else if (selected_) c = {t.selected, t.text, t.accent, {}, {}};
  else if (variant_ == ButtonVariant::Subtle || quiet) c = {kTransparent, t.text, kTransparent, {}, {}};
  else c = {t.surface, t.text, t.control_border, {}, {}};
  if (t.accent_text) {
    c.label = t.accent;
    // A selected Secondary button under Tinted has already returned as filled, so this is the look
    // of the unselected one.
    if (variant_ == ButtonVariant::Secondary && t.toggle_style == ToggleStyle::Tinted) {
      c.background = t.selected;
      c.label = t.text;
      c.border = kTransparent;
    }
  }
  // A selected quiet button hovers in the pressed colour, so it looks the same hovered and held
  // down.
  c.hover = quiet ? (selected_ ? t.pressed : t.hover) : t.hover;
  c.pressed = t.pressed;
  return c;
}

float Button::label_weight() const {
  if (!disabled_ && selected_ && theme_.toggle_style == ToggleStyle::Quiet) return 600;
  return theme_.button_font_weight;
}

// The && qualifier allows the call only on an rvalue, so a named button must be moved to be
// rendered.
ui::AnyElement Button::render(ui::Window& window, ui::App& app) && {
  const auto& t = theme_;
  const ButtonColors c = colors();
  const float h = t.button_height(size_);
  const bool ring = t.button_min_target > 0;
  const bool enabled = !disabled_;

  ui::AccessNode node;
  node.role = "button";
  node.name = *label_;
  node.disabled = disabled_;
  if (selected_) node.toggled = true;
  if (tooltip_) node.description = *tooltip_;

  // Takes the element by value and returns it, so the same styling can go on a new inner div or on
  // the outer one.
  auto body = [&](ui::Div d) {
    d = std::move(d)
            .flex_row()
            .items_center()
            .justify_center()
            .flex_none()
            .h(ui::px(h))
            .px_(ui::px(t.button_padding_x))
            .rounded(t.button_radius)
            .border(t.button_border_width)
            .border_color(c.border)
            .bg(c.background)
            .text_color(c.label);
    if (enabled) {
      // The style callbacks get their own copies because c is a local of this method.
      const ui::Hsla hover = c.hover, pressed = c.pressed;
      // With a ring the states follow the group, so pointing at the frame around the visual
      // recolours it too.
      if (ring) {
        d = std::move(d)
                .group_hover(kGroup, [hover](ui::Style& s) { s.background = hover; })
                .group_active(kGroup, [pressed](ui::Style& s) { s.background = pressed; });
      } else {
        d = std::move(d)
                .hover([hover](ui::Style& s) { s.background = hover; })
                .active([pressed](ui::Style& s) { s.background = pressed; });
      }
    }
    return std::move(d).child(ui::text(*label_));
  };

  ui::Div outer = ui::div()
                      .id(id_)
                      .flex_row()
                      .items_center()
                      .justify_center()
                      .flex_none()
                      .font_family(t.family())
                      .text_size(t.type_scale.body)
                      .font_weight(static_cast<int>(label_weight()))
                      .text_color(c.label)
                      .accessibility(node);
  if (ring) {
    // The frame is at least the minimum target high: with h 24, a ring of 2 and a minimum of 44 it
    // is max(28, 44) = 44. Its transparent border reserves the space that the focus colour fills
    // later, so focusing does not shift the layout.
    outer = std::move(outer)
                .group(kGroup)
                .h(ui::px(std::max(h + 2 * t.target_ring_width, t.button_min_target)))
                .min_w(ui::px(t.button_min_target))
                .rounded(t.button_radius)
                .border(t.target_ring_width)
                .border_color(kTransparent)
                .child(body(ui::div().id("button-visual")));
  } else {
    outer = body(std::move(outer));
  }
  if (enabled) {
    outer = std::move(outer).cursor(ui::CursorStyle::PointingHand);
    if (focus_) {
      // Without a ring the focus border lies on the button's own accent fill and takes the
      // on-accent colour; with a ring it lies outside the fill.
      const ui::Hsla focus_border = filled() && !ring ? t.on_accent_2 : t.accent_2;
      outer = std::move(outer).track_focus(*focus_).focus_style(
          [focus_border](ui::Style& s) { s.border_color = focus_border; });
    }
    if (on_click_) {
      // One handler serves pointer clicks and assistive click actions.
      outer = std::move(outer)
                  .on_click([f = on_click_](const ui::ClickEvent&, ui::Window& w, ui::App& a) { f(w, a); })
                  .on_access_action({ui::AccessActionKind::Click},
                                    [f = on_click_](const ui::AccessAction&, ui::Window& w, ui::App& a) { f(w, a); });
    }
  }
  if (tooltip_) outer = tooltip::attach_tooltip(std::move(outer), id_, t, tooltip_, window, app);
  return outer;
}

}  // namespace zorrit_ui::button

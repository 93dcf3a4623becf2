/*
 * Draws the tooltip bubble and ties it to a control. attach_tooltip keeps a Tooltip entity in the
 * control's element state, brings its text and theme up to date on each call, and gives the
 * element a builder that shows the entity. Tooltip::render then draws from the values stored in
 * the entity.
 */
#include "zorrit_ui/tooltip.h"

#include <cassert>
#include <cstdio>

namespace zorrit_ui::tooltip {

namespace ui = platform::ui;

namespace {
struct TooltipState {
  ui::Entity<Tooltip> entity;
};
}  // namespace

ui::AnyElement Tooltip::render(ui::Window&, ui::Context<Tooltip>&) {
  ui::BoxShadow shadow;
  shadow.color = theme.shadow;
  shadow.offset = {0, 1};
  shadow.blur_radius = theme.tooltip_shadow_blur;
  shadow.spread_radius = 0;
  // The outer box is only padding: it sets the bubble 16 px right and 36 px down from the box's
  // corner.
  return ui::div()
      .pl(ui::px(16))
      .pt(ui::px(36))
      .font_family(theme.family())
      .child(ui::div()
                 .id("zorrit-tooltip-bubble")
                 .max_w(ui::px(320))
                 .py(ui::px(theme.tooltip_padding_y))
                 .px_(ui::px(theme.tooltip_padding_x))
                 .rounded(theme.tooltip_radius)
                 .shadow(shadow)
                 .bg(theme.tooltip_background)
                 .text_color(theme.tooltip_text)
                 .text_size(theme.type_scale.body)
                 .accessibility("tooltip", *text)
                 .child(ui::text(*text)));
}

ui::Div attach_tooltip(ui::Div element, const ui::ElementId& id, const theme::Theme& theme,
                       std::shared_ptr<const std::string> text, ui::Window& window, ui::App& app) {
  if (id.name.empty()) {
    // A programming error: every kit control carries an id. Release builds
    // show the control without its tooltip.
    std::fputs("tooltip requires a stable control identity\n", stderr);
    assert(!"tooltip requires a stable control identity");
    return element;
  }
  // Keyed by the id under the current parent and the key "zorrit-tooltip".
  window.push_element_id(id);
  window.push_element_id("zorrit-tooltip");
  const ui::GlobalElementId gid = window.current_global_id();
  // Both pushes are undone once the id is read, so elements built later get ids under the same
  // parent as before.
  window.pop_element_id();
  window.pop_element_id();
  auto state = window.element_state<TooltipState>(gid, [&] {
    return TooltipState{app.new_entity<Tooltip>([&](ui::Context<Tooltip>&) { return Tooltip(text, theme); })};
  });
  ui::Entity<Tooltip> entity = state->entity;
  entity.update(app, [&](Tooltip& t, ui::Context<Tooltip>& cx) {
    // Texts are compared by content, not by pointer, so a caller passing an equal new string each
    // time causes no notification.
    if (*t.text != *text || !(t.theme == theme)) {
      t.text = text;
      t.theme = theme;
      cx.notify();
    }
  });
  // The entity is captured by value because the builder can run after this function has returned.
  return std::move(element).tooltip([entity](ui::Window&, ui::App&) { return ui::view(entity); });
}

}  // namespace zorrit_ui::tooltip

/*
 * Builds the app's common buttons, containers and tooltips as chains of style calls, and shortens
 * Windows path prefixes for display. The buttons are layered: styled_button sets size and resting
 * colours, hover_button adds the hover fill, and identified_button and tab_button both build on
 * that. Elements are taken by value and moved through each step, so a caller goes on with the
 * returned one. Closures copy the palette or colours they need, because they can run after the
 * palette reference is gone.
 */
#include "app_ui/app_ui.h"

#include "theme/kit_theme.h"

namespace app_ui {

namespace {
constexpr ui::Hsla kTransparent{0, 0, 0, 0};
using theme::Slot;
}  // namespace

// The outer div only pads: the visible bubble starts 16 px right of and 36 px below the view's
// origin. The id sits on the inner div, so bounds looked up as "hover-tooltip" leave that padding
// out.
ui::AnyElement HoverTooltip::render(ui::Window&, ui::Context<HoverTooltip>&) {
  const ui::Hsla shade{0, 0, 0, 0.1f};
  return ui::div()
      .font_family(palette.font_family)
      .pl(ui::px(16))
      .pt(ui::px(36))
      .child(ui::div()
                 .id("hover-tooltip")
                 .max_w(ui::px(320))
                 .py(ui::px(6))
                 .px_(ui::px(9))
                 .rounded(6)
                 .bg(palette[Slot::tooltip_bg])
                 .text_color(palette[Slot::tooltip_text])
                 .text_size(palette.text_sizes[4])
                 .shadow(ui::BoxShadow{shade, {0, 1}, 3, 0})
                 .shadow(ui::BoxShadow{shade, {0, 1}, 2, -1})
                 .accessibility("tooltip", *content)
                 .child(ui::text(*content)));
}

// The border is present but transparent at rest, so identified_button can show focus by
// recolouring it without changing the button's size.
ui::Div styled_button(const InterfacePalette& palette, bool selected) {
  const auto kit = theme::kit_theme(palette);
  return ui::div()
      .flex()
      .items_center()
      .justify_center()
      .h(ui::px(kit.button_height(zorrit_ui::theme::ButtonSize::Medium)))
      .px_(ui::px(kit.button_padding_x))
      .border(kit.button_border_width)
      .border_color(kTransparent)
      .rounded(kit.button_radius)
      .font_family(palette.font_family)
      .text_size(palette.text_sizes[4])
      .font_weight(selected ? 600 : 400)
      .text_color(selected ? palette[Slot::selected_text] : palette[Slot::text])
      .bg(selected ? palette[Slot::selected_bg] : kTransparent)
      .cursor(ui::CursorStyle::PointingHand);
}

ui::Div hover_button(const InterfacePalette& palette, bool selected) {
  const ui::Hsla hover = selected ? palette[Slot::selected_hover] : palette[Slot::hover];
  return styled_button(palette, selected).hover([hover](ui::Style& s) { s.background = hover; });
}

ui::Div identified_button(ui::ElementId id, const InterfacePalette& palette, bool selected) {
  const ui::Hsla accent = palette[Slot::accent];
  return hover_button(palette, selected).id(std::move(id)).focus_style([accent](ui::Style& s) {
    s.border_color = accent;
  });
}

// The label feeds three names: "Files" becomes the accessible name, the identifier "tab:Files"
// and, through tooltip_for_control, the element id "tooltip:Files". Tabs with equal labels would
// share all three.
ui::Div tab_button(std::string icon_path, std::string label, bool selected, const InterfacePalette& palette,
                   std::function<void(ui::Window&, ui::App&)> on_click) {
  ui::AccessNode node;
  node.role = "button";
  node.name = label;
  node.identifier = "tab:" + label;
  node.toggled = selected;
  auto el = hover_button(palette, selected)
                .flex_none()
                .w(ui::px(32))
                .px_(ui::px(0))
                .child(ui::svg(std::move(icon_path))
                           .size(ui::px(18))
                           .text_color(selected ? palette[Slot::selected_text] : palette[Slot::text]));
  el = tooltip_for_control(std::move(el), palette, label).accessibility(std::move(node));
  return std::move(el).on_click([f = std::move(on_click)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
    // An empty on_click is allowed and makes the click do nothing; calling an empty std::function
    // would throw.
    if (f) f(w, a);
  });
}

ui::Div centered_row(const InterfacePalette& palette, std::vector<ui::AnyElement> children) {
  return ui::div()
      .flex_row()
      .w_full()
      .items_center()
      .justify_center()
      .gap(ui::px(6))
      .text_color(palette[Slot::text])
      .children(std::move(children));
}

// The 100% cap holds the group to its parent's width, and flex_wrap moves children that no longer
// fit to another row.
ui::Div toolbar_group(ui::ElementId id, std::vector<ui::AnyElement> children) {
  return ui::div()
      .id(std::move(id))
      .flex()
      .flex_wrap()
      .flex_none()
      .min_w(ui::px(0))
      .max_w(ui::percent(100))
      .items_center()
      .gap(ui::px(2))
      .p(ui::px(2))
      .children(std::move(children));
}

ui::Div canvas_controls(ui::ElementId id, const InterfacePalette& palette, std::vector<ui::AnyElement> children) {
  return ui::div()
      .id(std::move(id))
      .absolute()
      .right(ui::px(12))
      .bottom(ui::px(12))
      .flex_col()
      .gap(ui::px(4))
      .p(ui::px(4))
      .rounded(6)
      .bg(palette[Slot::toolbar_bg])
      .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
        // Keeps a left press on the panel, including the gaps between its controls, from going on
        // to handlers of the canvas underneath.
        app.stop_propagation();
      })
      .children(std::move(children));
}

// The tooltip view is built when the callback runs, so palette and text are captured by value, and
// the shared pointer lets repeated tooltips reuse one string. The inner lambda captures by
// reference and relies on new_entity calling it before returning.
ui::Div tooltip_element(ui::Div element, const InterfacePalette& palette, ui::ElementId id,
                        std::shared_ptr<const std::string> text) {
  return std::move(element).id(std::move(id)).tooltip([palette, text](ui::Window&, ui::App& app) {
    auto e = app.new_entity<HoverTooltip>([&](ui::Context<HoverTooltip>&) { return HoverTooltip(palette, text); });
    return ui::view(e);
  });
}

// Sets no id, unlike tooltip_element, so an id the element already has stays.
ui::Div tooltip_text(ui::Div element, const InterfacePalette& palette, std::string_view text) {
  auto t = std::make_shared<const std::string>(text);
  return std::move(element).tooltip([palette, t](ui::Window&, ui::App& app) {
    auto e = app.new_entity<HoverTooltip>([&](ui::Context<HoverTooltip>&) { return HoverTooltip(palette, t); });
    return ui::view(e);
  });
}

ui::Div tooltip_for_control(ui::Div element, const InterfacePalette& palette, std::string_view label) {
  return tooltip_element(std::move(element), palette, ui::ElementId("tooltip:" + std::string(label)),
                         std::make_shared<const std::string>(label));
}

ui::Div text_with_tooltip(ui::Div element, const InterfacePalette& palette, ui::ElementId id, std::string_view text) {
  return tooltip_element(std::move(element), palette, std::move(id), std::make_shared<const std::string>(text));
}

// Works on the text alone, without touching the disk. For example \\?\UNC\server\share\a.md loses
// its eight-character prefix and gets two backslashes back, giving \\server\share\a.md.
std::string display_path(std::string_view path) {
  constexpr std::string_view kUnc = "\\\\?\\UNC\\";
  constexpr std::string_view kVerbatim = "\\\\?\\";
  if (path.starts_with(kUnc)) return "\\\\" + std::string(path.substr(kUnc.size()));
  if (path.starts_with(kVerbatim)) {
    const std::string_view rest = path.substr(kVerbatim.size());
    // Only a verbatim disk prefix ("X:") is dropped; device and volume forms stay.
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
      return std::string(rest);
  }
  return std::string(path);
}

}  // namespace app_ui

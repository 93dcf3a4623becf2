// The application's shared element builders, hover tooltips and path text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace app_ui {

namespace ui = platform::ui;
using theme::InterfacePalette;

// The bubble shown while the pointer rests on an element with a tooltip.
class HoverTooltip {
 public:
  HoverTooltip(InterfacePalette palette, std::shared_ptr<const std::string> content)
      : palette(std::move(palette)), content(std::move(content)) {}
  ui::AnyElement render(ui::Window& window, ui::Context<HoverTooltip>& cx);

  InterfacePalette palette;
  std::shared_ptr<const std::string> content;
};

// Buttons and tabs.
ui::Div styled_button(const InterfacePalette& palette, bool selected);
ui::Div hover_button(const InterfacePalette& palette, bool selected);
ui::Div identified_button(ui::ElementId id, const InterfacePalette& palette, bool selected);
ui::Div tab_button(std::string icon_path, std::string label, bool selected, const InterfacePalette& palette,
                   std::function<void(ui::Window&, ui::App&)> on_click);

// Containers.
ui::Div centered_row(const InterfacePalette& palette, std::vector<ui::AnyElement> children);
ui::Div toolbar_group(ui::ElementId id, std::vector<ui::AnyElement> children);
ui::Div canvas_controls(ui::ElementId id, const InterfacePalette& palette, std::vector<ui::AnyElement> children);

// Tooltips: each returns the element with a HoverTooltip attached.
ui::Div tooltip_text(ui::Div element, const InterfacePalette& palette, std::string_view text);
ui::Div tooltip_for_control(ui::Div element, const InterfacePalette& palette, std::string_view label);
ui::Div text_with_tooltip(ui::Div element, const InterfacePalette& palette, ui::ElementId id, std::string_view text);
ui::Div tooltip_element(ui::Div element, const InterfacePalette& palette, ui::ElementId id,
                        std::shared_ptr<const std::string> text);

// The text to show for a path: verbatim prefixes are dropped.
std::string display_path(std::string_view path);

}  // namespace app_ui

// The kit's tooltip bubble and attaching it to an element.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ui.h"
#include "zorrit_ui/theme.h"

namespace zorrit_ui::tooltip {

class Tooltip {
 public:
  Tooltip(std::shared_ptr<const std::string> text, theme::Theme theme)
      : text(std::move(text)), theme(std::move(theme)) {}
  platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<Tooltip>& cx);

  std::shared_ptr<const std::string> text;
  theme::Theme theme;
};

// Gives the element (which must carry an id) the kit tooltip; the tooltip
// entity lives in the element's state and follows the latest text and theme.
platform::ui::Div attach_tooltip(platform::ui::Div element, const platform::ui::ElementId& id,
                                 const theme::Theme& theme, std::shared_ptr<const std::string> text,
                                 platform::ui::Window& window, platform::ui::App& app);

}  // namespace zorrit_ui::tooltip

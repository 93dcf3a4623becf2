// The help window (the built-in user guide) and the about window.
#pragma once

#include <cstdint>

#include "editor_app_dialogs/help_content.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace editor_app_dialogs {

namespace ui = platform::ui;

class HelpWindow {
 public:
  bool dark = false;
  std::uint8_t section = 0;  // the topic shown, 0 to 6

  ui::AnyElement render(ui::Window& window, ui::Context<HelpWindow>& cx);
  // The navigation entry of one section; a left release over it makes the
  // section current.
  static ui::Div section_button(const HelpWindow& self, unsigned index, std::uint8_t section,
                                const theme::InterfacePalette& p, ui::Context<HelpWindow>& cx);
};

class AboutWindow {
 public:
  bool dark = false;
  ui::AnyElement render(ui::Window& window, ui::Context<AboutWindow>& cx);
};

}  // namespace editor_app_dialogs

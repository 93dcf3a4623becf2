/*
 * Turns an interface palette into the widget kit's theme record. It copies the kit's Slate theme
 * for the palette's appearance, then writes the palette's colours, font family, type scale and
 * tooltip paddings over that copy. Fields not written here keep the kit's own values, so a kit
 * field that should follow the palette needs a row in the table.
 */
#include "theme/kit_theme.h"

#include <memory>
#include <utility>

namespace theme {

zorrit_ui::theme::Theme kit_theme(const InterfacePalette& p) {
  using zorrit_ui::theme::Theme;
  // The kit's own light and dark themes are made once (the palette is
  // mapped onto a copy for every control that asks).
  static const Theme light = Theme::make(false, zorrit_ui::theme::ThemePreset::Slate);
  static const Theme dark = Theme::make(true, zorrit_ui::theme::ThemePreset::Slate);
  Theme t = p.is_dark ? dark : light;
  // Several kit fields may share a slot, but a field should have one row, since a later row
  // overwrites an earlier one.
  const std::pair<Hsla Theme::*, Slot> map[] = {
      {&Theme::background, Slot::bg},
      {&Theme::text, Slot::text},
      {&Theme::text_muted, Slot::text_muted},
      {&Theme::border, Slot::border},
      {&Theme::progress_track, Slot::border},
      {&Theme::accent, Slot::accent},
      {&Theme::accent_2, Slot::accent},
      {&Theme::progress_fill, Slot::accent},
      {&Theme::accent_hover, Slot::accent_hover},
      {&Theme::accent_pressed, Slot::accent_hover},
      {&Theme::selected, Slot::selected_bg},
      {&Theme::pressed, Slot::selected_hover},
      {&Theme::hover, Slot::hover},
      {&Theme::on_accent, Slot::on_accent},
      {&Theme::on_accent_2, Slot::on_accent},
      {&Theme::tooltip_background, Slot::tooltip_bg},
      {&Theme::tooltip_text, Slot::tooltip_text},
      {&Theme::input_text, Slot::input_text},
      {&Theme::input_text_2, Slot::input_text},
      {&Theme::input_placeholder, Slot::input_placeholder},
      {&Theme::input_caret, Slot::input_cursor},
      {&Theme::selection, Slot::input_selection},
      {&Theme::surface, Slot::dialog_bg},
      {&Theme::dialog_background, Slot::dialog_bg},
      {&Theme::backdrop, Slot::modal_backdrop},
  };
  for (const auto& [field, slot] : map) t.*field = p[slot];
  t.font_family = std::make_shared<const std::string>(p.font_family);
  const auto& s = p.text_sizes;
  // The indexes pick steps of text_sizes in the kit's order; the unscaled sizes give 12, 13, 20,
  // 10, 16 and 22.
  t.type_scale = {s[4], s[5], s[11], s[2], s[8], s[12]};
  t.tooltip_padding_x = 9.0f;
  t.tooltip_padding_y = 6.0f;
  return t;
}

}  // namespace theme

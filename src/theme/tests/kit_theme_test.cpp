/*
 * Checks that kit_theme carries palette values into the kit record and leaves the listed remaining
 * Slate fields alone. For each appearance it makes a palette with changed colours, font and sizes,
 * converts it, and compares the result both with that palette and with an untouched Slate theme. A
 * last check with the unchanged light palette ties the default type scale to the kit's own.
 */
#include "theme/kit_theme.h"

#include <gtest/gtest.h>

namespace theme {
namespace {

using zorrit_ui::theme::Theme;
using zorrit_ui::theme::ThemePreset;

TEST(KitThemeFromPalette, SlotsFontsSizesAndPaddings) {
  for (bool dark : {false, true}) {
    InterfacePalette p = build_palette(dark);
    // Distinct colours so that each mapping shows.
    for (size_t i = 0; i < kColorSlotCount; ++i) p.colors[i] = Hsla{float(i) / 64, 0.5f, 0.5f, 1};
    p.font_family = "Interface Sans";
    // Doubled sizes tell values read from the palette apart from the kit's defaults, which the
    // unscaled steps would equal.
    for (auto& s : p.text_sizes) s *= 2;
    const Theme t = kit_theme(p);
    const Theme kit = Theme::make(dark, ThemePreset::Slate);
    struct Case { Hsla got; Slot slot; } cases[] = {
        {t.background, Slot::bg},           {t.surface, Slot::dialog_bg},
        {t.dialog_background, Slot::dialog_bg}, {t.text, Slot::text},
        {t.text_muted, Slot::text_muted},   {t.border, Slot::border},
        {t.progress_track, Slot::border},   {t.accent, Slot::accent},
        {t.accent_2, Slot::accent},         {t.progress_fill, Slot::accent},
        {t.accent_hover, Slot::accent_hover}, {t.accent_pressed, Slot::accent_hover},
        {t.selected, Slot::selected_bg},    {t.pressed, Slot::selected_hover},
        {t.hover, Slot::hover},             {t.on_accent, Slot::on_accent},
        {t.on_accent_2, Slot::on_accent},   {t.tooltip_background, Slot::tooltip_bg},
        {t.tooltip_text, Slot::tooltip_text}, {t.input_text, Slot::input_text},
        {t.input_text_2, Slot::input_text}, {t.input_placeholder, Slot::input_placeholder},
        {t.input_caret, Slot::input_cursor}, {t.selection, Slot::input_selection},
        {t.backdrop, Slot::modal_backdrop},
    };
    // The slot index is printed on failure because the compared colours alone do not name the row.
    for (const auto& c : cases) EXPECT_EQ(c.got, p[c.slot]) << size_t(c.slot);
    // Kept slots show the kit's own values.
    for (auto field : {&Theme::error, &Theme::disabled, &Theme::control_border, &Theme::shadow, &Theme::danger,
                       &Theme::danger_hover, &Theme::danger_pressed, &Theme::on_danger, &Theme::progress_paused,
                       &Theme::progress_error, &Theme::on_accent_3, &Theme::text_2})
      EXPECT_EQ(t.*field, kit.*field);
    EXPECT_EQ(t.family(), "Interface Sans");
    // Twice the base steps 12, 13, 20, 10, 16 and 22.
    EXPECT_EQ(t.type_scale, (zorrit_ui::theme::TypeScale{24, 26, 40, 20, 32, 44}));
    // The paddings are fixed numbers and do not grow with the doubled text sizes.
    EXPECT_EQ(t.tooltip_padding_x, 9.0f);
    EXPECT_EQ(t.tooltip_padding_y, 6.0f);
    EXPECT_EQ(t.button_heights, kit.button_heights);
    EXPECT_EQ(t.toggle_style, kit.toggle_style);
    EXPECT_EQ(t.dark, dark);
  }
  // At scale 1 the interface steps equal Slate's own type scale.
  EXPECT_EQ(kit_theme(build_palette(false)).type_scale, Theme::make(false, ThemePreset::Slate).type_scale);
}

}  // namespace
}  // namespace theme

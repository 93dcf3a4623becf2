/*
 * Checks hex colour parsing, then the metrics and chosen colours of the themes that make and base
 * return. Single colours are compared through expect_color with a small tolerance, since both
 * sides are HSLA floats, while whole themes are compared with ==.
 */
#include "zorrit_ui/theme.h"

#include <gtest/gtest.h>

namespace zorrit_ui::theme {
namespace {

// Listed by hand, so the loops below cover a further preset once it is added here.
constexpr ThemePreset kAll[] = {ThemePreset::Warm, ThemePreset::Slate, ThemePreset::Crisp, ThemePreset::Rounded,
                                ThemePreset::Soft};

void expect_color(const Hsla& got, std::string_view hex) {
  // Dereferenced unchecked: hex must be a string that hex_to_hsla accepts, such as "#4F46E5" or
  // "#000000CC".
  const Hsla want = *hex_to_hsla(hex);
  EXPECT_NEAR(got.h, want.h, 1e-5) << hex;
  EXPECT_NEAR(got.s, want.s, 1e-5) << hex;
  EXPECT_NEAR(got.l, want.l, 1e-5) << hex;
  EXPECT_NEAR(got.a, want.a, 1e-5) << hex;
}

TEST(KitTheme, HexConversion) {
  // Hue is a fraction of a full turn: magenta, at 300 of 360 degrees, is 5/6. Two extra digits
  // give alpha, so 4D is 77/255.
  struct Case { std::string_view hex; float h, s, l, a; } cases[] = {
      {"#FFFFFF", 0, 0, 1, 1},
      {"#000000", 0, 0, 0, 1},
      {"#007AFF4D", 0.58693f, 1, 0.5f, 77.0f / 255},
      {"#FF0000", 0, 1, 0.5f, 1},
      {"#FF00FF", 5.0f / 6, 1, 0.5f, 1},
  };
  for (const auto& c : cases) {
    auto v = hex_to_hsla(c.hex);
    ASSERT_TRUE(v) << c.hex;
    EXPECT_NEAR(v->h, c.h, 1e-4) << c.hex;
    EXPECT_NEAR(v->s, c.s, 1e-4) << c.hex;
    EXPECT_NEAR(v->l, c.l, 1e-4) << c.hex;
    EXPECT_NEAR(v->a, c.a, 1e-4) << c.hex;
  }
  // A missing #, the three-digit shorthand, digits outside the hex range and a count of seven must
  // each be refused.
  for (std::string_view bad : {"", "FFFFFF", "#FFF", "#GGGGGG", "#FFFFFFF"}) EXPECT_FALSE(hex_to_hsla(bad)) << bad;
}

TEST(KitTheme, WarmEqualsBaseAndAppearancesDifferOnlyInColours) {
  for (bool dark : {false, true}) EXPECT_TRUE(Theme::make(dark, ThemePreset::Warm) == Theme::base(dark));
  for (auto preset : kAll) {
    Theme light = Theme::make(false, preset), dark = Theme::make(true, preset);
    EXPECT_FALSE(light == dark);
    // Copying the light colours over the dark ones and clearing the dark flag leaves just the
    // other fields to differ. Equality then shows that both appearances share their metrics; a
    // differing colour outside the slots would fail here.
    for (size_t i = 0; i < kColorSlotCount; ++i) color_slot(dark, i) = color_slot(light, i);
    dark.dark = false;
    EXPECT_TRUE(light == dark) << int(preset);
  }
}

TEST(KitTheme, PresetMetrics) {
  const Theme slate = Theme::make(false, ThemePreset::Slate);
  EXPECT_EQ(slate.type_scale, (TypeScale{12, 13, 20, 10, 16, 22}));
  EXPECT_EQ(slate.toggle_style, ToggleStyle::Quiet);
  EXPECT_FALSE(slate.accent_text);
  EXPECT_EQ(slate.family(), "Segoe UI");
  EXPECT_TRUE(Theme::make(false, ThemePreset::Soft).accent_text);
  EXPECT_FALSE(Theme::base(false).accent_text);
  // Paddings and flags no preset changes.
  for (auto p : kAll) {
    const Theme t = Theme::make(true, p);
    EXPECT_EQ(t.tooltip_padding_x, 10);
    EXPECT_EQ(t.tooltip_padding_y, 7);
    EXPECT_EQ(t.target_ring_width, 2);
    EXPECT_TRUE(t.motion);
    EXPECT_EQ(t.preset, p);
    EXPECT_TRUE(t.dark);
  }
  EXPECT_EQ(Theme::make(false, ThemePreset::Crisp).progress_drawn_radius(), 2);
  EXPECT_EQ(Theme::base(false).progress_drawn_radius(), 4);
  EXPECT_EQ(Theme::make(false, ThemePreset::Rounded).button_height(ButtonSize::Medium), 40);
  EXPECT_EQ(Theme::make(false, ThemePreset::Soft).button_height(ButtonSize::Large), 48);
}

TEST(KitTheme, SeededColours) {
  const Theme slate = Theme::make(false, ThemePreset::Slate);
  expect_color(slate.accent, "#4F46E5");
  expect_color(slate.accent_2, "#4F46E5");
  expect_color(slate.progress_fill, "#4F46E5");
  // The caret and the selection keep their own blue although the preset's accent is another
  // colour; the selection is that blue with alpha 4D, about 30%.
  expect_color(slate.input_caret, "#007AFF");
  expect_color(slate.selection, "#007AFF4D");
  expect_color(slate.backdrop, "#000000CC");
  expect_color(slate.danger, "#DC2626");
  expect_color(Theme::make(true, ThemePreset::Slate).danger, "#FFB4AB");
  expect_color(Theme::make(true, ThemePreset::Slate).on_accent_3, "#11111B");
  expect_color(Theme::make(true, ThemePreset::Rounded).text_2, "#938F99");
  const Theme soft = Theme::make(true, ThemePreset::Soft);
  expect_color(soft.on_accent_3, "#FFFFFF");
  expect_color(soft.text_2, "#FFFFFF");
  // Backdrop and shadow are the same in both appearances, whereas the tooltip inverts: white in
  // the dark one, near-black in the light one.
  for (bool dark : {false, true}) {
    const Theme crisp = Theme::make(dark, ThemePreset::Crisp);
    expect_color(crisp.backdrop, "#00000066");
    expect_color(crisp.shadow, "#0000001A");
    expect_color(crisp.tooltip_background, dark ? "#FFFFFF" : "#1B1B1B");
  }
  expect_color(Theme::base(true).tooltip_text, "#242321");
}

}  // namespace
}  // namespace zorrit_ui::theme

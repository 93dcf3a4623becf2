/*
 * Pins down hex parsing, the built-in palettes, overriding a slot by key and the install-once
 * store. Most expected colours are written in degrees and percent and compared with a small
 * tolerance, while palettes that should be identical are compared exactly. Each test works on its
 * own palettes or its own ThemeStore, so the application-wide store is left untouched.
 */
#include "theme/palette.h"

#include <gtest/gtest.h>

using namespace theme;

namespace {
// Hsla fields run from 0 to 1; they are scaled here to degrees and percent.
void expect_hsla(const Hsla& c, float h_degrees, float s_percent, float l_percent, float a = 1) {
    EXPECT_NEAR(c.h * 360, h_degrees, 0.05);
    EXPECT_NEAR(c.s * 100, s_percent, 0.05);
    EXPECT_NEAR(c.l * 100, l_percent, 0.05);
    EXPECT_NEAR(c.a, a, 0.001);
}
}  // namespace

TEST(Palette, HexColoursConvertToHsla) {
    auto c = parse_hex_color("#F1F3F5");
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->h, 0.58333, 1e-4);
    EXPECT_NEAR(c->s, 0.16667, 1e-4);
    EXPECT_NEAR(c->l, 0.95294, 1e-4);
    expect_hsla(*parse_hex_color("#000000"), 0, 0, 0);
    expect_hsla(*parse_hex_color("#ffffff"), 0, 0, 100);
    auto base = *parse_hex_color("#EF4444"), faded = *parse_hex_color("#EF444418");
    // Alpha takes no part in hue or lightness; the 0x18 is 24, hence 24/255 below.
    EXPECT_EQ(base.h, faded.h);
    EXPECT_EQ(base.l, faded.l);
    EXPECT_NEAR(faded.a, 24.0 / 255, 1e-6);
    // Only #GGGGGG has an accepted length and a leading #, so it alone reaches the digit check.
    for (const char* bad : {"#FFF", "FFFFFF", "#GGGGGG", "#FFFFFF0", " #FFFFFF", "#FFFFFFFFF"})
        EXPECT_FALSE(parse_hex_color(bad)) << bad;
}

TEST(Palette, BuiltInPalettesDifferWhereTheyShould) {
    auto light = build_palette(false), dark = build_palette(true);
    EXPECT_FALSE(light.is_dark);
    EXPECT_TRUE(dark.is_dark);
    EXPECT_EQ(light.font_family, dark.font_family);
    EXPECT_EQ(light.text_sizes, dark.text_sizes);
    size_t same = 0;
    for (size_t i = 0; i < kColorSlotCount; ++i) same += light.colors[i] == dark.colors[i];
    // Making the light and dark values of a table row equal, or no longer equal, changes this
    // count.
    EXPECT_EQ(same, 14u);
    expect_hsla(light[Slot::accent], 243.4f, 75.4f, 58.6f);
    expect_hsla(dark[Slot::input_selection], 231.9f, 97.4f, 85.1f, 0.4f);
    ASSERT_EQ(dark.shadows.size(), 1u);
    EXPECT_EQ(dark.shadows[0].offset_y, 20);
    EXPECT_NEAR(light.shadows[0].color.a, 18.0 / 255, 1e-6);
}

TEST(Palette, SlotsAreNamedExactly) {
    auto p = build_palette(false);
    auto before = p;
    ASSERT_TRUE(palette_slot(p, "bg", Hsla{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(p[Slot::bg], (Hsla{0.5f, 0.5f, 0.5f, 1}));
    p[Slot::bg] = before[Slot::bg];
    EXPECT_EQ(p, before);
    // Wrong case, a trailing space and a longer name each miss, because keys are compared exactly.
    for (const char* key : {"BG", "bg ", "background"}) {
        auto r = palette_slot(p, key, Hsla{});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "unknown interface color '" + std::string(key) + "'");
        EXPECT_EQ(p, before);
    }
}

TEST(Palette, StoreServesBuiltInsUntilInstalledThenKeepsTheFirst) {
    ThemeStore store;
    EXPECT_EQ(store.palette_for(true), build_palette(true));
    InterfaceTheme custom{build_palette(false), build_palette(true)};
    custom.dark.font_family = "Custom";
    store.install(custom);
    EXPECT_EQ(store.palette_for(true).font_family, "Custom");
    InterfaceTheme other = custom;
    other.dark.font_family = "Other";
    store.install(other);
    EXPECT_EQ(store.palette_for(true).font_family, "Custom");
}

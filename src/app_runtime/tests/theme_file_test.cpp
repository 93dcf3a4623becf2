/*
 * Checks how theme text becomes a light and a dark palette, which texts are refused and with what
 * message, and how the file is found and read on disk. The first two tests pass strings straight
 * to theme_from_text. The last one writes real files in a scratch folder and goes through
 * read_interface_theme, so it also covers the size cap, the encoding check and the warning line.
 */
#include "app_runtime/theme_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

using app_runtime::theme_from_text;
using theme::Slot;

TEST(ThemeFile, AcceptedFilesOverrideOnlyWhatTheyName) {
    auto empty = theme_from_text("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->light, theme::build_palette(false));
    EXPECT_EQ(empty->dark, theme::build_palette(true));

    auto t = theme_from_text(R"({
      "version": 1,
      "typography": {"font_family": "  Segoe UI  ", "scale": 1.2},
      "light": {"colors": {"accent": "#6366f1", "accent_hover": "#4F46E5", "accent": "#FFFFFF80"}},
      "dark": {"colors": {"bg": "#09090B"}, "typography": {"monospace_font_family": "serif", "scale": 0.9}}
    })");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->light.font_family, "Segoe UI");
    EXPECT_TRUE(t->light.font_family_overridden);
    EXPECT_FLOAT_EQ(t->light.text_sizes.front(), 9.6f);
    EXPECT_FLOAT_EQ(t->light.text_sizes.back(), 28.8f);
    // The dark scale of 0.9 replaces the shared 1.2 instead of multiplying it: the smallest size
    // is 8 * 0.9 = 7.2, where compounding would give 8.64.
    EXPECT_FLOAT_EQ(t->dark.text_sizes.front(), 7.2f);
    EXPECT_FLOAT_EQ(t->dark.text_sizes.back(), 21.6f);
    // The generic name serif is stored as the concrete family it resolves to.
    EXPECT_EQ(t->dark.monospace_font_family, "Times New Roman");
    EXPECT_EQ(t->light[Slot::accent], *theme::parse_hex_color("#FFFFFF80"));  // last value wins
    EXPECT_EQ(t->dark[Slot::bg], *theme::parse_hex_color("#09090B"));
    EXPECT_EQ(t->light[Slot::bg], theme::build_palette(false)[Slot::bg]);

    auto null_family = theme_from_text(R"({"typography": {"font_family": null}})");
    ASSERT_TRUE(null_family);
    EXPECT_FALSE(null_family->light.font_family_overridden);
}

TEST(ThemeFile, RejectionsAndTheirTexts) {
    struct Case { std::string text; std::string error_prefix; };
    // An empty prefix matches whatever error text comes back, so the first two cases check only
    // that empty text and a leading byte order mark are refused.
    const Case cases[] = {
        {"", ""},
        {"\xEF\xBB\xBF{}", ""},
        {R"({"version": 2})", "unsupported interface theme version 2"},
        {R"({"light": {"colors": {"bg": "#FFF"}}})", "light.bg: expected #RRGGBB or #RRGGBBAA"},
        {R"({"dark": {"colors": {"accent": "red"}}})", "dark.accent: expected #RRGGBB or #RRGGBBAA"},
        {R"({"dark": {"colors": {"bg": "#000000", "background": "#000000"}}})", "unknown interface color 'background'"},
        {R"({"typography": {"font_family": ""}})", "font family must be a nonempty single-line name (up to 256 bytes)"},
        {R"({"typography": {"font_family": "a\nb"}})", "font family must be a nonempty single-line name (up to 256 bytes)"},
        {R"({"typography": {"font_family": ")" + std::string(257, 'x') + "\"}}",
         "font family must be a nonempty single-line name (up to 256 bytes)"},
        {R"({"typography": {"scale": 1.5}})", "interface font scale must be between 0.8 and 1.4"},
        {R"({"colours": {}})", "unknown field `colours`"},
        {R"({"version": 1, "version": 1})", "duplicate field `version`"},
    };
    for (const auto& c : cases) {
        auto r = theme_from_text(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_TRUE(r.error().starts_with(c.error_prefix)) << r.error();
    }
    // Together with the 257-byte case above, this pins the limit: 256 bytes are still accepted.
    EXPECT_TRUE(theme_from_text(R"({"typography": {"font_family": ")" + std::string(256, 'x') + "\"}}"));
}

TEST(ThemeFile, ReadingFromThePerUserFolder) {
    char templ[] = "/tmp/nuv-theme-XXXXXX";
    std::string root = mkdtemp(templ);
    // Found the Linux way: no APPDATA, the folder under XDG_CONFIG_HOME.
    unsetenv("APPDATA");
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    // The NUV folder does not exist yet, and a missing file is no reason for a warning.
    auto load = app_runtime::read_interface_theme();
    EXPECT_FALSE(load.warning);

    std::filesystem::create_directories(root + "/NUV");
    const std::string path = root + "/NUV/ui-theme.json";
    // Two bytes of JSON and 65534 spaces make exactly 65536 bytes, the limit, which is accepted;
    // the extra space written next makes 65537 and is refused.
    std::string exact = "{}" + std::string(65534, ' ');
    std::ofstream(path, std::ios::binary) << exact;
    EXPECT_FALSE(app_runtime::read_interface_theme().warning);
    std::ofstream(path, std::ios::binary) << exact << ' ';
    load = app_runtime::read_interface_theme();
    ASSERT_TRUE(load.warning);
    EXPECT_EQ(*load.warning, "Ignoring interface theme " + path + ": interface theme exceeds 64 KiB");
    EXPECT_EQ(load.theme.light, theme::build_palette(false));

    // A byte of 0xFF cannot occur in UTF-8, so the text is refused for its encoding before its
    // colour is looked at.
    std::ofstream(path, std::ios::binary) << "{\"light\": {\"colors\": {\"bg\": \"\xff\"}}}";
    load = app_runtime::read_interface_theme();
    ASSERT_TRUE(load.warning);
    EXPECT_TRUE(load.warning->ends_with(": stream did not contain valid UTF-8"));
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(root);
}

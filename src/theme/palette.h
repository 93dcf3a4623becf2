// The interface palettes: 40 named colour slots, fonts and the type scale
// that every window draws its chrome with, in a light and a dark version.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/color.h"

namespace theme {

using Hsla = platform::text::Hsla;

struct DropShadow {
    Hsla color;
    float offset_x = 0, offset_y = 0, blur_radius = 0, spread_radius = 0;
    bool operator==(const DropShadow&) const = default;
};

inline constexpr size_t kColorSlotCount = 40;
inline constexpr size_t kTextSizeCount = 14;
inline constexpr std::array<float, kTextSizeCount> kBaseTextSizes = {8, 9, 10, 11, 12, 13, 14,
                                                                     15, 16, 18, 19, 20, 22, 24};

// Slot keys in record order; the key is also the slot's name in ui-theme.json.
inline constexpr std::array<std::string_view, kColorSlotCount> kColorSlotKeys = {
    "bg", "sidebar_bg", "toolbar_bg", "page_bg", "text", "text_muted", "border", "accent",
    "accent_hover", "selected_bg", "selected_hover", "selected_border", "selected_text", "status_bg",
    "hover", "on_accent", "find_on_accent", "tooltip_bg", "tooltip_text", "input_text",
    "input_placeholder", "input_cursor", "input_selection", "dialog_bg", "insert_dialog_bg",
    "modal_backdrop", "insert_backdrop", "outline_selected", "warning_bg", "warning_border",
    "warning_text", "info", "success", "warning", "error", "danger", "danger_hover", "positive",
    "status_accent", "status_notice",
};

enum class Slot : size_t {
    bg, sidebar_bg, toolbar_bg, page_bg, text, text_muted, border, accent, accent_hover, selected_bg,
    selected_hover, selected_border, selected_text, status_bg, hover, on_accent, find_on_accent, tooltip_bg,
    tooltip_text, input_text, input_placeholder, input_cursor, input_selection, dialog_bg, insert_dialog_bg,
    modal_backdrop, insert_backdrop, outline_selected, warning_bg, warning_border, warning_text, info, success,
    warning, error, danger, danger_hover, positive, status_accent, status_notice,
};

struct InterfacePalette {
    std::string font_family = ".SystemUIFont";
    std::string monospace_font_family = "Monospace";
    std::array<float, kTextSizeCount> text_sizes = kBaseTextSizes;
    bool font_family_overridden = false;
    std::vector<DropShadow> shadows;
    std::array<Hsla, kColorSlotCount> colors{};
    bool is_dark = false;

    const Hsla& operator[](Slot s) const { return colors[size_t(s)]; }
    Hsla& operator[](Slot s) { return colors[size_t(s)]; }
    bool operator==(const InterfacePalette&) const = default;
};

// Light palette first, then dark.
struct InterfaceTheme {
    InterfacePalette light;
    InterfacePalette dark;
};

// The built-in palette for the appearance.
InterfacePalette build_palette(bool dark);
// The same, built once for the life of the program.
const InterfacePalette& built_in_palette(bool dark);

// Stores the colour into the slot named by the key (exact match), else
// "unknown interface color '<key>'" and the palette is unchanged.
std::expected<void, std::string> palette_slot(InterfacePalette& palette, std::string_view key, Hsla color);

// "#RRGGBB" or "#RRGGBBAA" (either letter case) as HSLA; nothing for any other text.
std::optional<Hsla> parse_hex_color(std::string_view text);

// The theme every window reads; installed once, then never replaced.
class ThemeStore {
public:
    bool installed() const { return theme_.has_value(); }
    // Installs the theme unless one is installed already.
    void install(InterfaceTheme theme);
    // The installed palette for the appearance, or the built-in one before
    // installation; it stays valid for the life of the program.
    const InterfacePalette& palette_for(bool dark) const;

private:
    std::optional<InterfaceTheme> theme_;
};

// The application's store (UI thread only).
ThemeStore& application_theme();

inline const InterfacePalette& palette_for(bool dark) { return application_theme().palette_for(dark); }

}  // namespace theme

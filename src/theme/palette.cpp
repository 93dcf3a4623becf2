/*
 * Supplies the interface colours: it parses the built-in hex table into HSLA palettes, overrides
 * single slots by key, and holds the installed theme. build_palette runs parse_hex_color over one
 * column of the table, and built_in_palette caches the two results. ThemeStore falls back to those
 * cached palettes until install has stored a theme, so readers get a palette in either state. The
 * table, kColorSlotKeys and Slot share one index order and must be changed together.
 */
#include "theme/palette.h"

#include <algorithm>
#include <cmath>

namespace theme {
namespace {

struct SlotValues {
    const char* light;
    const char* dark;
};

// Row i belongs to Slot value i and kColorSlotKeys[i]. Each string must parse, since build_palette
// dereferences the result unchecked; a missing row would leave null pointers.
constexpr SlotValues kBuiltIn[kColorSlotCount] = {
    {"#F1F3F5", "#0F1013"}, {"#F8F9FA", "#18181B"}, {"#FFFFFF", "#18181B"}, {"#FFFFFF", "#1D1E24"},
    {"#1E293B", "#E7E9F0"}, {"#64748B", "#A1A1AA"}, {"#E2E8F0", "#2A2C34"}, {"#4F46E5", "#6366F1"},
    {"#4338CA", "#4F46E5"}, {"#E9EDF3", "#2A2C34"}, {"#DBE2EB", "#343640"}, {"#94A3B8", "#52525B"},
    {"#1E293B", "#E7E9F0"}, {"#F8F9FA", "#09090B"}, {"#E2E8F0", "#27272A"}, {"#FFFFFF", "#FFFFFF"},
    {"#FFFFFF", "#11111B"}, {"#18181B", "#18181B"}, {"#F8FAFC", "#F8FAFC"}, {"#1C1C1E", "#CDD6F4"},
    {"#0000004D", "#FFFFFF33"}, {"#007AFF", "#B4BEFE"}, {"#007AFF4D", "#B4BEFE66"}, {"#FFFFFF", "#18181B"},
    {"#FFFFFF", "#1E1E2E"}, {"#000000CC", "#000000CC"}, {"#00000080", "#00000080"}, {"#4F46E51A", "#6366F126"},
    {"#FFF7D6", "#3B2506"}, {"#F59E0B", "#92400E"}, {"#92400E", "#FBBF24"}, {"#4F46E5", "#4F46E5"},
    {"#10B981", "#10B981"}, {"#D97706", "#D97706"}, {"#EF4444", "#EF4444"}, {"#DC2626", "#DC2626"},
    {"#EF444418", "#EF444418"}, {"#16A34A", "#16A34A"}, {"#6366F1", "#6366F1"}, {"#F59E0B", "#F59E0B"},
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Hsla> parse_hex_color(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    // Alpha starts at 255, so the six-digit form, which fills three bytes, comes out opaque.
    int bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < (text.size() - 1) / 2; ++i) {
        int hi = hex_digit(text[1 + 2 * i]), lo = hex_digit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = hi * 16 + lo;
    }
    const float r = float(bytes[0]) / 255.0f, g = float(bytes[1]) / 255.0f, b = float(bytes[2]) / 255.0f;
    const float a = float(bytes[3]) / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float d = mx - mn;
    const float l = (mx + mn) * 0.5f;
    float s = 0;
    // Black and white skip the division, whose divisor would be zero. For #F1F3F5, d is 4/255 and
    // l is 243/255, so s is 4 / (510 - 486), about 0.167.
    if (l != 0.0f && l != 1.0f) s = l < 0.5f ? d / (2 * l) : d / (2 - 2 * l);
    float h = 0;
    if (d != 0) {
        if (mx == r) {
            // With red largest and more blue than green the remainder is negative, as fmod keeps
            // the sign; adding 6 wraps it round. #FF0080 gives about -0.5, then 5.5, so a hue near
            // 0.916.
            h = std::fmod((g - b) / d, 6.0f);
            if (h < 0) h += 6;
            h /= 6;
        } else if (mx == g) {
            h = ((b - r) / d + 2) / 6;
        } else {
            h = ((r - g) / d + 4) / 6;
        }
    }
    return Hsla{h, s, l, a};
}

InterfacePalette build_palette(bool dark) {
    InterfacePalette p;
    p.is_dark = dark;
    for (size_t i = 0; i < kColorSlotCount; ++i) p.colors[i] = *parse_hex_color(dark ? kBuiltIn[i].dark : kBuiltIn[i].light);
    if (dark)
        p.shadows.push_back({Hsla{0, 0, 0, 115.0f / 255.0f}, 0, 20, 60, 0});
    else
        p.shadows.push_back({Hsla{0, 0, 0, 18.0f / 255.0f}, 0, 4, 12, 0});
    return p;
}

std::expected<void, std::string> palette_slot(InterfacePalette& palette, std::string_view key, Hsla color) {
    for (size_t i = 0; i < kColorSlotCount; ++i) {
        if (kColorSlotKeys[i] == key) {
            palette.colors[i] = color;
            return {};
        }
    }
    return std::unexpected("unknown interface color '" + std::string(key) + "'");
}

void ThemeStore::install(InterfaceTheme theme) {
    // A second theme is dropped, so references handed out after installation keep showing the same
    // palette.
    if (!theme_) theme_ = std::move(theme);
}

const InterfacePalette& built_in_palette(bool dark) {
    // Built once: views ask for a palette many times a frame.
    static const InterfacePalette light = build_palette(false);
    static const InterfacePalette dark_palette = build_palette(true);
    return dark ? dark_palette : light;
}

const InterfacePalette& ThemeStore::palette_for(bool dark) const {
    if (!theme_) return built_in_palette(dark);
    return dark ? theme_->dark : theme_->light;
}

ThemeStore& application_theme() {
    static ThemeStore store;
    return store;
}

}  // namespace theme

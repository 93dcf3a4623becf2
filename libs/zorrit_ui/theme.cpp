/*
 * Builds complete theme records from constant tables and compares them. Theme::base fills every
 * colour slot from the Warm table. Theme::make starts from that record and, for the other presets,
 * overwrites the metrics and nearly all colours, so whatever a preset does not set keeps its Warm
 * value. Table text becomes Hsla through hex_to_hsla. The tables are tied to ThemePreset, Seed and
 * color_slot by position alone, so their orders must change together.
 */
#include "zorrit_ui/theme.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zorrit_ui::theme {
namespace {

// Gives -1 for anything but a hex digit, so hex_to_hsla can tell bad text from a real 0. Both
// cases are read: 'b' and 'B' give 11.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For the literals of this file: the optional is dereferenced unchecked, so the text must be in a
// form that hex_to_hsla accepts.
Hsla hex(std::string_view h) { return *hex_to_hsla(h); }

// Warm slots, light and dark, in record order.
constexpr std::array<std::array<std::string_view, 2>, kColorSlotCount> kWarm = {{
    {"#F6F5F2", "#191918"}, {"#FFFFFF", "#222220"}, {"#242321", "#F1EEE8"}, {"#64615C", "#AAA69E"},
    {"#DCD9D3", "#3E3C38"}, {"#B3261E", "#FFB4AB"}, {"#E8CBBD", "#654536"}, {"#9C4228", "#EFAA87"},
    {"#84351F", "#F5BC9F"}, {"#6D2B19", "#D99370"}, {"#FFFFFF", "#28170F"}, {"#EEEAE4", "#33312D"},
    {"#E0DAD1", "#45413B"}, {"#F5E5DD", "#4B3429"}, {"#918D86", "#77736C"}, {"#242321", "#F1EEE8"},
    {"#FFFFFF", "#242321"}, {"#9C4228", "#EFAA87"}, {"#FFFFFF", "#28170F"}, {"#85817A", "#77736C"},
    {"#FFFFFF", "#222220"}, {"#242321", "#F1EEE8"}, {"#64615C", "#AAA69E"}, {"#9C4228", "#EFAA87"},
    {"#242321", "#F1EEE8"}, {"#00000066", "#00000066"}, {"#0000001A", "#0000001A"}, {"#B3261E", "#FFB4AB"},
    {"#9C211A", "#FFC7C1"}, {"#801B16", "#E89B93"}, {"#FFFFFF", "#28170F"}, {"#9C4228", "#EFAA87"},
    {"#64615C", "#AAA69E"}, {"#B3261E", "#FFB4AB"}, {"#DCD9D3", "#3E3C38"}, {"#FFFFFF", "#28170F"},
    {"#FFFFFF", "#222220"},
}};

// The order is the column order of kSeeds; a new seed goes before kSeedCount and needs an entry at
// the same position in all eight rows.
enum Seed { kBackground, kSurface, kText, kTextMuted, kBorder, kAccent, kAccentHover, kAccentPressed,
            kOnAccent, kAccentSubtle, kHover, kPressed, kError, kOutline, kSeedCount };

// Seeds of Slate, Crisp, Rounded, Soft; each light then dark.
constexpr std::array<std::array<std::string_view, kSeedCount>, 8> kSeeds = {{
    {"#F1F3F5", "#FFFFFF", "#1E293B", "#58677E", "#E2E8F0", "#4F46E5", "#4338CA", "#3730A3", "#FFFFFF",
     "#E9EDF3", "#E2E8F0", "#DBE2EB", "#B42318", "#7B8798"},
    {"#0F1013", "#18181B", "#E7E9F0", "#A1A1AA", "#2A2C34", "#A5B4FC", "#B8C4FF", "#8DA0F5", "#11111B",
     "#2A2C34", "#27272A", "#343640", "#FFB4AB", "#737987"},
    {"#F3F3F3", "#FFFFFF", "#1B1B1B", "#5D5D5D", "#D1D1D1", "#005FB8", "#0055A5", "#004A91", "#FFFFFF",
     "#E5F0FA", "#EDEDED", "#E0E0E0", "#C42B1C", "#767676"},
    {"#202020", "#2D2D2D", "#FFFFFF", "#C5C5C5", "#494949", "#60CDFF", "#7AD5FF", "#47B8EB", "#002737",
     "#16475E", "#383838", "#454545", "#FFB4AB", "#929292"},
    {"#FFF7FF", "#FFF7FF", "#1D1B20", "#49454F", "#CAC4D0", "#6750A4", "#5D4894", "#534083", "#FFFFFF",
     "#EADDFF", "#EDE6F2", "#E1D9E8", "#B3261E", "#79747E"},
    {"#141218", "#211F26", "#E6E0E9", "#CAC4D0", "#49454F", "#D0BCFF", "#DBCCFF", "#BFA9EF", "#381E72",
     "#4F378B", "#302D37", "#3A3544", "#FFB4AB", "#938F99"},
    {"#F2F2F7", "#FFFFFF", "#1C1C1E", "#636366", "#D1D1D6", "#005AC0", "#0058B8", "#004EA3", "#FFFFFF",
     "#E0EDFF", "#E9E9EF", "#DCDCE4", "#B42318", "#7C7C80"},
    {"#000000", "#1C1C1E", "#F2F2F7", "#AEAEB2", "#38383A", "#64B5FF", "#8AC7FF", "#4AA2EE", "#001C36",
     "#143D63", "#2C2C2E", "#3A3A3C", "#FFB4AB", "#8E8E93"},
}};

// The values other than colours that vary by preset; heights are in ButtonSize order.
struct PresetMetrics {
  const char* family;
  TypeScale scale;
  float progress_height, progress_radius, tooltip_radius, sweep;
  std::array<float, 3> heights;
  float min_target, padding_x, radius, border, weight;
  ToggleStyle toggle;
};

// Indexed by the numeric value of ThemePreset, so rows and enumerators must keep the same order.
constexpr std::array<PresetMetrics, 5> kMetrics = {{
    {"Segoe UI", {13, 14, 32, 12, 20, 22}, 8, 100, 6, 1.4f, {28, 34, 42}, 0, 14, 6, 2, 500, ToggleStyle::Outlined},
    {"Segoe UI", {12, 13, 20, 10, 16, 22}, 4, 100, 6, 1.4f, {28, 32, 36}, 0, 10, 6, 1, 400, ToggleStyle::Quiet},
    {"Segoe UI Variable", {14, 14, 28, 12, 20, 20}, 4, 4, 4, 1.4f, {28, 32, 40}, 0, 12, 4, 1, 500,
     ToggleStyle::Outlined},
    {"Roboto", {14, 16, 32, 12, 22, 24}, 4, 100, 4, 1.6f, {32, 40, 48}, 48, 24, 100, 1, 500, ToggleStyle::Outlined},
    {"sans-serif", {15, 17, 34, 13, 22, 22}, 4, 100, 10, 1.2f, {32, 40, 48}, 44, 16, 12, 0, 600,
     ToggleStyle::Tinted},
}};

// Writes only what PresetMetrics holds. Tooltip padding, shadow blur, ring width and motion stay
// as they are, so Theme::make can run it over a base record without losing them.
void apply_metrics(Theme& t, const PresetMetrics& m) {
  t.font_family = std::make_shared<const std::string>(m.family);
  t.type_scale = m.scale;
  t.progress_height = m.progress_height;
  t.progress_radius = m.progress_radius;
  t.tooltip_radius = m.tooltip_radius;
  t.progress_sweep_period = m.sweep;
  t.button_heights = m.heights;
  t.button_min_target = m.min_target;
  t.button_padding_x = m.padding_x;
  t.button_radius = m.radius;
  t.button_border_width = m.border;
  t.button_font_weight = m.weight;
  t.toggle_style = m.toggle;
}

// Expects a record already filled by Theme::base: shadow is not written here, and backdrop only
// for Slate, so the other presets keep the Warm backdrop.
void fill_from_seeds(Theme& t, ThemePreset preset, bool dark) {
  // Two rows per preset, counted from Slate: Slate light is (1 - 1) * 2 = 0 and Soft dark is (4 -
  // 1) * 2 + 1 = 7. Warm has no row, and its subtraction would wrap around.
  const size_t row = (static_cast<size_t>(preset) - 1) * 2 + (dark ? 1 : 0);
  std::array<Hsla, kSeedCount> s;
  for (size_t i = 0; i < kSeedCount; ++i) s[i] = hex(kSeeds[row][i]);
  const bool slate = preset == ThemePreset::Slate;
  const auto pick = [&](std::string_view light, std::string_view dk) { return hex(dark ? dk : light); };
  t.background = s[kBackground];
  t.surface = s[kSurface];
  t.text = s[kText];
  t.text_muted = s[kTextMuted];
  t.border = s[kBorder];
  t.error = s[kError];
  t.selection = slate ? pick("#007AFF4D", "#B4BEFE66") : s[kAccentSubtle];
  t.accent = s[kAccent];
  t.accent_hover = s[kAccentHover];
  t.accent_pressed = s[kAccentPressed];
  t.on_accent = s[kOnAccent];
  t.hover = s[kHover];
  t.pressed = s[kPressed];
  t.selected = s[kAccentSubtle];
  t.disabled = s[kOutline];
  // Outside Slate the tooltip swaps the text and background colours, so it is dark on a light
  // theme and light on a dark one. Slate's bubble is the same in both.
  t.tooltip_background = slate ? hex("#18181B") : s[kText];
  t.tooltip_text = slate ? hex("#F8FAFC") : s[kBackground];
  t.accent_2 = s[kAccent];
  t.on_accent_2 = s[kOnAccent];
  t.control_border = s[kOutline];
  t.dialog_background = s[kSurface];
  t.input_text = slate ? pick("#1C1C1E", "#CDD6F4") : s[kText];
  t.input_placeholder = s[kTextMuted];
  t.input_caret = slate ? pick("#007AFF", "#B4BEFE") : s[kAccent];
  // Copies the field set above, so it must stay after input_text to pick up Slate's own colour.
  t.input_text_2 = t.input_text;
  if (slate) t.backdrop = hex("#000000CC");
  // Slate has its own danger colours in light only; Slate dark takes the same values as the other
  // presets.
  t.danger = slate && !dark ? hex("#DC2626") : s[kError];
  t.danger_hover = slate && !dark ? hex("#B91C1C") : pick("#9C211A", "#FFC7C1");
  t.danger_pressed = slate && !dark ? hex("#991B1B") : pick("#801B16", "#E89B93");
  t.on_danger = pick("#FFFFFF", "#28170F");
  t.progress_fill = s[kAccent];
  t.progress_paused = s[kTextMuted];
  t.progress_error = s[kError];
  t.progress_track = s[kBorder];
  t.on_accent_3 = preset == ThemePreset::Soft ? hex("#FFFFFF") : s[kOnAccent];
  t.text_2 = preset == ThemePreset::Rounded ? s[kOutline]
             : preset == ThemePreset::Soft  ? hex("#FFFFFF")
                                            : s[kText];
}

}  // namespace

std::optional<Hsla> hex_to_hsla(std::string_view h) {
  // The length is checked before h[0] is read, so empty text is refused without touching a
  // character.
  if (h.size() != 7 && h.size() != 9) return std::nullopt;
  if (h[0] != '#') return std::nullopt;
  float ch[4] = {0, 0, 0, 1};
  // Pairs start at i = 0, 2, 4 and, in the long form, 6; without a fourth pair alpha stays 1. In
  // "#00000066" the last pair is 6 * 16 + 6 = 102, and 102 / 255 gives an alpha of 0.4.
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    const int hi = hex_digit(h[i + 1]), lo = hex_digit(h[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    ch[i / 2] = float(hi * 16 + lo) / 255.0f;
  }
  const float r = ch[0], g = ch[1], b = ch[2];
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
  Hsla out;
  out.l = (mx + mn) / 2;
  // Black and white would divide by zero here, so they keep the saturation that Hsla starts with.
  if (out.l > 0 && out.l < 1) out.s = out.l < 0.5f ? delta / (2 * out.l) : delta / (2 - 2 * out.l);
  if (delta > 0) {
    if (mx == r) {
      float x = std::fmod((g - b) / delta, 6.0f);
      // Reds leaning to blue come out negative: #FF00FF gives (0 - 1) / 1 = -1, moved up to 5, a
      // hue of 5/6 turn.
      if (x < 0) x += 6;
      out.h = x / 6;
    } else if (mx == g) {
      out.h = ((b - r) / delta + 2) / 6;
    } else {
      out.h = ((r - g) / delta + 4) / 6;
    }
  }
  out.a = ch[3];
  return out;
}

// Ties each index to a field: Theme::base writes kWarm's rows through it and operator== walks it.
// The index must be below kColorSlotCount, as it is not checked, and a list shorter than that
// count would end in null pointers.
Hsla& color_slot(Theme& t, size_t i) {
  Hsla* slots[kColorSlotCount] = {
      &t.background, &t.surface, &t.text, &t.text_muted, &t.border, &t.error, &t.selection, &t.accent,
      &t.accent_hover, &t.accent_pressed, &t.on_accent, &t.hover, &t.pressed, &t.selected, &t.disabled,
      &t.tooltip_background, &t.tooltip_text, &t.accent_2, &t.on_accent_2, &t.control_border,
      &t.dialog_background, &t.input_text, &t.input_placeholder, &t.input_caret, &t.input_text_2,
      &t.backdrop, &t.shadow, &t.danger, &t.danger_hover, &t.danger_pressed, &t.on_danger, &t.progress_fill,
      &t.progress_paused, &t.progress_error, &t.progress_track, &t.on_accent_3, &t.text_2};
  return *slots[i];
}

// The cast only selects the other overload, which takes addresses and writes nothing; the result
// is const again.
const Hsla& color_slot(const Theme& t, size_t i) { return color_slot(const_cast<Theme&>(t), i); }

Theme Theme::base(bool dark) {
  Theme t;
  apply_metrics(t, kMetrics[0]);
  t.tooltip_padding_x = 10;
  t.tooltip_padding_y = 7;
  t.tooltip_shadow_blur = 2;
  t.target_ring_width = 2;
  t.motion = true;
  t.accent_text = false;
  t.dark = dark;
  t.preset = ThemePreset::Warm;
  for (size_t i = 0; i < kColorSlotCount; ++i) color_slot(t, i) = hex(kWarm[i][dark ? 1 : 0]);
  return t;
}

Theme Theme::make(bool dark, ThemePreset preset) {
  Theme t = base(dark);
  t.dark = dark;
  t.preset = preset;
  // The Warm record is already complete, and fill_from_seeds has no row for it.
  if (preset == ThemePreset::Warm) return t;
  apply_metrics(t, kMetrics[static_cast<size_t>(preset)]);
  t.accent_text = preset != ThemePreset::Slate;
  fill_from_seeds(t, preset, dark);
  return t;
}

// A default-constructed Theme has no family string; the static empty one lets this still return a
// reference that outlives the call.
const std::string& Theme::family() const {
  static const std::string empty;
  return font_family ? *font_family : empty;
}

// A large progress_radius thus means fully round ends: radius 100 on a height of 4 is drawn as 2.
float Theme::progress_drawn_radius() const { return std::min(progress_radius, progress_height / 2); }

// The family is compared by its text, because each apply_metrics call allocates a new string and
// equal themes hold different pointers. attach_tooltip relies on this comparison to notice
// changes, so a new field must be added here too.
bool operator==(const Theme& a, const Theme& b) {
  if (a.family() != b.family() || !(a.type_scale == b.type_scale)) return false;
  for (size_t i = 0; i < kColorSlotCount; ++i)
    if (!(color_slot(a, i) == color_slot(b, i))) return false;
  return a.progress_height == b.progress_height && a.progress_radius == b.progress_radius &&
         a.tooltip_radius == b.tooltip_radius && a.tooltip_padding_x == b.tooltip_padding_x &&
         a.tooltip_padding_y == b.tooltip_padding_y && a.tooltip_shadow_blur == b.tooltip_shadow_blur &&
         a.target_ring_width == b.target_ring_width && a.progress_sweep_period == b.progress_sweep_period &&
         a.motion == b.motion && a.button_heights == b.button_heights &&
         a.button_min_target == b.button_min_target && a.button_padding_x == b.button_padding_x &&
         a.button_radius == b.button_radius && a.button_border_width == b.button_border_width &&
         a.button_font_weight == b.button_font_weight && a.toggle_style == b.toggle_style &&
         a.accent_text == b.accent_text && a.dark == b.dark && a.preset == b.preset;
}

}  // namespace zorrit_ui::theme

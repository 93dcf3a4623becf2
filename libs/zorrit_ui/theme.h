// The widget kit's theme record: typography, colours and metrics that every
// kit widget copies when it is created, in five presets and two appearances.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/color.h"

namespace zorrit_ui::theme {

using Hsla = platform::text::Hsla;

enum class ThemePreset : uint8_t { Warm = 0, Slate = 1, Crisp = 2, Rounded = 3, Soft = 4 };
enum class ToggleStyle : uint8_t { Outlined = 0, Tinted = 1, Quiet = 2 };

struct TypeScale {
  float body = 0, body_large = 0, display = 0, caption = 0, title = 0, heading = 0;
  friend bool operator==(const TypeScale&, const TypeScale&) = default;
};

enum class ButtonSize : uint8_t { Small = 0, Medium = 1, Large = 2 };

struct Theme {
  std::shared_ptr<const std::string> font_family;
  TypeScale type_scale;

  // Colour slots, in record order.
  Hsla background, surface, text, text_muted, border, error, selection, accent, accent_hover,
      accent_pressed, on_accent, hover, pressed, selected, disabled, tooltip_background, tooltip_text,
      accent_2, on_accent_2, control_border, dialog_background, input_text, input_placeholder,
      input_caret, input_text_2, backdrop, shadow, danger, danger_hover, danger_pressed, on_danger,
      progress_fill, progress_paused, progress_error, progress_track, on_accent_3, text_2;

  float progress_height = 0;
  float progress_radius = 0;
  float tooltip_radius = 0;
  float tooltip_padding_x = 0;
  float tooltip_padding_y = 0;
  float tooltip_shadow_blur = 0;
  float target_ring_width = 0;
  float progress_sweep_period = 0;  // seconds
  bool motion = true;
  std::array<float, 3> button_heights{};
  float button_min_target = 0;
  float button_padding_x = 0;
  float button_radius = 0;
  float button_border_width = 0;
  float button_font_weight = 400;
  ToggleStyle toggle_style = ToggleStyle::Outlined;
  bool accent_text = false;
  bool dark = false;
  ThemePreset preset = ThemePreset::Warm;

  // The Warm preset for the appearance.
  static Theme base(bool dark);
  // The record of any preset and appearance.
  static Theme make(bool dark, ThemePreset preset);

  const std::string& family() const;
  float button_height(ButtonSize size) const { return button_heights[static_cast<size_t>(size)]; }
  // The drawn track radius: min(progress_radius, height / 2).
  float progress_drawn_radius() const;

  friend bool operator==(const Theme& a, const Theme& b);
};

inline constexpr size_t kColorSlotCount = 37;
// The colour slots in record order, for table-driven readers.
Hsla& color_slot(Theme& theme, size_t index);
const Hsla& color_slot(const Theme& theme, size_t index);

// "#RRGGBB" or "#RRGGBBAA" as HSLA (hue in turns); nothing for other text.
std::optional<Hsla> hex_to_hsla(std::string_view hex);

}  // namespace zorrit_ui::theme

// The optional interface theme file ui-theme.json: colour, font and type
// scale overrides laid over the built-in palettes. A file that cannot be
// used in full is ignored as a whole.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "theme/palette.h"

namespace app_runtime {

inline constexpr size_t kThemeFileLimit = 65536;

struct TypographyOverrides {
    std::optional<std::string> font_family;
    std::optional<std::string> monospace_font_family;
    std::optional<float> scale;
};

// Applies one typography record to one palette.
std::expected<void, std::string> apply_theme_typography(theme::InterfacePalette& palette,
                                                        const TypographyOverrides& typography);

// Builds the theme from the file's text (the error text on rejection).
std::expected<theme::InterfaceTheme, std::string> theme_from_text(std::string_view text);

// What loading the file gave: the theme to install and, when the file was
// rejected, the line to write to the standard error stream.
struct ThemeLoad {
    theme::InterfaceTheme theme;
    std::optional<std::string> warning;
};

// Reads ui-theme.json in the per-user folder, or the built-in palettes without a file.
ThemeLoad read_interface_theme();

// Installs the application's theme once (later calls do nothing); a rejected
// file is reported with one line on the standard error stream.
void load_interface_theme();

}  // namespace app_runtime

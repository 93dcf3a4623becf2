// The window's preferences that the settings window forwards to it: the
// theme, the physical page size factor, the Source editor and Flow
// frontmatter fonts, and the reset of all of them. Each applies the value to
// the window, writes settings.conf and redraws the window (the settings
// window mirrors it from there).
#pragma once

#include <cstdint>
#include <string_view>

#include "inspector/inspector.h"

namespace nuv::inspector {

// Font rows of the settings window: 0 none, 1 Flow frontmatter, 2 Source editor.
inline constexpr std::uint8_t kFlowFrontmatterFont = 1;
inline constexpr std::uint8_t kSourceEditorFont = 2;

// Stores the factor (nothing at all when it is the current one), writes the
// settings and gives every block editor the recomputed zoom; the next frame
// lays the pages out again.
void set_physical_page_scale(EditorApp& e, float factor, Ctx& cx);
// Clamps the size to 10..24 and stores it for the font row `kind` (the
// Source editor takes it at once); kind 0 changes nothing.
void set_view_font_size(EditorApp& e, std::uint8_t kind, float size, Ctx& cx);
// Stores the family in its canonical form for the font row `kind` (the
// Source editor takes it at once); kind 0 changes nothing.
void set_view_font_family(EditorApp& e, std::uint8_t kind, std::string_view family, Ctx& cx);
// Theme 0 System, 1 Light, 2 Dark: the window turns dark or light (System
// follows `system_dark`) and settings.conf stores the choice.
void set_theme_mode(EditorApp& e, std::uint8_t mode, bool system_dark, Ctx& cx);
// Back to the defaults: theme System, Pages, toolbar Icons, Markdown
// shortcuts off, focus mode off, page size factor 1, both fonts Monospace at
// 13 px. Document styles and every other setting stay.
void reset_app_preferences(EditorApp& e, bool system_dark, ui::Window& window, Ctx& cx);

}  // namespace nuv::inspector

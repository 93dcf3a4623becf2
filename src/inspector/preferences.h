// The window's preferences that the settings window forwards to it: the
// physical page size factor and the Source editor and Flow frontmatter font
// sizes. Each applies the value to the window, writes settings.conf and
// redraws the window (the settings window mirrors it from there).
#pragma once

#include <cstdint>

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

}  // namespace nuv::inspector

// The widget kit's theme record made from an interface palette.
#pragma once

#include "theme/palette.h"
#include "zorrit_ui/theme.h"

namespace theme {

// The Slate kit record for the palette's appearance with the interface's
// colours, font family, type-scale steps and tooltip paddings put in.
zorrit_ui::theme::Theme kit_theme(const InterfacePalette& palette);

}  // namespace theme

// Setting up the widget kit in an application, and its text-entry actions.
#pragma once

#include <string_view>
#include <vector>

#include "platform/ui/ui.h"

namespace zorrit_input {

NUV_ACTION(zorrit_input, Backspace);
NUV_ACTION(zorrit_input, Delete);
NUV_ACTION(zorrit_input, Left);
NUV_ACTION(zorrit_input, Right);
NUV_ACTION(zorrit_input, SelectLeft);
NUV_ACTION(zorrit_input, SelectRight);
NUV_ACTION(zorrit_input, Home);
NUV_ACTION(zorrit_input, End);
NUV_ACTION(zorrit_input, SelectHome);
NUV_ACTION(zorrit_input, SelectEnd);
NUV_ACTION(zorrit_input, Submit);
NUV_ACTION(zorrit_input, SelectAll);
NUV_ACTION(zorrit_input, Copy);
NUV_ACTION(zorrit_input, Cut);
NUV_ACTION(zorrit_input, Paste);
NUV_ACTION(zorrit_input, WordLeft);
NUV_ACTION(zorrit_input, WordRight);
NUV_ACTION(zorrit_input, SelectWordLeft);
NUV_ACTION(zorrit_input, SelectWordRight);
NUV_ACTION(zorrit_input, ShowCharacterPalette);

inline constexpr std::string_view kKeyContext = "ZorritInput";

}  // namespace zorrit_input

namespace zorrit_ui {

// Marks the kit as set up in an application.
struct Installed {};

// Registers the kit's actions and, on the first call only, installs the
// marker and binds the kit's keys in the context "ZorritInput".
void init(platform::ui::App& app);

}  // namespace zorrit_ui

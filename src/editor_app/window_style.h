// The window's document style: its font, base size, preset and per-role
// overrides as one DocumentStyle, as pagination, saving, recovery copies and
// exports read it.
#pragma once

#include "document_style/document_style.h"

namespace nuv::editor_app {

class EditorApp;

document_style::DocumentStyle window_style(const EditorApp& app);
// Takes `style` as the window's, in the installed form (defaults filled in).
void install_window_style(EditorApp& app, const document_style::DocumentStyle& style);

}  // namespace nuv::editor_app

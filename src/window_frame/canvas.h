// The document canvas of the main window for its view mode, used while no
// page view draws one: the Source editor (with its preview of the blocks
// beside it when shown), or the blocks in a column of the width the view
// gives them, on page sheets in Pages.
#pragma once

#include <string>

#include "editor_app/editor_app.h"
#include "platform/ui/ui.h"
#include "window_frame/frame.h"

namespace window_frame {

namespace ui = platform::ui;

// Whether the right side panel is drawn beside the document: the switch is
// on and the subsystem that draws the panel shows it in this view.
bool right_panel_drawn(const nuv::editor_app::EditorApp& editor, ui::App& app);

// The frame's layout inputs from the window's state; the right panel counts
// only while it is drawn.
FrameLayout frame_layout(const nuv::editor_app::EditorApp& editor, const ui::Window& window);

ui::AnyElement render_canvas(nuv::editor_app::EditorApp& editor, ui::Window& window,
                             ui::Context<nuv::editor_app::EditorApp>& cx);

// The document canvas in a row with a side column at its right: the
// document area ends where the column starts, so a page wider than the area
// is cut there, never drawn beneath the column.
ui::AnyElement document_beside_column(std::string id, ui::AnyElement document, ui::AnyElement column);

// Installs render_canvas as the window's document renderer unless a page
// view has installed its own.
void install_canvas(ui::App& app);

}  // namespace window_frame
